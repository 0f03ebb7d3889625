#pragma once
// The string list the system keeps printer, paper and bin names and paragraphs of text in.
#include <string_view>
#include <vector>

#include "platform/base/String.h"

// Compares with letter case folded: ASCII, full-width Latin (U+FF21..U+FF3A against
// U+FF41..U+FF5A) and the Latin-1 letters; everything else by code unit. Zero means equal
// ignoring case ("EPSON" and "epson", "ＰＤＦ" and "ｐｄｆ").
int CompareStringsIgnoringCase(std::u16string_view a, std::u16string_view b);

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  using const_iterator = std::vector<String>::const_iterator;

  int Count() const { return static_cast<int>(FItems.size()); }
  const String& Strings(int index) const;
  const String& operator[](int index) const { return Strings(index); }
  // Not allowed on a sorted list (it would break the order IndexOf relies on).
  void SetStrings(int index, const String& s);
  void SetStrings(int index, String&& s);

  // Appends, or in a sorted list inserts in order; returns the index of the entry. In a sorted
  // list an existing equal entry is returned (dupIgnore), raises (dupError) or is kept (dupAccept).
  int Add(const String& s);
  // index may be Count(). Not allowed on a sorted list.
  void Insert(int index, const String& s);
  void Delete(int index);
  void Clear() { FItems.clear(); }
  // Not allowed on a sorted list.
  void Exchange(int index1, int index2);

  // -1 when absent; in a sorted list the first of the equal entries.
  int IndexOf(std::u16string_view s) const;
  // Sorted lists only: true when found; index is the match or where s would go.
  bool Find(std::u16string_view s, int& index) const;

  // Stable. Without case sensitivity entries equal ignoring case are ordered by code units,
  // so the order does not depend on the order the entries came in.
  void Sort();
  bool Sorted() const { return FSorted; }
  // Turning it on sorts the list; entries already there are kept even if equal.
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new comparison.
  void SetCaseSensitive(bool value);

  // Every line followed by CR LF.
  String Text() const;
  // Replaces the contents with the lines of s (see SplitLines), added one by one.
  void SetText(std::u16string_view s);
  // Replaces the contents with the lines of the file, read as ReadTextFile does.
  void LoadFromFile(const String& path);
  // Writes Text() as UTF-8.
  void SaveToFile(const String& path) const;

  // Copies the entries and the Sorted, Duplicates and CaseSensitive settings.
  void Assign(const TStringList& source);

  const_iterator begin() const { return FItems.begin(); }
  const_iterator end() const { return FItems.end(); }

 private:
  int CompareStrings(std::u16string_view a, std::u16string_view b) const;
  bool Less(const String& a, const String& b) const;
  void CheckIndex(int index, int count) const;
  void CheckUnsorted() const;

  std::vector<String> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};
