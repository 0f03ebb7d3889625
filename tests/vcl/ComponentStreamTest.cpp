// Whole components through the binary stream.
#include <gtest/gtest.h>

#include <cstring>

#include "StreamFixtures.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/ObjectText.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Stream(TComponent& c) {
  TMemoryStream s;
  WriteComponentToStream(c, s);
  return s.Bytes();
}

// Takes a finished byte vector and builds a fresh stream on it, so the same bytes can be loaded
// repeatedly, each time from the start.
void Load(TComponent& c, const Bytes& b) {
  TMemoryStream s(b);
  ReadComponentFromStream(c, s);
}

// strlen leaves the closing zero out, as the stream format stores a length byte in front of a name
// and no terminator.
Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The component belongs to the owner passed in, so the returned reference is valid only while that
// owner lives.
TSettingsLike& SampleSettings(TComponent& owner) {
  auto* s = new TSettingsLike(&owner);
  s->SetName(u"Default");
  s->SetPrinterName(u"EPSON PM-3300C");
  s->DevSize = 578;
  s->DevData.assign(578, 0);
  // The cast keeps the low eight bits, so the pattern wraps: i = 37 gives 259, stored as 3. A
  // shifted or truncated block therefore shows up in the comparison.
  for (std::size_t i = 0; i < 578; ++i) s->DevData[i] = static_cast<std::uint8_t>(i * 7);
  s->Orientation = 0;
  s->PaperNumber = 9;
  s->BinNumber = 7;
  return *s;
}

}  // namespace

TEST(ComponentStream, SettingsComponentOfTheSampleFormByteForByte) {
  TComponent form(nullptr);
  TSettingsLike& s = SampleSettings(form);
  const Bytes bytes = Stream(s);

  Bytes expected = Ascii("TPF0");
  // Names carry a one-byte length: 0x0D is 13 for the class name, and 0x07 below is 7 for the
  // component name.
  Append(expected, {0x0D});
  Append(expected, Ascii("TzxSetPrinter"));
  Append(expected, {0x07});
  Append(expected, Ascii("Default"));
  Append(expected, {0x0B});
  Append(expected, Ascii("PrinterName"));
  Append(expected, {0x06, 0x0E});
  Append(expected, Ascii("EPSON PM-3300C"));
  Append(expected, {0x0B});
  Append(expected, Ascii("DevDataSize"));
  // Type 0x03 is a 16-bit integer with the low byte first: 0x42, 0x02 is 0x0242 = 578.
  Append(expected, {0x03, 0x42, 0x02});
  Append(expected, {0x08});
  Append(expected, Ascii("ADevData"));
  // Type 0x0A is a binary block. Its length takes four bytes, so 578 appears here with two more
  // zero bytes than above.
  Append(expected, {0x0A, 0x42, 0x02, 0x00, 0x00});
  Append(expected, s.DevData);
  Append(expected, {0x0B});
  Append(expected, Ascii("DesignValue"));
  // 0x01 opens a list, whose first item is a short string (0x06) of 14 characters.
  Append(expected, {0x01, 0x06, 0x0E});
  Append(expected, Ascii("EPSON PM-3300C"));
  // Each 0x02 introduces a one-byte integer, and 0x12 a wide string with a four-byte length, here
  // zero. The values are thus 0, an empty string, 9, 7 and 0; the last 0x00 closes the list.
  Append(expected, {0x02, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x09, 0x02, 0x07, 0x02, 0x00, 0x00});
  // One marker ends the properties and the other ends the child components, although there are
  // none.
  Append(expected, {0x00, 0x00});
  EXPECT_EQ(bytes.size(), 706u);
  EXPECT_EQ(bytes, expected);
}

TEST(ComponentStream, DesignPositionLeadsAndEmptyDefaultsAreLeftOut) {
  TComponent form(nullptr);
  auto* s = new TSettingsLike(&form);
  s->SetDesignPosition(16, 8);
  const Bytes bytes = Stream(*s);
  // Header without a name, then Left and Top, then no PrinterName entry.
  Bytes head = Ascii("TPF0");
  Append(head, {0x0D});
  Append(head, Ascii("TzxSetPrinter"));
  // The zero is the length of the missing name, and 0x04 already belongs to "Left". The groups
  // below are split the same way: value first, then the length of the next name.
  Append(head, {0x00, 0x04});
  Append(head, Ascii("Left"));
  Append(head, {0x02, 0x10, 0x03});
  Append(head, Ascii("Top"));
  Append(head, {0x02, 0x08, 0x0B});
  Append(head, Ascii("DevDataSize"));
  // Must stop the test on a short stream, since the next line forms an iterator head.size() bytes
  // in.
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);

  TSettingsLike back(nullptr);
  Load(back, bytes);
  EXPECT_EQ(back.DesignLeft(), 16);
  EXPECT_EQ(back.DesignTop(), 8);
}

