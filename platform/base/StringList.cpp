/*
 * Keeps strings in a vector that is either in free order or held sorted, with a choice of case
 * sensitivity and duplicate handling. Two orders work together: CompareStrings decides which
 * strings count as equal, and Less refines it with code units to place them. While FSorted is set,
 * Find and Add search by halves, so operations that could break the order are refused and a change
 * of case sensitivity sorts again. Loading and saving pass through SetText and Text.
 */
#include "platform/base/StringList.h"

#include <algorithm>
#include <cstddef>

#include "platform/base/Exceptions.h"
#include "platform/base/TextFile.h"

namespace {

// Folds to upper case, as the platform's case-insensitive comparisons do: that decides where
// '_' and '^' land relative to letters.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);  // ａ..ｚ
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<char16_t>(c - 0x20);  // à..þ, not ÷
  return c;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareStringsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = FoldCase(a[i]);
    const char16_t y = FoldCase(b[i]);
    // With both sides folded up, "ab" comes before "a_", because 'B' (0x42) is below '_' (0x5F).
    if (x != y) return x < y ? -1 : 1;
  }
  // When one string is a prefix of the other, the shorter comes first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int TStringList::CompareStrings(std::u16string_view a, std::u16string_view b) const {
  return FCaseSensitive ? Sign(a.compare(b)) : CompareStringsIgnoringCase(a, b);
}

// The order of a sorted list: the list's comparison, then code units, so that it is total.
bool TStringList::Less(const String& a, const String& b) const {
  // Ignoring case, "ABC" and "abc" compare as 0, so code units decide and "ABC" goes first,
  // whatever the order of adding.
  const int c = CompareStrings(a, b);
  return c != 0 ? c < 0 : a < b;
}

