/*
 * Exercises TStringList through index edits, ordering, duplicate handling, text splitting and file
 * round trips, together with the case-insensitive comparison behind its default order. Lists are
 * filled through Add, SetText or LoadFromFile and mostly read back through Items as a plain
 * vector, so contents and order are compared in one step. The sorted and case-sensitive settings
 * change what Add, Find and IndexOf answer, so the tests check returned indexes as well as
 * contents. Refused operations are checked by their exception and by the list keeping what it
 * held.
 */
#include "platform/base/StringList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/base/TextFile.h"

namespace {

const String kData = Utf8ToString(HARBOR_TEST_DATA);

std::vector<String> Items(const TStringList& list) { return {list.begin(), list.end()}; }

TStringList ListOf(std::initializer_list<const char16_t*> items) {
  TStringList list;
  for (const auto* s : items) list.Add(s);
  return list;
}

// Runs f and returns the message of the E it throws. If f returns normally, the test is marked
// failed and an empty string comes back; an exception of another type passes through to the
// caller.
template <typename E, typename F>
String MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

const std::vector<String> kPrinters = {u"epson", u"Canon", u"EPSON PM-3300C", u"brother", u"EPSON",
                                       u"Brother", u"_Fax", u"ｅｐｓｏｎ", u"ＥＰＳＯＮ"};

}  // namespace

TEST(CompareStringsIgnoringCase, FoldsAsciiFullWidthAndLatin1Letters) {
  struct Case {
    std::u16string a, b;
    int sign;
  } cases[] = {
      {u"EPSON", u"epson", 0},
      {u"ＰＤＦ", u"ｐｄｆ", 0},
      {u"Émile", u"émile", 0},
      {u"ÀÞ", u"àþ", 0},
      {u"×", u"÷", -1},         // signs, not letters: no folding
      {u"a", u"ａ", -1},         // width is not case
      {u"abc", u"ABD", -1},
      {u"ab", u"ABC", -1},
      {u"", u"", 0},
      {u"_", u"a", 1},          // letters fold to upper case, below '_'
      {u"ｶﾅ", u"カナ", 1},
  };
  // The result is compared exactly, so it must be -1, 0 or 1 and not just have the right sign.
  // Swapping the arguments must negate it, because sorting and binary search need a consistent
  // order.
  for (const auto& c : cases) {
    EXPECT_EQ(CompareStringsIgnoringCase(c.a, c.b), c.sign) << StringToUtf8(c.a) << " / " << StringToUtf8(c.b);
    EXPECT_EQ(CompareStringsIgnoringCase(c.b, c.a), -c.sign) << StringToUtf8(c.b) << " / " << StringToUtf8(c.a);
  }
}

TEST(StringList, EditsByIndex) {
  TStringList list;
  EXPECT_EQ(list.Add(u"EPSON PM-3300C"), 0);
  EXPECT_EQ(list.Add(u"Canon"), 1);
  // Index 0 pushes the two added names up by one; index 3 then equals Count(), so the second
  // insert appends.
  list.Insert(0, u"brother");
  list.Insert(3, u"ＦＡＸ");
  EXPECT_EQ(Items(list), (std::vector<String>{u"brother", u"EPSON PM-3300C", u"Canon", u"ＦＡＸ"}));
  // Exchange gives ＦＡＸ, EPSON PM-3300C, Canon, brother; SetStrings shortens the second entry to
  // EPSON; Delete(2) removes Canon and closes the gap.
  list.Exchange(0, 3);
  list.SetStrings(1, u"EPSON");
  list.Delete(2);
  EXPECT_EQ(Items(list), (std::vector<String>{u"ＦＡＸ", u"EPSON", u"brother"}));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], u"brother");
  EXPECT_EQ(list.IndexOf(u"epson"), 1);
  EXPECT_EQ(list.IndexOf(u"ｆａｘ"), 0);
  EXPECT_EQ(list.IndexOf(u"Canon"), -1);
  // The setting takes effect on the next lookup even in an unsorted list: "epson" matched "EPSON"
  // above and no longer does.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(u"epson"), -1);
  EXPECT_EQ(list.IndexOf(u"EPSON"), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.begin(), list.end());
}

