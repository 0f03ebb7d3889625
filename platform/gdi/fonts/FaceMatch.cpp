// Face matching: LOGFONTW face names -> font files, through a fontconfig configuration of our
// own. The system configuration sends the Japanese Windows names to DejaVu or to the wrong IPA
// face depending on the locale, so it is not used at all.
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/base/Exceptions.h"
#include "platform/gdi/fonts/FontFace.h"

namespace detail {

namespace {

// The project's fontconfig configuration. It is parsed from memory, so nothing depends on where
// the program is installed; the font directories are the system's.
constexpr const char kConfig[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>

  <!-- The Japanese faces forms are designed with. -->
  <alias binding="same"><family>ＭＳ ゴシック</family><prefer><family>IPAGothic</family></prefer></alias>
  <alias binding="same"><family>MS Gothic</family><prefer><family>IPAGothic</family></prefer></alias>
  <alias binding="same"><family>ＭＳ Ｐゴシック</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>MS PGothic</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>ＭＳ ＵＩ Gothic</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>MS UI Gothic</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>ＭＳ 明朝</family><prefer><family>IPAMincho</family></prefer></alias>
  <alias binding="same"><family>MS Mincho</family><prefer><family>IPAMincho</family></prefer></alias>
  <alias binding="same"><family>ＭＳ Ｐ明朝</family><prefer><family>IPAPMincho</family></prefer></alias>
  <alias binding="same"><family>MS PMincho</family><prefer><family>IPAPMincho</family></prefer></alias>
  <alias binding="same"><family>メイリオ</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>Meiryo</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>Meiryo UI</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>游ゴシック</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>Yu Gothic</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>游明朝</family><prefer><family>IPAPMincho</family></prefer></alias>
  <alias binding="same"><family>Yu Mincho</family><prefer><family>IPAPMincho</family></prefer></alias>

  <!-- Metric-compatible Latin faces. -->
  <alias binding="same"><family>Arial</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Helvetica</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>MS Sans Serif</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Microsoft Sans Serif</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Tahoma</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias binding="same"><family>Times</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias binding="same"><family>MS Serif</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias binding="same"><family>Courier New</family><prefer><family>Liberation Mono</family></prefer></alias>
  <alias binding="same"><family>Courier</family><prefer><family>Liberation Mono</family></prefer></alias>

  <alias binding="same"><family>sans-serif</family><prefer><family>Liberation Sans</family><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>Liberation Serif</family><family>IPAPMincho</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>Liberation Mono</family><family>IPAGothic</family></prefer></alias>
</fontconfig>
)";

// One plain mutex guards the fontconfig calls, the faces map in FaceForLocked and the cache in
// MatchFont. It is not recursive, so the functions named Locked rely on the caller's hold and must
// not take it again.
std::mutex& MatchLock() {
  static std::mutex lock;
  return lock;
}

// Built at the first match and never freed. A throw leaves the static uninitialised, so the next
// call tries the whole load again. The configuration is not made fontconfig's current one, so it
// has to be passed to every call that takes one.
FcConfig* Config() {
  static FcConfig* config = [] {
    FcConfig* c = FcConfigCreate();
    if (!c || !FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kConfig), FcTrue) ||
        !FcConfigBuildFonts(c))
      throw EOutOfResources("the font configuration could not be loaded");
    return c;
  }();
  return config;
}

// The result points into the string's own buffer and is good only while that string lives
// unchanged.
const FcChar8* U8(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

// Family names compare as fontconfig compares them: ASCII case and blanks do not count.
bool SameFamily(const FcChar8* a, const std::string& b) {
  // Skips spaces, returns one byte with A-Z lowered and steps past it, but stays on the
  // terminating zero. "MS Gothic" and "msgothic " therefore compare equal. Bytes of multi-byte
  // UTF-8 characters pass unchanged, so Japanese names must match exactly apart from spaces.
  auto next = [](const unsigned char*& p) {
    while (*p == ' ') ++p;
    unsigned char c = *p;
    if (c) ++p;
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
  };
  const unsigned char* p = a;
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b.c_str());
  while (true) {
    const unsigned char x = next(p), y = next(q);
    if (x != y) return false;
    if (!x) return true;
  }
}

