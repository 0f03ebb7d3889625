// LoadPicture: content decides the kind, the extension only hints; every format cut short
// anywhere before its last needed byte is refused as damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Fixtures.h"
#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Pictures.h"

namespace {

// Pixels are compared as 0xAARRGGBB, so these three are fully opaque.
constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
using Pixels = std::vector<std::uint32_t>;

// Four RGBA pixels: opaque red and half-transparent green above opaque blue and a fully
// transparent one, so both alpha extremes and a middle value occur.
Bytes SmallPng() {
  PngFixture s;
  s.Width = 2;
  s.Height = 2;
  s.ColorType = 6;
  s.Rows = {{0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80}, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}};
  return WritePng(s);
}

Bytes SmallBmp() {  // 3 x 2, 8 bits: one pad byte after each row
  return BmpFile(Cat({InfoHeader(3, 2, 8, 0, 3), Table({0xFF0000, 0x00FF00, 0x0000FF})}), Rows({{0, 1, 2}, {2, 1, 0}}));
}

Bytes EmfHeader(std::uint32_t type) {
  Bytes b;
  Put32(b, type);
  Put32(b, 108);
  // Zeros up to offset 40 put the next value, the " EMF" signature, where the header layout has
  // it.
  b.resize(40, 0);
  Put32(b, 0x464D4520);
  b.resize(108, 0);
  return b;
}

Bytes WmfStandard() {
  Bytes b;
  Put16(b, 1);
  Put16(b, 9);
  Put16(b, 0x0300);
  // The header gives its own size as 9 words of 2 bytes, hence 18 bytes.
  b.resize(18, 0);
  return b;
}

// The 22-byte placeable prefix, opened by its key, goes in front of a complete standard header, 40
// bytes in all.
Bytes WmfPlaceable() {
  Bytes b;
  Put32(b, 0x9AC6CDD7);
  b.resize(22, 0);
  return Cat({b, WmfStandard()});
}