void TStringList::CheckIndex(int index, int count) const {
  if (index < 0 || index >= count) throw EStringListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

void TStringList::CheckUnsorted() const {
  // A write at a chosen position could break the order that the binary searches rely on.
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
}

const String& TStringList::Strings(int index) const {
  // The reference returned points into the vector, so it does not outlast a change that moves or
  // removes the item.
  CheckIndex(index, Count());
  return FItems[static_cast<std::size_t>(index)];
}

void TStringList::SetStrings(int index, const String& s) {
  CheckUnsorted();
  CheckIndex(index, Count());
  FItems[static_cast<std::size_t>(index)] = s;
}

void TStringList::SetStrings(int index, String&& s) {
  CheckUnsorted();
  CheckIndex(index, Count());
  FItems[static_cast<std::size_t>(index)] = std::move(s);
}

// Returns the index where the string now stands: the end of an unsorted list, or its place in a
// sorted one. FDuplicates is consulted only when sorted; an unsorted list takes repeats.
int TStringList::Add(const String& s) {
  if (!FSorted) {
    FItems.push_back(s);
    return Count() - 1;
  }
  int found = 0;
  if (Find(s, found)) {
    // The entry already there keeps its spelling: adding "abc" to a case-insensitive list holding
    // "ABC" returns the index of "ABC" and stores nothing.
    if (FDuplicates == dupIgnore) return found;
    if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  // Placement uses Less, not the index from Find, which is only the start of the run of equal
  // entries.
  const auto pos = std::upper_bound(FItems.begin(), FItems.end(), s,
                                    [this](const String& a, const String& b) { return Less(a, b); });
  const auto inserted = FItems.insert(pos, s);
  return static_cast<int>(inserted - FItems.begin());
}

void TStringList::Insert(int index, const String& s) {
  CheckUnsorted();
  // One more than Count, so that an index equal to Count appends.
  CheckIndex(index, Count() + 1);
  FItems.insert(FItems.begin() + index, s);
}

void TStringList::Delete(int index) {
  // No sorted check here, since removing an entry leaves the rest in order.
  CheckIndex(index, Count());
  FItems.erase(FItems.begin() + index);
}

void TStringList::Exchange(int index1, int index2) {
  CheckUnsorted();
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  std::swap(FItems[static_cast<std::size_t>(index1)], FItems[static_cast<std::size_t>(index2)]);
}

// Gives the first match, or on failure the place where s would go: in a sorted "a", "c", looking
// for "b" sets index to 1 and returns false. An unsorted list gives Count as that place.
bool TStringList::Find(std::u16string_view s, int& index) const {
  if (!FSorted) {
    // Find and IndexOf call each other, but on opposite values of FSorted, so the calls end after
    // one step.
    index = IndexOf(s);
    if (index >= 0) return true;
    index = Count();
    return false;
  }
  // The list is ordered by the comparison first, so the entries equal to s are one run.
  const auto pos = std::lower_bound(FItems.begin(), FItems.end(), s,
                                    [this](const String& a, std::u16string_view b) { return CompareStrings(a, b) < 0; });
  index = static_cast<int>(pos - FItems.begin());
  return pos != FItems.end() && CompareStrings(*pos, s) == 0;
}

int TStringList::IndexOf(std::u16string_view s) const {
  if (FSorted) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (CompareStrings(FItems[i], s) == 0) return static_cast<int>(i);
  return -1;
}

void TStringList::Sort() {
  // Sorting alone does not set FSorted, so later additions to an unsorted list still go to the
  // end.
  std::stable_sort(FItems.begin(), FItems.end(), [this](const String& a, const String& b) { return Less(a, b); });
}

void TStringList::SetSorted(bool value) {
  // Existing duplicates stay whatever FDuplicates says; turning sorting off leaves the current
  // order in place.
  if (value && !FSorted) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  // Must be set before sorting, because Less reads it through CompareStrings. Entries that become
  // equal under the new rule are all kept.
  FCaseSensitive = value;
  if (FSorted) Sort();
}

String TStringList::Text() const {
  std::size_t size = 0;
  // The 2 is for the line break, which follows the last item too: "a", "b" gives "a\r\nb\r\n", and
  // an empty list gives empty text.
  for (const auto& s : FItems) size += s.size() + 2;
  String out;
  out.reserve(size);
  for (const auto& s : FItems) {
    out += s;
    out += u"\r\n";
  }
  return out;
}

void TStringList::SetText(std::u16string_view s) {
  // Built aside so that a refused duplicate leaves the list as it was.
  std::vector<String> lines = SplitLines(s);
  if (FSorted) {
    // The same result as adding the lines one by one, without the quadratic insertions: a
    // stable sort by the comparison keeps the first of equal lines first, which is the one
    // dupIgnore keeps.
    std::stable_sort(lines.begin(), lines.end(),
                     [this](const String& a, const String& b) { return CompareStrings(a, b) < 0; });
    // Equality follows the list's comparison, so without case sensitivity "A" and "a" are
    // duplicates here as they are in Add.
    const auto equal = [this](const String& a, const String& b) { return CompareStrings(a, b) == 0; };
    if (FDuplicates == dupIgnore) {
      // The sort has put equal lines side by side, as unique needs: "b", "A", "a" ignoring case
      // sorts to "A", "a", "b" and ends as "A", "b".
      lines.erase(std::unique(lines.begin(), lines.end(), equal), lines.end());
    } else if (FDuplicates == dupError) {
      if (std::adjacent_find(lines.begin(), lines.end(), equal) != lines.end())
        throw EStringListError("String list does not allow duplicates");
    } else {
      // Kept duplicates still need the code-unit order within each equal run, or Add's search with
      // Less would meet a list not sorted by it.
      std::stable_sort(lines.begin(), lines.end(), [this](const String& a, const String& b) { return Less(a, b); });
    }
  }
  // The first change to the list itself; the old items go away with the local vector.
  FItems.swap(lines);
}

// The file is read before SetText starts, so a read that raises leaves the items untouched.
void TStringList::LoadFromFile(const String& path) { SetText(ReadTextFile(path)); }

void TStringList::SaveToFile(const String& path) const { WriteTextFile(path, Text()); }

void TStringList::Assign(const TStringList& source) {
  // Copies the sorting, case and duplicate settings along with the items.
  if (&source != this) *this = source;
}