// An empty File means that nothing matched. Known tells a real answer from the nearest face
// fontconfig offers for a name it does not have.
struct Resolved {
  std::string File;
  int Index = 0;
  std::string Family;
  bool Known = false;
};

// MatchLock held.
Resolved ResolveLocked(const std::string& family, bool bold, bool italic) {
  Resolved r;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, U8(family));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  // Puts the alias targets in front of the requested name: "MS Gothic" becomes IPAGothic, MS
  // Gothic. A name without an alias, say "Foo", stays alone in the list, so whatever other face is
  // then found for it does not count as known.
  FcConfigSubstitute(Config(), p, FcMatchPattern);
  // The name is known when the face found is the name itself or one our aliases put before it.
  std::vector<std::string> accepted;
  FcChar8* s = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i) {
    // Copied, because the strings belong to the pattern, which is destroyed before they are
    // compared with the face found.
    accepted.emplace_back(reinterpret_cast<const char*>(s));
    // The requested name closes the list; a family that came after it would be a mere substitute
    // and must not make the name known.
    if (SameFamily(s, family)) break;
  }
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern* m = FcFontMatch(Config(), p, &result);
  FcPatternDestroy(p);
  // Empty File, Known false: callers test File before they open anything.
  if (!m) return r;
  if (FcPatternGetString(m, FC_FILE, 0, &s) == FcResultMatch) r.File = reinterpret_cast<const char*>(s);
  FcPatternGetInteger(m, FC_INDEX, 0, &r.Index);
  if (FcPatternGetString(m, FC_FAMILY, 0, &s) == FcResultMatch) r.Family = reinterpret_cast<const char*>(s);
  // A font can list its family in several languages, so each listed name is tried, while Family
  // keeps the first. A font that carries both an English and a Japanese name is known by either.
  for (int i = 0; !r.Known && FcPatternGetString(m, FC_FAMILY, i, &s) == FcResultMatch; ++i)
    for (const std::string& a : accepted)
      if (SameFamily(s, a)) r.Known = true;
  FcPatternDestroy(m);
  return r;
}

