// Arbitrary bytes as a component stream: read into a component with properties of every kind,
// and through the text form. Whatever is accepted must survive text -> binary -> text unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/ObjectText.h"

namespace {

class TFuzzTarget : public TComponent {
 public:
  using TComponent::TComponent;
  String ClassName() const override { return u"TFuzzTarget"; }
  int Number() const { return FNumber; }
  void SetNumber(int v) { FNumber = v; }
  String Text() const { return FText; }
  void SetText(const String& v) { FText = v; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool v) { FFlag = v; }

  const TPropertyTable& PublishedProperties() const override {
    static const TPropertyTable table = [] {
      TPropertyTable t(&TComponent::ClassPropertyTable());
      t.Integer(u"Number", &TFuzzTarget::Number, &TFuzzTarget::SetNumber, 0);
      t.Str(u"Text", &TFuzzTarget::Text, &TFuzzTarget::SetText);
      t.Boolean(u"Flag", &TFuzzTarget::Flag, &TFuzzTarget::SetFlag, false);
      return t;
    }();
    return table;
  }
  void DefineProperties(TFiler& f) override {
    f.DefineProperty(u"Values", [](TReader& r) {
          r.ReadListBegin();
          while (!r.EndOfList()) r.SkipValue();
          r.ReadListEnd();
        }, nullptr, false);
    f.DefineBinaryProperty(u"Data", [this](TStream& s) { Data.resize(static_cast<std::size_t>(s.Size())); s.ReadBuffer(Data.data(), Data.size()); },
                           nullptr, false);
  }

  int FNumber = 0;
  String FText;
  bool FFlag = false;
  std::vector<std::uint8_t> Data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  try {
    TFuzzTarget target(nullptr);
    TMemoryStream in(bytes);
    ReadComponentFromStream(target, in);
  } catch (const Exception&) {
  }
  std::string text;
  try {
    text = ComponentBinaryToText(bytes);
  } catch (const Exception&) {
    return 0;
  }
  // Text we wrote must parse, and its binary must give the same text again.
  const std::vector<std::uint8_t> binary = ComponentTextToBinary(text);
  if (ComponentBinaryToText(binary) != text) std::abort();
  return 0;
}
