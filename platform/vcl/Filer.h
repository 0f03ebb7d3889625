#pragma once
// Readers and writers of the binary component stream ("TPF0"). The value encodings are fixed:
// page images and printer settings written on the original platform must load, byte for byte.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/String.h"
#include "platform/vcl/Streams.h"

class TComponent;

enum class TValueType : std::uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
  vaUTF8String = 20, vaDouble = 21
};
constexpr std::uint8_t kMaxValueType = 21;
bool IsValidValueType(std::uint8_t b);

// Filer flags of a component header (a prefix byte 0xF0 | flags).
enum : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

extern const std::uint8_t FilerSignature[4];  // "TPF0"

using TReaderProc = std::function<void(class TReader&)>;
using TWriterProc = std::function<void(class TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

// Collects or dispatches the properties a component defines itself (DefineProperties).
class TFiler {
 public:
  explicit TFiler(TStream& stream) : FStream(stream) {}
  virtual ~TFiler() = default;
  TStream& Stream() { return FStream; }
  // HasData only matters when writing: false leaves the property out of the stream.
  virtual void DefineProperty(const String& name, TReaderProc readData, TWriterProc writeData, bool hasData) = 0;
  virtual void DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc writeData, bool hasData) = 0;

 protected:
  TStream& FStream;
};

class TReader final : public TFiler {
 public:
  explicit TReader(TStream& stream) : TFiler(stream) {}

  // Values. Each raises EReadError when the next value is not of the asked kind.
  TValueType ReadValue();
  TValueType NextValue();  // peeks
  bool EndOfList();        // true when the next byte is the list end
  void ReadListBegin();
  void ReadListEnd();
  std::int32_t ReadInteger();  // vaInt8/16/32
  std::int64_t ReadInt64();    // also the smaller integers
  String ReadString();         // every string form
  String ReadIdent();          // vaIdent, vaFalse/True/Nil/Null as their names
  bool ReadBoolean();
  long double ReadFloat();     // vaExtended, vaDouble, vaSingle and integers
  std::vector<std::uint8_t> ReadBinary();
  void SkipValue();

  // Structure.
  void ReadSignature();
  String ReadStr();  // a 1-byte length name
  std::uint8_t ReadPrefix(std::int32_t& childPos);

  // Reads a whole component stream into root: header, properties, children, then Loaded.
  void ReadRootComponent(TComponent& root);

  void DefineProperty(const String& name, TReaderProc readData, TWriterProc writeData, bool hasData) override;
  void DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc writeData, bool hasData) override;

 private:
  void ReadComponentData(TComponent& instance, int depth);
  void ReadProperty(TComponent& instance);
  void ReadPublishedValue(TComponent& instance, const struct TPropInfo& info);
  std::uint8_t ReadByte();
  std::uint32_t ReadLength(std::size_t unitSize);
  void SkipValueAt(int depth);

  String FPropName;
  bool FPropHandled = false;
  int FDepth = 0;
  std::vector<TComponent*> FLoaded;
};

class TWriter final : public TFiler {
 public:
  explicit TWriter(TStream& stream) : TFiler(stream) {}
  ~TWriter() override;  // flushes

  void WriteInteger(std::int64_t value);  // the shortest form (vaInt64 past 32 bits)
  void WriteString(std::u16string_view value);  // the form the length rule chooses
  void WriteIdent(std::u16string_view ident);   // False/True/nil/Null get their own types
  void WriteBoolean(bool value);
  void WriteFloat(long double value);  // vaExtended
  void WriteDouble(double value);
  void WriteBinary(const void* data, std::size_t size);
  void WriteListBegin();
  void WriteListEnd();
  void WriteValue(TValueType type);

  void WriteSignature();
  void WriteStr(std::u16string_view name);  // 1-byte length; raises EWriteError past 255 bytes
  void WriteRawBytes(const void* data, std::size_t size);

  // The whole component stream of root: header, properties, owned components, end markers.
  void WriteRootComponent(TComponent& root);
  void WriteComponent(TComponent& component);
  void FlushBuffer();

  void DefineProperty(const String& name, TReaderProc readData, TWriterProc writeData, bool hasData) override;
  void DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc writeData, bool hasData) override;

 private:
  void WriteProperties(TComponent& instance);
  void WritePropName(std::u16string_view name);
  std::vector<std::uint8_t> FBuffer;
};

// The string form the writer picks for s: vaString, vaLString, vaUTF8String or vaWString.
TValueType StringValueType(std::u16string_view s);
