/*
 * Converts automation variants between their kinds and carries late-bound calls to the typed
 * objects behind them. The conversions switch on the position of the value in FValue, and a kind
 * with no matching form ends in Fail. A late-bound call goes from Invoke, Get or Put through
 * Target to the object's DispInvoke, DispGet or DispPut. There Lookup finds the member in the
 * object's dispatch table, Bind lays the arguments out by parameter position, and the function
 * stored in the member does the work. Tables have to be filled before calls use them, since Lookup
 * hands out references into them.
 */
#include "platform/officeserver/OleVariant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

String Cast(TVarType from, TVarType to) {
  return u"Could not convert variant of type (" + VarTypeName(from) + u") into type (" + VarTypeName(to) + u")";
}

[[noreturn]] void Fail(TVarType from, TVarType to) { throw EVariantTypeCastError(Cast(from, to)); }

// Strips spaces and tabs only; a line break stays and makes ParseNumber refuse the text.
String Trimmed(const String& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// A whole string as a number ("12", "-3.5", "1e3"); full-width digits are not numbers here.
std::optional<double> ParseNumber(const String& s) {
  const String t = Trimmed(s);
  if (t.empty()) return std::nullopt;
  std::string ascii;
  for (char16_t c : t) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  double v = 0;
  const char* first = ascii.data();
  // from_chars takes a leading minus but no leading plus, so the plus is stepped over here.
  if (*first == '+') ++first;
  auto [p, ec] = std::from_chars(first, ascii.data() + ascii.size(), v);
  // The parse has to reach the end of the text, so "12abc" is no number. from_chars also reads
  // "inf" and "nan", which the isfinite test turns away.
  if (ec != std::errc() || p != ascii.data() + ascii.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Banker's rounding, as the automation conversion to integers does.
int RoundToInt(double v, TVarType from) {
  // Tested before the range check, because NaN compares false with both limits and would get
  // through to the cast.
  if (!std::isfinite(v)) Fail(from, varInteger);
  // nearbyint follows the current rounding mode, by default to the nearest even number at a tie:
  // 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  // The limits apply to the rounded value: 2147483647.4 still converts, 2147483647.5 rounds up and
  // raises.
  if (r < static_cast<double>(std::numeric_limits<int>::min()) || r > static_cast<double>(std::numeric_limits<int>::max()))
    throw EVariantTypeCastError(u"Overflow while converting variant of type (" + VarTypeName(from) + u") into type (Integer)");
  return static_cast<int>(r);
}

// to_chars without a precision writes the fewest digits that read back as the same double,
// whatever the locale: 0.1 gives "0.1" and 3.0 gives "3".
String DoubleToString(double v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return u"0";
  return AsciiToString(std::string_view(buf, static_cast<std::size_t>(p - buf)));
}

// Date as the Japanese short format: yyyy/mm/dd, with hh:nn:ss when the time is not midnight.
String DateToString(double days) {
  // floor rather than truncation keeps the time part from going negative before 1899-12-30: -0.25
  // splits into day -1 and 0.75 of a day.
  const double whole = std::floor(days);
  long long jd = static_cast<long long>(whole) + 2415019;  // Julian day number of 1899-12-30 is 2415019
  // Fliegel and Van Flandern, Julian day to the Gregorian calendar.
  long long l = jd + 68569;
  // The steps rely on truncating integer division and on their order, as l is reused with a new
  // meaning each time. For day 0, l starts at 2483588, n is 67, i is 99 and j is 10, which ends in
  // 1899/12/30.
  const long long n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  const long long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const long long j = 80 * l / 2447;
  const long long day = l - 2447 * j / 80;
  // The months of the formula count from March. With j at 10, l is 0 and the month is 12; with j
  // at 11, l is 1, so the month becomes 1 and the year goes up by one.
  l = j / 11;
  const long long month = j + 2 - 12 * l;
  const long long year = 100 * (n - 49) + i + l;
  long long secs = std::llround((days - whole) * 86400.0);
  // A time less than half a second before midnight rounds to 86400, which would print as 24:00:00.
  // It is held at 23:59:59 instead of moving to the next day.
  if (secs >= 86400) secs = 86399;
  char buf[128];
  if (secs == 0)
    std::snprintf(buf, sizeof buf, "%04lld/%02lld/%02lld", year, month, day);
  else
    std::snprintf(buf, sizeof buf, "%04lld/%02lld/%02lld %02lld:%02lld:%02lld", year, month, day, secs / 3600,
                  secs / 60 % 60, secs % 60);
  return AsciiToString(buf);
}

// Folds case the same way as the table keys do, so parameter names and member names match by one
// rule.
bool SameNameIgnoringCase(const String& a, const String& b) { return UpperCase(a) == UpperCase(b); }

}  // namespace

// A null pointer leaves the variant Empty, so a variant built here as an object has something for
// Target to dereference.
OleVariant::OleVariant(std::shared_ptr<TOleDispatch> v) {
  if (v) FValue = std::move(v);
}

// The case numbers here and in the conversions are positions in the type list of FValue.
// Reordering that list or inserting a type in it means changing every switch on index() and the
// std::get<7> in operator==.
TVarType OleVariant::VarType() const {
  switch (FValue.index()) {
    case 0: return varEmpty;
    case 1: return varNull;
    case 2: return varBoolean;
    case 3: return varInteger;
    case 4: return varDouble;
    case 5: return varOleStr;
    case 6: return varDate;
    case 7: return varDispatch;
    default: return static_cast<TVarType>(varArray | varVariant);
  }
}

String VarTypeName(TVarType t) {
  // An array's type is varArray combined with varVariant and equals none of the cases below, so
  // the flag is tested first.
  if (t & varArray) return u"Array Variant";
  switch (t) {
    case varEmpty: return u"Empty";
    case varNull: return u"Null";
    case varInteger: return u"Integer";
    case varDouble: return u"Double";
    case varDate: return u"Date";
    case varOleStr: return u"String";
    case varDispatch: return u"Dispatch";
    case varBoolean: return u"Boolean";
    default: return u"Variant";
  }
}

// Text counts as a boolean when it is "true" or "false" in any case, or a number: " 0 " is False
// and "2" is True. Other text raises, as do Null, objects and arrays.
bool OleVariant::AsBool() const {
  switch (FValue.index()) {
    case 0: return false;
    case 2: return std::get<bool>(FValue);
    case 3: return std::get<int>(FValue) != 0;
    case 4: return std::get<double>(FValue) != 0;
    case 6: return std::get<DateTag>(FValue).Value != 0;
    case 5: {
      const String t = UpperCase(Trimmed(std::get<String>(FValue)));
      if (t == u"TRUE") return true;
      if (t == u"FALSE") return false;
      if (auto d = ParseNumber(t)) return *d != 0;
      break;
    }
    default: break;
  }
  Fail(VarType(), varBoolean);
}

double OleVariant::AsDouble() const {
  switch (FValue.index()) {
    case 0: return 0;
    case 2: return std::get<bool>(FValue) ? -1.0 : 0.0;
    case 3: return std::get<int>(FValue);
    case 4: return std::get<double>(FValue);
    case 6: return std::get<DateTag>(FValue).Value;
    case 5:
      if (auto d = ParseNumber(std::get<String>(FValue))) return *d;
      break;
    default: break;
  }
  Fail(VarType(), varDouble);
}

int OleVariant::AsInteger() const {
  switch (FValue.index()) {
    case 0: return 0;
    case 2: return std::get<bool>(FValue) ? -1 : 0;
    case 3: return std::get<int>(FValue);
    case 4: return RoundToInt(std::get<double>(FValue), varDouble);
    case 6: return RoundToInt(std::get<DateTag>(FValue).Value, varDate);
    case 5:
      // The text is parsed as a double and then rounded, so "2.5" gives 2. Passing varOleStr makes
      // an overflow message name String as the source.
      if (auto d = ParseNumber(std::get<String>(FValue))) return RoundToInt(*d, varOleStr);
      break;
    default: break;
  }
  Fail(VarType(), varInteger);
}

// Anything but a date goes through AsDouble, so a string has to hold a day number such as "45000";
// text like "2024/01/31" raises.
double OleVariant::AsDate() const {
  if (FValue.index() == 6) return std::get<DateTag>(FValue).Value;
  if (FValue.index() == 1 || FValue.index() >= 7) Fail(VarType(), varDate);
  try {
    return AsDouble();
  } catch (const EVariantTypeCastError&) {
    // Raised again so that the message names Date as the target, not the Double of the inner
    // conversion.
    Fail(VarType(), varDate);
  }
}

String OleVariant::AsString() const {
  switch (FValue.index()) {
    case 0: return {};
    case 2: return std::get<bool>(FValue) ? u"True" : u"False";
    case 3: return IntToStr(std::get<int>(FValue));
    case 4: return DoubleToString(std::get<double>(FValue));
    case 5: return std::get<String>(FValue);
    case 6: return DateToString(std::get<DateTag>(FValue).Value);
    default: break;
  }
  Fail(VarType(), varOleStr);
}

std::shared_ptr<TOleDispatch> OleVariant::AsObject() const {
  if (IsEmpty() || IsNull()) return nullptr;
  if (IsObject()) return std::get<std::shared_ptr<TOleDispatch>>(FValue);
  Fail(VarType(), varDispatch);
}

// Copies of a variant share one array, and the returned reference is valid as long as one of them
// still holds it.
const OleVariant::Array& OleVariant::AsArray() const {
  if (!IsArray()) Fail(VarType(), static_cast<TVarType>(varArray | varVariant));
  return *std::get<std::shared_ptr<Array>>(FValue);
}

// Only Integer and Double compare across kinds: 2 equals 2.0, but True does not equal -1. Arrays
// compare element by element through this same operator.
bool OleVariant::operator==(const OleVariant& other) const {
  const bool numA = FValue.index() == 3 || FValue.index() == 4;
  const bool numB = other.FValue.index() == 3 || other.FValue.index() == 4;
  if (numA && numB) return AsDouble() == other.AsDouble();
  if (FValue.index() != other.FValue.index()) return false;
  switch (FValue.index()) {
    case 0:
    case 1: return true;
    case 2: return std::get<bool>(FValue) == std::get<bool>(other.FValue);
    case 5: return std::get<String>(FValue) == std::get<String>(other.FValue);
    case 6: return std::get<DateTag>(FValue).Value == std::get<DateTag>(other.FValue).Value;
    case 7: return std::get<7>(FValue) == std::get<7>(other.FValue);
    default: return AsArray() == other.AsArray();
  }
}

namespace {
TOleDispatch& Target(const OleVariant& v) {
  if (!v.IsObject()) throw EVariantInvalidOpError(u"Invalid variant operation: a " + VarTypeName(v.VarType()) + u" has no members");
  // The pointer from AsObject is gone after this statement; the variant itself keeps the object
  // alive while the reference is in use.
  return *v.AsObject();
}
}  // namespace

OleVariant OleVariant::Invoke(const String& name, const std::vector<OleVariant>& args) const {
  return Target(*this).DispInvoke(name, args, {});
}

OleVariant OleVariant::Invoke(const String& name, const std::vector<OleVariant>& args,
                              const std::vector<TNamedArg>& named) const {
  return Target(*this).DispInvoke(name, args, named);
}

OleVariant OleVariant::Get(const String& name, const std::vector<OleVariant>& args) const {
  return Target(*this).DispGet(name, args);
}

void OleVariant::Put(const String& name, const OleVariant& value) const { Target(*this).DispPut(name, {}, value); }

void OleVariant::Put(const String& name, const std::vector<OleVariant>& args, const OleVariant& value) const {
  Target(*this).DispPut(name, args, value);
}

// ---- arguments and tables ----

const OleVariant& TDispatchArgs::operator[](std::size_t i) const {
  // Shared by all calls, so an index past the end yields a valid reference to Empty.
  static const OleVariant empty;
  return i < FValues.size() ? FValues[i] : empty;
}

TDispatchTable::Member& TDispatchTable::Add(const String& name) {
  Member& m = FMembers[UpperCase(name)];
  // Clears an earlier entry of the same name. Without this, a method added again as a property
  // would keep its old Call, which DispInvoke prefers.
  m = Member{};
  m.Name = name;
  return m;
}

TDispatchTable& TDispatchTable::Method(const String& name, std::vector<String> params, MethodFn fn) {
  Member& m = Add(name);
  m.Params = std::move(params);
  m.Call = std::move(fn);
  return *this;
}

// Wraps the short signatures in the general ones. An empty get or put is not wrapped, because
// DispGet and DispPut tell a missing accessor by its empty function. Params stays empty, so
// passing an argument raises DISP_E_BADPARAMCOUNT in Bind.
TDispatchTable& TDispatchTable::Property(const String& name, std::function<OleVariant(TOleDispatch&)> get,
                                         std::function<void(TOleDispatch&, const OleVariant&)> put) {
  Member& m = Add(name);
  if (get) m.Get = [get = std::move(get)](TOleDispatch& self, TDispatchArgs&) { return get(self); };
  if (put)
    m.Put = [put = std::move(put)](TOleDispatch& self, TDispatchArgs&, const OleVariant& v) { put(self, v); };
  return *this;
}

TDispatchTable& TDispatchTable::IndexedProperty(const String& name, std::vector<String> params, GetFn get, PutFn put) {
  Member& m = Add(name);
  m.Params = std::move(params);
  m.Get = std::move(get);
  m.Put = std::move(put);
  return *this;
}

const TDispatchTable::Member* TDispatchTable::Find(const String& name) const {
  const String key = UpperCase(name);
  // The table itself is searched before its parents, which is what lets a derived member hide one
  // of the base.
  for (const TDispatchTable* t = this; t; t = t->FParent) {
    auto it = t->FMembers.find(key);
    if (it != t->FMembers.end()) return &it->second;
  }
  return nullptr;
}

std::vector<String> TDispatchTable::Names() const {
  std::map<String, String> all;
  // emplace keeps the entry already there, so a hidden parent member does not replace the derived
  // spelling. The names come out sorted by upper-case key.
  for (const TDispatchTable* t = this; t; t = t->FParent)
    for (const auto& [key, m] : t->FMembers) all.emplace(key, m.Name);
  std::vector<String> out;
  for (auto& [key, n] : all) out.push_back(n);
  return out;
}

namespace {

const TDispatchTable::Member& Lookup(const TOleDispatch& obj, const String& name) {
  const TDispatchTable::Member* m = obj.DispatchTable().Find(name);
  if (!m) throw EOleSysError(u"Unknown name: " + name, DISP_E_UNKNOWNNAME);
  return *m;
}

// With the parameters FileName, ConfirmConversions and ReadOnly, a call giving one positional path
// and ReadOnly by name yields path, Empty, True, with given set to true, false, true.
TDispatchArgs Bind(const TDispatchTable::Member& m, const std::vector<OleVariant>& args,
                   const std::vector<TNamedArg>& named) {
  // Also keeps the index of the copy loop below within values and given.
  if (args.size() > m.Params.size())
    throw EOleSysError(m.Name + u": too many arguments (" + IntToStr(static_cast<int64_t>(args.size())) + u")",
                       DISP_E_BADPARAMCOUNT);
  std::vector<OleVariant> values(m.Params.size());
  std::vector<bool> given(m.Params.size(), false);
  for (std::size_t i = 0; i < args.size(); ++i) {
    values[i] = args[i];
    given[i] = true;
  }
  for (const TNamedArg& n : named) {
    std::size_t i = 0;
    while (i < m.Params.size() && !SameNameIgnoringCase(m.Params[i], n.Name)) ++i;
    if (i == m.Params.size()) throw EOleSysError(m.Name + u": no argument named " + n.Name, DISP_E_PARAMNOTFOUND);
    // Catches a named argument that repeats a positional one as well as the same name used twice.
    if (given[i]) throw EOleSysError(m.Name + u": argument " + n.Name + u" given twice", DISP_E_BADPARAMCOUNT);
    values[i] = n.Value;
    given[i] = true;
  }
  return TDispatchArgs(std::move(values), std::move(given));
}

}  // namespace

OleVariant TOleDispatch::DispInvoke(const String& name, const std::vector<OleVariant>& args,
                                    const std::vector<TNamedArg>& named) {
  // An empty name stands for the default member; on an object without one it goes to Lookup as it
  // is.
  const auto& m = Lookup(*this, name.empty() && !DefaultMember().empty() ? DefaultMember() : name);
  TDispatchArgs bound = Bind(m, args, named);
  if (m.Call) return m.Call(*this, bound);
  // A property read with call syntax (Item(1), Range.Text()) is a get, as late binding allows.
  if (m.Get) return m.Get(*this, bound);
  throw EOleSysError(m.Name + u" cannot be called", DISP_E_MEMBERNOTFOUND);
}

OleVariant TOleDispatch::DispGet(const String& name, const std::vector<OleVariant>& args) {
  const auto& m = Lookup(*this, name.empty() && !DefaultMember().empty() ? DefaultMember() : name);
  TDispatchArgs bound = Bind(m, args, {});
  if (m.Get) return m.Get(*this, bound);
  // A method without arguments may be read as a property (Documents.Count style calls).
  if (m.Call) return m.Call(*this, bound);
  throw EOleSysError(m.Name + u" cannot be read", DISP_E_MEMBERNOTFOUND);
}

void TOleDispatch::DispPut(const String& name, const std::vector<OleVariant>& args, const OleVariant& value) {
  const auto& m = Lookup(*this, name.empty() && !DefaultMember().empty() ? DefaultMember() : name);
  // Checked before binding, so a read-only member raises this error even when the indices are
  // wrong too.
  if (!m.Put) throw EOleSysError(m.Name + u" is read-only", DISP_E_MEMBERNOTFOUND);
  TDispatchArgs bound = Bind(m, args, {});
  m.Put(*this, bound, value);
}