TEST(ComponentStream, ReadingRestoresEveryValueAndRunsLoadedOnce) {
  TComponent form(nullptr);
  TSettingsLike& s = SampleSettings(form);
  s.SetPrinterName(u"キヤノン プリンタ");
  s.PaperName = u"A4";
  // 40000 is above 32767, so it does not fit a signed 16-bit value and takes the writer past the
  // small integer types.
  s.DriverVersion = 40000;
  const Bytes bytes = Stream(s);

  TSettingsLike back(nullptr);
  Load(back, bytes);
  EXPECT_EQ(back.Name(), u"Default");
  EXPECT_EQ(back.PrinterName(), u"キヤノン プリンタ");
  // The printer name is stored twice, as PrinterName and as the first item of the DesignValue
  // list; this checks the second copy.
  EXPECT_EQ(back.DesignPrinter, u"キヤノン プリンタ");
  EXPECT_EQ(back.DevSize, 578);
  EXPECT_EQ(back.DevData, s.DevData);
  EXPECT_EQ(back.PaperName, u"A4");
  EXPECT_EQ(back.PaperNumber, 9);
  EXPECT_EQ(back.BinNumber, 7);
  EXPECT_EQ(back.DriverVersion, 40000);
  EXPECT_EQ(back.LoadedCalls, 1);
  EXPECT_FALSE(back.ComponentState().Contains(csLoading));
  EXPECT_FALSE(back.ComponentState().Contains(csReading));
}

TEST(ComponentStream, PublishedKindsRoundTripAndDefaultsStayOut) {
  TKindsLike k(nullptr);
  // The expected size adds up to 18: 4 for the signature, 1 + 10 for the class name, 1 for the
  // empty component name and 2 end markers.
  const Bytes defaults = Stream(k);
  // Only the header and the two end markers: every property has its default.
  EXPECT_EQ(defaults.size(), 4u + 1 + 10 + 1 + 2);

  k.SetCount(-5);
  k.SetEnabled(false);
  k.SetOrientation(toLandscape);
  k.SetColor(clRed);
  k.SetCaption(u"請求書");
  // 5 is 1 + 4, bits 0 and 2, which the text form below shows as boPrint and boClose.
  k.FOptions = 5;
  const Bytes bytes = Stream(k);
  TKindsLike back(nullptr);
  Load(back, bytes);
  EXPECT_EQ(back.Count(), -5);
  EXPECT_FALSE(back.Enabled());
  EXPECT_EQ(back.Orientation(), toLandscape);
  EXPECT_EQ(back.Color(), clRed);
  EXPECT_EQ(back.Caption(), u"請求書");
  EXPECT_EQ(back.FOptions, 5);
  // The text form writes characters outside ASCII as decimal codes, so 請 (U+8ACB) becomes #35531.
  EXPECT_EQ(ComponentBinaryToText(bytes),
            "object TKindsLike\n"
            "  Count = -5\n"
            "  Enabled = False\n"
            "  Orientation = poLandscape\n"
            "  Color = clRed\n"
            "  Caption = #35531#27714#26360\n"
            "  Options = [boPrint, boClose]\n"
            "end\n");
}

TEST(ComponentStream, StoredNameThatClashesWithASiblingIsNotApplied) {
  TComponent form(nullptr);
  auto* other = new TSettingsLike(&form);
  other->SetName(u"Default");
  auto* target = new TSettingsLike(&form);
  target->SetName(u"Mine");
  // The sample gets an owner of its own, because form already holds a component called Default.
  // Only the name in the stream may clash, not the component being written.
  TComponent elsewhere(nullptr);
  Load(*target, Stream(SampleSettings(elsewhere)));
  EXPECT_EQ(target->Name(), u"Mine");
  EXPECT_EQ(target->PrinterName(), u"EPSON PM-3300C");
}

