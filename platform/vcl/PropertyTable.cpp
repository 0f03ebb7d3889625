/*
 * Finds published properties along a chain of class tables and translates colours to and from
 * identifiers. Find climbs from a class towards its ancestors, while ForEach starts at the topmost
 * ancestor. Names are matched without regard to case, and the colour functions write their output
 * argument only when they return true.
 */
#include "platform/vcl/PropertyTable.h"

#include <array>
#include <utility>

// The pointer refers into a table's vector, so a later Add to that table may invalidate it.
const TPropInfo* TPropertyTable::Find(std::u16string_view name) const {
  const String upper = UpperCase(name);
  // The nearest table wins: a property declared again in a derived class hides the inherited one
  // here, though ForEach still visits both.
  for (const TPropertyTable* t = this; t; t = t->FParent)
    for (const TPropInfo& p : t->FProps)
      if (UpperCase(p.Name) == upper) return &p;
  return nullptr;
}

void TPropertyTable::ForEach(const std::function<void(const TPropInfo&)>& fn) const {
  if (FParent) FParent->ForEach(fn);
  for (const TPropInfo& p : FProps) fn(p);
}

namespace {
// The size must equal the number of rows: a missing row would leave a null name at the end, which
// IdentToColor would read.
const std::array<std::pair<TColor, const char16_t*>, 52> kColorIdents = {{
    {clBlack, u"clBlack"}, {clMaroon, u"clMaroon"}, {clGreen, u"clGreen"}, {clOlive, u"clOlive"},
    {clNavy, u"clNavy"}, {clPurple, u"clPurple"}, {clTeal, u"clTeal"}, {clGray, u"clGray"},
    {clSilver, u"clSilver"}, {clRed, u"clRed"}, {clLime, u"clLime"}, {clYellow, u"clYellow"},
    {clBlue, u"clBlue"}, {clFuchsia, u"clFuchsia"}, {clAqua, u"clAqua"}, {clWhite, u"clWhite"},
    {clMoneyGreen, u"clMoneyGreen"}, {clSkyBlue, u"clSkyBlue"}, {clCream, u"clCream"},
    {clMedGray, u"clMedGray"}, {clNone, u"clNone"}, {clDefault, u"clDefault"},
    {clScrollBar, u"clScrollBar"}, {clBackground, u"clBackground"}, {clActiveCaption, u"clActiveCaption"},
    {clInactiveCaption, u"clInactiveCaption"}, {clMenu, u"clMenu"}, {clWindow, u"clWindow"},
    {clWindowFrame, u"clWindowFrame"}, {clMenuText, u"clMenuText"}, {clWindowText, u"clWindowText"},
    {clCaptionText, u"clCaptionText"}, {clActiveBorder, u"clActiveBorder"},
    {clInactiveBorder, u"clInactiveBorder"}, {clAppWorkSpace, u"clAppWorkSpace"},
    {clHighlight, u"clHighlight"}, {clHighlightText, u"clHighlightText"}, {clBtnFace, u"clBtnFace"},
    {clBtnShadow, u"clBtnShadow"}, {clGrayText, u"clGrayText"}, {clBtnText, u"clBtnText"},
    {clInactiveCaptionText, u"clInactiveCaptionText"}, {clBtnHighlight, u"clBtnHighlight"},
    {cl3DDkShadow, u"cl3DDkShadow"}, {cl3DLight, u"cl3DLight"}, {clInfoText, u"clInfoText"},
    {clInfoBk, u"clInfoBk"}, {clHotLight, u"clHotLight"}, {clGradientActiveCaption, u"clGradientActiveCaption"},
    {clGradientInactiveCaption, u"clGradientInactiveCaption"}, {clMenuHighlight, u"clMenuHighlight"},
    {clMenuBar, u"clMenuBar"},
}};
}  // namespace

bool ColorToIdent(TColor color, String& ident) {
  // Should two identifiers share a value, the earlier row decides the name written.
  for (const auto& [c, name] : kColorIdents)
    if (c == color) {
      ident = name;
      return true;
    }
  return false;
}

bool IdentToColor(std::u16string_view ident, TColor& color) {
  const String upper = UpperCase(ident);
  for (const auto& [c, name] : kColorIdents)
    if (UpperCase(name) == upper) {
      color = c;
      return true;
    }
  return false;
}
