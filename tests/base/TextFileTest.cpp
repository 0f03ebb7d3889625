/*
 * Checks the path from file bytes to text and lines, and back to a file. DecodeText picks an
 * encoding from the bytes alone, SplitLines cuts the result, and ReadFileBytes, ReadTextFile and
 * WriteTextFile add the file system with its failures. The first two are tested on literals; the
 * file tests use fixtures or a temporary folder that is removed when the test ends. Failures must
 * raise the open or create exception, and several checks also look for the path in its message.
 */
#include "platform/base/TextFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/Exceptions.h"

namespace {

const String kData = Utf8ToString(HARBOR_TEST_DATA);

// A private folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable string of
    // its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "harbor-textfile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  // A copy would delete the same folder a second time, while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  String File(std::u16string_view name) const { return Utf8ToString(FPath.string()) + u"/" + String(name); }

 private:
  std::filesystem::path FPath;
};

// Reads through the standard library and not through ReadFileBytes, so that the functions under
// test are checked against an independent view of the file.
std::string FileBytes(const String& path) {
  std::ifstream in(StringToUtf8(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename E, typename F>
String MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

}  // namespace

// The cases fix the order of decisions. A byte order mark settles the encoding even if invalid
// bytes follow; without one, valid UTF-8 is taken as UTF-8; what remains is read as Shift-JIS with
// the CP932 mappings. Bytes that cannot be decoded become U+FFFD and decoding goes on after them.
TEST(DecodeText, BomOrValidityChoosesTheEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"empty", "", u""},
      {"UTF-8 BOM", "\xEF\xBB\xBF" "請求書", u"請求書"},
      {"UTF-8 BOM wins over invalid bytes", "\xEF\xBB\xBF" "a\xFF", u"a\uFFFD"},
      {"UTF-16LE BOM", std::string("\xFF\xFE\x4B\x30\x61\x00", 6), u"かa"},
      {"UTF-16BE BOM", std::string("\xFE\xFF\x30\x4B\x00\x61", 6), u"かa"},
      {"UTF-16LE surrogate pair", "\xFF\xFE\x42\xD8\xB7\xDF", u"𠮷"},
      {"UTF-16 BOM only", "\xFE\xFF", u""},
      {"UTF-16 odd trailing byte", std::string("\xFF\xFE\x61\x00\x62", 5), u"a\uFFFD"},
      {"BOM-less UTF-8 Japanese", "請求書 ｶﾞ 𠮷", u"請求書 ｶﾞ 𠮷"},
      {"ASCII", "EPSON PM-3300C\r\n", u"EPSON PM-3300C\r\n"},
      {"Shift-JIS kanji, kana, half-width kana",
       "\x81\x75\x8A\xBF\x8E\x9A\x82\xA9\x82\xC8\xB6\xC5\x81\x76", u"「漢字かなｶﾅ」"},
      // 0x5C as a trail byte belongs to the kanji; on its own it is the path separator.
      {"0x5C trail byte", "\x95\x5C\x8E\xA6 \x83\x5C C:\x5C" "a", u"表示 ソ C:\\a"},
      {"NEC special characters", "\x87\x40\x87\x90\x87\x54", u"①≒Ⅰ"},
      {"NEC-selected IBM and IBM extensions", "\xED\x40\xFA\x40\xFA\x55", u"纊ⅰ￤"},
      // Where CP932 and plain Shift-JIS tables differ, the files come from the desktop.
      {"CP932 mappings", "\x81\x60\x81\x7C\x81\x5F\x5C\x7E", u"～－＼\\~"},
      {"user-defined area", "\xF0\x40", u"\uE000"},
      {"lead byte cut off at the end", "ab\x82", u"ab\uFFFD"},
      {"byte with no mapping", "\x82\xA9\x80\x82\xC8", u"か\uFFFDな"},
      {"bad trail byte spoils only the lead", "\x82 x\x82\xC8", u"\uFFFD xな"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.text) << c.name;
}

TEST(DecodeText, LongShiftJisTextCrossesConversionBuffers) {
  std::string bytes;
  String expected;
  for (int i = 0; i < 5000; ++i) {
    // Four bytes become three characters: a kanji whose trail byte is 0x5C, a single-byte kana,
    // and 0x80, which has no mapping. Repeated 5000 times this is 20000 bytes, so two-byte
    // characters and errors have many chances to meet a buffer edge.
    bytes += "\x95\x5C\xB6\x80";
    expected += u"表ｶ\uFFFD";
  }
  EXPECT_EQ(DecodeText(bytes), expected);
}

TEST(SplitLines, EndsLinesAtCrLfLfAndCr) {
  struct Case {
    std::u16string text;
    std::vector<String> lines;
  } cases[] = {
      {u"", {}},
      {u"\n", {u""}},
      {u"a", {u"a"}},
      {u"a\n", {u"a"}},
      {u"a\r", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\rb\nc\r\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"\r\r\n", {u"", u""}},
      {u"\n\r", {u"", u""}},
      {u" 請求書 \t", {u" 請求書 \t"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << StringToUtf8(c.text);
}

TEST(ReadTextFile, ReadsFixturesInEachEncoding) {
  EXPECT_EQ(SplitLines(ReadTextFile(kData + u"/sjis-crlf.txt")),
            (std::vector<String>{u"「漢字かなｶﾅ」", u"表示 C:\\Windows", u"①≒纊ⅰ～"}));
  EXPECT_EQ(ReadTextFile(kData + u"/utf16le-bom.txt"), u"プリンタ\r\nEPSON PM-3300C");
}

TEST(ReadFileBytes, RefusesWhatIsNotAReadableTextFile) {
  TempDir dir;
  const String missing = dir.File(u"無い.txt");
  EXPECT_NE(MessageOf<EFOpenError>([&] { ReadFileBytes(missing); }).find(missing), String::npos);

  // An empty name leaves the path of the folder itself, ending in a slash.
  const String folder = dir.File(u"");
  EXPECT_NE(MessageOf<EFOpenError>([&] { ReadFileBytes(folder); }).find(folder), String::npos);

  // Sparse, so the test costs no disk: the size alone must stop it.
  const String huge = dir.File(u"huge.txt");
  {
    // The stream is a temporary, closed at the end of this statement, so the byte is written
    // before truncate extends the file to one byte over the limit.
    std::ofstream(StringToUtf8(huge)).put('x');
    ASSERT_EQ(::truncate(StringToUtf8(huge).c_str(), static_cast<off_t>(kMaxTextFileBytes + 1)), 0);
  }
  EXPECT_NE(MessageOf<EFOpenError>([&] { ReadFileBytes(huge); }).find(u"larger"), String::npos);

  // The embedded NUL would end the name at "a" if it were passed on as a C string, and a different
  // file would be opened.
  EXPECT_THROW(ReadFileBytes(String(u"a\0b", 3)), EFOpenError);

  if (::geteuid() != 0) {  // root reads anything
    const String locked = dir.File(u"locked.txt");
    WriteTextFile(locked, u"x");
    ::chmod(StringToUtf8(locked).c_str(), 0);
    EXPECT_THROW(ReadFileBytes(locked), EFOpenError);
  }
}

TEST(WriteTextFile, WritesUtf8WithoutBomAndReadsBack) {
  TempDir dir;
  const String path = dir.File(u"請求書.txt");  // the name goes to the system as UTF-8
  const String text = u"請求書\r\nｶﾅ 𠮷\n";
  // The second text is shorter, so leftover bytes would show if the file were overwritten without
  // being emptied.
  WriteTextFile(path, u"a much longer first version that must not survive");
  WriteTextFile(path, text);
  EXPECT_EQ(FileBytes(path), "請求書\r\nｶﾅ 𠮷\n");
  EXPECT_EQ(ReadTextFile(path), text);
  const auto bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), FileBytes(path));

  const String empty = dir.File(u"empty.txt");
  WriteTextFile(empty, u"");
  EXPECT_TRUE(ReadFileBytes(empty).empty());
  EXPECT_EQ(ReadTextFile(empty), u"");
}

TEST(WriteTextFile, FailureNamesTheFile) {
  TempDir dir;
  const String path = dir.File(u"no-such-folder/out.txt");
  EXPECT_NE(MessageOf<EFCreateError>([&] { WriteTextFile(path, u"x"); }).find(path), String::npos);
}