TEST(ComponentStream, DamagedStreamsRaiseOneStreamError) {
  TComponent form(nullptr);
  const Bytes good = Stream(SampleSettings(form));
  // Overwrites bytes in a copy of the good stream without changing its length. The position plus
  // the number of bytes must stay inside the stream.
  auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = good;
    std::size_t i = at;
    for (auto v : bytes) b[i++] = v;
    return b;
  };
  // The terms are the signature, class name, component name, PrinterName entry and DevDataSize
  // entry, 69 bytes in all. The name takes 9 bytes, so its type byte is at adev + 9 and the block
  // length at adev + 10.
  const std::size_t adev = 4 + 14 + 8 + 28 + 15;  // offset of "ADevData"'s name byte
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"wrong signature", with(0, {'T', 'P', 'F', '1'})},
      {"cut in the header", Bytes(good.begin(), good.begin() + 10)},
      {"cut in a value", Bytes(good.begin(), good.begin() + 300)},
      {"cut before the end markers", Bytes(good.begin(), good.end() - 2)},
      {"bad type byte", with(adev + 9, {0x7E})},
      {"binary length past the end", with(adev + 10, {0xFF, 0xFF, 0x00, 0x00})},
      {"absurd binary length", with(adev + 10, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"unknown property", with(4 + 14 + 8 + 1, {'X'})},
  };
  for (const auto& c : cases) {
    // Each case needs a new target, as the checks on the loading flag and the Loaded count must
    // see the effect of one failed read. The flag has to be cleared although Loaded never runs.
    TSettingsLike target(nullptr);
    EXPECT_THROW(Load(target, c.bytes), EStreamError) << c.what;
    EXPECT_FALSE(target.ComponentState().Contains(csLoading)) << c.what;
    EXPECT_EQ(target.LoadedCalls, 0) << c.what;
  }
}

TEST(ComponentStream, ChildComponentsAreFoundOrCreatedByClass) {
  // Created exists only in the stream, so the reader needs a factory for its class name. Existing
  // is matched by name and updated in place.
  RegisterComponentClass(u"TKindsLike", [](TComponent* owner) { return new TKindsLike(owner); });
  const Bytes bytes = ComponentTextToBinary(
      "object Form1: TKindsLike\n"
      "  Count = 3\n"
      "  object Existing: TKindsLike\n"
      "    Count = 4\n"
      "  end\n"
      "  object Created: TKindsLike\n"
      "    Count = 5\n"
      "  end\n"
      "end\n");
  TKindsLike form(nullptr);
  auto* existing = new TKindsLike(&form);
  existing->SetName(u"Existing");
  Load(form, bytes);
  // Two components mean that Existing was reused; a second copy of it would make three. ASSERT
  // also guards the lookup of Created below.
  ASSERT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.Count(), 3);
  EXPECT_EQ(existing->Count(), 4);
  EXPECT_EQ(static_cast<TKindsLike*>(form.FindComponent(u"Created"))->Count(), 5);

  const Bytes unknown = ComponentTextToBinary("object F: TKindsLike\n  object X: TNoSuchClass\n  end\nend\n");
  TKindsLike other(nullptr);
  EXPECT_THROW(Load(other, unknown), EClassNotFound);
}

// An Integer property holds 32 bits: a 64-bit value that does not fit is a read error, not a
// value cut down to its low bits (4294967297 would read as 1).
TEST(ComponentStream, AnIntegerPropertyOutOfRangeIsAReadError) {
  // Builds the stream by hand so that the value is always stored with the 64-bit type, even when
  // it is small.
  auto withTag = [](std::int64_t tag) {
    TMemoryStream s;
    {
      TWriter w(s);
      w.WriteSignature();
      w.WriteStr(u"TzxSetPrinter");
      w.WriteStr(u"Default");
      w.WriteStr(u"Tag");
      w.WriteValue(TValueType::vaInt64);
      for (int i = 0; i < 8; ++i) {
        // Emits the low byte first. The shift works on the unsigned value, so negative tags keep
        // their bit pattern; 4294967297 becomes 01 00 00 00 01 00 00 00.
        const auto b = static_cast<std::uint8_t>(static_cast<std::uint64_t>(tag) >> (8 * i));
        w.WriteRawBytes(&b, 1);
      }
      w.WriteListEnd();
      w.WriteListEnd();
    }
    return s.Bytes();
  };
  // The cases sit on both limits and one step beyond them. A value of -5 stored in 64 bits must
  // load, since the range decides and not the stored width.
  const struct {
    std::int64_t tag;
    bool fits;
  } cases[] = {{4294967297LL, false}, {INT32_MAX + 1LL, false}, {INT32_MIN - 1LL, false}, {INT64_MIN, false},
               {INT32_MAX, true}, {INT32_MIN, true}, {-5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    TSettingsLike target(nullptr);
    if (c.fits) {
      Load(target, withTag(c.tag));
      EXPECT_EQ(target.Tag(), c.tag);
    } else {
      EXPECT_THROW(Load(target, withTag(c.tag)), EReadError);
      // A refused value must leave the property at its initial 0 and not at part of the number.
      EXPECT_EQ(target.Tag(), 0);
    }
  }
}
