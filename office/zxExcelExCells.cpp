// Cells of the spreadsheet host form: references between the two styles, the active cell, the
// scroll area, protection and locking, clearing, copying and filling, inserting and deleting
// rows, columns and cells, and pictures placed in or fitted to cells.
#include "office/zxExcelEx.h"

using namespace zxExcelEx;

namespace {

// A decimal integer filling the whole text, as the conversions expect; false for anything else.
bool WholeInteger(const String& s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  int n = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  out = n;
  return true;
}

}  // namespace

String TzxExcelFormEx::xlfToA1(int Row, int Col) {
  if (!FxlfExcelApp || !BookOpen()) return String();
  try {
    const String r1c1 = u"R" + IntToStr(Row) + u"C" + IntToStr(Col);
    return (*FxlfExcelApp)->ConvertFormula(r1c1, xlR1C1, OleVariant(xlA1), OleVariant(xlAbsolute)).AsString();
  } catch (const Exception&) {
    return String();
  }
}

TPoint TzxExcelFormEx::xlfToR1C1(const String& A1) {
  TPoint result;
  if (!FxlfExcelApp || !BookOpen()) return result;
  String s;
  try {
    s = (*FxlfExcelApp)->ConvertFormula(A1, xlA1, OleVariant(xlR1C1), OleVariant(xlAbsolute)).AsString();
  } catch (const Exception&) {
    return result;
  }
  // "R6C2": the column after the first C, the row between R and that C. A block or a name
  // stops at the first part that is not a number.
  const auto p = s.find(u'C');
  if (p == String::npos || s.size() < 2 || s[0] != u'R') return result;
  int col = 0, row = 0;
  if (!WholeInteger(s.substr(p + 1), col)) return result;
  result.X = col;
  if (p < 1 || !WholeInteger(s.substr(1, p - 1), row)) return result;
  result.Y = row;
  return result;
}

String TzxExcelFormEx::xlfActiveCell() {
  if (!FxlfExcelApp || !BookOpen()) return String();
  try {
    const Excel::RangePtr c = (*FxlfExcelApp)->ActiveCell();
    return xlfToA1(c->Row(), c->Column());
  } catch (const Exception&) {
    return String();
  }
}

void TzxExcelFormEx::SetxlfActiveCell(const String& Value) {
  FxlfActiveCell = Value;
  if (FxlfExcelApp && BookOpen()) (*FxlfExcelSheet)->Range(OleVariant(Value), OleVariant(Value))->Select();
}

void TzxExcelFormEx::SetxlfScrollArea(const String& Value) {
  if (Value == FxlfScrollArea) return;
  FxlfScrollArea = Value;
  if (FxlfExcelApp && BookOpen()) (*FxlfExcelSheet)->SetScrollArea(Value);
}

void TzxExcelFormEx::xlfSheetProtect(bool Value) {
  const OleVariant v(Value);
  (*FxlfExcelSheet)->Protect(OleVariant(String()), v, v, v, v);
}

Excel::RangePtr TzxExcelFormEx::SheetRange(const String& A1, const String& A2) {
  return (*FxlfExcelSheet)->Range(OleVariant(A1), OleVariant(A2));
}

void TzxExcelFormEx::xlfLockRange(const String& FromA1, const String& ToA1, bool Flg) {
  try {
    SheetRange(FromA1, ToA1)->SetLocked(Flg);
  } catch (const Exception&) {
  }
}

void TzxExcelFormEx::xlfClearRange(const String& A1, const String& A2) {
  try {
    SheetRange(A1, A2)->ClearContents();
  } catch (const Exception&) {
  }
}

void TzxExcelFormEx::xlfCopyCells(const String& SourceA1, const String& FromA1, const String& ToA1) {
  try {
    if (SourceA1 != FromA1) {
      const Excel::RangePtr dest = SheetRange(FromA1, ToA1);
      SheetRange(SourceA1, SourceA1)->Copy(OleVariant(std::static_pointer_cast<TOleDispatch>(dest)));
    } else {
      // The first cell's value continued as a series over the range.
      const Excel::RangePtr dest = SheetRange(FromA1, ToA1);
      dest->Select();
      SheetRange(FromA1, FromA1)->AutoFill(dest, xlFillSeries);
    }
  } catch (const Exception&) {
  }
}

