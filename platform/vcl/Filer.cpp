// Values of the binary component stream.
#include "platform/vcl/Filer.h"

#include <cmath>
#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/base/TextFile.h"

// Opens a root component stream: WriteSignature emits these four bytes and ReadSignature demands
// them.
const std::uint8_t FilerSignature[4] = {'T', 'P', 'F', '0'};

namespace {

// Deeper nesting than this is a damaged stream, not a real form.
constexpr int kMaxDepth = 200;

// Being noreturn lets the readers below end a switch or function with this call and no return
// value.
[[noreturn]] void Invalid(const char* what) { throw EReadError(what); }

// Appends the low bytes of v, least significant first: 0x1234 in 2 bytes becomes 34 12. Negative
// numbers passed as unsigned keep their two's complement bytes.
void PutLE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The inverse of PutLE. The result is zero-extended, so callers cast to the signed type of the
// stored width to get the sign back.
std::uint64_t GetLE(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The 80-bit extended format, converted by hand so that it does not depend on long double.
long double ExtendedToLongDouble(const std::uint8_t* p) {
  // The layout is a 64-bit mantissa with an explicit integer bit, then 15 exponent bits and a
  // sign. For 1.0 the mantissa is 2^63 and the exponent 16383, so the scale is 2^-63 and the
  // result 1.
  const std::uint64_t mant = GetLE(p, 8);
  const unsigned se = static_cast<unsigned>(GetLE(p + 8, 2));
  const bool neg = (se & 0x8000) != 0;
  const int exp = static_cast<int>(se & 0x7FFF);
  long double v;
  if (exp == 0x7FFF) {
    // The shift drops the explicit integer bit, so the fraction alone tells infinity from NaN.
    v = (mant << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else if (exp == 0 && mant == 0) {
    v = 0.0L;
  } else {
    // Exponent 0 marks a subnormal, which is scaled as if its exponent were 1.
    v = std::ldexp(static_cast<long double>(mant), (exp == 0 ? 1 : exp) - 16383 - 63);
  }
  return neg ? -v : v;
}

void LongDoubleToExtended(long double v, std::uint8_t* p) {
  std::uint64_t mant = 0;
  // signbit also catches negative zero, which a comparison with 0 would miss.
  unsigned se = std::signbit(v) ? 0x8000u : 0u;
  if (std::isnan(v)) {
    se |= 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    se |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (v != 0) {
    int e = 0;
    const long double f = std::frexp(std::fabs(v), &e);  // f in [0.5, 1)
    // frexp gives a fraction in [0.5, 1) while the format counts from [1, 2), hence the -1. For
    // 1.0, f is 0.5 and e is 1, so biased is 16383 and the mantissa 0.5 * 2^64 = 2^63.
    int biased = e - 1 + 16383;
    if (biased <= 0) {  // subnormal
      // The scale 2^16445 is the exact inverse of the one ExtendedToLongDouble uses for exponent
      // 0.
      mant = static_cast<std::uint64_t>(std::ldexp(std::fabs(v), 16383 - 1 + 63));
      biased = 0;
    } else {
      mant = static_cast<std::uint64_t>(std::ldexp(f, 64));
    }
    se |= static_cast<unsigned>(biased) & 0x7FFF;
  }
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(mant >> (8 * i));
  p[8] = static_cast<std::uint8_t>(se);
  p[9] = static_cast<std::uint8_t>(se >> 8);
}

bool IsAscii(std::u16string_view s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

String BytesToString(const std::vector<std::uint8_t>& bytes) {
  // Single-byte strings from our writer are ASCII; other writers store Japanese text here,
  // UTF-8 the newer ones and Shift-JIS the older ones, and the text files' rule tells them apart.
  return DecodeUnmarkedText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

bool IsValidValueType(std::uint8_t b) { return b <= kMaxValueType; }

// Picks UTF-8 when it takes fewer bytes than UTF-16, and raw UTF-16 otherwise. "abc" needs 3 bytes
// against 6 and becomes vaString; 300 ASCII letters become vaLString; three kana need 9 against 6
// and become vaWString. An empty string compares 0 with 0 and also becomes vaWString, with length
// 0.
TValueType StringValueType(std::u16string_view s) {
  const std::string u = StringToUtf8(s);
  if (u.size() < 2 * s.size()) {
    if (IsAscii(s)) return u.size() <= 255 ? TValueType::vaString : TValueType::vaLString;
    return TValueType::vaUTF8String;
  }
  return TValueType::vaWString;
}

// ---------------------------------------------------------------------------------------------
// TReader

std::uint8_t TReader::ReadByte() {
  std::uint8_t b = 0;
  if (FStream.Read(&b, 1) != 1) Invalid("Unexpected end of the component stream");
  return b;
}

// Reads a 4-byte count of units, not bytes; unitSize is 2 for UTF-16 text. The product is formed
// in 64 bits, so a count of 0x80000000 with unit size 2 does not wrap to 0.
std::uint32_t TReader::ReadLength(std::size_t unitSize) {
  std::uint8_t raw[4];
  FStream.ReadBuffer(raw, 4);
  const auto n = static_cast<std::uint32_t>(GetLE(raw, 4));
  // A length must fit in what is left of the stream; this also bounds every allocation.
  if (static_cast<std::uint64_t>(n) * unitSize > static_cast<std::uint64_t>(FStream.Remaining()))
    Invalid("Length in the component stream runs past its end");
  return n;
}

TValueType TReader::ReadValue() {
  const std::uint8_t b = ReadByte();
  if (!IsValidValueType(b)) Invalid("Invalid value type in the component stream");
  return static_cast<TValueType>(b);
}

// Peeks at the type byte by reading it and stepping back one, so the stream must be able to seek.
TValueType TReader::NextValue() {
  const TValueType t = ReadValue();
  FStream.Seek(-1, soCurrent);
  return t;
}

bool TReader::EndOfList() {
  // Read as a raw byte, not through NextValue, because the next byte may be a name length or a
  // component prefix, which need not be a valid value type. The terminator vaNull has to be
  // encoded as 0 for this test to agree with ReadListEnd.
  const std::uint8_t b = ReadByte();
  FStream.Seek(-1, soCurrent);
  return b == 0;
}

void TReader::ReadListBegin() {
  if (ReadValue() != TValueType::vaList) Invalid("List expected in the component stream");
}

void TReader::ReadListEnd() {
  if (ReadValue() != TValueType::vaNull) Invalid("End of list expected in the component stream");
}

// Accepts an integer of any stored width. The cast to the signed type of that width extends the
// sign: the single byte FF gives -1, not 255.
std::int64_t TReader::ReadInt64() {
  std::uint8_t raw[8];
  switch (ReadValue()) {
    case TValueType::vaInt8:
      FStream.ReadBuffer(raw, 1);
      return static_cast<std::int8_t>(raw[0]);
    case TValueType::vaInt16:
      FStream.ReadBuffer(raw, 2);
      return static_cast<std::int16_t>(GetLE(raw, 2));
    case TValueType::vaInt32:
      FStream.ReadBuffer(raw, 4);
      return static_cast<std::int32_t>(GetLE(raw, 4));
    case TValueType::vaInt64:
      FStream.ReadBuffer(raw, 8);
      return static_cast<std::int64_t>(GetLE(raw, 8));
    default:
      Invalid("Integer expected in the component stream");
  }
}

std::int32_t TReader::ReadInteger() {
  // Rejects the 64-bit form by its type, even if the number itself would fit, so the cast below
  // cannot lose bits.
  if (NextValue() == TValueType::vaInt64) Invalid("Integer expected in the component stream");
  return static_cast<std::int32_t>(ReadInt64());
}

String TReader::ReadString() {
  const TValueType t = ReadValue();
  switch (t) {
    case TValueType::vaString:
    case TValueType::vaLString: {
      std::uint32_t n;
      if (t == TValueType::vaString) {
        // The short form has a one-byte length, so at most 255 bytes are allocated without the
        // check that ReadLength makes.
        n = ReadByte();
      } else {
        n = ReadLength(1);
      }
      std::vector<std::uint8_t> bytes(n);
      FStream.ReadBuffer(bytes.data(), n);
      return BytesToString(bytes);
    }
    case TValueType::vaUTF8String: {
      const std::uint32_t n = ReadLength(1);
      std::string bytes(n, '\0');
      FStream.ReadBuffer(bytes.data(), n);
      return Utf8ToString(bytes);
    }
    case TValueType::vaWString: {
      const std::uint32_t n = ReadLength(2);
      std::vector<std::uint8_t> raw(std::size_t{n} * 2);
      FStream.ReadBuffer(raw.data(), raw.size());
      String s(n, u'\0');
      // Each unit is rebuilt from its low and high byte, independent of the machine's byte order.
      // Surrogates are copied as they stand.
      for (std::uint32_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
      return s;
    }
    default:
      Invalid("String expected in the component stream");
  }
}

// Reads a bare name: one length byte and then UTF-8, with no type byte in front. Length 0 gives an
// empty string, which ends the elements of a set.
String TReader::ReadStr() {
  const std::uint8_t n = ReadByte();
  std::string bytes(n, '\0');
  FStream.ReadBuffer(bytes.data(), n);
  // Names are identifiers; bytes that are not even UTF-8 are damage, not a name.
  if (!IsValidUtf8(bytes)) Invalid("Invalid name in the component stream");
  return Utf8ToString(bytes);
}

// The counterpart of WriteIdent: four identifiers are stored as a type byte alone and turned back
// into their text here.
String TReader::ReadIdent() {
  switch (ReadValue()) {
    case TValueType::vaIdent: return ReadStr();
    case TValueType::vaFalse: return u"False";
    case TValueType::vaTrue: return u"True";
    case TValueType::vaNil: return u"nil";
    case TValueType::vaNull: return u"Null";
    default: Invalid("Identifier expected in the component stream");
  }
}

bool TReader::ReadBoolean() {
  const TValueType t = ReadValue();
  if (t == TValueType::vaTrue) return true;
  if (t == TValueType::vaFalse) return false;
  Invalid("Boolean expected in the component stream");
}

long double TReader::ReadFloat() {
  std::uint8_t raw[10];
  // Peeking leaves the type byte in place, so the default branch can hand a whole number to
  // ReadInt64; each float case consumes the byte itself.
  switch (NextValue()) {
    case TValueType::vaExtended:
      ReadValue();
      FStream.ReadBuffer(raw, 10);
      return ExtendedToLongDouble(raw);
    case TValueType::vaDouble:
    case TValueType::vaDate: {
      ReadValue();
      FStream.ReadBuffer(raw, 8);
      double d;
      const std::uint64_t bits = GetLE(raw, 8);
      // Copying the bits reinterprets them as a double without breaking the aliasing rules. The
      // single-precision case does the same with 4 bytes.
      std::memcpy(&d, &bits, 8);
      return d;
    }
    case TValueType::vaSingle: {
      ReadValue();
      FStream.ReadBuffer(raw, 4);
      float f;
      const auto bits = static_cast<std::uint32_t>(GetLE(raw, 4));
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case TValueType::vaCurrency: {
      ReadValue();
      FStream.ReadBuffer(raw, 8);
      // Currency is a 64-bit integer counting ten-thousandths: 12345 stands for 1.2345.
      return static_cast<long double>(static_cast<std::int64_t>(GetLE(raw, 8))) / 10000.0L;
    }
    default:
      return static_cast<long double>(ReadInt64());
  }
}

std::vector<std::uint8_t> TReader::ReadBinary() {
  if (ReadValue() != TValueType::vaBinary) Invalid("Binary value expected in the component stream");
  const std::uint32_t n = ReadLength(1);
  std::vector<std::uint8_t> bytes(n);
  FStream.ReadBuffer(bytes.data(), n);
  return bytes;
}

void TReader::SkipValue() { SkipValueAt(0); }

// Steps over one value of any type without building it. Nested lists and collections recurse with
// depth + 1, so damaged input cannot exhaust the stack.
void TReader::SkipValueAt(int depth) {
  if (depth > kMaxDepth) Invalid("Component stream nested too deeply");
  auto skip = [this](std::int64_t n) {
    // Checked before the seek, so a length that runs past the end is reported here and the
    // position does not move.
    if (n > FStream.Remaining()) Invalid("Unexpected end of the component stream");
    FStream.Seek(n, soCurrent);
  };
  switch (ReadValue()) {
    case TValueType::vaNull: case TValueType::vaFalse: case TValueType::vaTrue: case TValueType::vaNil: return;
    case TValueType::vaList:
      while (!EndOfList()) SkipValueAt(depth + 1);
      ReadByte();
      return;
    case TValueType::vaInt8: skip(1); return;
    case TValueType::vaInt16: skip(2); return;
    case TValueType::vaInt32: case TValueType::vaSingle: skip(4); return;
    case TValueType::vaInt64: case TValueType::vaDouble: case TValueType::vaDate: case TValueType::vaCurrency: skip(8); return;
    case TValueType::vaExtended: skip(10); return;
    // ReadByte consumes the length first, and skip then passes over that many bytes.
    case TValueType::vaString: case TValueType::vaIdent: skip(ReadByte()); return;
    case TValueType::vaLString: case TValueType::vaUTF8String: case TValueType::vaBinary: skip(ReadLength(1)); return;
    case TValueType::vaWString: skip(std::int64_t{ReadLength(2)} * 2); return;
    case TValueType::vaSet:
      // A set is a run of length-prefixed names that ends at a zero length.
      for (std::uint8_t n = ReadByte(); n != 0; n = ReadByte()) skip(n);
      return;
    case TValueType::vaCollection:
      while (!EndOfList()) {
        const TValueType t = NextValue();
        // An item may start with an integer ahead of its list; it is read and dropped. The item
        // itself is a list of property names, each followed by a value.
        if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32) ReadInt64();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValueAt(depth + 1);
        }
        // Consumes the zero that ends the item; the one after the outer loop ends the collection.
        ReadByte();
      }
      ReadByte();
      return;
  }
}

void TReader::ReadSignature() {
  std::uint8_t sig[4];
  // A short read is refused along with a mismatch, so the comparison does not touch unread bytes
  // of sig.
  if (FStream.Read(sig, 4) != 4 || std::memcmp(sig, FilerSignature, 4) != 0) Invalid("Invalid stream format");
}

std::uint8_t TReader::ReadPrefix(std::int32_t& childPos) {
  childPos = 0;
  const std::uint8_t b = ReadByte();
  // A prefix byte has its high four bits set and carries flags in the low four: F0 is a prefix
  // with no flags. A byte such as 06 is the length of the class name that follows, so it is put
  // back.
  if ((b & 0xF0) != 0xF0) {
    FStream.Seek(-1, soCurrent);
    return 0;
  }
  const std::uint8_t flags = b & 0x0F;
  if (flags & ffChildPos) childPos = ReadInteger();
  return flags;
}

void TReader::DefineProperty(const String& name, TReaderProc readData, TWriterProc, bool) {
  // A component offers its extra properties one after another, and just the one whose name equals
  // FPropName, case included, takes the value. Once one has, later offers do nothing.
  if (FPropHandled || name != FPropName || !readData) return;
  FPropHandled = true;
  readData(*this);
}

void TReader::DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc, bool) {
  if (FPropHandled || name != FPropName || !readData) return;
  FPropHandled = true;
  // The block is read in full first, so the stream is left after the value however much of it the
  // callback uses.
  TMemoryStream data(ReadBinary());
  readData(data);
}

// ---------------------------------------------------------------------------------------------
// TWriter

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // A destructor must not throw; callers that care call FlushBuffer themselves.
  }
}

void TWriter::FlushBuffer() {
  if (FBuffer.empty()) return;
  FStream.WriteBuffer(FBuffer.data(), FBuffer.size());
  // Reached only when the write succeeded; if it throws, the bytes stay in the buffer.
  FBuffer.clear();
}

void TWriter::WriteRawBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  FBuffer.insert(FBuffer.end(), p, p + size);
}

// Like the other write methods, this only appends to the buffer; nothing reaches the stream before
// FlushBuffer.
void TWriter::WriteValue(TValueType type) { FBuffer.push_back(static_cast<std::uint8_t>(type)); }

// Chooses the narrowest form that holds the value: 127 takes one byte, 128 and -129 take two,
// 40000 takes four. ReadInt64 accepts each of them.
void TWriter::WriteInteger(std::int64_t v) {
  if (v >= -128 && v <= 127) {
    WriteValue(TValueType::vaInt8);
    PutLE(FBuffer, static_cast<std::uint64_t>(v), 1);
  } else if (v >= -32768 && v <= 32767) {
    WriteValue(TValueType::vaInt16);
    PutLE(FBuffer, static_cast<std::uint64_t>(v), 2);
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    WriteValue(TValueType::vaInt32);
    PutLE(FBuffer, static_cast<std::uint64_t>(v), 4);
  } else {
    WriteValue(TValueType::vaInt64);
    PutLE(FBuffer, static_cast<std::uint64_t>(v), 8);
  }
}

void TWriter::WriteString(std::u16string_view s) {
  const TValueType t = StringValueType(s);
  WriteValue(t);
  switch (t) {
    case TValueType::vaString:
      // StringValueType returns this type just for ASCII text of at most 255 bytes, so the unit
      // count equals the byte count and fits in one byte.
      FBuffer.push_back(static_cast<std::uint8_t>(s.size()));
      for (char16_t c : s) FBuffer.push_back(static_cast<std::uint8_t>(c));
      break;
    case TValueType::vaLString:
      PutLE(FBuffer, s.size(), 4);
      for (char16_t c : s) FBuffer.push_back(static_cast<std::uint8_t>(c));
      break;
    case TValueType::vaUTF8String: {
      const std::string u = StringToUtf8(s);
      // The length counts UTF-8 bytes here but UTF-16 units in the wide form below, matching
      // ReadLength(1) and ReadLength(2) in ReadString.
      PutLE(FBuffer, u.size(), 4);
      WriteRawBytes(u.data(), u.size());
      break;
    }
    default:
      PutLE(FBuffer, s.size(), 4);
      for (char16_t c : s) PutLE(FBuffer, c, 2);
      break;
  }
}

void TWriter::WriteStr(std::u16string_view name) {
  const std::string u = StringToUtf8(name);
  // The limit applies to UTF-8 bytes because the length is a single byte: 86 characters of three
  // bytes each make 258 and are refused.
  if (u.size() > 255) throw EWriteError("Name too long for the component stream");
  FBuffer.push_back(static_cast<std::uint8_t>(u.size()));
  WriteRawBytes(u.data(), u.size());
}

void TWriter::WriteIdent(std::u16string_view ident) {
  // These four names are compared with exact case and shrink to one type byte; any other spelling,
  // such as "false", is stored as ordinary identifier text.
  if (ident == u"False") return WriteValue(TValueType::vaFalse);
  if (ident == u"True") return WriteValue(TValueType::vaTrue);
  if (ident == u"nil") return WriteValue(TValueType::vaNil);
  if (ident == u"Null") return WriteValue(TValueType::vaNull);
  WriteValue(TValueType::vaIdent);
  WriteStr(ident);
}

void TWriter::WriteBoolean(bool v) { WriteValue(v ? TValueType::vaTrue : TValueType::vaFalse); }

void TWriter::WriteFloat(long double v) {
  WriteValue(TValueType::vaExtended);
  std::uint8_t raw[10];
  // Converted to the fixed 10-byte layout, so the stream does not depend on the platform's size of
  // long double.
  LongDoubleToExtended(v, raw);
  WriteRawBytes(raw, 10);
}

void TWriter::WriteDouble(double v) {
  WriteValue(TValueType::vaDouble);
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  PutLE(FBuffer, bits, 8);
}

void TWriter::WriteBinary(const void* data, std::size_t size) {
  // The length field has 32 bits; a larger size would be cut and the reader would lose its place.
  if (size > UINT32_MAX) throw EWriteError("Binary value too large for the component stream");
  WriteValue(TValueType::vaBinary);
  PutLE(FBuffer, size, 4);
  WriteRawBytes(data, size);
}

void TWriter::WriteListBegin() { WriteValue(TValueType::vaList); }
void TWriter::WriteListEnd() { WriteValue(TValueType::vaNull); }
void TWriter::WriteSignature() { WriteRawBytes(FilerSignature, 4); }
void TWriter::WritePropName(std::u16string_view name) { WriteStr(name); }

void TWriter::DefineProperty(const String& name, TReaderProc, TWriterProc writeData, bool hasData) {
  // Nothing is written without data, not even the name, since the reader expects a value after
  // each property name.
  if (!hasData || !writeData) return;
  WritePropName(name);
  writeData(*this);
}

void TWriter::DefineBinaryProperty(const String& name, TStreamProc, TStreamProc writeData, bool hasData) {
  if (!hasData || !writeData) return;
  WritePropName(name);
  // The callback fills a temporary stream first, because the length must be written ahead of the
  // bytes.
  TMemoryStream data;
  writeData(data);
  WriteBinary(data.Memory(), data.Bytes().size());
}
