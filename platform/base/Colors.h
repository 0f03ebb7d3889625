/*
 * Packs colours into 32-bit integers and names the plain and system ones. A TColor is either a
 * direct 0x00BBGGRR value or a tagged index that has no RGB until ColorToRGB looks it up in the
 * scheme. The channel getters work on resolved COLORREF values, so a system colour must go through
 * ColorToRGB first. Two further constants, clNone and clDefault, are neither kind and are
 * recognised by their exact value.
 */
#pragma once
// Colours are 0x00BBGGRR values; system colours carry 0xFF in the top byte and the index of
// the system colour in the low byte, and resolve through ColorToRGB.
#include <cstdint>

using TColor = std::int32_t;
using COLORREF = std::uint32_t;

// Red lands in the low byte, the reverse of web notation: RGB(0, 120, 215) gives 0xD77800.
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// Applied to an unresolved system colour this returns its index, not a red level: clBtnFace
// (0xFF00000F) would give 15.
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// System colour indexes.
enum : int {
  // The values index the scheme table directly, so a name inserted or moved here needs the same
  // change there.
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND, COLOR_ACTIVECAPTION, COLOR_INACTIVECAPTION, COLOR_MENU,
  COLOR_WINDOW, COLOR_WINDOWFRAME, COLOR_MENUTEXT, COLOR_WINDOWTEXT, COLOR_CAPTIONTEXT,
  COLOR_ACTIVEBORDER, COLOR_INACTIVEBORDER, COLOR_APPWORKSPACE, COLOR_HIGHLIGHT,
  COLOR_HIGHLIGHTTEXT, COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_GRAYTEXT, COLOR_BTNTEXT,
  COLOR_INACTIVECAPTIONTEXT, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_INFOTEXT,
  // Index 25 is skipped, which is why COLOR_HOTLIGHT is set explicitly; the names after it
  // continue from 27.
  COLOR_INFOBK, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION, COLOR_GRADIENTINACTIVECAPTION,
  // COLOR_COUNT is one past the highest index (31), not the number of names, since the gap at 25
  // is counted; it sizes the table and bounds the lookup.
  COLOR_MENUHILIGHT, COLOR_MENUBAR, COLOR_COUNT
};

// The desktop's default scheme; unknown indexes give black.
COLORREF GetSysColor(int index);

// Negative as a signed 32-bit value, so test for system colours by the top byte after an unsigned
// cast, as ColorToRGB does.
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
// The index is not checked here: it must stay within 0..255, or its upper bits would run into the
// rest of the value.
constexpr TColor SystemColor(int index) { return clSystemColor | index; }

// The hex literals read blue, green, red: clRed is 0x0000FF and clBlue 0xFF0000. clLtGray equals
// clSilver and clDkGray equals clGray, so a value can't tell those names apart.
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF,
                 clMedGray = 0xA4A0A0, clLtGray = 0xC0C0C0, clDkGray = 0x808080;
// Their top bytes are 0x1F and 0x20, so they collide with neither direct colours (0x00) nor system
// colours (0xFF).
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR),
                 clBackground = SystemColor(COLOR_BACKGROUND),
                 clActiveCaption = SystemColor(COLOR_ACTIVECAPTION),
                 clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION),
                 clMenu = SystemColor(COLOR_MENU), clWindow = SystemColor(COLOR_WINDOW),
                 clWindowFrame = SystemColor(COLOR_WINDOWFRAME),
                 clMenuText = SystemColor(COLOR_MENUTEXT),
                 clWindowText = SystemColor(COLOR_WINDOWTEXT),
                 clCaptionText = SystemColor(COLOR_CAPTIONTEXT),
                 clActiveBorder = SystemColor(COLOR_ACTIVEBORDER),
                 clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER),
                 clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE),
                 clHighlight = SystemColor(COLOR_HIGHLIGHT),
                 clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT),
                 clBtnFace = SystemColor(COLOR_BTNFACE), clBtnShadow = SystemColor(COLOR_BTNSHADOW),
                 clGrayText = SystemColor(COLOR_GRAYTEXT), clBtnText = SystemColor(COLOR_BTNTEXT),
                 clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT),
                 clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT),
                 cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW), cl3DLight = SystemColor(COLOR_3DLIGHT),
                 clInfoText = SystemColor(COLOR_INFOTEXT), clInfoBk = SystemColor(COLOR_INFOBK),
                 clHotLight = SystemColor(COLOR_HOTLIGHT),
                 clGradientActiveCaption = SystemColor(COLOR_GRADIENTACTIVECAPTION),
                 clGradientInactiveCaption = SystemColor(COLOR_GRADIENTINACTIVECAPTION),
                 clMenuHighlight = SystemColor(COLOR_MENUHILIGHT), clMenuBar = SystemColor(COLOR_MENUBAR);

// A system colour resolves to the scheme's RGB; clNone and clDefault resolve to black here
// (callers that give them a meaning check for them first); any other value is its own RGB.
COLORREF ColorToRGB(TColor color);
