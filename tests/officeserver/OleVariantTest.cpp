/*
 * Checks how OleVariant converts and compares its values, and how calls by name reach a
 * TOleDispatch object through its dispatch table. The first tests need only a variant: each builds
 * one from a literal and reads it back as another type, or expects the cast to be refused. The
 * later ones use a small counter object: a name given to Invoke, Get or Put is looked up in its
 * table, then in the table that one is chained to, and the handler found there works on the
 * object. Each test makes its own values and objects, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/officeserver/OleVariant.h"

namespace {

TEST(OleVariant, KindsAndConversions) {
  struct Case {
    OleVariant v;
    TVarType type;
    const char16_t* asString;
    double asDouble;
    bool asBool;
  };
  // True counts as -1 when read as a number. Text keeps its blanks as a string, yet " 12 " still
  // reads as 12, and text holding a number takes its truth from it: "0" is false, "1e3" true.
  const Case cases[] = {
      {OleVariant(), varEmpty, u"", 0, false},
      {OleVariant(true), varBoolean, u"True", -1, true},
      {OleVariant(false), varBoolean, u"False", 0, false},
      {OleVariant(42), varInteger, u"42", 42, true},
      {OleVariant(-7), varInteger, u"-7", -7, true},
      {OleVariant(2.5), varDouble, u"2.5", 2.5, true},
      {OleVariant(0.1), varDouble, u"0.1", 0.1, true},
      {OleVariant(u" 12 "), varOleStr, u" 12 ", 12, true},
      {OleVariant(u"1e3"), varOleStr, u"1e3", 1000, true},
      {OleVariant(u"0"), varOleStr, u"0", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.asString));
    EXPECT_EQ(c.v.VarType(), c.type);
    EXPECT_EQ(c.v.AsString(), c.asString);
    EXPECT_DOUBLE_EQ(c.v.AsDouble(), c.asDouble);
    EXPECT_EQ(c.v.AsBool(), c.asBool);
  }
}

// A half goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4. Text goes the same way, so "7.5"
// gives 8. A value beyond the integer range raises instead of wrapping.
TEST(OleVariant, IntegersRoundToEven) {
  EXPECT_EQ(OleVariant(2.5).AsInteger(), 2);
  EXPECT_EQ(OleVariant(3.5).AsInteger(), 4);
  EXPECT_EQ(OleVariant(-2.5).AsInteger(), -2);
  EXPECT_EQ(OleVariant(u"7.5").AsInteger(), 8);
  EXPECT_THROW(OleVariant(1e12).AsInteger(), EVariantTypeCastError);
}

TEST(OleVariant, StringsOfTruthAndRefusedCasts) {
  EXPECT_TRUE(OleVariant(u"true").AsBool());
  EXPECT_FALSE(OleVariant(u"FALSE").AsBool());
  EXPECT_THROW(OleVariant(u"yes").AsBool(), EVariantTypeCastError);
  EXPECT_THROW(OleVariant(u"12a").AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(OleVariant(u"").AsInteger(), EVariantTypeCastError);
  // Full-width digits are text, not numbers.
  EXPECT_THROW(OleVariant(u"１２").AsInteger(), EVariantTypeCastError);
  // Null refuses even the string cast, while an empty variant reads as an empty string.
  EXPECT_THROW(OleVariant::Null().AsString(), EVariantTypeCastError);
  EXPECT_THROW(OleVariant::Null().AsInteger(), EVariantTypeCastError);
  try {
    OleVariant(u"abc").AsDouble();
    FAIL();
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), u"Could not convert variant of type (String) into type (Double)");
  }
}

// Day 0 is 1899/12/30 and the fraction is the time of day: .75 is 18:00:00. The time is left out
// when the fraction is zero.
TEST(OleVariant, DatesAsJapaneseShortFormat) {
  EXPECT_EQ(OleVariant::Date(0).AsString(), u"1899/12/30");
  EXPECT_EQ(OleVariant::Date(45292).AsString(), u"2024/01/01");
  EXPECT_EQ(OleVariant::Date(45292.75).AsString(), u"2024/01/01 18:00:00");
  EXPECT_EQ(OleVariant::Date(-1).AsString(), u"1899/12/29");
  EXPECT_EQ(OleVariant::Date(45292.5).AsInteger(), 45292);
  EXPECT_EQ(OleVariant(45292).AsDate(), 45292);
}

// Numbers compare by value across integer and double, but a number never equals its text here,
// though "3" would convert. Arrays compare element by element.
TEST(OleVariant, EqualityAndArrays) {
  EXPECT_EQ(OleVariant(3), OleVariant(3.0));
  EXPECT_FALSE(OleVariant(3) == OleVariant(u"3"));
  EXPECT_EQ(OleVariant::Null(), OleVariant::Null());
  EXPECT_FALSE(OleVariant() == OleVariant::Null());
  const OleVariant a = OleVariant::ArrayOf({1, u"x", 2.5});
  EXPECT_TRUE(a.IsArray());
  ASSERT_EQ(a.AsArray().size(), 3u);
  EXPECT_EQ(a.AsArray()[1].AsString(), u"x");
  EXPECT_EQ(a, OleVariant::ArrayOf({1, u"x", 2.5}));
  EXPECT_FALSE(a == OleVariant::ArrayOf({1, u"y", 2.5}));
  EXPECT_THROW(a.AsString(), EVariantTypeCastError);
  EXPECT_THROW(OleVariant(1).AsArray(), EVariantTypeCastError);
}

// A small typed object: a counter with a method taking named arguments and a property.
class TCounter : public TOleDispatch {
 public:
  int Value = 0;
  String LastName;
  // One table, built on the first call, serves every TCounter, so the handlers get their object as
  // an argument and must not capture one.
  const TDispatchTable& DispatchTable() const override {
    static const TDispatchTable table = [] {
      TDispatchTable t(&Base());
      t.Method(u"Add", {u"Amount", u"Times", u"Label"}, [](TOleDispatch& s, TDispatchArgs& a) {
        auto& c = Self<TCounter>(s);
        // The second argument of Int is the value used when the caller leaves the parameter out: a
        // bare Add adds 1 * 1.
        c.Value += a.Int(0, 1) * a.Int(1, 1);
        if (a.Has(2)) c.LastName = a.Str(2);
        return OleVariant(c.Value);
      });
      t.Property(
          u"Value", [](TOleDispatch& s) { return OleVariant(Self<TCounter>(s).Value); },
          [](TOleDispatch& s, const OleVariant& v) { Self<TCounter>(s).Value = v.AsInteger(); });
      t.IndexedProperty(u"Item", {u"Index"}, [](TOleDispatch& s, TDispatchArgs& a) {
        return OleVariant(Self<TCounter>(s).Value * 100 + a.Int(0));
      });
      return t;
    }();
    return table;
  }
  String DefaultMember() const override { return u"Item"; }
  static const TDispatchTable& Base() {
    static const TDispatchTable t = [] {
      TDispatchTable b;
      // Given no setter, so a Put on it is refused with DISP_E_MEMBERNOTFOUND.
      b.Property(u"Kind", [](TOleDispatch&) { return OleVariant(u"counter"); });
      b.Property(u"Value", [](TOleDispatch&) { return OleVariant(-1); });  // hidden by the derived table
      return b;
    }();
    return t;
  }
};

// The total carries over from call to call: 1, then + 2 * 3 = 7, then + 2 * 4 = 15 with the names
// in reverse order, then 16 and 20.
TEST(OleDispatch, PositionalNamedAndCaseInsensitive) {
  auto c = std::make_shared<TCounter>();
  const OleVariant v(std::static_pointer_cast<TOleDispatch>(c));
  EXPECT_EQ(v.Invoke(u"Add").AsInteger(), 1);
  EXPECT_EQ(v.Invoke(u"add", {2, 3}).AsInteger(), 7);
  EXPECT_EQ(v.Invoke(u"ADD", {}, {{u"times", 4}, {u"Amount", 2}}).AsInteger(), 15);
  EXPECT_EQ(v.Invoke(u"Add", {1}, {{u"Label", u"x"}}).AsInteger(), 16);
  EXPECT_EQ(c->LastName, u"x");
  // A string that is a number is a number, as late binding converts.
  EXPECT_EQ(v.Invoke(u"Add", {u"4"}).AsInteger(), 20);
  v.Put(u"value", 5);
  EXPECT_EQ(c->Value, 5);
  EXPECT_EQ(v.Get(u"Value").AsInteger(), 5);
  EXPECT_EQ(v.Get(u"kind").AsString(), u"counter");
  EXPECT_EQ(v.Get(u"Item", {3}).AsInteger(), 503);
  EXPECT_EQ(v.Invoke(u"", {4}).AsInteger(), 504);  // the default member
}

TEST(OleDispatch, Errors) {
  auto c = std::make_shared<TCounter>();
  const OleVariant v(std::static_pointer_cast<TOleDispatch>(c));
  struct Case {
    std::function<void()> call;
    HRESULT code;
  };
  const Case cases[] = {
      {[&] { v.Invoke(u"Nope"); }, DISP_E_UNKNOWNNAME},
      {[&] { v.Invoke(u"Add", {1, 2, 3, 4}); }, DISP_E_BADPARAMCOUNT},
      {[&] { v.Invoke(u"Add", {}, {{u"Count", 1}}); }, DISP_E_PARAMNOTFOUND},
      {[&] { v.Invoke(u"Add", {1}, {{u"Amount", 1}}); }, DISP_E_BADPARAMCOUNT},
      {[&] { v.Put(u"Kind", 1); }, DISP_E_MEMBERNOTFOUND},
  };
  // ADD_FAILURE lets the loop go on, so one bad row doesn't hide the rest.
  for (const auto& cs : cases) {
    try {
      cs.call();
      ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), cs.code) << e.what();
    }
  }
  // The refused calls never ran the handler: Add with 1, 2, 3, 4 would have left 2 here.
  EXPECT_EQ(c->Value, 0);
  EXPECT_THROW(OleVariant(3).Invoke(u"Add"), EVariantInvalidOpError);
  EXPECT_THROW(OleVariant().Get(u"Value"), EVariantInvalidOpError);
  EXPECT_THROW(v.Invoke(u"Add", {u"many"}), EVariantTypeCastError);
  // Every automation error is one of the family's exceptions.
  EXPECT_THROW(v.Invoke(u"Nope"), Exception);
}

// Value stands in both tables but is listed once, and the names come sorted, not in the order they
// were added.
TEST(OleDispatch, NamesListOwnAndInherited) {
  TCounter c;
  const auto names = c.DispatchTable().Names();
  EXPECT_EQ(names, (std::vector<String>{u"Add", u"Item", u"Kind", u"Value"}));
}

}  // namespace