// Turns a refusal into its text so that tests can search it. Only EInvalidGraphic is caught;
// another exception escapes and fails the test. The text for an accepted picture contains none of
// the searched phrases, so wrongly accepted input fails too.
std::string MessageOf(const Bytes& bytes, std::u16string_view ext) {
  try {
    (void)gdi::LoadPicture(bytes, ext);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(LoadPicture, ContentDecidesTheKind) {
  // A packed DIB has no file header: the info header is followed directly by the pixels. Blue,
  // green, red = 0, 0, 0xFF is one red pixel, and the fourth byte pads the row to 4.
  const Bytes packed = Cat({InfoHeader(1, 1, 24), Bytes{0, 0, 0xFF, 0}});
  struct Case {
    const char* Name;
    Bytes File;
    std::u16string_view Ext;
    gdi::PictureKind Kind;
  } cases[] = {
      {"PNG named .jpg", SmallPng(), u".jpg", gdi::PictureKind::Png},
      {"BMP named .PNG", SmallBmp(), u".PNG", gdi::PictureKind::Bitmap},
      {"JPEG without a name", WriteJpeg(8, 8, 1, Bytes(64, 0)), u"", gdi::PictureKind::Jpeg},
      {"GIF named .bmp", WriteGif({1, 1, 0, 0, 1, 1, false, -1, {0, 0xFFFFFF}, {1}}), u"bmp", gdi::PictureKind::Gif},
      {"EMF", EmfHeader(1), u".emf", gdi::PictureKind::Emf},
      {"EMF named .wmf", EmfHeader(1), u".wmf", gdi::PictureKind::Emf},
      {"placeable WMF", WmfPlaceable(), u".wmf", gdi::PictureKind::Wmf},
      {"standard WMF", WmfStandard(), u"", gdi::PictureKind::Wmf},
      {"packed DIB named .dib", packed, u".dib", gdi::PictureKind::Bitmap},
      {"packed DIB without a name", packed, u"", gdi::PictureKind::Bitmap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const gdi::Picture pic = gdi::LoadPicture(c.File, c.Ext);
    EXPECT_EQ(pic.Kind, c.Kind);
    // A metafile keeps its bytes unchanged and has no decoded image; the other kinds are the
    // reverse.
    if (pic.IsMetafile()) {
      EXPECT_EQ(pic.Metafile, c.File);
      EXPECT_TRUE(pic.Image.Empty());
    } else {
      EXPECT_FALSE(pic.Image.Empty());
      EXPECT_TRUE(pic.Metafile.empty());
    }
  }
  EXPECT_EQ(gdi::LoadPicture(packed, u".dib").Image.ToArgb32(), (Pixels{R}));
  // BMP rows are stored bottom row first: indexes 0, 1, 2 come first in the file but form the
  // lower row, so the result starts with blue, green, red.
  EXPECT_EQ(gdi::LoadPicture(SmallBmp()).Image.ToArgb32(), (Pixels{B, G, R, R, G, B}));
}

TEST(LoadPicture, UnrecognisedContentNamesTheExtension) {
  const Bytes junk = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!'};
  EXPECT_NE(MessageOf(junk, u".xyz").find("Unknown picture file extension (.xyz)"), std::string::npos);
  // A hint without a dot and in capitals is reported with a dot and in small letters.
  EXPECT_NE(MessageOf(junk, u"PNG").find("(.png)"), std::string::npos);
  EXPECT_NE(MessageOf(junk, u"").find("Unknown picture format"), std::string::npos);
  // An EMF header needs record type 1; with another type the bytes are nothing we know.
  EXPECT_NE(MessageOf(EmfHeader(2), u".emf").find("(.emf)"), std::string::npos);
  // Detection answers nullopt where loading throws, also for empty input.
  EXPECT_EQ(gdi::DetectPictureKind(EmfHeader(2)), std::nullopt);
  EXPECT_EQ(gdi::DetectPictureKind({}), std::nullopt);
}

TEST(LoadPicture, EveryFormatCutShortIsRefused) {
  // The image header's height of 2 counts one colour row plus one mask row, while the directory
  // entry says 1. Mask byte 0x40 sets the second bit, which marks the second pixel transparent.
  const Bytes ico = IcoFile({{2, 1, 24, Cat({InfoHeader(2, 2, 24), Rows({{0, 0, 0xFF, 0, 0xFF, 0}}), Rows({{0x40}})})}});
  // The data is a run of three pixels of index 1, an end of line, three literal indexes 1, 0, 1
  // with a pad byte, and the end-of-bitmap mark.
  const Bytes rle = BmpFile(Cat({InfoHeader(3, 2, 8, BI_RLE8, 2), Table({0xFF0000, 0x00FF00})}),
                            {0x03, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01});
  Bytes interlacedIndexes;
  // Nine rows are enough to put at least one row in each of the four GIF interlace passes.
  for (int i = 0; i < 4 * 9; ++i) interlacedIndexes.push_back(static_cast<std::uint8_t>(i % 4));
  Bytes photo;
  for (int i = 0; i < 16 * 16; ++i) photo.insert(photo.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i), 0x40});
  struct Case {
    const char* Name;
    Bytes File;
    std::size_t Tail;  // trailing bytes a reader may do without (row padding, GIF trailer)
    std::u16string_view Ext;
  } cases[] = {
      {"BMP", SmallBmp(), 1, u".bmp"},
      {"BMP, RLE8", rle, 0, u".bmp"},
      {"BMP, V5 bitfields", BmpFile(V5Header(2, 1, 16, 0x0F00, 0x00F0, 0x000F, 0xF000), Rows({{1, 2, 3, 4}})), 0, u".bmp"},
      {"packed DIB", Cat({InfoHeader(3, 1, 24), Rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}})}), 3, u".dib"},
      {"ICO with a BMP image", ico, 0, u".ico"},
      {"ICO with a PNG image", IcoFile({{2, 2, 32, SmallPng()}}), 0, u".ico"},
      {"PNG", SmallPng(), 0, u".png"},
      {"PNG, Adam7", WritePng({3, 3, 8, 0, true, {}, {}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}), 0, u".png"},
      {"JPEG", WriteJpeg(16, 16, 3, photo), 0, u".jpg"},
      {"JPEG, progressive", WriteJpeg(16, 16, 3, photo, true, true), 0, u".jpg"},
      {"GIF, interlaced with transparency",
       WriteGif({4, 9, 0, 0, 4, 9, true, 2, {0, 0xFF0000, 0x00FF00, 0x0000FF}, interlacedIndexes}), 1, u".gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_GT(c.File.size(), c.Tail);
    // The 3-pixel BMP row has one pad byte, so all but its last byte are needed; the 9-byte row of
    // the packed DIB is padded to 12, so 3 may go. The assertion above keeps this unsigned
    // subtraction from wrapping.
    const std::size_t need = c.File.size() - c.Tail;
    const Pixels whole = gdi::LoadPicture(c.File, c.Ext).Image.ToArgb32();
    ASSERT_FALSE(whole.empty());
    for (std::size_t n = 0; n < need; ++n) {
      const std::span<const std::uint8_t> cut(c.File.data(), n);
      try {
        (void)gdi::LoadPicture(cut, c.Ext);
        // Does not stop the loop, so one run lists each length that was wrongly accepted.
        ADD_FAILURE() << "accepted " << n << " of " << c.File.size() << " bytes";
      } catch (const EInvalidGraphic&) {
      }
    }
    // From the needed length up to the full file, the missing tail must not change a single pixel.
    for (std::size_t n = need; n <= c.File.size(); ++n)
      EXPECT_EQ(gdi::LoadPicture(std::span(c.File.data(), n), c.Ext).Image.ToArgb32(), whole) << n << " bytes";
  }
}

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    FDir = std::filesystem::temp_directory_path() / ("harbor-pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  String PathOf(const std::string& name) const { return Utf8ToString((FDir / name).string()); }
  std::filesystem::path FDir;
};

TEST_F(PictureFiles, SavePngThenLoad) {
  const Pixels pixels = {R, 0x80008000, 0, B, G, 0x40000040};
  const gdi::Dib dib = gdi::Dib::FromArgb32(pixels.data(), 3, 2);
  const String path = PathOf("saved.png");
  gdi::SavePng(dib, path);
  const gdi::Picture pic = gdi::LoadPictureFile(path);
  EXPECT_EQ(pic.Kind, gdi::PictureKind::Png);
  EXPECT_EQ(pic.Image.ToArgb32(), pixels);
}

TEST_F(PictureFiles, ExtensionOfTheFileIsTheHint) {
  const Bytes packed = Cat({InfoHeader(1, 1, 24), Bytes{0, 0xFF, 0, 0}});
  const String path = PathOf("clip.v2.dib");
  {
    std::FILE* f = std::fopen(StringToUtf8(path).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The inner block closes the file before the load below, so the buffered bytes have been
    // written out by then.
    std::fwrite(packed.data(), 1, packed.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(gdi::LoadPictureFile(path).Image.ToArgb32(), (Pixels{G}));
}

TEST_F(PictureFiles, MissingFilesAndFolders) {
  EXPECT_THROW((void)gdi::LoadPictureFile(PathOf("absent.png")), EFOpenError);
  // Saving does not create missing parent folders; it fails with the create error, while loading
  // an absent file gives the open error.
  EXPECT_THROW(gdi::SavePng(gdi::Dib(1, 1, 24), PathOf("no/such/folder.png")), EFCreateError);
}

}  // namespace
