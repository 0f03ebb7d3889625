// Components in and out of the binary component stream.
#include "platform/vcl/ComponentStreaming.h"

#include <cstdint>
#include <map>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Filer.h"

namespace {

// The root is depth 0, so children down to depth 64 load and depth 65 is refused. This bounds the
// recursion of ReadComponentData on damaged input.
constexpr int kMaxComponentDepth = 64;

// A function-local static is constructed on first use, so classes can be registered even during
// static initialisation of other source files.
std::map<String, TComponentFactory>& Registry() {
  static std::map<String, TComponentFactory> registry;
  return registry;
}

// Bit i stands for Names[i]: bits 5 (binary 101) gives the first and third names. The limit of 64
// keeps the shift within the width of the integer.
std::vector<String> SetElementNames(const TPropInfo& info, std::int64_t bits) {
  std::vector<String> names;
  for (std::size_t i = 0; i < info.Names.size() && i < 64; ++i)
    if (bits & (std::int64_t{1} << i)) names.push_back(info.Names[i]);
  return names;
}

int IndexOfName(const std::vector<String>& names, std::u16string_view ident) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (UpperCase(names[i]) == UpperCase(ident)) return static_cast<int>(i);
  return -1;
}

}  // namespace

void RegisterComponentClass(const String& className, TComponentFactory factory) {
  // Keys are upper-cased here and in FindComponentClass, so lookup ignores case. Registering a
  // name again replaces its factory.
  Registry()[UpperCase(className)] = std::move(factory);
}

TComponentFactory FindComponentClass(std::u16string_view className) {
  const auto it = Registry().find(UpperCase(className));
  // An unknown class yields an empty function, which callers must test before calling.
  return it == Registry().end() ? TComponentFactory{} : it->second;
}

void WriteComponentToStream(TComponent& instance, TStream& stream) {
  TWriter writer(stream);
  writer.WriteRootComponent(instance);
  // Flushed explicitly so that a failed write reaches the caller; the writer's destructor swallows
  // exceptions.
  writer.FlushBuffer();
}

void ReadComponentFromStream(TComponent& instance, TStream& stream) {
  TReader reader(stream);
  reader.ReadRootComponent(instance);
}

// ---------------------------------------------------------------------------------------------
// Reading

void TReader::ReadRootComponent(TComponent& root) {
  FLoaded.clear();
  FDepth = 0;
  ReadSignature();
  try {
    ReadComponentData(root, 0);
  } catch (...) {
    // FLoaded holds the root and each child reached so far, so no component stays flagged as
    // loading after a failure. Children already created remain with their owner.
    for (TComponent* c : FLoaded) c->AbortLoading();
    FLoaded.clear();
    throw;
  }
  // csReading is cleared on every component before the first Loaded runs, so a Loaded override
  // sees the whole tree as read. Owners come before their children, in stream order.
  for (TComponent* c : FLoaded) c->EndReading();
  const std::vector<TComponent*> loaded = std::move(FLoaded);
  FLoaded.clear();
  for (TComponent* c : loaded) c->Loaded();
}

// Reads one component: optional prefix, class name, name, properties up to a zero byte, then
// children up to another zero byte. Each child has the same layout and is read by recursion.
void TReader::ReadComponentData(TComponent& instance, int depth) {
  if (depth > kMaxComponentDepth) throw EReadError("Component stream nested too deeply");
  std::int32_t childPos = 0;
  ReadPrefix(childPos);
  ReadStr();  // the class name: the instance is given, so it is not checked
  const String name = ReadStr();
  instance.BeginLoading();
  // Recorded before the name and properties are applied, so that an exception from either still
  // gets AbortLoading for this component.
  FLoaded.push_back(&instance);
  // A stored name that another component of the same owner already has is not applied: the
  // component keeps its own name rather than failing the whole load.
  if (!name.empty() && name != instance.Name()) {
    const TComponent* owner = instance.Owner();
    const TComponent* clash = owner ? owner->FindComponent(name) : nullptr;
    if (clash == nullptr || clash == &instance) instance.SetName(name);
  }
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
  while (!EndOfList()) {
    // Peek at the child's header to find or create it, then read it from the start.
    const std::int64_t start = FStream.Position();
    std::int32_t pos = 0;
    ReadPrefix(pos);
    const String className = ReadStr();
    const String childName = ReadStr();
    FStream.SetPosition(start);
    // A child that already exists under this name is updated in place; otherwise the registered
    // factory makes one with this instance as owner. Its name is applied when ReadComponentData
    // reads the header again.
    TComponent* child = childName.empty() ? nullptr : instance.FindComponent(childName);
    if (child == nullptr) {
      const TComponentFactory factory = FindComponentClass(className);
      if (!factory) throw EClassNotFound(u"Class " + className + u" not found");
      child = factory(&instance);
      if (child == nullptr) throw EClassNotFound(u"Class " + className + u" not found");
    }
    ReadComponentData(*child, depth + 1);
  }
  ReadListEnd();
}

