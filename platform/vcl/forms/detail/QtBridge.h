#pragma once
// Internal to platform/vcl/forms: conversions between our types and Qt's, and the widget
// template through which every control hears of its widget's events. Nothing outside this
// library includes it.
#include <QFont>
#include <QImage>
#include <QMouseEvent>  // all of Qt's event classes
#include <QPainter>
#include <QString>
#include <QWidget>

#include <exception>
#include <utility>

#include "platform/base/Colors.h"
#include "platform/base/Geometry.h"
#include "platform/base/String.h"
#include "platform/vcl/Application.h"

class TBitmap;
class TControl;
class TFont;

namespace detail {

inline QString ToQString(const String& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
inline String FromQString(const QString& s) {
  return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}
QColor ToQColor(TColor c);
QFont ToQFont(TFont& font);
Qt::CursorShape ToQtCursor(TCursor c);

// A bitmap's pixels as an image (RGB32); an empty bitmap gives a null image.
QImage BitmapToImage(const TBitmap& bitmap);
// Replaces the bitmap's pixels with the image's, composited over white (24 bits).
void ImageToBitmap(const QImage& image, TBitmap& bitmap);
// A glyph as the tool buttons show it: the colour of the bottom-left pixel is transparent.
QImage GlyphImage(const TBitmap& bitmap);
// The grey, embossed look of a glyph that has no disabled picture of its own.
QImage DisabledGlyph(const QImage& glyph);

// Where an exception that escapes an event handler ends: the application's error report
// (Forms.cpp). The event loop itself must never see one.
void ReportException(const std::exception& e);
void ReportUnknownException();
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ReportException(e);
  } catch (...) {
    ReportUnknownException();
  }
}

// Who receives the events of a widget: the control whose widget it is (or whose inner part,
// like a scroll box's viewport).
struct HostBase {
  TControl* Control = nullptr;
  // Native widgets (push buttons, scroll bars) keep their own handling of input.
  bool PassInput = false;
  // The control paints the widget (otherwise the widget's own painting runs).
  bool OwnPaint = false;
  virtual ~HostBase() = default;
};

// What the widgets tell their controls; implemented in Controls.cpp.
struct ControlAccess {
  static void Paint(TControl& c, QPainter& p);
  static void MousePress(TControl& c, QMouseEvent& e);
  static void MouseRelease(TControl& c, QMouseEvent& e);
  static void MouseMove(TControl& c, QMouseEvent& e);
  static void MouseDouble(TControl& c, QMouseEvent& e);
  static void Wheel(TControl& c, QWheelEvent& e);
  static bool KeyPress(TControl& c, QKeyEvent& e);
  static bool KeyRelease(TControl& c, QKeyEvent& e);
  static void Enter(TControl& c);
  static void Leave(TControl& c);
  // A top-level window was moved or resized by the window system.
  static void PlatformGeometry(TControl& c);
  static bool CloseRequest(TControl& c);
  static void WindowStateChange(TControl& c);
  static void Activation(TControl& c, bool active);
};

template <class Base>
class Host : public Base, public HostBase {
 public:
  template <class... A>
  explicit Host(TControl* control, A&&... args) : Base(std::forward<A>(args)...) {
    Control = control;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!OwnPaint || !Control) {
      Base::paintEvent(e);
      return;
    }
    QPainter p(this);
    // A failing paint draws nothing; reporting it would open a box on every repaint.
    try {
      ControlAccess::Paint(*Control, p);
    } catch (...) {
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (PassInput) Base::mousePressEvent(e);
    if (Control) Guarded([&] { ControlAccess::MousePress(*Control, *e); });
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (PassInput) Base::mouseReleaseEvent(e);
    if (Control) Guarded([&] { ControlAccess::MouseRelease(*Control, *e); });
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (PassInput) Base::mouseMoveEvent(e);
    if (Control) Guarded([&] { ControlAccess::MouseMove(*Control, *e); });
    e->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (PassInput) Base::mouseDoubleClickEvent(e);
    if (Control) Guarded([&] { ControlAccess::MouseDouble(*Control, *e); });
    e->accept();
  }
  void wheelEvent(QWheelEvent* e) override {
    if (Control) Guarded([&] { ControlAccess::Wheel(*Control, *e); });
    e->accept();
  }
  void keyPressEvent(QKeyEvent* e) override {
    bool handled = false;
    if (Control) Guarded([&] { handled = ControlAccess::KeyPress(*Control, *e); });
    if (handled) return;
    Base::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    bool handled = false;
    if (Control) Guarded([&] { handled = ControlAccess::KeyRelease(*Control, *e); });
    if (handled) return;
    Base::keyReleaseEvent(e);
  }
  void enterEvent(QEnterEvent* e) override {
    Base::enterEvent(e);
    if (Control) Guarded([&] { ControlAccess::Enter(*Control); });
  }
  void leaveEvent(QEvent* e) override {
    Base::leaveEvent(e);
    if (Control) Guarded([&] { ControlAccess::Leave(*Control); });
  }
  void moveEvent(QMoveEvent* e) override {
    Base::moveEvent(e);
    if (Control && this->isWindow()) Guarded([&] { ControlAccess::PlatformGeometry(*Control); });
  }
  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    if (Control && this->isWindow()) Guarded([&] { ControlAccess::PlatformGeometry(*Control); });
  }
  void closeEvent(QCloseEvent* e) override {
    // The window system's close button: the control decides; the widget never closes itself.
    e->ignore();
    if (Control) Guarded([&] { ControlAccess::CloseRequest(*Control); });
  }
  void changeEvent(QEvent* e) override {
    Base::changeEvent(e);
    if (!Control) return;
    if (e->type() == QEvent::WindowStateChange) Guarded([&] { ControlAccess::WindowStateChange(*Control); });
    if (e->type() == QEvent::ActivationChange && this->isWindow())
      Guarded([&] { ControlAccess::Activation(*Control, this->isActiveWindow()); });
  }
};

// The control a widget belongs to: its own or the nearest ancestor's.
TControl* ControlOf(const QWidget* w);

// Raises EInvalidOperation before InitVisualApplication: the toolkit would abort instead.
void RequireApplication();

// A control's widget; the toolkit must be running.
template <class Base, class... A>
Host<Base>* NewHost(TControl* control, A&&... args) {
  RequireApplication();
  return new Host<Base>(control, std::forward<A>(args)...);
}

// Rows of a fill done at once. The toolkit spreads a fill of more rows than about a hundred over
// worker threads, which costs far more than the fill itself on a busy machine; filled in bands
// of these the same pixels come out on the painting thread.
constexpr int kFillBand = 64;

// Fills r with brush band by band (the brush's pattern stays where the painter puts it).
inline void FillInBands(QPainter& p, const QRect& r, const QBrush& brush) {
  for (int top = r.top(); top <= r.bottom(); top += kFillBand)
    p.fillRect(QRect(r.left(), top, r.width(), std::min(kFillBand, r.bottom() + 1 - top)), brush);
}

// A widget the control paints itself.
inline QWidget* OwnPaintWidget(TControl* control) {
  auto* w = NewHost<QWidget>(control);
  w->OwnPaint = true;
  return w;
}

}  // namespace detail