TEST(StringList, RejectsBadIndexesAndEditsThatBreakTheOrder) {
  struct Case {
    const char* name;
    std::function<void(TStringList&)> op;
    std::u16string message;
  } cases[] = {
      {"Strings past end", [](TStringList& l) { l.Strings(2); }, u"List index out of bounds (2)"},
      {"operator[] negative", [](TStringList& l) { (void)l[-1]; }, u"List index out of bounds (-1)"},
      {"SetStrings", [](TStringList& l) { l.SetStrings(2, u"x"); }, u"List index out of bounds (2)"},
      {"Insert past end", [](TStringList& l) { l.Insert(3, u"x"); }, u"List index out of bounds (3)"},
      {"Delete", [](TStringList& l) { l.Delete(5); }, u"List index out of bounds (5)"},
      {"Exchange second", [](TStringList& l) { l.Exchange(0, 2); }, u"List index out of bounds (2)"},
      {"Insert into sorted",
       [](TStringList& l) {
         l.SetSorted(true);
         l.Insert(0, u"x");
       },
       u"Operation not allowed on sorted list"},
      {"SetStrings in sorted",
       [](TStringList& l) {
         l.SetSorted(true);
         l.SetStrings(0, u"x");
       },
       u"Operation not allowed on sorted list"},
      {"Exchange in sorted",
       [](TStringList& l) {
         l.SetSorted(true);
         l.Exchange(0, 1);
       },
       u"Operation not allowed on sorted list"},
  };
  // A fresh list for each case, since some operations switch sorting on before they fail. Count
  // staying at 2 shows that the refused edit added and removed nothing.
  for (const auto& c : cases) {
    TStringList list = ListOf({u"b", u"a"});
    EXPECT_EQ(MessageOf<EStringListError>([&] { c.op(list); }), c.message) << c.name;
    EXPECT_EQ(list.Count(), 2) << c.name;
  }
  TStringList list = ListOf({u"b", u"a"});
  list.Insert(2, u"end");  // Count() itself is a valid place to insert
  EXPECT_EQ(list[2], u"end");
}

// Names that differ only in case would tie, so their code units decide: EPSON comes before epson
// whatever the input order. "_Fax" follows the ASCII names because letters fold to upper case,
// below '_'; by code unit it falls between the upper-case and lower-case names instead.
TEST(StringList, SortsPrinterNamesIgnoringCaseInARepeatableOrder) {
  const std::vector<String> ignoringCase = {u"Brother", u"brother", u"Canon", u"EPSON", u"epson",
                                            u"EPSON PM-3300C", u"_Fax", u"ＥＰＳＯＮ", u"ｅｐｓｏｎ"};
  const std::vector<String> byCodeUnit = {u"Brother", u"Canon", u"EPSON", u"EPSON PM-3300C", u"_Fax",
                                          u"brother", u"epson", u"ＥＰＳＯＮ", u"ｅｐｓｏｎ"};
  std::vector<String> input = kPrinters;
  for (int round = 0; round < 2; ++round) {
    TStringList list;
    for (const auto& s : input) list.Add(s);
    list.Sort();
    EXPECT_EQ(Items(list), ignoringCase) << "round " << round;
    list.SetCaseSensitive(true);
    list.Sort();
    EXPECT_EQ(Items(list), byCodeUnit) << "round " << round;

    TStringList sorted;
    // The names hold case variants such as EPSON and epson, which count as duplicates here, so
    // they must be accepted before the first Add.
    sorted.SetDuplicates(dupAccept);
    sorted.SetSorted(true);
    for (const auto& s : input) sorted.Add(s);
    EXPECT_EQ(Items(sorted), ignoringCase) << "round " << round;
    // The second round feeds the names in reverse, so an order that leaned on insertion position
    // would show up as a difference.
    std::reverse(input.begin(), input.end());
  }
}

