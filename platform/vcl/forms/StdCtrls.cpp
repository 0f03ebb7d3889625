// The push button.
#include "platform/vcl/forms/StdCtrls.h"

#include <QPushButton>

#include "platform/vcl/forms/Forms.h"
#include "platform/vcl/forms/detail/QtBridge.h"

namespace {

QPushButton* ButtonWidget(TControl* c) {
  auto* b = detail::NewHost<QPushButton>(c);
  b->PassInput = true;
  return b;
}

}  // namespace

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, ButtonWidget(this)) {
  // The push button reports its own clicks (mouse and keyboard alike).
  FClickEvents = false;
  SetTabStop(true);
  QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked, Widget(), [this] { detail::Guarded([this] { Click(); }); });
  SetBounds(0, 0, 75, 25);
}

void TButton::CaptionChanged() { static_cast<QPushButton*>(Widget())->setText(detail::ToQString(Caption())); }

void TButton::SetDefault(bool v) {
  FDefault = v;
  static_cast<QPushButton*>(Widget())->setDefault(v);
}

void TButton::Click() {
  // The nearest form takes the modal result (a docked form is a form of its own).
  if (FModalResult != 0) {
    for (TControl* c = Parent(); c; c = c->Parent())
      if (auto* f = dynamic_cast<TForm*>(c)) {
        f->SetModalResult(FModalResult);
        break;
      }
  }
  TWinControl::Click();
}