// MatchLock held. Faces live as long as the process: metrics and Cairo faces refer to them.
std::shared_ptr<const FontFace> FaceForLocked(const Resolved& r) {
  static std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> faces;
  // A collection file holds several faces, so the path alone would mix them up. Different names
  // that resolve to the same file and index share one FontFace, and with it the glyph caches it
  // has filled.
  auto key = std::make_pair(r.File, r.Index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  // Opening can throw; nothing has been stored by then, so a later request tries the file again.
  auto face = std::make_shared<const FontFace>(r.File, r.Index);
  faces.emplace(key, face);
  return face;
}

// Unknown or empty names. The system's locale is Japanese, so DEFAULT_CHARSET means Shift-JIS
// there: both get an IPA face; other charsets get the Liberation face of the asked-for family.
std::string DefaultFamily(BYTE charset, BYTE pitchAndFamily) {
  // The low two bits hold the pitch and the high four the family. Fixed is tested before roman:
  // 0x11, fixed pitch with FF_ROMAN, gives IPAGothic for Shift-JIS, while 0x12, variable pitch
  // with FF_ROMAN, gives IPAPMincho.
  const bool fixed = (pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN;
  const bool roman = (pitchAndFamily & 0xF0) == FF_ROMAN;
  if (charset == SHIFTJIS_CHARSET || charset == DEFAULT_CHARSET)
    return fixed ? "IPAGothic" : roman ? "IPAPMincho" : "IPAPGothic";
  return fixed ? "Liberation Mono" : roman ? "Liberation Serif" : "Liberation Sans";
}

// Chooses the Japanese companion by the look of the primary face, so that fixed-pitch text stays
// fixed and serif text gets a Mincho.
std::string FallbackFamily(const FontFace& primary) {
  if (primary.IsFixedPitch()) return "IPAGothic";
  return primary.IsSerif() ? "IPAPMincho" : "IPAPGothic";
}

}  // namespace

// Cuts at the first NUL, turns ideographic spaces into plain ones and trims blanks before and
// after an optional leading '@', which asks for vertical writing. " @ MS Gothic " gives "MS
// Gothic" with vertical true; "@" alone gives an empty name, still vertical. The vertical pointer
// may be null.
String NormalizeFaceName(std::u16string_view face, bool* vertical) {
  String s;
  s.reserve(face.size());
  for (char16_t c : face) {
    if (c == 0) break;
    s.push_back(c == u'\u3000' ? u' ' : c);
  }
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  const bool v = b < e && s[b] == u'@';
  if (v) ++b;
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  if (vertical) *vertical = v;
  return s.substr(b, e - b);
}

// Gives the family of the installed face behind a name, or an empty string when the name is empty
// or unknown: "MS Gothic" gives "IPAGothic" where that font is installed. It asks for the regular
// upright face and does not go through MatchFont's cache.
std::string ResolveFamily(std::u16string_view face) {
  const String name = NormalizeFaceName(face);
  if (name.empty()) return {};
  std::lock_guard<std::mutex> g(MatchLock());
  const Resolved r = ResolveLocked(StringToUtf8(name), false, false);
  return r.Known ? r.Family : std::string();
}

std::shared_ptr<const MatchedFont> MatchFont(const LOGFONTW& lf) {
  std::u16string_view faceView(lf.lfFaceName, LF_FACESIZE - 1);
  // A name that fills the array has no NUL in view; find then returns npos, and min turns that
  // into the full length.
  faceView = faceView.substr(0, std::min(faceView.find(u'\0'), faceView.size()));
  bool vertical = false;
  const String name = NormalizeFaceName(faceView, &vertical);
  const bool bold = lf.lfWeight >= FW_SEMIBOLD;
  const bool italic = lf.lfItalic != 0;

  using Key = std::tuple<String, bool, bool, bool, BYTE, BYTE, bool, bool, BYTE, LONG, String>;
  // Holds every LOGFONTW value the result depends on, including the raw weight and the untrimmed
  // name, which are copied into it. A field newly copied into MatchedFont must be added here too,
  // or two different requests would share one entry. Height is absent because the result does not
  // depend on size.
  Key key{name, vertical, bold, italic, lf.lfCharSet, lf.lfPitchAndFamily, lf.lfUnderline != 0,
          lf.lfStrikeOut != 0, lf.lfQuality, lf.lfWeight, String(faceView)};
  std::lock_guard<std::mutex> g(MatchLock());
  static std::map<Key, std::shared_ptr<const MatchedFont>> cache;
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  Resolved r;
  if (!name.empty()) r = ResolveLocked(StringToUtf8(name), bold, italic);
  const bool known = r.Known && !r.File.empty();
  if (!known) r = ResolveLocked(DefaultFamily(lf.lfCharSet, lf.lfPitchAndFamily), bold, italic);
  if (r.File.empty()) throw EFOpenError("no font found for the default face");

  auto m = std::make_shared<MatchedFont>();
  m->Face = FaceForLocked(r);
  m->KnownName = known;
  if (!m->Face->CoversJapanese()) {
    const Resolved fb = ResolveLocked(FallbackFamily(*m->Face), false, false);
    if (!fb.File.empty()) m->Fallback = FaceForLocked(fb);
  }
  // Emboldening is simulated only when neither the weight class nor the style flag says the face
  // is bold already. A request of 700 that finds a face of class 400 without the flag gets it; one
  // that finds class 600 does not.
  m->SyntheticBold = bold && m->Face->WeightClass() < FW_SEMIBOLD && !m->Face->IsBold();
  m->SyntheticItalic = italic && !m->Face->IsItalic();
  m->Vertical = vertical;
  // FW_DONTCARE is zero and becomes 400; other weights are kept as asked, so 650 stays 650.
  m->Weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  m->Italic = italic;
  m->Underline = lf.lfUnderline != 0;
  m->StrikeOut = lf.lfStrikeOut != 0;
  m->CharSet = lf.lfCharSet;
  m->Quality = lf.lfQuality;
  m->RequestedFace = String(faceView);
  // Foreign page images can carry any number of odd names: keep the cache bounded.
  if (cache.size() >= 4096) cache.clear();
  // Stored after the clearing above, so the new entry survives it. Callers share ownership of
  // their MatchedFont, so emptying the cache takes nothing away from them.
  cache.emplace(std::move(key), m);
  return m;
}

}  // namespace detail