TEST(StringList, SortedListAppliesDuplicatesPolicy) {
  struct Case {
    TDuplicates duplicates;
    bool caseSensitive;
    std::vector<String> items;
  } cases[] = {
      {dupIgnore, false, {u"Canon", u"epson"}},
      {dupAccept, false, {u"Canon", u"EPSON", u"epson", u"epson"}},
      {dupIgnore, true, {u"Canon", u"EPSON", u"epson"}},
      {dupAccept, true, {u"Canon", u"EPSON", u"epson", u"epson"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.duplicates);
    list.SetCaseSensitive(c.caseSensitive);
    for (const char16_t* s : {u"epson", u"Canon", u"EPSON", u"epson"}) {
      // With dupIgnore the returned index is that of the entry already there. Adding "EPSON" after
      // "epson" then yields an entry in the other case, hence the comparison ignoring case.
      const int index = list.Add(s);
      EXPECT_EQ(CompareStringsIgnoringCase(list[index], s), 0);
    }
    EXPECT_EQ(Items(list), c.items) << c.duplicates << " " << c.caseSensitive;

    // Adding line by line and setting the text agree, refusals included.
    TStringList fromText;
    fromText.SetSorted(true);
    fromText.SetDuplicates(c.duplicates);
    fromText.SetCaseSensitive(c.caseSensitive);
    fromText.SetText(u"epson\nCanon\nEPSON\nepson");
    EXPECT_EQ(Items(fromText), c.items) << c.duplicates << " " << c.caseSensitive;
  }

  TStringList strict;
  strict.SetSorted(true);
  strict.SetDuplicates(dupError);
  strict.Add(u"epson");
  strict.Add(u"Canon");
  EXPECT_EQ(MessageOf<EStringListError>([&] { strict.Add(u"EPSON"); }), u"String list does not allow duplicates");
  // "A" collides with "a" only after two lines have been taken, yet the previous contents must
  // survive: SetText replaces either the whole list or nothing.
  EXPECT_THROW(strict.SetText(u"a\nb\nA"), EStringListError);
  EXPECT_EQ(Items(strict), (std::vector<String>{u"Canon", u"epson"}));
  strict.SetText(u"b\na");
  EXPECT_EQ(Items(strict), (std::vector<String>{u"a", u"b"}));

  // Duplicates is a rule of sorted lists only.
  TStringList unsorted;
  unsorted.SetDuplicates(dupError);
  unsorted.Add(u"epson");
  EXPECT_EQ(unsorted.Add(u"epson"), 1);
}

TEST(StringList, SortedStateFollowsSettings) {
  TStringList list = ListOf({u"epson", u"_Fax", u"Canon", u"EPSON"});
  list.SetSorted(true);  // sorts, keeps what is already there
  EXPECT_EQ(Items(list), (std::vector<String>{u"Canon", u"EPSON", u"epson", u"_Fax"}));
  // "EPSON" at 1 and "epson" at 2 both match, so a binary search that stopped at whichever it hit
  // first would not do.
  EXPECT_EQ(list.IndexOf(u"Epson"), 1);  // the first of the equal entries
  int index = -1;
  // On a miss, Find still sets index, to the place where the name would be inserted: "Brother"
  // belongs before "Canon", at 0.
  EXPECT_FALSE(list.Find(u"Brother", index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(list.Find(u"canon", index));
  EXPECT_EQ(index, 0);

  list.SetCaseSensitive(true);  // re-sorted by code unit
  EXPECT_EQ(Items(list), (std::vector<String>{u"Canon", u"EPSON", u"_Fax", u"epson"}));
  EXPECT_EQ(list.IndexOf(u"Epson"), -1);
  // By code unit 'Z' (0x5A) lies below '_' (0x5F), so the name goes between "EPSON" and "_Fax".
  EXPECT_EQ(list.Add(u"Zebra"), 2);

  TStringList copy = ListOf({u"left over"});
  // Assign takes over the settings along with the entries, and drops the old entry. The copy then
  // places "brother" by code unit, after "_Fax" and before "epson", which is index 4.
  copy.Assign(list);
  EXPECT_TRUE(copy.Sorted());
  EXPECT_TRUE(copy.CaseSensitive());
  EXPECT_EQ(Items(copy), Items(list));
  EXPECT_EQ(copy.Add(u"brother"), 4);

  // Leaving sorted mode lifts the ban on Insert, so an entry may now stand out of order.
  list.SetSorted(false);
  list.Insert(0, u"zzz");
  EXPECT_EQ(list[0], u"zzz");
}

TEST(StringList, BinarySearchAgreesWithLinearSearch) {
  // Many near-equal names in mixed case, so the equal runs and their edges are exercised.
  std::vector<String> names;
  // A fixed seed makes the names the same on each run, so a failure can be repeated.
  unsigned seed = 12345;
  for (int i = 0; i < 400; ++i) {
    String s;
    // n is computed once, from the seed as it stands before the letters are drawn, giving a length
    // of 1 to 3.
    for (int k = 0, n = 1 + static_cast<int>(seed % 3); k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      const char16_t letters[] = u"aAbBｂＢ_";
      // The high half of the seed picks the letter, because the low bits of such a generator
      // repeat in short cycles.
      s.push_back(letters[(seed >> 16) % 7]);
    }
    names.push_back(s);
  }
  for (bool caseSensitive : {false, true}) {
    TStringList linear, sorted;
    linear.SetCaseSensitive(caseSensitive);
    sorted.SetCaseSensitive(caseSensitive);
    sorted.SetDuplicates(dupAccept);
    sorted.SetSorted(true);
    for (const auto& s : names) {
      sorted.Add(s);
      linear.Add(s);
    }
    for (int i = 1; i < sorted.Count(); ++i) {
      // Neighbours are checked with the comparison the list itself should be using; equal
      // neighbours are fine since duplicates are accepted.
      const int c = caseSensitive ? sorted[i - 1].compare(sorted[i]) : CompareStringsIgnoringCase(sorted[i - 1], sorted[i]);
      ASSERT_LE(c, 0) << i;
    }
    linear.Sort();
    // Inserting one name at a time must end in the same sequence as sorting them all at once. The
    // index comparison below relies on it, as equal positions mean little unless both lists match.
    ASSERT_EQ(Items(linear), Items(sorted));
    for (const auto& s : names) EXPECT_EQ(sorted.IndexOf(s), linear.IndexOf(s)) << StringToUtf8(s);
    // "c" is not in the alphabet and sorts between names that are, so the search has to fail in
    // the middle and not at an end.
    EXPECT_EQ(sorted.IndexOf(u"c"), -1);
  }
}

TEST(StringList, TextJoinsWithCrLfAndSplitsAsTextFiles) {
  TStringList list;
  EXPECT_EQ(list.Text(), u"");
  // CR LF, LF and CR each end a line, so the LF right after CR LF makes an empty entry. Text()
  // writes CR LF after each entry, the last included, so the original line ends are not kept.
  list.SetText(u"請求書\r\n\nｶﾅ\rlast");
  EXPECT_EQ(Items(list), (std::vector<String>{u"請求書", u"", u"ｶﾅ", u"last"}));
  EXPECT_EQ(list.Text(), u"請求書\r\n\r\nｶﾅ\r\nlast\r\n");
  list.SetText(u"\n");
  EXPECT_EQ(Items(list), std::vector<String>{u""});
  EXPECT_EQ(list.Text(), u"\r\n");
  list.SetText(u"");
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, LoadsAndSavesFiles) {
  TStringList list = ListOf({u"left over"});
  list.LoadFromFile(kData + u"/sjis-crlf.txt");
  EXPECT_EQ(Items(list), (std::vector<String>{u"「漢字かなｶﾅ」", u"表示 C:\\Windows", u"①≒纊ⅰ～"}));
  list.LoadFromFile(kData + u"/utf16le-bom.txt");
  EXPECT_EQ(Items(list), (std::vector<String>{u"プリンタ", u"EPSON PM-3300C"}));

  // A file that cannot be opened must leave the two loaded lines in place.
  EXPECT_THROW(list.LoadFromFile(kData + u"/no-such-file.txt"), EFOpenError);
  EXPECT_EQ(list.Count(), 2);

  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("harbor-stringlist-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const String path = Utf8ToString((dir / "用紙.txt").string());
  // An empty last entry is the hard case for a round trip: it survives because the file ends in
  // two CR LF pairs, one for the name and one for the empty line.
  list.Add(u"");
  list.SaveToFile(path);
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(Items(back), Items(list));
  const auto bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "プリンタ\r\nEPSON PM-3300C\r\n\r\n");
  std::filesystem::remove_all(dir);
}
