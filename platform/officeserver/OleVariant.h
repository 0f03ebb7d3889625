#pragma once
// The automation variant and the late-bound call.
//
// OleVariant holds one of: Empty (also "argument left out"), Null, Boolean, Integer, Double,
// String (UTF-16), Date (days since 1899-12-30, as a double), Object (a typed object of this
// layer) or Array (of variants). Conversions follow the automation rules the host forms rely on:
// True is -1 as a number, numbers become strings in their shortest exact form, strings become
// numbers when they parse completely, Empty is 0 / "" / False, Null converts to nothing and
// raises EVariantTypeCastError.
//
// Late binding: every typed object of the layer derives from TOleDispatch and exposes a
// TDispatchTable, a table of members by name (case-insensitive, as the described interface
// resolves them). OleVariant::Invoke(name, positional, named) finds the member and binds the
// arguments: positional ones first, then named ones by the member's parameter names; a
// parameter left out is Empty. Property get/put go through the same table. Unknown names raise
// EOleSysError(DISP_E_UNKNOWNNAME), an unknown named argument DISP_E_PARAMNOTFOUND, too many
// arguments DISP_E_BADPARAMCOUNT.
//
// A typed object adds its members once, in a static table:
//
//   const TDispatchTable& TWordDocument::DispatchTable() const {
//     static const TDispatchTable table = [] {
//       TDispatchTable t(&TOfficeDocument::StaticDispatchTable());   // members of the base
//       t.Method(u"SaveAs", {u"FileName", u"FileFormat"}, [](TOleDispatch& self, TDispatchArgs& a) {
//         Self<TWordDocument>(self).SaveAs(a.String(0), a.Int(1, wdFormatDocument));
//         return OleVariant();
//       });
//       t.Property(u"Saved", [](TOleDispatch& self) { return OleVariant(Self<TWordDocument>(self).Saved()); },
//                  [](TOleDispatch& self, const OleVariant& v) { Self<TWordDocument>(self).SetSaved(v.AsBool()); });
//       return t;
//     }();
//     return table;
//   }
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/base/String.h"
#include "platform/officeserver/OleErrors.h"

class TOleDispatch;
class OleVariant;

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varInteger = 0x0003,
  varDouble = 0x0005,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varArray = 0x2000,
};

struct TNamedArg;

class OleVariant {
 public:
  struct NullTag {};
  struct DateTag {
    double Value;
  };
  using Array = std::vector<OleVariant>;

  OleVariant() = default;
  OleVariant(bool v) : FValue(v) {}
  OleVariant(int v) : FValue(v) {}
  OleVariant(double v) : FValue(v) {}
  OleVariant(String v) : FValue(std::move(v)) {}
  OleVariant(const char16_t* v) : FValue(String(v)) {}
  OleVariant(std::shared_ptr<TOleDispatch> v);
  OleVariant(Array v) : FValue(std::make_shared<Array>(std::move(v))) {}
  static OleVariant Null() { return OleVariant(NullTag{}); }
  static OleVariant Date(double days) { return OleVariant(DateTag{days}); }
  // A variant array of the given elements (VarArrayOf).
  static OleVariant ArrayOf(std::initializer_list<OleVariant> items) { return OleVariant(Array(items)); }

  TVarType VarType() const;
  bool IsEmpty() const { return FValue.index() == 0; }
  bool IsNull() const { return std::holds_alternative<NullTag>(FValue); }
  bool IsObject() const { return std::holds_alternative<std::shared_ptr<TOleDispatch>>(FValue); }
  bool IsArray() const { return std::holds_alternative<std::shared_ptr<Array>>(FValue); }

  // Conversions (raise EVariantTypeCastError when the value has no such form).
  bool AsBool() const;
  int AsInteger() const;
  double AsDouble() const;
  String AsString() const;
  double AsDate() const;
  // The object, or nullptr for Empty/Null; other kinds raise EVariantTypeCastError.
  std::shared_ptr<TOleDispatch> AsObject() const;
  const Array& AsArray() const;

  // Late-bound calls on an Object variant (other kinds raise EVariantInvalidOpError).
  OleVariant Invoke(const String& name, const std::vector<OleVariant>& args = {}) const;
  OleVariant Invoke(const String& name, const std::vector<OleVariant>& args, const std::vector<TNamedArg>& named) const;
  OleVariant Get(const String& name, const std::vector<OleVariant>& args = {}) const;
  void Put(const String& name, const OleVariant& value) const;
  // Put with indices, for indexed properties: Put(name, {index}, value).
  void Put(const String& name, const std::vector<OleVariant>& args, const OleVariant& value) const;

