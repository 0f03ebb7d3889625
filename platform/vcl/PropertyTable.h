#pragma once
// Published properties: what the component stream writes and reads by name. Each class builds
// one table (chained to its parent's) from its getters and setters; no runtime type data needed.
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "platform/base/Colors.h"
#include "platform/base/String.h"

class TComponent;

enum class TPropKind { pkInteger, pkBoolean, pkString, pkEnum, pkSet, pkColor, pkFloat };

// Integer, Boolean, Enum ordinal, Set bits and Color travel as int64; String as String.
using TPropValue = std::variant<std::int64_t, String, long double>;

struct TPropInfo {
  String Name;
  TPropKind Kind = TPropKind::pkInteger;
  std::function<TPropValue(const TComponent&)> Get;
  std::function<void(TComponent&, const TPropValue&)> Set;
  // Written only when this says so (by default: when the value differs from Default).
  std::function<bool(const TComponent&)> Stored;
  std::optional<TPropValue> Default;
  std::vector<String> Names;  // enumeration and set element identifiers, by ordinal
};

class TPropertyTable {
 public:
  explicit TPropertyTable(const TPropertyTable* parent = nullptr) : FParent(parent) {}

  TPropertyTable& Add(TPropInfo info) { FProps.push_back(std::move(info)); return *this; }

  template <class C>
  TPropertyTable& Integer(String name, int (C::*get)() const, void (C::*set)(int), std::optional<int> def = 0) {
    TPropInfo p{std::move(name), TPropKind::pkInteger,
                [get](const TComponent& c) { return TPropValue{std::int64_t{(static_cast<const C&>(c).*get)()}}; },
                [set](TComponent& c, const TPropValue& v) { (static_cast<C&>(c).*set)(static_cast<int>(std::get<std::int64_t>(v))); },
                {}, def ? std::optional<TPropValue>(std::int64_t{*def}) : std::nullopt, {}};
    return Add(std::move(p));
  }
  template <class C>
  TPropertyTable& Boolean(String name, bool (C::*get)() const, void (C::*set)(bool), std::optional<bool> def = false) {
    TPropInfo p{std::move(name), TPropKind::pkBoolean,
                [get](const TComponent& c) { return TPropValue{std::int64_t{(static_cast<const C&>(c).*get)() ? 1 : 0}}; },
                [set](TComponent& c, const TPropValue& v) { (static_cast<C&>(c).*set)(std::get<std::int64_t>(v) != 0); },
                {}, def ? std::optional<TPropValue>(std::int64_t{*def ? 1 : 0}) : std::nullopt, {}};
    return Add(std::move(p));
  }
  template <class C>
  TPropertyTable& Str(String name, String (C::*get)() const, void (C::*set)(const String&), std::optional<String> def = String()) {
    TPropInfo p{std::move(name), TPropKind::pkString,
                [get](const TComponent& c) { return TPropValue{(static_cast<const C&>(c).*get)()}; },
                [set](TComponent& c, const TPropValue& v) { (static_cast<C&>(c).*set)(std::get<String>(v)); },
                {}, def ? std::optional<TPropValue>(*def) : std::nullopt, {}};
    return Add(std::move(p));
  }
  template <class C, class E>
  TPropertyTable& Enum(String name, E (C::*get)() const, void (C::*set)(E), std::vector<String> names, std::optional<E> def) {
    TPropInfo p{std::move(name), TPropKind::pkEnum,
                [get](const TComponent& c) { return TPropValue{static_cast<std::int64_t>((static_cast<const C&>(c).*get)())}; },
                [set](TComponent& c, const TPropValue& v) { (static_cast<C&>(c).*set)(static_cast<E>(std::get<std::int64_t>(v))); },
                {}, def ? std::optional<TPropValue>(static_cast<std::int64_t>(*def)) : std::nullopt, std::move(names)};
    return Add(std::move(p));
  }
  template <class C>
  TPropertyTable& Color(String name, TColor (C::*get)() const, void (C::*set)(TColor), std::optional<TColor> def) {
    TPropInfo p{std::move(name), TPropKind::pkColor,
                [get](const TComponent& c) { return TPropValue{std::int64_t{(static_cast<const C&>(c).*get)()}}; },
                [set](TComponent& c, const TPropValue& v) { (static_cast<C&>(c).*set)(static_cast<TColor>(std::get<std::int64_t>(v))); },
                {}, def ? std::optional<TPropValue>(std::int64_t{*def}) : std::nullopt, {}};
    return Add(std::move(p));
  }

  const TPropInfo* Find(std::u16string_view name) const;
  // Parent's properties first, then this table's, each in declaration order.
  void ForEach(const std::function<void(const TPropInfo&)>& fn) const;

 private:
  const TPropertyTable* FParent;
  std::vector<TPropInfo> FProps;
};

// Colour identifiers as the component stream stores them ("clBtnFace"); false when none.
bool ColorToIdent(TColor color, String& ident);
bool IdentToColor(std::u16string_view ident, TColor& color);