void TReader::ReadProperty(TComponent& instance) {
  FPropName = ReadStr();
  // Published properties take precedence. Other names are offered to the position properties and
  // then to DefineProperties.
  if (const TPropInfo* info = instance.PublishedProperties().Find(FPropName)) {
    ReadPublishedValue(instance, *info);
    return;
  }
  // DefineProperty sets this flag when a name matches and has a read callback. If it is still
  // false after both calls, nothing consumed the value, and the load fails because the stream
  // position cannot be trusted to be at the next property.
  FPropHandled = false;
  instance.DefinePositionProperties(*this);
  if (!FPropHandled) instance.DefineProperties(*this);
  if (!FPropHandled) throw EReadError(u"Property " + FPropName + u" does not exist");
}

// Turns the stream value into the variant type that the property's setter expects: Integer,
// Boolean, enum, set and colour travel as int64, strings as String, floats as long double.
void TReader::ReadPublishedValue(TComponent& instance, const TPropInfo& info) {
  TPropValue v;
  switch (info.Kind) {
    case TPropKind::pkInteger: {
      // An Integer holds 32 bits: a larger value is damage, not something to cut down.
      const std::int64_t i = ReadInt64();
      if (i < INT32_MIN || i > INT32_MAX) throw EReadError(u"Integer out of range for property " + info.Name);
      v = i;
      break;
    }
    case TPropKind::pkBoolean:
      v = std::int64_t{ReadBoolean() ? 1 : 0};
      break;
    case TPropKind::pkString:
      v = ReadString();
      break;
    case TPropKind::pkFloat:
      v = ReadFloat();
      break;
    case TPropKind::pkEnum: {
      const int i = IndexOfName(info.Names, ReadIdent());
      if (i < 0) throw EReadError(u"Invalid property value of " + info.Name);
      v = std::int64_t{i};
      break;
    }
    case TPropKind::pkSet: {
      if (ReadValue() != TValueType::vaSet) throw EReadError(u"Invalid property value of " + info.Name);
      std::int64_t bits = 0;
      // Element names follow one another until an empty name. Names at positions 0 and 2 give bits
      // 1 | 4 = 5, and a repeated name changes nothing.
      for (String e = ReadStr(); !e.empty(); e = ReadStr()) {
        const int i = IndexOfName(info.Names, e);
        if (i < 0 || i >= 64) throw EReadError(u"Invalid property value of " + info.Name);
        bits |= std::int64_t{1} << i;
      }
      v = bits;
      break;
    }
    case TPropKind::pkColor: {
      // A colour may be stored by name or as a number; peeking at the type leaves it in place for
      // ReadIdent or ReadInt64.
      if (NextValue() == TValueType::vaIdent) {
        TColor c = 0;
        if (!IdentToColor(ReadIdent(), c)) throw EReadError(u"Invalid property value of " + info.Name);
        v = std::int64_t{c};
      } else {
        v = std::int64_t{static_cast<TColor>(ReadInt64())};
      }
      break;
    }
  }
  info.Set(instance, v);
}

// ---------------------------------------------------------------------------------------------
// Writing

void TWriter::WriteRootComponent(TComponent& root) {
  WriteSignature();
  WriteComponent(root);
}

void TWriter::WriteComponent(TComponent& component) {
  component.SetWritingState(true);
  try {
    // No prefix is written: ReadPrefix sees an ordinary length byte, steps back and reports no
    // flags.
    WriteStr(component.ClassName());
    WriteStr(component.Name());
    WriteProperties(component);
    // Ends the property list; the reader expects this zero byte before the one that ends the child
    // list.
    WriteListEnd();
    // Owned components are not part of a component's own stream; forms write theirs.
    WriteListEnd();
  } catch (...) {
    component.SetWritingState(false);
    throw;
  }
  component.SetWritingState(false);
}

void TWriter::WriteProperties(TComponent& instance) {
  instance.DefinePositionProperties(*this);
  instance.PublishedProperties().ForEach([&](const TPropInfo& info) {
    const TPropValue v = info.Get(instance);
    // A Stored callback decides alone when there is one. Without it the value is written unless it
    // equals the default, and a property with no default is written each time.
    const bool stored = info.Stored ? info.Stored(instance) : !(info.Default && v == *info.Default);
    if (!stored) return;
    WritePropName(info.Name);
    switch (info.Kind) {
      case TPropKind::pkInteger: WriteInteger(std::get<std::int64_t>(v)); break;
      case TPropKind::pkBoolean: WriteBoolean(std::get<std::int64_t>(v) != 0); break;
      case TPropKind::pkString: WriteString(std::get<String>(v)); break;
      case TPropKind::pkFloat: WriteFloat(std::get<long double>(v)); break;
      case TPropKind::pkEnum: {
        const auto i = static_cast<std::size_t>(std::get<std::int64_t>(v));
        // A negative value becomes a huge size_t in the cast, so this single test rejects both
        // ends of the range.
        if (i >= info.Names.size()) throw EWriteError(u"Invalid property value of " + info.Name);
        WriteIdent(info.Names[i]);
        break;
      }
      case TPropKind::pkSet: {
        WriteValue(TValueType::vaSet);
        for (const String& n : SetElementNames(info, std::get<std::int64_t>(v))) WriteStr(n);
        // The empty name is the terminator that the reader's set loop waits for.
        WriteStr(u"");
        break;
      }
      case TPropKind::pkColor: {
        String ident;
        const auto c = static_cast<TColor>(std::get<std::int64_t>(v));
        if (ColorToIdent(c, ident)) WriteIdent(ident); else WriteInteger(c);
        break;
      }
    }
  });
  instance.DefineProperties(*this);
}