  // Same kind and value (Double and Integer compare by value; objects by identity).
  bool operator==(const OleVariant& other) const;

 private:
  explicit OleVariant(NullTag t) : FValue(t) {}
  explicit OleVariant(DateTag t) : FValue(t) {}
  std::variant<std::monostate, NullTag, bool, int, double, String, DateTag, std::shared_ptr<TOleDispatch>,
               std::shared_ptr<Array>>
      FValue;
};

// A named argument of a late-bound call: {u"FileName", path}.
struct TNamedArg {
  String Name;
  OleVariant Value;
};

// Text of a variant kind, as error messages name it ("String", "Double", ...).
String VarTypeName(TVarType t);

// The bound arguments of one call: index i is the member's i-th parameter.
class TDispatchArgs {
 public:
  TDispatchArgs(std::vector<OleVariant> values, std::vector<bool> given) : FValues(std::move(values)), FGiven(std::move(given)) {}
  std::size_t Count() const { return FValues.size(); }
  // Was parameter i given (positionally or by name, and not Empty)?
  bool Has(std::size_t i) const { return i < FGiven.size() && FGiven[i] && !FValues[i].IsEmpty(); }
  const OleVariant& operator[](std::size_t i) const;
  // Typed access with a default for a parameter left out.
  String Str(std::size_t i, const String& def = {}) const { return Has(i) ? (*this)[i].AsString() : def; }
  int Int(std::size_t i, int def = 0) const { return Has(i) ? (*this)[i].AsInteger() : def; }
  double Dbl(std::size_t i, double def = 0) const { return Has(i) ? (*this)[i].AsDouble() : def; }
  bool Bool(std::size_t i, bool def = false) const { return Has(i) ? (*this)[i].AsBool() : def; }

 private:
  std::vector<OleVariant> FValues;
  std::vector<bool> FGiven;
};

// A table of members by name. A table may extend a parent table (the members of a base class);
// a member added here hides the parent's member of the same name.
class TDispatchTable {
 public:
  using MethodFn = std::function<OleVariant(TOleDispatch& self, TDispatchArgs& args)>;
  using GetFn = std::function<OleVariant(TOleDispatch& self, TDispatchArgs& args)>;
  using PutFn = std::function<void(TOleDispatch& self, TDispatchArgs& args, const OleVariant& value)>;

  explicit TDispatchTable(const TDispatchTable* parent = nullptr) : FParent(parent) {}

  // A method; params are the names its arguments may be given by.
  TDispatchTable& Method(const String& name, std::vector<String> params, MethodFn fn);
  // A property without arguments; put may be empty (read-only).
  TDispatchTable& Property(const String& name, std::function<OleVariant(TOleDispatch&)> get,
                           std::function<void(TOleDispatch&, const OleVariant&)> put = {});
  // An indexed property (Item(i), Cells(r, c)...); put may be empty.
  TDispatchTable& IndexedProperty(const String& name, std::vector<String> params, GetFn get, PutFn put = {});

  struct Member {
    String Name;  // as declared
    std::vector<String> Params;
    MethodFn Call;  // methods
    GetFn Get;      // properties
    PutFn Put;
  };
  // Case-insensitive lookup through the parents; nullptr when absent.
  const Member* Find(const String& name) const;
  // Every name this table answers (own and inherited), for listings and tests.
  std::vector<String> Names() const;

 private:
  Member& Add(const String& name);
  const TDispatchTable* FParent;
  std::map<String, Member> FMembers;  // key: the upper-case name
};

// The base of every typed object that late-bound calls can reach.
class TOleDispatch : public std::enable_shared_from_this<TOleDispatch> {
 public:
  virtual ~TOleDispatch() = default;
  virtual const TDispatchTable& DispatchTable() const = 0;
  // What Invoke/Get/Put of OleVariant do on this object.
  OleVariant DispInvoke(const String& name, const std::vector<OleVariant>& args, const std::vector<TNamedArg>& named);
  OleVariant DispGet(const String& name, const std::vector<OleVariant>& args);
  void DispPut(const String& name, const std::vector<OleVariant>& args, const OleVariant& value);
  // Default member (the collections' Item) when a call names none; empty when none.
  virtual String DefaultMember() const { return {}; }
};

// The object behind self, of the class a table was written for.
template <class T>
T& Self(TOleDispatch& self) {
  return static_cast<T&>(self);
}
