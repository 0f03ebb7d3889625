// The component stream of the settings: inside the owning form and in settings files.
#include <climits>

#include "platform/base/Exceptions.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/Streams.h"
#include "printer/zxSetPrinter.h"

const TPropertyTable& TzxSetPrinter::ClassPropertyTable() {
  static const TPropertyTable table = [] {
    TPropertyTable t(&TComponent::ClassPropertyTable());
    // Reading the name enumerates the printers (and notes how many there are), so the getter
    // cannot be a const member.
    TPropInfo name{u"PrinterName", TPropKind::pkString,
                   [](const TComponent& c) {
                     return TPropValue{const_cast<TzxSetPrinter&>(static_cast<const TzxSetPrinter&>(c)).PrinterName()};
                   },
                   [](TComponent& c, const TPropValue& v) { static_cast<TzxSetPrinter&>(c).SetPrinterName(std::get<String>(v)); },
                   {}, TPropValue{String()}, {}};
    t.Add(std::move(name));
    return t;
  }();
  return table;
}

void TzxSetPrinter::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  Filer.DefineProperty(u"DevDataSize", [this](TReader& r) { ReadDevDataSize(r); },
                       [this](TWriter& w) { WriteDevDataSize(w); }, true);
  Filer.DefineBinaryProperty(u"ADevData", [this](TStream& s) { ReadDevData(s); },
                             [this](TStream& s) { WriteDevData(s); }, true);
  Filer.DefineProperty(u"DesignValue", [this](TReader& r) { ReadDesignValue(r); },
                       [this](TWriter& w) { WriteDesignValue(w); }, true);
}

void TzxSetPrinter::ReadDevDataSize(TReader& Reader) {
  try {
    DevSize = Reader.ReadInteger();
  } catch (const Exception&) {
    DevSize = 0;
  }
}

void TzxSetPrinter::WriteDevDataSize(TWriter& Writer) { Writer.WriteInteger(DevSize); }

namespace {
// A device-mode block is as long as its fixed part (dmSize) and the driver's bytes after it
// (dmDriverExtra) say, and both are 16-bit fields: no driver makes a longer one.
constexpr std::int64_t kMaxDevModeBytes = 2 * 0xFFFF;
}  // namespace

void TzxSetPrinter::ReadDevData(TStream& Stream) {
  ASettings.reset();
  const std::int64_t stored = Stream.Size();
  // Not a read error of the bytes but a damaged file: the load fails.
  if (stored > kMaxDevModeBytes) throw EReadError(u"Device settings larger than any printer driver makes");
  // Bytes that disagree with the size stored before them are not a device mode we can trust.
  if (stored > 0 && stored == DevSize) {
    try {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stored));
      Stream.ReadBuffer(bytes.data(), bytes.size());
      ASettings = std::move(bytes);
    } catch (const Exception&) {
    }
  }
  DevSize = static_cast<int>(std::min<std::int64_t>(stored, INT_MAX));
}

void TzxSetPrinter::WriteDevData(TStream& Stream) {
  if (ASettings && !ASettings->empty()) Stream.WriteBuffer(ASettings->data(), ASettings->size());
}

void TzxSetPrinter::ReadDesignValue(TReader& Reader) {
  // Damage inside the list keeps what was read before it.
  try {
    Reader.ReadListBegin();
    FPrinterName = Reader.ReadString();
    FOrientation = Reader.ReadInteger() != 0 ? poLandscape : poPortrait;
    FPaperName = Reader.ReadString();
    FPaperNumber = Reader.ReadInteger();
    FBinNumber = Reader.ReadInteger();
    FDriverVersion = Reader.ReadInteger();
    FdsPrinterName = FPrinterName;
    Reader.ReadListEnd();
  } catch (const Exception&) {
  }
}

void TzxSetPrinter::WriteDesignValue(TWriter& Writer) {
  Writer.WriteListBegin();
  Writer.WriteString(FPrinterName);
  Writer.WriteInteger(FOrientation == poLandscape ? 1 : 0);
  Writer.WriteString(FPaperName);
  Writer.WriteInteger(FPaperNumber);
  Writer.WriteInteger(FBinNumber);
  Writer.WriteInteger(FDriverVersion);
  Writer.WriteListEnd();
}

bool TzxSetPrinter::SaveToFile(const String& AFile) {
  if (FPrintersCount == 0) return false;
  // The new stream replaces the old file only when complete, so a failed write leaves the
  // previous settings in place. A file that cannot be replaced raises, naming AFile.
  TFileReplacement file(AFile);
  try {
    WriteComponentToStream(*this, file.Stream());
    file.Commit();
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool TzxSetPrinter::LoadFromFile(const String& AFile) {
  if (FPrintersCount == 0 || !FileExists(AFile)) return false;
  TFileStream stream(AFile, fmOpenRead | fmShareDenyNone);
  try {
    ReadComponentFromStream(*this, stream);
  } catch (const Exception&) {
    return false;
  }
  return true;
}
