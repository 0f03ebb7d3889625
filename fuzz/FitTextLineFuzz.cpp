// Line fitting and kinsoku over arbitrary text and numbers: every line must keep the rules of
// wrapped text (it fits or holds one character, nothing is lost but break spaces, no bracket
// or mark is left where the limit allowed moving it, the advances add up, progress is made),
// and a column never draws past its room.
//
// Input: 8 bytes of setting (options, limit, face, height, width, resolution, column), then
// the text: a byte below 0x80 and the next pick from a small alphabet of the characters the
// rules are about; any other byte is followed by a raw code unit in two bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "preview/TextUtils.h"
#include "tests/preview/textutils/LineInvariants.h"

namespace {

constexpr std::u16string_view kAlphabet =
    u"あい漢字ー「」（）［］｛｝｢｣。、．，()[]{}.,AVTWoy f1２\u3000ｱﾞ";

LOGFONTW Face(unsigned i) {
  static const std::u16string_view faces[] = {u"ＭＳ ゴシック", u"ＭＳ Ｐ明朝", u"Arial"};
  const std::u16string_view f = faces[i % 3];
  LOGFONTW lf;
  lf.lfHeight = -40;
  std::copy(f.begin(), f.end(), lf.lfFaceName);
  return lf;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  static const int resolutions[] = {96, 300, 360, 600, 720, 1440, 2400, 1};
  line_check::Setup s;
  s.Options = TFormatOptions::FromBits(data[0] & 0x1F);
  s.KinsokuCnt = (data[1] & 0x07) - (data[1] & 0x80 ? 8 : 0);  // a few negative limits too
  s.Log = Face(data[2]);
  s.Resolution = resolutions[data[7] & 7];
  const int height = 1 + ((data[3] << 8 | data[4]) % 400);
  const int width = (data[5] << 8 | data[6]) % 5000 - 100;  // a few lines with no room
  s.Height = height * 1440.0 / s.Resolution;
  s.Width = width * 1440.0 / s.Resolution;

  String text;
  for (std::size_t i = 8; i + 1 < size && text.size() < 300;) {
    if (data[i] < 0x80) {
      text += kAlphabet[data[i + 1] % kAlphabet.size()];
      i += 2;
    } else if (i + 2 < size) {
      text += static_cast<char16_t>(data[i + 1] << 8 | data[i + 2]);
      i += 3;
    } else {
      break;
    }
  }

  const HFONT font = CreateFontIndirectW(&s.Log);
  {
    line_check::Measurer m(s);
    const std::string broken = line_check::CheckParagraph(text, font, s, m);
    if (!broken.empty()) Fail(broken);

    // The same text as a column of paragraphs split at each "ー", with a room from the setting.
    TStringList sl;
    String para;
    for (char16_t c : text) {
      if (c == u'ー') {
        sl.Add(para);
        para.clear();
      } else {
        para += c;
      }
    }
    sl.Add(para);
    const int rowH = 1 + data[7] / 8;
    const int avail = (data[5] ^ data[6]) * 4;
    int lastRow = -1;
    const int rows = WrapColumn(sl, font, s.Resolution, s.Height, s.Width, s.Options, rowH, avail, s.KinsokuCnt,
                                m.DotWidth(), [&](int row, const TWrappedLine& line) {
                                  if (row <= lastRow || static_cast<long long>(row) * rowH > avail) Fail("row out of order or room");
                                  if (line.Text.empty() || line.DX.size() != line.Text.size()) Fail("empty line drawn");
                                  lastRow = row;
                                });
    if (static_cast<long long>(rows - 1) * rowH > avail || rows > static_cast<int>(text.size()) + 1)
      Fail("column used more rows than it has");
  }
  DeleteObject(font);
  return 0;
}
