/*
 * Builds the button column from one table and turns its clicks into office calls. Each button's
 * Tag carries the choice: the shared sheet handler maps it to a sheet name and hands that to the
 * base form. The copy button instead moves cells through the clipboard into the Word form's
 * document. It reads that form's global at click time, so this form may be created first.
 */
#include "app/Unit3.h"

#include "app/Unit2.h"

TzxExcelFormEx3* zxExcelFormEx3 = nullptr;

namespace {

struct SheetButton {
  // A member pointer, so one loop can both create a button and fill the matching form member.
  TButton* TzxExcelFormEx3::*Field;
  const char16_t* Name;
  int Left, Top, Tag;
  const char16_t* Caption;
};

// The captions carry half-width digits, the sheet names full-width ones: two different texts.
const SheetButton kSheetButtons[] = {
    {&TzxExcelFormEx3::Button1, u"Button1", 6, 24, 1, u"第1四半期"},
    {&TzxExcelFormEx3::Button2, u"Button2", 6, 51, 2, u"第2四半期"},
    {&TzxExcelFormEx3::Button3, u"Button3", 6, 78, 3, u"第3四半期"},
    {&TzxExcelFormEx3::Button4, u"Button4", 6, 105, 4, u"第4四半期"},
    {&TzxExcelFormEx3::Button5, u"Button5", 7, 132, 5, u"年度計"},
    {&TzxExcelFormEx3::Button6, u"Button6", 7, 159, 0, u"表のコピー"},
};

}  // namespace

String SheetNameOfTag(int Tag) {
  switch (Tag) {
    case 1: return u"第１四半期";
    case 2: return u"第２四半期";
    case 3: return u"第３四半期";
    case 4: return u"第４四半期";
    case 5: return u"年度計";
    // Tag 0, the copy button's, also lands here; for an empty name Button1Click leaves the current
    // sheet alone.
    default: return {};
  }
}

TzxExcelFormEx3::TzxExcelFormEx3(TComponent* AOwner) : TzxExcelFormEx(AOwner) {
  SetName(u"zxExcelFormEx3");
  SetCaption(u"zxExcelFormEx3");
  SetClientWidth(782);
  SetClientHeight(522);
  CoolBar1->SetWidth(782);
  PanelRight->SetWidth(93);
  PanelRight->SetHeight(468);
  PanelLeft->SetWidth(689);
  PanelLeft->SetHeight(468);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(Components(i)); b != nullptr && b->Parent() == CoolBar1)
      b->SetFlat(false);

  for (const SheetButton& d : kSheetButtons) {
    TButton* b = Create<TButton>(this);
    this->*d.Field = b;
    b->SetName(d.Name);
    b->SetParent(PanelRight);
    b->SetBounds(d.Left, d.Top, 75, 25);
    b->SetTag(d.Tag);
    b->Font()->Assign(*Font());
    b->SetCaption(d.Caption);
    if (d.Field == &TzxExcelFormEx3::Button6)
      b->OnClick = [this](TObject* s) { Button6Click(s); };
    else
      b->OnClick = [this](TObject* s) { Button1Click(s); };
  }
}

void TzxExcelFormEx3::Button1Click(TObject* Sender) {
  const String name = SheetNameOfTag(static_cast<TComponent*>(Sender)->Tag());
  if (!name.empty()) SetxlfActiveSheetName(name);
  // The click took the keyboard from the office: give it back.
  xlfSetFocusExcel();
}

void TzxExcelFormEx3::Button6Click(TObject*) {
  // Without a workbook the range call raises, and the error goes to the default report.
  if (xlfExcelSheet() == nullptr) throw EOleSysError(u"TExcelWorksheet is not connected", RPC_E_DISCONNECTED);
  (*xlfExcelSheet())->Range(OleVariant(u"B6"), OleVariant(u"F12"))->Copy();
  TWordApplication* word = zxWordFormEx1 != nullptr ? zxWordFormEx1->wdfWordApp() : nullptr;
  if (word != nullptr && word->Documents().Count() > 0) {
    // Word's predefined bookmark marks the end of the document, and collapsing leaves an insertion
    // point, so the paste replaces no text.
    zxWordFormEx1->wdfWordDoc()->Bookmarks()->Item(OleVariant(u"\\EndOfDoc"))->Select();
    word->Selection()->Collapse();
    // Paste before copy mode ends below: ending it can take the copied cells off the clipboard.
    word->Selection()->Paste();
  }
  (*xlfExcelApp())->SetCutCopyMode(0);
}
