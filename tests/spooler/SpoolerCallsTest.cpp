/*
 * Tests the Windows spooler calls against printers described in a text file: enumeration,
 * capabilities, device mode blocks, the driver dialog, forms and the choice of backend. Many calls
 * work in two steps, first without a buffer to learn the size or count and then with one to be
 * filled. The block tests follow one path: take a printer's default block, change it, pass it
 * through DocumentPropertiesW and look at the merged result, in which what the printer does not
 * offer has been replaced by its defaults. Forms added to a printer join the papers this merge
 * accepts. The environment and the dialog callback belong to the whole process, so the tests that
 * change them put them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "VirtualFixture.h"

using namespace spoolertest;

namespace {

using Enumeration = VirtualPrinterTest;

TEST_F(Enumeration, TwoCallsWithTheStringsAfterTheEntries) {
  // Starts at 99 so that a failing call which leaves the count unwritten is noticed.
  DWORD needed = 0, returned = 99;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  EXPECT_FALSE(EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  // Three fixed entries, then the strings at two bytes a character, each with its terminating
  // zero. The lone 4 is FAX with its zero, and the two printers without a server add no server
  // string.
  const std::size_t expected = 3 * sizeof(PRINTER_INFO_4W) +
                               2 * (std::u16string_view(Epson).size() + 1 + 4 + std::u16string_view(Laser).size() + 1 +
                                    std::u16string_view(u"\\\\office").size() + 1);
  ASSERT_EQ(needed, expected);

  // One byte short has to fail like no buffer at all and report the full size again.
  std::vector<BYTE> small(needed - 1);
  EXPECT_FALSE(EnumPrintersW(flags, nullptr, 4, small.data(), needed - 1, &needed, &returned));
  EXPECT_EQ(needed, expected);

  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, 3u);
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  // The strings must lie in the caller's own buffer, behind the three entries, because the caller
  // releases nothing but that buffer. This is asserted before a string is read, so a stray pointer
  // stops the test first.
  auto inStrings = [&](const WCHAR* p) {
    const BYTE* b = reinterpret_cast<const BYTE*>(p);
    return b >= buffer.data() + 3 * sizeof(PRINTER_INFO_4W) && b < buffer.data() + buffer.size();
  };
  struct Row {
    const char16_t* name;
    const char16_t* server;
    DWORD attributes;
  };
  // The hidden fax is listed here with its attribute. Leaving it out is up to the caller, as
  // TPrinter does for its own list.
  const Row rows[] = {{Epson, nullptr, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT},
                      {u"FAX", nullptr, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_HIDDEN},
                      {Laser, u"\\\\office", PRINTER_ATTRIBUTE_NETWORK}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(inStrings(info[i].pPrinterName));
    EXPECT_EQ(String(info[i].pPrinterName), rows[i].name);
    EXPECT_EQ(info[i].Attributes, rows[i].attributes);
    if (rows[i].server == nullptr) {
      EXPECT_EQ(info[i].pServerName, nullptr);
    } else {
      ASSERT_TRUE(inStrings(info[i].pServerName));
      EXPECT_EQ(String(info[i].pServerName), rows[i].server);
    }
  }
}

TEST_F(Enumeration, FlagsLevelsAndServers) {
  DWORD needed = 0, returned = 0;
  std::vector<BYTE> buffer(4096);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), 4096, &needed, &returned));
  EXPECT_EQ(returned, 2u);  // the printer on a server is a connection
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), 4096, &needed, &returned));
  ASSERT_EQ(returned, 1u);
  EXPECT_EQ(String(reinterpret_cast<PRINTER_INFO_4W*>(buffer.data())->pPrinterName), Laser);
  // A server name narrows the result to that server's printers, and its case does not matter:
  // OFFICE finds the printer on office.
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, u"\\\\OFFICE", 4, buffer.data(), 4096,
                            &needed, &returned));
  EXPECT_EQ(returned, 1u);
  // Both calls have a buffer that is large enough. The first fails for its level, the second for
  // the null pointer where the needed size should go.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), 4096, &needed, &returned));
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), 4096, nullptr, &returned));
}

TEST_F(Enumeration, DefaultPrinterName) {
  DWORD size = 0;
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &size));
  // The size counts characters with the terminating zero, not bytes.
  EXPECT_EQ(size, std::u16string_view(Epson).size() + 1);
  std::vector<WCHAR> name(size - 1);
  // A copy, because the call writes through the pointer and the resize below still needs the right
  // size.
  DWORD tooSmall = size - 1;
  EXPECT_FALSE(GetDefaultPrinterW(name.data(), &tooSmall));
  name.resize(size);
  ASSERT_TRUE(GetDefaultPrinterW(name.data(), &size));
  EXPECT_EQ(String(name.data()), Epson);

  ::setenv("HARBOR_PRINTER_BACKEND", "none", 1);
  // Room enough for a name, so the failure has to come from there being no default printer.
  size = 64;
  WCHAR none[64];
  EXPECT_FALSE(GetDefaultPrinterW(none, &size));
  ::unsetenv("HARBOR_PRINTER_BACKEND");
}

using Capabilities = VirtualPrinterTest;

TEST_F(Capabilities, CountsFirstThenFixedWidthEntries) {
  // A null output asks for the count alone, from which the caller sizes the buffer for the second
  // call.
  ASSERT_EQ(DeviceCapabilitiesW(Epson, u"USB001", DC_PAPERS, nullptr, nullptr), 3);
  std::vector<WORD> papers(3);
  // The parameter is typed WCHAR* for all capabilities, but the entries differ: WORD for
  // DC_PAPERS, POINT for DC_PAPERSIZE, pairs of LONG for DC_ENUMRESOLUTIONS. The buffer has to be
  // sized for the real type.
  EXPECT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_PAPERS, reinterpret_cast<WCHAR*>(papers.data()), nullptr), 3);
  EXPECT_EQ(papers, (std::vector<WORD>{9, 13, 43}));

  ASSERT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_PAPERNAMES, nullptr, nullptr), 3);
  // Filled with a visible character, so that padding the call does not write would show. Name i
  // starts at i x 64, whatever the length of the names before it.
  std::vector<WCHAR> names(3 * 64, u'#');
  DeviceCapabilitiesW(Epson, nullptr, DC_PAPERNAMES, names.data(), nullptr);
  EXPECT_EQ(String(names.data()), u"A4 210 x 297 mm");
  EXPECT_EQ(String(names.data() + 64), u"B5 (JIS) 182 x 257 mm");
  EXPECT_EQ(String(names.data() + 128), u"はがき 100 x 148 mm");
  for (std::size_t i = std::u16string_view(u"A4 210 x 297 mm").size(); i < 64; ++i)
    ASSERT_EQ(names[i], 0) << "not zero-padded at " << i;

  std::vector<POINT> sizes(3);
  DeviceCapabilitiesW(Epson, nullptr, DC_PAPERSIZE, reinterpret_cast<WCHAR*>(sizes.data()), nullptr);
  EXPECT_EQ(sizes[0], (POINT{2100, 2970}));
  EXPECT_EQ(sizes[1], (POINT{1820, 2570}));
  EXPECT_EQ(sizes[2], (POINT{1000, 1480}));

  ASSERT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_BINS, nullptr, nullptr), 2);
  std::vector<WORD> bins(2);
  DeviceCapabilitiesW(Epson, nullptr, DC_BINS, reinterpret_cast<WCHAR*>(bins.data()), nullptr);
  EXPECT_EQ(bins, (std::vector<WORD>{7, 4}));
  std::vector<WCHAR> binNames(2 * 24, u'#');
  EXPECT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_BINNAMES, binNames.data(), nullptr), 2);
  EXPECT_EQ(String(binNames.data()), u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
  EXPECT_EQ(String(binNames.data() + 24), u"手差し");
  // Index 47 is the last character of the second 24-character field, so the padding reaches the
  // very end.
  EXPECT_EQ(binNames[47], 0);

  ASSERT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_ENUMRESOLUTIONS, nullptr, nullptr), 2);
  // Each resolution is a horizontal and a vertical value, so two resolutions need four LONGs.
  std::vector<LONG> res(4);
  DeviceCapabilitiesW(Epson, nullptr, DC_ENUMRESOLUTIONS, reinterpret_cast<WCHAR*>(res.data()), nullptr);
  EXPECT_EQ(res, (std::vector<LONG>{360, 360, 720, 720}));
}

TEST_F(Capabilities, NamesLongerThanTheirFieldAreCut) {
  Use("[printer]\nname = P\ndpi = 300\npaper = 9 \"" + std::string(80, 'n') + "\" 2480 3508 0 0 0 0\nbin = 7 \"" +
      std::string(30, 'b') + "\"\n");
  std::vector<WCHAR> names(64, u'#');
  DeviceCapabilitiesW(u"P", nullptr, DC_PAPERNAMES, names.data(), nullptr);
  // Of the 80 characters 63 remain, the 64th place being the terminating zero. The bin name is cut
  // from 30 to 23 in the same way.
  EXPECT_EQ(String(names.data()), String(63, u'n'));
  std::vector<WCHAR> bins(24, u'#');
  DeviceCapabilitiesW(u"P", nullptr, DC_BINNAMES, bins.data(), nullptr);
  EXPECT_EQ(String(bins.data()), String(23, u'b'));
}

TEST_F(Capabilities, ValuesOfEachPrinter) {
  struct Case {
    WORD capability;
    int epson, laser;
  };
  // DC_SIZE and DC_EXTRA add up to the block size DocumentPropertiesW reports: 220 + 358 = 578 for
  // the first printer and 220 for the laser. DC_ORIENTATION is the angle in degrees between
  // portrait and landscape.
  const Case cases[] = {{DC_DUPLEX, 0, 1},       {DC_COLORDEVICE, 1, 0}, {DC_COLLATE, 1, 0},
                        {DC_COPIES, 999, 99},    {DC_SIZE, 220, 220},    {DC_EXTRA, 358, 0},
                        {DC_VERSION, 0x401, 0x401}, {DC_DRIVER, 0x400, 0}, {DC_ORIENTATION, 90, 90},
                        {DC_PAPERS, 3, 2},       {DC_BINS, 2, 2},        {DC_ENUMRESOLUTIONS, 2, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceCapabilitiesW(Epson, nullptr, c.capability, nullptr, nullptr), c.epson) << c.capability;
    EXPECT_EQ(DeviceCapabilitiesW(Laser, nullptr, c.capability, nullptr, nullptr), c.laser) << c.capability;
  }
  // A bit mask, which has to agree with the single capabilities above: the printer that answers 0
  // to DC_DUPLEX must not claim DM_DUPLEX.
  const int epsonFields = DeviceCapabilitiesW(Epson, nullptr, DC_FIELDS, nullptr, nullptr);
  EXPECT_TRUE(epsonFields & DM_COLOR);
  EXPECT_TRUE(epsonFields & DM_COLLATE);
  EXPECT_FALSE(epsonFields & DM_DUPLEX);
  const int laserFields = DeviceCapabilitiesW(Laser, nullptr, DC_FIELDS, nullptr, nullptr);
  EXPECT_FALSE(laserFields & DM_COLOR);
  EXPECT_TRUE(laserFields & DM_DUPLEX);
  // Failure is -1, distinct from 0, which is a valid answer such as the one to DC_DUPLEX on a
  // simplex printer.
  EXPECT_EQ(DeviceCapabilitiesW(u"No Such Printer", nullptr, DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(nullptr, nullptr, DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(Epson, nullptr, 999, nullptr, nullptr), -1);
  // Printer names are compared as the print system does, ignoring case.
  EXPECT_EQ(DeviceCapabilitiesW(u"epson pm-3300c", nullptr, DC_PAPERS, nullptr, nullptr), 3);
}

using DeviceModes = VirtualPrinterTest;

TEST_F(DeviceModes, TheDefaultBlock) {
  // Mode 0 with no buffers asks for the number of bytes a block takes, private data included.
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, nullptr, nullptr, 0), 578);
  std::vector<BYTE> block = DefaultBlockOf(Epson);
  ASSERT_EQ(block.size(), 578u);
  const DEVMODEW& dm = Head(block);
  EXPECT_EQ(String(dm.dmDeviceName), Epson);
  EXPECT_EQ(dm.dmSize, 220);
  EXPECT_EQ(dm.dmDriverExtra, 358);
  EXPECT_EQ(dm.dmSpecVersion, 0x401);
  EXPECT_EQ(dm.dmDriverVersion, 0x400);
  // The default block marks just the fields the printer supports. The merge tests rely on this: a
  // change to an offered field counts without setting its bit.
  EXPECT_EQ(dm.dmFields, static_cast<DWORD>(DeviceCapabilitiesW(Epson, nullptr, DC_FIELDS, nullptr, nullptr)));
  EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm.dmPaperWidth, 2100);
  EXPECT_EQ(dm.dmPaperLength, 2970);
  EXPECT_EQ(String(dm.dmFormName), u"A4 210 x 297 mm");
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_EQ(dm.dmDefaultSource, DMBIN_AUTO);
  EXPECT_EQ(dm.dmPrintQuality, 720);
  EXPECT_EQ(dm.dmYResolution, 720);
  EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);
  EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
  for (std::size_t i = 220; i < 578; ++i) ASSERT_EQ(block[i], 0) << "private byte " << i;

  std::vector<BYTE> laser = DefaultBlockOf(Laser);
  ASSERT_EQ(laser.size(), 220u);
  const DEVMODEW& l = Head(laser);
  // The field holds 32 characters, so 31 of the name are left before the terminating zero.
  EXPECT_EQ(String(l.dmDeviceName), String(Laser).substr(0, 31));  // cut to fit
  EXPECT_EQ(l.dmDriverExtra, 0);
  EXPECT_EQ(l.dmPaperSize, DMPAPER_A4);  // default-paper
  EXPECT_EQ(l.dmDefaultSource, DMBIN_LOWER);
  EXPECT_EQ(l.dmColor, DMCOLOR_MONOCHROME);
  EXPECT_TRUE(l.dmFields & DM_DUPLEX);
  EXPECT_FALSE(l.dmFields & (DM_COLOR | DM_COLLATE));
}

TEST_F(DeviceModes, AFieldsOverrideDecidesWhatMayBeSet) {
  Use("[printer]\nname = P\ndpi = 300\nfields = 0x00000303\ncolor = yes\n"
      "paper = 9 A4 2480 3508 0 0 0 0\npaper = 13 B5 2150 3035 0 0 0 0\n");
  std::vector<BYTE> in = DefaultBlockOf(u"P");
  EXPECT_EQ(Head(in).dmFields, 0x303u);
  // Both changes are marked as set. The mask 0x303 contains DM_PAPERSIZE (0x2) but not DM_COLOR
  // (0x800), so the paper is taken and the colour is not, even though the description says color =
  // yes.
  Head(in).dmFields = DM_PAPERSIZE | DM_COLOR;
  Head(in).dmPaperSize = 13;
  Head(in).dmColor = DMCOLOR_MONOCHROME;
  std::vector<BYTE> out(in.size());
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, u"P", reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(Head(out).dmPaperSize, 13);
  EXPECT_EQ(Head(out).dmColor, DMCOLOR_COLOR);  // DM_COLOR is not among the printer's fields
}

// One input change and what the merged block must say.
struct MergeCase {
  const char* what;
  const char16_t* printer;
  // Receives a fresh default block of the printer, where the bits of the offered fields are
  // already set. A case about a field that is not offered has to set the bit itself.
  std::function<void(DEVMODEW&)> change;
  std::function<void(const DEVMODEW&)> check;
};

TEST_F(DeviceModes, MergeTakesValidatedFieldsOnly) {
  const MergeCase cases[] = {
      {"landscape", Epson, [](DEVMODEW& d) { d.dmOrientation = DMORIENT_LANDSCAPE; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmOrientation, DMORIENT_LANDSCAPE); }},
      {"bad orientation", Epson, [](DEVMODEW& d) { d.dmOrientation = 3; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmOrientation, DMORIENT_PORTRAIT); }},
      {"orientation without its bit", Epson,
       [](DEVMODEW& d) {
         d.dmOrientation = DMORIENT_LANDSCAPE;
         // The new value stays in the record, but without its bit it must not count.
         d.dmFields &= ~DWORD{DM_ORIENTATION};
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmOrientation, DMORIENT_PORTRAIT); }},
      {"offered paper", Epson, [](DEVMODEW& d) { d.dmPaperSize = DMPAPER_B5; },
       [](const DEVMODEW& d) {
         // The input still carries the width, length and form name of A4. The paper code decides,
         // and the other three are filled in from the paper it names.
         EXPECT_EQ(d.dmPaperSize, DMPAPER_B5);
         EXPECT_EQ(d.dmPaperWidth, 1820);
         EXPECT_EQ(d.dmPaperLength, 2570);
         EXPECT_EQ(String(d.dmFormName), u"B5 (JIS) 182 x 257 mm");
       }},
      {"paper the printer lacks", Epson, [](DEVMODEW& d) { d.dmPaperSize = DMPAPER_A3; },
       [](const DEVMODEW& d) {
         // An unsuitable value does not fail the call: it still returns IDOK and the printer's
         // default stands.
         EXPECT_EQ(d.dmPaperSize, DMPAPER_A4);
         EXPECT_EQ(d.dmPaperWidth, 2100);
       }},
      {"user size", Epson,
       [](DEVMODEW& d) {
         d.dmPaperSize = DMPAPER_USER;
         d.dmPaperWidth = 1500;
         d.dmPaperLength = 2000;
       },
       [](const DEVMODEW& d) {
         EXPECT_EQ(d.dmPaperSize, DMPAPER_USER);
         EXPECT_EQ(d.dmPaperWidth, 1500);
         EXPECT_EQ(d.dmPaperLength, 2000);
       }},
      {"user size without its length", Epson,
       [](DEVMODEW& d) {
         d.dmPaperSize = DMPAPER_USER;
         d.dmPaperWidth = 1500;
         // A user size needs both extents marked as set. With one missing the whole paper falls
         // back to the default, not just the length.
         d.dmFields &= ~DWORD{DM_PAPERLENGTH};
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmPaperSize, DMPAPER_A4); }},
      {"user size below the minimum", Epson,
       [](DEVMODEW& d) {
         d.dmPaperSize = DMPAPER_USER;
         // 50 tenths are 5 mm, too narrow for this printer.
         d.dmPaperWidth = 50;
         d.dmPaperLength = 2000;
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmPaperSize, DMPAPER_A4); }},
      {"paper chosen by form name", Epson,
       [](DEVMODEW& d) {
         // Clears all the other bits, so the A4 code still in dmPaperSize does not count and the
         // name alone decides.
         d.dmFields = DM_FORMNAME;
         CopyName(d.dmFormName, u"はがき 100 x 148 mm");
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmPaperSize, 43); }},
      {"offered bin", Epson, [](DEVMODEW& d) { d.dmDefaultSource = DMBIN_MANUAL; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmDefaultSource, DMBIN_MANUAL); }},
      {"bin the printer lacks", Epson, [](DEVMODEW& d) { d.dmDefaultSource = DMBIN_UPPER; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmDefaultSource, DMBIN_AUTO); }},
      {"no copies", Epson, [](DEVMODEW& d) { d.dmCopies = 0; }, [](const DEVMODEW& d) { EXPECT_EQ(d.dmCopies, 1); }},
      {"negative copies", Epson, [](DEVMODEW& d) { d.dmCopies = -5; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmCopies, 1); }},
      {"too many copies", Laser, [](DEVMODEW& d) { d.dmCopies = 500; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmCopies, 99); }},
      {"copies", Epson, [](DEVMODEW& d) { d.dmCopies = 3; }, [](const DEVMODEW& d) { EXPECT_EQ(d.dmCopies, 3); }},
      {"monochrome on a colour printer", Epson, [](DEVMODEW& d) { d.dmColor = DMCOLOR_MONOCHROME; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmColor, DMCOLOR_MONOCHROME); }},
      {"colour on a monochrome printer", Laser,
       [](DEVMODEW& d) {
         d.dmColor = DMCOLOR_COLOR;
         // The laser's default block lacks this bit. Setting it shows that the merge asks what the
         // printer offers and does not rely on the caller's mask.
         d.dmFields |= DM_COLOR;
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmColor, DMCOLOR_MONOCHROME); }},
      {"duplex on a duplex printer", Laser, [](DEVMODEW& d) { d.dmDuplex = DMDUP_VERTICAL; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmDuplex, DMDUP_VERTICAL); }},
      {"unknown duplex", Laser, [](DEVMODEW& d) { d.dmDuplex = 7; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmDuplex, DMDUP_SIMPLEX); }},
      {"duplex on a simplex printer", Epson,
       [](DEVMODEW& d) {
         d.dmDuplex = DMDUP_HORIZONTAL;
         d.dmFields |= DM_DUPLEX;
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmDuplex, DMDUP_SIMPLEX); }},
      {"uncollated", Epson, [](DEVMODEW& d) { d.dmCollate = DMCOLLATE_FALSE; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmCollate, DMCOLLATE_FALSE); }},
      {"collate where it is not offered", Laser,
       [](DEVMODEW& d) {
         d.dmCollate = DMCOLLATE_TRUE;
         d.dmFields |= DM_COLLATE;
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmCollate, DMCOLLATE_FALSE); }},
      {"offered resolution", Epson, [](DEVMODEW& d) { d.dmPrintQuality = d.dmYResolution = 360; },
       [](const DEVMODEW& d) {
         EXPECT_EQ(d.dmPrintQuality, 360);
         EXPECT_EQ(d.dmYResolution, 360);
       }},
      {"resolution not offered", Epson, [](DEVMODEW& d) { d.dmPrintQuality = d.dmYResolution = 300; },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmPrintQuality, 720); }},
      {"draft quality takes the coarsest", Epson,
       [](DEVMODEW& d) {
         // -1 is DMRES_DRAFT, a quality level and not a resolution in dpi. The vertical value is
         // unmarked so that the level stands alone, and the printer's 360 is chosen over its 720.
         d.dmPrintQuality = -1;
         d.dmFields &= ~DWORD{DM_YRESOLUTION};
       },
       [](const DEVMODEW& d) { EXPECT_EQ(d.dmPrintQuality, 360); }},
      {"a record too short to hold the paper", Epson,
       [](DEVMODEW& d) {
         d.dmOrientation = DMORIENT_LANDSCAPE;
         d.dmPaperSize = DMPAPER_B5;
         // Makes the record end just before dmPaperSize. The orientation lies before that point
         // and is taken; the paper lies beyond it and is ignored although its bit is set. The
         // output has the full size again.
         d.dmSize = offsetof(DEVMODEW, dmPaperSize);
       },
       [](const DEVMODEW& d) {
         EXPECT_EQ(d.dmOrientation, DMORIENT_LANDSCAPE);
         EXPECT_EQ(d.dmPaperSize, DMPAPER_A4);
         EXPECT_EQ(d.dmSize, 220);
       }},
      {"the device name is the printer's own", Epson, [](DEVMODEW& d) { CopyName(d.dmDeviceName, u"Other"); },
       [](const DEVMODEW& d) { EXPECT_EQ(String(d.dmDeviceName), Epson); }},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> in = DefaultBlockOf(c.printer);
    c.change(Head(in));
    // A filler that is not zero, so fields the call leaves unwritten cannot pass for zeros.
    std::vector<BYTE> out(in.size(), 0xEE);
    ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, c.printer, reinterpret_cast<DEVMODEW*>(out.data()),
                                  reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    const DEVMODEW& dm = Head(out);
    // Whatever mask came in, the result carries the printer's own, even where the case cleared
    // bits or set extra ones.
    EXPECT_EQ(dm.dmFields, static_cast<DWORD>(DeviceCapabilitiesW(c.printer, nullptr, DC_FIELDS, nullptr, nullptr)));
    c.check(dm);
  }
}

TEST_F(DeviceModes, PrivateBytesTravelOnlyWithTheirOwnSize) {
  std::vector<BYTE> in = DefaultBlockOf(Epson);
  // A running pattern, so that private bytes that were shifted or cut short would not compare
  // equal.
  for (std::size_t i = 220; i < in.size(); ++i) in[i] = static_cast<BYTE>(i);
  std::vector<BYTE> out(in.size());
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(std::vector<BYTE>(out.begin() + 220, out.end()), std::vector<BYTE>(in.begin() + 220, in.end()));

  // A block of another driver (other private size): its public fields count, its bytes do not.
  std::vector<BYTE> foreign(220 + 100, 0x77);
  std::memcpy(foreign.data(), in.data(), 220);
  Head(foreign).dmDriverExtra = 100;
  Head(foreign).dmPaperSize = DMPAPER_B5;
  // The output buffer still holds the private bytes of the first call, so the zeros checked below
  // also prove that they were cleared.
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(foreign.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(Head(out).dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(Head(out).dmDriverExtra, 358);
  for (std::size_t i = 220; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(DeviceModes, InAndOutMayBeTheSameBlock) {
  std::vector<BYTE> block = DefaultBlockOf(Epson);
  Head(block).dmPaperSize = DMPAPER_B5;
  Head(block).dmCopies = 0;
  auto* dm = reinterpret_cast<DEVMODEW*>(block.data());
  // The input has to be read before the output is written: with the default block written first,
  // the B5 set above would be lost to A4.
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(dm->dmCopies, 1);
}

TEST_F(DeviceModes, HandlesAndFailures) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(Laser, &h, nullptr));
  // The handle names the printer; the device argument is then not needed.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0), 220);
  EXPECT_TRUE(ClosePrinter(h));
  // The variable keeps its old value after the close, so this passes a handle that is no longer
  // open.
  EXPECT_FALSE(ClosePrinter(h));
  // The valid printer name does not help: a handle that is given but not open makes the call fail.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, Laser, nullptr, nullptr, 0), -1);  // closed
  // An address that OpenPrinterW never gave out is refused like a closed handle.
  int bogus = 0;
  EXPECT_EQ(DocumentPropertiesW(nullptr, &bogus, Laser, nullptr, nullptr, 0), -1);
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, u"No Such Printer", nullptr, nullptr, 0), -1);
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, nullptr, nullptr, DM_OUT_BUFFER), -1);
  EXPECT_FALSE(OpenPrinterW(u"No Such Printer", &h, nullptr));
  // Before the failed call the variable held the closed handle, so null here shows that a failed
  // open resets it.
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(OpenPrinterW(nullptr, &h, nullptr));
  EXPECT_FALSE(ClosePrinter(nullptr));
}

class DriverDialog : public VirtualPrinterTest {
 protected:
  void TearDown() override {
    // The callback is shared by the whole process, and one of the tests installs a lambda that
    // refers to its local variables, so it must not stay in place after the test.
    SetDriverDialog(nullptr);
    VirtualPrinterTest::TearDown();
  }
};

TEST_F(DriverDialog, WithoutAnAnswererTheDialogIsCancelled) {
  // A recognisable filler shows that a cancelled dialog leaves the output buffer alone.
  std::vector<BYTE> out(578, 0xAB);
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  EXPECT_EQ(out, std::vector<BYTE>(578, 0xAB));  // untouched
}

TEST_F(DriverDialog, TheAnswerIsValidatedLikeAnyInput) {
  String seenDevice;
  short paperSeen = 0;
  // Stands in for the user: it gets the merged block, edits it in place and answers as if a dialog
  // button had been pressed.
  SetDriverDialog([&](const WCHAR* device, DEVMODEW* dm) -> LONG {
    seenDevice = device;
    paperSeen = dm->dmPaperSize;
    dm->dmPaperSize = DMPAPER_B5;
    dm->dmCopies = 0;
    return IDOK;
  });
  std::vector<BYTE> in = DefaultBlockOf(Epson);
  // Differs from the default A4, so that the value the dialog sees can only come from this input.
  Head(in).dmPaperSize = 43;
  std::vector<BYTE> out(in.size());
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(seenDevice, Epson);
  EXPECT_EQ(paperSeen, 43);  // the dialog starts from the merged input
  EXPECT_EQ(Head(out).dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(Head(out).dmCopies, 1);

  // Replaces the first answerer. Its edit is followed by a cancel, so the edit must not reach the
  // output.
  SetDriverDialog([](const WCHAR*, DEVMODEW* dm) -> LONG {
    dm->dmPaperSize = DMPAPER_B5;
    return IDCANCEL;
  });
  std::vector<BYTE> before = out;
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, Epson, reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  EXPECT_EQ(out, before);
}

using Forms = VirtualPrinterTest;

// Sizes are in thousandths of a millimetre, so 200000 is 200 mm. The printable area is set to the
// full sheet. The record keeps the name's pointer without copying it, so the string has to live at
// least as long as the record is used.
FORM_INFO_1W Form(const char16_t* name, LONG cx, LONG cy) {
  FORM_INFO_1W f{};
  f.Flags = FORM_USER;
  f.pName = const_cast<WCHAR*>(name);
  f.Size = {cx, cy};
  f.ImageableArea = {0, 0, cx, cy};
  return f;
}

// Returns the address of its argument. In a call such as AddFormW(h, 1, Bytes(Form(...))) the
// temporary lives until the call has returned, but the pointer must not be kept beyond that
// statement.
const BYTE* Bytes(const FORM_INFO_1W& f) { return reinterpret_cast<const BYTE*>(&f); }

// A failed open is recorded as a test failure but does not stop the test, and null is returned.
// The caller closes the handle.
HANDLE Open(const char16_t* printer, DWORD access) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(printer, &h, &defaults));
  return h;
}

TEST_F(Forms, NeedAdministrationRights) {
  const FORM_INFO_1W f = Form(u"伝票 A", 200000, 100000);
  HANDLE use = Open(Epson, PRINTER_ACCESS_USE);
  EXPECT_FALSE(AddFormW(use, 1, Bytes(f)));
  HANDLE defaults = nullptr;
  ASSERT_TRUE(OpenPrinterW(Epson, &defaults, nullptr));  // no defaults: use only
  EXPECT_FALSE(AddFormW(defaults, 1, Bytes(f)));
  HANDLE all = Open(Epson, PRINTER_ALL_ACCESS);
  // The same form that was refused twice is accepted here, so the refusals were about the rights
  // of the handle and not about the form.
  ASSERT_TRUE(AddFormW(all, 1, Bytes(f)));
  EXPECT_FALSE(SetFormW(use, u"伝票 A", 1, Bytes(f)));
  EXPECT_FALSE(DeleteFormW(use, u"伝票 A"));
  HANDLE admin = Open(Epson, PRINTER_ACCESS_ADMINISTER);
  EXPECT_TRUE(DeleteFormW(admin, u"伝票 A"));
  for (HANDLE h : {use, defaults, all, admin}) ClosePrinter(h);
  EXPECT_FALSE(AddFormW(all, 1, Bytes(f)));  // closed handle
  EXPECT_FALSE(AddFormW(nullptr, 1, Bytes(f)));
}

TEST_F(Forms, AreOfferedAfterTheDriversPapers) {
  HANDLE h = Open(Epson, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(AddFormW(h, 1, Bytes(Form(u"連続伝票 10x11", 254000, 279400))));
  ASSERT_TRUE(AddFormW(h, 1, Bytes(Form(u"小切手", 175000, 80050))));
  ASSERT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_PAPERS, nullptr, nullptr), 5);
  std::vector<WORD> papers(5);
  DeviceCapabilitiesW(Epson, nullptr, DC_PAPERS, reinterpret_cast<WCHAR*>(papers.data()), nullptr);
  // Forms come after the printer's three papers and take codes from 257 upwards.
  EXPECT_EQ(papers, (std::vector<WORD>{9, 13, 43, 257, 258}));
  std::vector<WCHAR> names(5 * 64);
  DeviceCapabilitiesW(Epson, nullptr, DC_PAPERNAMES, names.data(), nullptr);
  EXPECT_EQ(String(names.data() + 3 * 64), u"連続伝票 10x11");
  EXPECT_EQ(String(names.data() + 4 * 64), u"小切手");
  std::vector<POINT> sizes(5);
  DeviceCapabilitiesW(Epson, nullptr, DC_PAPERSIZE, reinterpret_cast<WCHAR*>(sizes.data()), nullptr);
  // Thousandths become tenths of a millimetre, rounded: 254000 gives 2540, and 80050 is 800.5
  // tenths and gives 801.
  EXPECT_EQ(sizes[3], (POINT{2540, 2794}));
  EXPECT_EQ(sizes[4], (POINT{1750, 801}));
  // Forms belong to their printer.
  EXPECT_EQ(DeviceCapabilitiesW(Laser, nullptr, DC_PAPERS, nullptr, nullptr), 2);

  // Changing keeps the code; deleting frees it for the next form.
  ASSERT_TRUE(SetFormW(h, u"小切手", 1, Bytes(Form(u"小切手 (大)", 180000, 90000))));
  DeviceCapabilitiesW(Epson, nullptr, DC_PAPERSIZE, reinterpret_cast<WCHAR*>(sizes.data()), nullptr);
  EXPECT_EQ(sizes[4], (POINT{1800, 900}));
  ASSERT_TRUE(DeleteFormW(h, u"連続伝票 10x11"));
  ASSERT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_PAPERS, nullptr, nullptr), 4);
  ASSERT_TRUE(AddFormW(h, 1, Bytes(Form(u"納品書", 210000, 148000))));
  DeviceCapabilitiesW(Epson, nullptr, DC_PAPERS, reinterpret_cast<WCHAR*>(papers.data()), nullptr);
  // The new form takes the freed code 257 but stands last, since the list follows the order of
  // adding and not the codes.
  EXPECT_EQ(papers, (std::vector<WORD>{9, 13, 43, 258, 257}));
  ClosePrinter(h);
}

TEST_F(Forms, BadFormsAreRefused) {
  HANDLE h = Open(Epson, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(AddFormW(h, 1, Bytes(Form(u"Slip A", 100000, 100000))));
  FORM_INFO_1W inside = Form(u"枠", 100000, 100000);
  // A printable area smaller than the sheet is fine. The form after this one exceeds its sheet by
  // a single thousandth and has to be refused.
  inside.ImageableArea = {5000, 5000, 95000, 95000};
  EXPECT_TRUE(AddFormW(h, 1, Bytes(inside)));
  FORM_INFO_1W outside = Form(u"はみ出し", 100000, 100000);
  outside.ImageableArea = {0, 0, 100001, 100000};
  FORM_INFO_1W noName = Form(u"x", 1000, 1000);
  noName.pName = nullptr;
  // One character too many for a 64-character name field with its terminating zero. The cases
  // below hold a pointer into this string, so it has to outlive them.
  const String longName(64, u'x');
  struct Case {
    const char* what;
    FORM_INFO_1W form;
  };
  // Names are compared ignoring case, with the printer's own papers as well as with the added
  // forms. The absurd length of 2000000000 thousandths is 2 km.
  const Case cases[] = {{"existing form", Form(u"枠", 50000, 50000)},
                        {"existing form, other case", Form(u"SLIP a", 50000, 50000)},
                        {"a paper of the driver", Form(u"a4 210 x 297 MM", 210000, 297000)},
                        {"empty name", Form(u"", 50000, 50000)},
                        {"name too long", Form(longName.c_str(), 50000, 50000)},
                        {"no name", noName},
                        {"zero size", Form(u"零", 0, 50000)},
                        {"absurd size", Form(u"巨大", 50000, 2000000000)},
                        {"area outside the sheet", outside}};
  for (const Case& c : cases) EXPECT_FALSE(AddFormW(h, 1, Bytes(c.form))) << c.what;
  EXPECT_FALSE(AddFormW(h, 2, Bytes(Form(u"新", 50000, 50000))));  // level 1 only
  EXPECT_FALSE(AddFormW(h, 1, nullptr));
  EXPECT_FALSE(SetFormW(h, u"A4 210 x 297 mm", 1, Bytes(Form(u"A4 210 x 297 mm", 1000, 1000))));  // built in
  EXPECT_FALSE(SetFormW(h, u"Slip A", 1, Bytes(Form(u"枠", 1000, 1000))));  // renamed onto another form
  EXPECT_FALSE(DeleteFormW(h, u"A4 210 x 297 mm"));
  EXPECT_FALSE(DeleteFormW(h, u"ない"));
  // Three papers and the two accepted forms, so none of the refused calls left anything behind.
  EXPECT_EQ(DeviceCapabilitiesW(Epson, nullptr, DC_PAPERS, nullptr, nullptr), 5);
  ClosePrinter(h);
}

TEST_F(Forms, ABlockSelectsAFormByCode) {
  HANDLE h = Open(Epson, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(AddFormW(h, 1, Bytes(Form(u"伝票", 254000, 127000))));
  std::vector<BYTE> in = DefaultBlockOf(Epson);
  // Only the code is changed. The width, length and name in the input are still those of A4, and
  // the output has to take them from the form.
  Head(in).dmPaperSize = 257;
  std::vector<BYTE> out(in.size());
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(Head(out).dmPaperSize, 257);
  EXPECT_EQ(Head(out).dmPaperWidth, 2540);
  EXPECT_EQ(Head(out).dmPaperLength, 1270);
  EXPECT_EQ(String(Head(out).dmFormName), u"伝票");
  // The form's size at 720 dpi, the strips of the printer's first paper.
  gdi::PageGeometry g;
  ASSERT_TRUE(spooler::GetPageGeometry(Epson, reinterpret_cast<DEVMODEW*>(out.data()), out.size(), g));
  // 254 mm is exactly 10 inches, so 7200 pixels at 720 dpi, and 127 mm is 5 inches, so 3600.
  EXPECT_EQ(g.SheetWidth, 7200);
  EXPECT_EQ(g.SheetHeight, 3600);
  EXPECT_EQ(g.OffsetX, 85);
  EXPECT_EQ(g.PrintableHeight, 3600 - 85 - 395);
  // Once the form is gone the block falls back to the default paper.
  ASSERT_TRUE(DeleteFormW(h, u"伝票"));
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(Head(out).dmPaperSize, DMPAPER_A4);
  ClosePrinter(h);
}

}  // namespace

namespace {

class BackendChoice : public VirtualPrinterTest {
 protected:
  void SetUp() override {
    VirtualPrinterTest::SetUp();
    const char* s = std::getenv("CUPS_SERVER");
    // The optional keeps a variable that was unset apart from one set to an empty value, so that
    // TearDown can restore either state.
    FOldServer = s != nullptr ? std::optional<std::string>(s) : std::nullopt;
  }
  void TearDown() override {
    if (FOldServer) ::setenv("CUPS_SERVER", FOldServer->c_str(), 1); else ::unsetenv("CUPS_SERVER");
    ::unsetenv("HARBOR_PRINTER_BACKEND");
    VirtualPrinterTest::TearDown();
  }
  // The result of the call is ignored: a failed enumeration and one that finds no printers both
  // count as 0. The buffer is meant to be ample for the few printers described here.
  static DWORD Count() {
    DWORD needed = 0, returned = 0;
    std::vector<BYTE> buffer(8192);
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), 8192, &needed, &returned);
    return returned;
  }
  std::optional<std::string> FOldServer;
};

TEST_F(BackendChoice, FollowsTheEnvironment) {
  // A socket path in the test's own folder where nothing listens, so a scheduler running on the
  // machine cannot add its printers to the counts.
  const std::string noScheduler = (FDir / "no-scheduler.sock").string();
  ::setenv("CUPS_SERVER", noScheduler.c_str(), 1);
  EXPECT_EQ(Count(), 3u);  // the description file wins over a scheduler
  ::setenv("HARBOR_PRINTER_BACKEND", "none", 1);
  EXPECT_EQ(Count(), 0u);
  ::setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
  EXPECT_EQ(Count(), 3u);
  // Without a description the scheduler CUPS_SERVER names is asked, and no other: none answers here.
  ::unsetenv("HARBOR_PRINTER_BACKEND");
  ::unsetenv("HARBOR_VIRTUAL_PRINTERS");
  EXPECT_EQ(Count(), 0u);
  ::testing::internal::CaptureStderr();
  ::setenv("HARBOR_PRINTER_BACKEND", "lpd", 1);
  EXPECT_EQ(Count(), 0u);
  // An unknown backend offers no printers and says so on the error stream. The capture starts
  // before the enumeration, and fetching the text ends it.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("unknown HARBOR_PRINTER_BACKEND 'lpd'"), std::string::npos);
}

}  // namespace