void TzxExcelFormEx::xlfDeleteRowCol(const String& A1, int DelType) {
  try {
    switch (DelType) {
      case 0:
        // The office's own dialog, for its current selection.
        OleVariant(std::static_pointer_cast<TOleDispatch>((*FxlfExcelApp)->Dialogs()->Item(xlDialogEditDelete)))
            .Invoke(u"Show");
        break;
      case 1: SheetRange(A1, A1)->Delete(OleVariant(xlShiftToLeft)); break;
      case 2: SheetRange(A1, A1)->Delete(OleVariant(xlShiftUp)); break;
      case 3: SheetRange(A1, A1)->EntireRow()->Delete(OleVariant(xlShiftUp)); break;
      case 4: SheetRange(A1, A1)->EntireColumn()->Delete(OleVariant(xlShiftToLeft)); break;
      default: break;
    }
  } catch (const Exception&) {
  }
}

void TzxExcelFormEx::xlfInsertRow(const String& A1) {
  try {
    SheetRange(A1, A1)->EntireRow()->Insert(OleVariant(xlShiftDown));
  } catch (const Exception&) {
  }
}

void TzxExcelFormEx::xlfInsertCol(const String& A1) {
  try {
    SheetRange(A1, A1)->EntireColumn()->Insert(OleVariant(xlShiftToRight));
  } catch (const Exception&) {
  }
}

Excel::ShapePtr TzxExcelFormEx::xlfInsertPicture(const String& AFile, const String& A1, int AWidth, int AHeight,
                                                 int XSpace, int YSpace) {
  const Excel::RangePtr cell = SheetRange(A1, A1);
  try {
    const Excel::ShapePtr pic = (*FxlfExcelSheet)->Shapes()->AddPicture(
        AFile, msoFalse, msoTrue, 0.0f, 0.0f, static_cast<float>(AWidth), static_cast<float>(AHeight));
    pic->SetPlacement(xlMove);
    pic->SetTop(cell->Top() + YSpace);
    pic->SetLeft(cell->Left() + XSpace);
    return pic;
  } catch (const Exception&) {
    return nullptr;
  }
}

Excel::ShapePtr TzxExcelFormEx::xlfInsertPictureFitCell(const String& AFile, const String& FromA1, const String& ToA1,
                                                        int XSpace, int YSpace) {
  const Excel::RangePtr box = SheetRange(FromA1, ToA1);
  try {
    // Inserted at the picture's own size, so that its proportions are the ones kept (a fixed
    // first size would make every picture square).
    const Excel::ShapePtr pic = (*FxlfExcelSheet)->Shapes()->AddPicture(AFile, msoFalse, msoTrue, 0.0, 0.0, -1.0, -1.0);
    pic->SetPlacement(xlMove);
    const double h0 = pic->Height(), w0 = pic->Width();
    if (h0 <= 0 || w0 <= 0) return nullptr;
    const double h = box->Height() - 2.0 * YSpace, w = box->Width() - 2.0 * XSpace;
    if (h0 > w0) {
      pic->SetHeight(h);
      pic->SetWidth(w0 * h / h0);
      if (pic->Width() > w) {
        pic->SetHeight(h0 * w / w0);
        pic->SetWidth(w);
      }
    } else {
      pic->SetHeight(h0 * w / w0);
      pic->SetWidth(w);
      if (pic->Height() > h) {
        pic->SetHeight(h);
        pic->SetWidth(w0 * h / h0);
      }
    }
    pic->SetLeft(box->Left() + XSpace);
    pic->SetTop(box->Top() + YSpace);
    return pic;
  } catch (const Exception&) {
    return nullptr;
  }
}
