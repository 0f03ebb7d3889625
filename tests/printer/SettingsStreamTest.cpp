// The settings in the component stream and in settings files.
#include <algorithm>
#include <filesystem>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Filer.h"
#include "tests/printer/PrinterFixtures.h"

using namespace printer_test;

namespace {

// Checks that settings survive the trip through the component stream and through settings files,
// which hold the same bytes. A stream is a signature, the class and component names, the
// properties, and two end marks. Some tests compare it byte by byte, while others patch a good
// stream or build one by hand and then load it. The fixed offsets belong to the 706-byte sample,
// so changing its names, its block size or the order of its properties moves them.
class SetPrinterStream : public PrinterTest {};

// Builds a name as the stream stores it: one length byte, then the text. The length is cast to a
// single byte, so the text must not exceed 255 bytes.
std::vector<std::uint8_t> Str(std::string_view s) {
  std::vector<std::uint8_t> v{static_cast<std::uint8_t>(s.size())};
  Append(v, Bytes(s));
  return v;
}

// Compares raw bytes, so text stored as UTF-16 is not found. Keep the needle ASCII: where char is
// signed, a higher byte in it would compare as negative and never match.
bool Contains(const std::vector<std::uint8_t>& hay, std::string_view needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST_F(SetPrinterStream, SampleComponentWritesTheKnownLayout) {
  UsePrinters(Epson());
  auto sp = MakeSettings(u"EPSON PM-3300C");
  sp->SetName(u"Default");
  const std::vector<std::uint8_t> block = CurrentBlock();
  ASSERT_EQ(block.size(), 578u);

  std::vector<std::uint8_t> expected = Bytes("TPF0");
  Append(expected, Str("TzxSetPrinter"));
  Append(expected, Str("Default"));
  Append(expected, Str("PrinterName"));
  // 0x06 marks a string with a one-byte length, and 0x0E is 14, the length of "EPSON PM-3300C".
  Append(expected, {0x06, 0x0E});
  Append(expected, Bytes("EPSON PM-3300C"));
  Append(expected, Str("DevDataSize"));
  // 0x03 marks a 16-bit integer, low byte first: 0x0242 is 578, the size of the block.
  Append(expected, {0x03, 0x42, 0x02});
  Append(expected, Str("ADevData"));
  // 0x0A marks binary data, followed by a 32-bit length, again 578.
  Append(expected, {0x0A, 0x42, 0x02, 0x00, 0x00});
  Append(expected, block);
  Append(expected, Str("DesignValue"));
  // 0x01 opens a list of values, which begins with the printer name once more.
  Append(expected, {0x01, 0x06, 0x0E});
  Append(expected, Bytes("EPSON PM-3300C"));
  // In this tail 0x02 marks a one-byte integer and 0x12 a UTF-16 string, here with length 0. The 9
  // and the 7 equal the sample printer's default paper and default bin, and the last 0x00 closes
  // the list.
  Append(expected, {0x02, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x09, 0x02, 0x07, 0x02, 0x00, 0x00});
  // One mark ends the properties, the other ends the list of child components, which is empty.
  Append(expected, {0x00, 0x00});
  ASSERT_EQ(expected.size(), 706u);
  EXPECT_EQ(StreamOf(*sp), expected);
}

TEST_F(SetPrinterStream, SettingsReadBackOnAFreshPrinterObject) {
  UsePrinters(Epson());
  auto source = MakeSettings(u"EPSON PM-3300C");
  source->SetName(u"Default");
  ASSERT_TRUE(source->SetOrientation(poLandscape));
  ASSERT_TRUE(source->SetPaperNumber(DMPAPER_B5));
  ASSERT_TRUE(source->SetBinName(u"手差し"));
  source->SetCopies(2);
  const std::vector<std::uint8_t> stream = StreamOf(*source);
  // Destroyed before the printers are described anew, so that only the bytes in the stream can
  // carry the settings over.
  source.reset();

  UsePrinters(Epson() + Plain("Other"));
  // Starts on the other printer, so the Epson below can only come from the stream.
  auto sp = MakeSettings(u"Other");
  int changes = 0;
  sp->OnPrinterChange = [&](TObject*) { ++changes; };
  ReadInto(*sp, stream);
  EXPECT_EQ(changes, 0);  // reading a form is no change of printer
  EXPECT_EQ(sp->Name(), u"Default");
  EXPECT_EQ(sp->PrinterName(), u"EPSON PM-3300C");
  EXPECT_EQ(sp->Orientation(), poLandscape);
  EXPECT_EQ(sp->PaperName(), u"B5 (JIS) 182 x 257 mm");
  EXPECT_EQ(sp->BinName(), u"手差し");
  EXPECT_EQ(sp->Copies(), 2);  // the whole block came back, not only the named fields
  // Writing again what was read must give the same bytes, device block included.
  EXPECT_EQ(StreamOf(*sp), stream);
}

TEST_F(SetPrinterStream, JapanesePrinterNameIsWrittenAsUtf16) {
  UsePrinters(Plain("キヤノン 事務所", true));
  auto sp = MakeSettings(u"キヤノン 事務所");
  const std::vector<std::uint8_t> s = StreamOf(*sp);
  std::vector<std::uint8_t> entry = Str("PrinterName");
  // 0x12 marks a UTF-16 string, whose 32-bit length counts code units, not bytes. Each unit is
  // stored low byte first, so U+30AD becomes AD 30.
  Append(entry, {0x12, 0x08, 0x00, 0x00, 0x00, 0xAD, 0x30, 0xE4, 0x30});  // 8 code units: キ ヤ ...
  EXPECT_NE(std::search(s.begin(), s.end(), entry.begin(), entry.end()), s.end());
}

TEST_F(SetPrinterStream, FileWithoutPrinterNameLoadsOnTheDefaultPrinter) {
  UsePrinters(Plain("First") + Plain("Second", true));
  auto fresh = MakeSettings();  // no printer chosen yet
  ASSERT_TRUE(fresh->SaveToFile(FileName("fresh.prn")));
  EXPECT_FALSE(Contains(ReadFileBytes(Folder() / "fresh.prn"), "PrinterName"));
  // Put on "First" on purpose: a file that names no printer moves the component to the default one
  // and does not leave it where it was.
  auto sp = MakeSettings(u"First");
  EXPECT_TRUE(sp->LoadFromFile(FileName("fresh.prn")));
  EXPECT_EQ(sp->PrinterName(), u"Second");
}

TEST_F(SetPrinterStream, FileOfAnotherPrinterCarriesPaperBinAndOrientation) {
  UsePrinters(Plain("Other Model", true));
  auto source = MakeSettings(u"Other Model");
  ASSERT_TRUE(source->SetOrientation(poLandscape));
  ASSERT_TRUE(source->SetPaperNumber(DMPAPER_B5));
  ASSERT_TRUE(source->SetBinName(u"Manual"));
  // The file keeps the copy count only inside the device block, so it tells below whether that
  // block was used.
  source->SetCopies(5);
  ASSERT_TRUE(source->SaveToFile(FileName("other.prn")));
  source.reset();

  UsePrinters(Epson());
  auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
  ASSERT_TRUE(sp->LoadFromFile(FileName("other.prn")));
  EXPECT_EQ(sp->PrinterName(), u"EPSON PM-3300C");  // not installed: the default printer
  EXPECT_EQ(sp->Orientation(), poLandscape);
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_B5);
  // The two printers name this bin differently, "Manual" and "手差し", and have only the number 4 in
  // common.
  EXPECT_EQ(sp->BinNumber(), DMBIN_MANUAL);
  EXPECT_EQ(sp->Copies(), 1);  // the other driver's block stays behind
  // 578 is the size of the Epson's own block; the one in the file has 300 bytes.
  EXPECT_EQ(sp->SavedSize(), 578);
}

TEST_F(SetPrinterStream, DeviceBytesOfTheWrongSizeAreDropped) {
  UsePrinters(Epson());
  auto source = MakeSettings(u"EPSON PM-3300C");
  ASSERT_TRUE(source->SetOrientation(poLandscape));
  std::vector<std::uint8_t> s = StreamOf(*source);
  // DevDataSize 578 becomes 577; the 578 bytes that follow no longer agree with it.
  std::vector<std::uint8_t> size = Str("DevDataSize");
  Append(size, {0x03, 0x42, 0x02});
  auto at = std::search(s.begin(), s.end(), size.begin(), size.end());
  ASSERT_NE(at, s.end());
  // Index 0 is the length byte, 1 to 11 hold the name and 12 the type mark, so 13 is the low byte
  // of the value: 0x0242 becomes 0x0241.
  at[13] = 0x41;
  WriteFileBytes(Folder() / "patched.prn", s);

  auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
  // Loading still succeeds: a block that disagrees with its stated size is passed over and does
  // not make the file a damaged one. The source was landscape, so portrait below shows that its
  // bytes were not used.
  EXPECT_TRUE(sp->LoadFromFile(FileName("patched.prn")));
  // Same printer: its default device mode stays in force and becomes the saved settings.
  EXPECT_EQ(sp->Orientation(), poPortrait);
  EXPECT_EQ(sp->SavedSize(), 578);
  EXPECT_EQ(*sp->SavedSettings(), CurrentBlock());
}

TEST_F(SetPrinterStream, DamagedFilesAreRefused) {
  UsePrinters(Epson() + Plain("Other"));
  auto source = MakeSettings(u"EPSON PM-3300C");
  source->SetName(u"Default");
  const std::vector<std::uint8_t> good = StreamOf(*source);
  // The cuts and patches below count from the start of exactly this layout.
  ASSERT_EQ(good.size(), 706u);
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  auto patched = [&](std::size_t at, std::uint8_t b) {
    std::vector<std::uint8_t> v = good;
    v[at] = b;
    return v;
  };
  // The header takes 26 bytes, so 26 is the length of "PrinterName" and 27 its first letter. The
  // binary's length stands at 79 to 82, so 0x7F at 82 makes its highest byte claim far more data
  // than there is. The device bytes run from 83 to 660, 690 falls inside the design values, and
  // 704 and 705 are the two end marks.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", cut(4)},
      {"cut in the header", cut(20)},
      {"cut in the device bytes", cut(300)},
      {"cut in the design values", cut(690)},
      {"end markers missing", cut(704)},
      {"last end marker missing", cut(705)},
      {"wrong signature", patched(3, '1')},
      {"unknown property", patched(27, 'Q')},  // "PrinterName" -> "QrinterName"
      {"binary longer than the file", patched(82, 0x7F)},
      {"text instead of a stream", Bytes("object Default: TzxSetPrinter\nend\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Folder() / "damaged.prn", c.bytes);
    // Each file that still has its printer name asks for the Epson, so starting on "Other" gives a
    // refused load something it could disturb.
    auto sp = MakeSettings(u"Other");
    EXPECT_FALSE(sp->LoadFromFile(FileName("damaged.prn")));
    // Still a working component afterwards.
    sp->SetPrinterName(u"Other");
    EXPECT_EQ(sp->PrinterName(), u"Other");
    EXPECT_TRUE(sp->SetPaperNumber(DMPAPER_B5));
  }
  // A missing file gives false like a damaged one; it does not raise.
  auto sp = MakeSettings(u"Other");
  EXPECT_FALSE(sp->LoadFromFile(FileName("missing.prn")));
}

TEST_F(SetPrinterStream, SaveReplacesAFileOnlyWhenComplete) {
  UsePrinters(Epson());
  const std::filesystem::path file = Folder() / "settings.prn";
  // Old contents that must survive the failed save below.
  WriteFileBytes(file, Bytes("previous settings"));

  auto sp = MakeSettings(u"EPSON PM-3300C");
  // A name longer than the stream's 255-byte limit makes writing fail half-way.
  sp->SetName(String(300, u'N'));
  // A failure while writing is reported as false, unlike a file that cannot be created, which
  // raises.
  EXPECT_FALSE(sp->SaveToFile(FileName("settings.prn")));
  EXPECT_EQ(ReadFileBytes(file), Bytes("previous settings"));

  sp->SetName(u"Default");
  EXPECT_TRUE(sp->SaveToFile(FileName("settings.prn")));
  EXPECT_EQ(ReadFileBytes(file), StreamOf(*sp));
  // Nothing left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()),
            2);  // the printers description and the settings

  // A plain try block, because the text of the exception is checked as well as its type.
  try {
    sp->SaveToFile(FileName("no such folder/settings.prn"));
    ADD_FAILURE() << "a file that cannot be created must raise";
  } catch (const EFCreateError& e) {
    const std::string message = e.what();
    const std::size_t at = message.find("no such folder/settings.prn\". ");
    ASSERT_NE(at, std::string::npos) << message;
    // The text searched for is 30 characters long, so at least 2 more must follow it.
    EXPECT_GT(message.size(), at + 31) << "the reason is kept: " << message;
  }
}

// The file keeps its protection and identity: a read-only one is an error and stays as it was
// (judged by its bits, so also when the tests run as root); a link is followed, its target
// gets the new settings and the link stays a link.
TEST_F(SetPrinterStream, SaveKeepsAReadOnlyFileAndFollowsALink) {
  namespace fs = std::filesystem;
  UsePrinters(Epson());
  auto sp = MakeSettings(u"EPSON PM-3300C");
  // B5 is not the default paper, so finding it again at the end shows that the linked file really
  // received these settings.
  ASSERT_TRUE(sp->SetPaperNumber(DMPAPER_B5));

  const fs::path locked = Folder() / "locked.prn";
  WriteFileBytes(locked, Bytes("previous settings"));
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_THROW(sp->SaveToFile(FileName("locked.prn")), EFCreateError);
  EXPECT_EQ(ReadFileBytes(locked), Bytes("previous settings"));
  EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  fs::create_directories(Folder() / "shared");
  const fs::path target = Folder() / "shared" / "settings.prn";
  WriteFileBytes(target, Bytes("previous settings"));
  fs::create_symlink(target, Folder() / "link.prn");
  ASSERT_TRUE(sp->SaveToFile(FileName("link.prn")));
  EXPECT_TRUE(fs::is_symlink(Folder() / "link.prn"));
  EXPECT_EQ(ReadFileBytes(target), StreamOf(*sp));
  auto other = MakeSettings(u"EPSON PM-3300C");
  // Loads through the target's own path, so the link plays no part in this check.
  ASSERT_TRUE(other->LoadFromFile(Utf8ToString(target.string())));
  EXPECT_EQ(other->PaperNumber(), DMPAPER_B5);
  // Only the settings file is there: saving through the link leaves no extra file beside the
  // target.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder() / "shared"), fs::directory_iterator()), 1);
}

// A device-mode block is at most as long as its two 16-bit size fields can say (the record's
// dmSize plus the driver's dmDriverExtra): anything longer is a damaged file, refused as such.
TEST_F(SetPrinterStream, DeviceBlocksLongerThanAnyDriverMakesAreRefused) {
  UsePrinters(Epson());
  // The component is a temporary that is gone after this statement, so the block is copied and not
  // kept by reference.
  const std::vector<std::uint8_t> block = *MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C")->SavedSettings();
  ASSERT_EQ(block.size(), 578u);
  // Pads the real block with zeros up to the wanted size and states that same size in DevDataSize.
  // The two agree, so only the length itself can be the reason for a refusal. DesignValue is left
  // out, and the file must load without it.
  auto fileWith = [&](std::size_t size) {
    std::vector<std::uint8_t> dev = block;
    dev.resize(size, 0);
    TMemoryStream s;
    {
      // The inner scope ends the writer before the stream's bytes are taken, so the result does
      // not depend on anything the writer may still hold.
      TWriter w(s);
      w.WriteSignature();
      w.WriteStr(u"TzxSetPrinter");
      w.WriteStr(u"Default");
      w.WriteStr(u"PrinterName");
      w.WriteString(u"EPSON PM-3300C");
      w.WriteStr(u"DevDataSize");
      w.WriteInteger(static_cast<std::int64_t>(size));
      w.WriteStr(u"ADevData");
      w.WriteBinary(dev.data(), dev.size());
      w.WriteListEnd();
      w.WriteListEnd();
    }
    return s.Bytes();
  };
  // Two 16-bit fields add up to at most 2 * 65535 = 131070 bytes, which still loads; 131071 is
  // refused, and so is 8 MiB. The rows on both sides of the limit pin it to the byte.
  const struct {
    std::size_t size;
    bool loads;
  } cases[] = {{578, true}, {2 * 0xFFFF, true}, {2 * 0xFFFF + 1, false}, {std::size_t{8} << 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WriteFileBytes(Folder() / "block.prn", fileWith(c.size));
    auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
    EXPECT_EQ(sp->LoadFromFile(FileName("block.prn")), c.loads);
    // 131070 bytes are accepted but do not fit this printer's 578-byte block, so the saved size
    // shows that they were not taken over.
    if (c.loads) {
      EXPECT_EQ(sp->SavedSize(), 578) << "the driver's own block is in force";
    }
  }
}

// A settings file of another writer with the printer's Japanese name as a single-byte string,
// Shift-JIS or UTF-8, selects that printer.
TEST_F(SetPrinterStream, JapanesePrinterNamesInSingleByteStringsSelectThePrinter) {
  // The Epson is the default printer and also where the component starts, so a name that was not
  // understood could not end on the second printer by falling back.
  UsePrinters(Epson() + Plain("経理部プリンタ"));
  const std::vector<std::uint8_t> sjis = {0x8C, 0x6F, 0x97, 0x9D, 0x95, 0x94, 0x83, 0x76,
                                          0x83, 0x8A, 0x83, 0x93, 0x83, 0x5E};
  const std::vector<std::uint8_t> utf8 = Bytes("\xE7\xB5\x8C\xE7\x90\x86\xE9\x83\xA8\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xBF");
  for (const auto& name : {sjis, utf8}) {
    std::vector<std::uint8_t> file = Bytes("TPF0");
    Append(file, Str("TzxSetPrinter"));
    Append(file, Str("Default"));
    Append(file, Str("PrinterName"));
    // The mark 0x06 says nothing about the encoding, so the reader has to work it out from the
    // bytes. The length counts bytes: 14 for the Shift-JIS form and 21 for the UTF-8 form of the
    // same seven characters.
    Append(file, {0x06, static_cast<std::uint8_t>(name.size())});
    Append(file, name);
    // The printer name is the only property here, so a file without any device settings is enough
    // to select a printer.
    Append(file, {0x00, 0x00});
    WriteFileBytes(Folder() / "other-writer.prn", file);
    auto sp = MakeSettings(u"EPSON PM-3300C");
    ASSERT_TRUE(sp->LoadFromFile(FileName("other-writer.prn")));
    EXPECT_EQ(sp->PrinterName(), u"経理部プリンタ");
    EXPECT_EQ(String(Printer()->Printers()[Printer()->PrinterIndex()]), u"経理部プリンタ");
  }
}

}  // namespace
