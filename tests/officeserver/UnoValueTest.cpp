// Variants to the office's values and back (UNO's Any, no office needed).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/officeserver/detail/Uno.h"

using namespace officeserver::detail;

namespace {

TEST(UnoValues, VariantsRoundTripThroughAny) {
  const OleVariant cases[] = {OleVariant(),     OleVariant(true), OleVariant(-5), OleVariant(2.25),
                              OleVariant(u"第１四半期"), OleVariant::ArrayOf({1, u"a", OleVariant::ArrayOf({2.5})})};
  for (const auto& v : cases) {
    SCOPED_TRACE(VarTypeName(v.VarType()) == u"Array Variant" ? "array" : StringToUtf8(v.AsString()));
    EXPECT_EQ(FromAny(ToAny(v)), v);
  }
  // Null has no UNO form but void; a date goes as its day number.
  EXPECT_TRUE(FromAny(ToAny(OleVariant::Null())).IsEmpty());
  EXPECT_EQ(FromAny(ToAny(OleVariant::Date(45292.5))).AsDouble(), 45292.5);
}

TEST(UnoValues, OfficeKindsBecomeVariants) {
  EXPECT_EQ(FromAny(Any(static_cast<sal_Int16>(-3))).VarType(), varInteger);
  EXPECT_EQ(FromAny(Any(static_cast<sal_Int64>(1) << 40)).VarType(), varDouble);
  EXPECT_EQ(FromAny(Any(static_cast<sal_Int64>(7))).AsInteger(), 7);
  EXPECT_EQ(FromAny(Any(1.5f)).AsDouble(), 1.5);
  // A struct has no variant form: a clear error, not a wrong value.
  EXPECT_THROW(FromAny(Any(css::beans::PropertyValue())), EOleSysError);
}

TEST(UnoValues, StringsAndPaths) {
  EXPECT_EQ(FromOU(ToOU(u"帳票 form")), u"帳票 form");
  EXPECT_EQ(FromOU(PathToUrl(u"/tmp/a b/報告.doc")), u"file:///tmp/a%20b/%E5%A0%B1%E5%91%8A.doc");
  EXPECT_EQ(UrlToPath(PathToUrl(u"/tmp/a b/報告.doc")), u"/tmp/a b/報告.doc");
  EXPECT_EQ(FromOU(PathToUrl(u"private:factory/swriter")), u"private:factory/swriter");
  // Relative names are taken from the current folder; an empty one is refused.
  EXPECT_EQ(UrlToPath(PathToUrl(u"relative/name.doc")),
            Utf8ToString((std::filesystem::current_path() / "relative/name.doc").string()));
  EXPECT_THROW(PathToUrl(u""), EOleSysError);
}

}  // namespace
