#pragma once
// The launcher's spreadsheet host form: the host form with a column of buttons on its right
// that switch the sample workbook between the quarters and the year, and one that copies a
// block of the current sheet to the end of the document the Word host form has open.
#include "office/zxExcelEx.h"
#include "platform/vcl/forms/StdCtrls.h"

class TzxExcelFormEx3 : public TzxExcelFormEx {
 public:
  explicit TzxExcelFormEx3(TComponent* AOwner);
  String ClassName() const override { return u"TzxExcelFormEx3"; }

  TButton* Button1;  // 第1四半期
  TButton* Button2;  // 第2四半期
  TButton* Button3;  // 第3四半期
  TButton* Button4;  // 第4四半期
  TButton* Button5;  // 年度計
  TButton* Button6;  // 表のコピー

  // Button1 to Button5: the sheet named by the Tag of Sender.
  void Button1Click(TObject* Sender);
  // Button6: cells B6 to F12 of the current sheet to the end of the Word form's document.
  void Button6Click(TObject* Sender);
};

extern TzxExcelFormEx3* zxExcelFormEx3;

// The sheet a button's Tag selects; empty for any other Tag.
String SheetNameOfTag(int Tag);
