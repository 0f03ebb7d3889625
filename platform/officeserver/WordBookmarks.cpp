// Bookmarks (with the predefined start and end of the document), sections and their headers
// and footers.
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <algorithm>

#include "platform/officeserver/WordUnits.h"
#include "platform/officeserver/detail/WordImpl.h"

namespace officeserver::detail::word {

namespace units = ::Word::units;

namespace {

// Gives the Word objects for bookmarks and sections on top of the office's text document.
// MakeBookmarks and MakeSections are the ways in; the objects they return share the document
// context and look names up in the document again on later calls, so edits made in between are
// seen. A bookmark object wraps either an office bookmark or one of two predefined names for the
// ends of the body. A section is the whole document, and its headers and footers are texts of the
// page style found at the start of the body.
const char16_t kStartOfDoc[] = u"\\StartOfDoc";
const char16_t kEndOfDoc[] = u"\\EndOfDoc";

// Both sides are raised to upper case, so "\startofdoc" counts as "\StartOfDoc".
bool SameName(const String& a, const String& b) { return UpperCase(a) == UpperCase(b); }

// M decides the kind of bookmark: when it is empty the object is a predefined place, and N alone
// says which.
class BookmarkImpl : public Word::Bookmark {
 public:
  // mark: an office bookmark; otherwise the predefined name.
  BookmarkImpl(Ctx c, Reference<text::XTextContent> mark, String name)
      : C(std::move(c)), M(std::move(mark)), N(std::move(name)) {}
  Ctx C;
  Reference<text::XTextContent> M;
  String N;

  String Name() override { return N; }
  Word::RangePtr Range() override {
    return C->Call(u"Bookmark.Range", [&] {
      if (M.is()) {
        // The anchor's own text goes along, since a bookmark can stand in a table cell or a header
        // rather than in the body.
        auto anchor = M->getAnchor();
        return MakeTextRange(C, anchor->getText(), anchor->getStart(), anchor->getEnd());
      }
      auto body = C->Doc->getText();
      // A name other than the start's counts as the end; Item makes objects without a mark for
      // these two names alone. The range is collapsed, start and end being the same place.
      auto at = SameName(N, kStartOfDoc) ? body->getStart() : body->getEnd();
      return MakeTextRange(C, body, at, at);
    });
  }
  void Select() override {
    C->Call(u"Bookmark.Select", [&] {
      auto vc = C->ViewCursor();
      if (M.is()) {
        auto anchor = M->getAnchor();
        // The first jump moves the cursor without selecting and the second extends from there: a
        // bookmark from 5 to 9 puts the cursor at 5, then stretches the selection to 9.
        vc->gotoRange(anchor->getStart(), false);
        vc->gotoRange(anchor->getEnd(), true);
      } else if (SameName(N, kStartOfDoc)) {
        vc->gotoStart(false);
      } else {
        vc->gotoEnd(false);
      }
    });
  }
  void Delete() override {
    C->Call(u"Bookmark.Delete", [&] {
      // A predefined place has no mark, so this check also keeps the next line from using an empty
      // reference.
      if (!M.is()) Fail(u"A predefined bookmark cannot be deleted.");
      M->getAnchor()->getText()->removeTextContent(M);
    });
  }
};

class BookmarksImpl : public Word::Bookmarks {
 public:
  BookmarksImpl(Ctx c, Word::RangePtr scope) : C(std::move(c)), Scope(std::move(scope)) {}
  Ctx C;
  // May be empty. Count, Item and Exists do not look at it and work on the whole document.
  Word::RangePtr Scope;  // Range.Bookmarks: Add takes this range

  Reference<css::container::XNameAccess> Names() {
    Reference<text::XBookmarksSupplier> s(C->Doc, UNO_QUERY_THROW);
    return s->getBookmarks();
  }
  // Sorted by name, as the described collection is.
  std::vector<OUString> SortedNames() {
    auto seq = Names()->getElementNames();
    std::vector<OUString> v(seq.begin(), seq.end());
    // compareTo goes by character code, so capitals sort before small letters: "Zeta" is item 1
    // and "alpha" item 2. Positions shift when a bookmark is added or removed.
    std::sort(v.begin(), v.end(), [](const OUString& a, const OUString& b) { return a.compareTo(b) < 0; });
    return v;
  }
  Reference<text::XTextContent> Find(const String& name) {
    auto names = Names();
    // The exact spelling is tried first, so it wins when two names differ in case alone. With no
    // match the result is an empty reference: an error for Item, nothing to replace for Add, false
    // for Exists.
    if (names->hasByName(ToOU(name))) return Reference<text::XTextContent>(names->getByName(ToOU(name)), UNO_QUERY);
    for (const auto& n : names->getElementNames())  // names are matched without case, too
      if (SameName(FromOU(n), name)) return Reference<text::XTextContent>(names->getByName(n), UNO_QUERY);
    return {};
  }

  int Count() override {
    return C->Call(u"Bookmarks.Count", [&] { return Names()->getElementNames().getLength(); });
  }
  Word::BookmarkPtr Item(const OleVariant& index) override {
    return C->Call(u"Bookmarks.Item", [&]() -> Word::BookmarkPtr {
      // A string is taken as a name even when it holds digits; other values are read as a 1-based
      // position.
      if (index.VarType() == varOleStr) {
        const String name = index.AsString();
        // Answered before the search, because these places are not office bookmarks; the null mark
        // tells BookmarkImpl so.
        if (SameName(name, kStartOfDoc) || SameName(name, kEndOfDoc)) return std::make_shared<BookmarkImpl>(C, nullptr, name);
        auto m = Find(name);
        if (!m.is()) Fail(u"The requested member of the collection does not exist: " + name);
        // The object takes the document's spelling: asking for "total" finds "Total", and its Name
        // is "Total".
        Reference<css::container::XNamed> named(m, UNO_QUERY_THROW);
        return std::make_shared<BookmarkImpl>(C, m, FromOU(named->getName()));
      }
      const int i = index.AsInteger();
      auto names = SortedNames();
      // Checked before the subtraction below: with three names, 1 to 3 become 0 to 2.
      if (!units::ValidIndex(i, static_cast<int>(names.size()))) FailIndex(u"Bookmarks", i);
      const auto& n = names[static_cast<std::size_t>(i - 1)];
      return std::make_shared<BookmarkImpl>(C, Reference<text::XTextContent>(Names()->getByName(n), UNO_QUERY), FromOU(n));
    });
  }
  Word::BookmarkPtr Add(const String& Name, const OleVariant& Range) override {
    // The empty test comes first, so Name[0] has a character to read. Refusing a leading backslash
    // keeps new bookmarks apart from the predefined names, which Item answers before it searches.
    if (Name.empty() || Name.find(u' ') != String::npos || Name[0] == u'\\')
      Fail(u"Bookmark names are one word and do not begin with a backslash: " + Name);
    // An explicit Range wins over Scope; with neither, the bookmark goes to the view cursor.
    Word::RangePtr where = Scope;
    if (!Range.IsEmpty()) {
      where = std::dynamic_pointer_cast<Word::Range>(Range.AsObject());
      if (!where) Fail(u"The Range argument is not a range.");
    }
    return C->Call(u"Bookmarks.Add", [&]() -> Word::BookmarkPtr {
      Reference<text::XTextRange> at;
      if (where) {
        at = OfficeRange(where);
      } else {
        auto vc = C->ViewCursor();
        at = Reference<text::XTextRange>(vc.get());
      }
      // Tested before the old bookmark is removed, so a failure here leaves that one where it was.
      if (!at.is()) Fail(u"A bookmark needs text: there is none between two table rows.");
      // A bookmark of that name moves to the new place.
      if (auto old = Find(Name); old.is()) old->getAnchor()->getText()->removeTextContent(old);
      Reference<css::lang::XMultiServiceFactory> fac(C->Doc, UNO_QUERY_THROW);
      Reference<text::XTextContent> bm(fac->createInstance("com.sun.star.text.Bookmark"), UNO_QUERY_THROW);
      // Named once the old bookmark is gone and before insertion, so the name is free and the
      // bookmark enters the document under it.
      Reference<css::container::XNamed>(bm, UNO_QUERY_THROW)->setName(ToOU(Name));
      // absorb: the bookmark spans the range's text (a collapsed one marks a place).
      at->getText()->insertTextContent(at, bm, true);
      return std::make_shared<BookmarkImpl>(C, bm, Name);
    });
  }
  bool Exists(const String& name) override {
    return C->Call(u"Bookmarks.Exists", [&] { return Find(name).is(); });
  }
};

// ---- sections: the page style of their first paragraph ----
Reference<css::beans::XPropertySet> PageStyle(const Ctx& c, const OUString& name) {
  // A style name that the document lacks ends in an exception, not in an empty reference.
  Reference<css::style::XStyleFamiliesSupplier> s(c->Doc, UNO_QUERY_THROW);
  Reference<css::container::XNameAccess> pages(s->getStyleFamilies()->getByName("PageStyles"), UNO_QUERY_THROW);
  return Reference<css::beans::XPropertySet>(pages->getByName(name), UNO_QUERY_THROW);
}

class HeaderFooterImpl : public Word::HeaderFooter {
 public:
  HeaderFooterImpl(Ctx c, OUString style, bool header, int kind)
      : C(std::move(c)), Style(std::move(style)), Header(header), Kind(kind) {}
  Ctx C;
  // The name, not the style itself: each call fetches the style again and so reads its present
  // settings.
  OUString Style;
  bool Header;
  int Kind;
  // The office has left pages where Word has even ones: a footer of kind 3 gives "FooterTextLeft".
  const char* TextProp() const {
    switch (Kind) {
      case Word::wdHeaderFooterFirstPage: return Header ? "HeaderTextFirst" : "FooterTextFirst";
      case Word::wdHeaderFooterEvenPages: return Header ? "HeaderTextLeft" : "FooterTextLeft";
      default: return Header ? "HeaderText" : "FooterText";
    }
  }
  bool Exists() override {
    return C->Call(u"HeaderFooter.Exists", [&] {
      auto ps = PageStyle(C, Style);
      return ps->getPropertyValue(Header ? OUString("HeaderIsOn") : OUString("FooterIsOn")).get<bool>();
    });
  }
  Word::RangePtr Range() override {
    return C->Call(u"HeaderFooter.Range", [&]() -> Word::RangePtr {
      auto ps = PageStyle(C, Style);
      Reference<text::XText> t;
      // A style without the property leaves t empty, as a property without a text does, so one
      // check below serves both.
      try {
        t.set(ps->getPropertyValue(OUString::createFromAscii(TextProp())), UNO_QUERY);
      } catch (const css::beans::UnknownPropertyException&) {
      }
      // A page style without this header has no text for it: its range is empty and stays
      // so (the header is not switched on, which would change the pages).
      if (!t.is()) Fail(u"The section has no such header or footer.");
      return MakeStoryRange(C, t, 0);
    });
  }
};

class HeadersFootersImpl : public Word::HeadersFooters {
 public:
  HeadersFootersImpl(Ctx c, OUString style, bool header) : C(std::move(c)), Style(std::move(style)), Header(header) {}
  Ctx C;
  OUString Style;
  bool Header;
  // The three kinds are counted whether or not the page style has them switched on.
  int Count() override { return 3; }
  Word::HeaderFooterPtr Item(int index) override {
    // Valid kinds are 1 to 3; 0 or 4 raises the index error under the name of the side asked for.
    if (index < Word::wdHeaderFooterPrimary || index > Word::wdHeaderFooterEvenPages) FailIndex(Header ? u"Headers" : u"Footers", index);
    return std::make_shared<HeaderFooterImpl>(C, Style, Header, index);
  }
};

class SectionImpl : public Word::Section {
 public:
  SectionImpl(Ctx c, OUString style) : C(std::move(c)), Style(std::move(style)) {}
  Ctx C;
  OUString Style;
  Word::HeadersFootersPtr Headers() override { return std::make_shared<HeadersFootersImpl>(C, Style, true); }
  Word::HeadersFootersPtr Footers() override { return std::make_shared<HeadersFootersImpl>(C, Style, false); }
  Word::RangePtr Range() override {
    return C->Call(u"Section.Range", [&] { return MakeStoryRange(C, C->Doc->getText(), u'\r'); });
  }
};

class SectionsImpl : public Word::Sections {
 public:
  explicit SectionsImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;
  // The document is presented as one section, which Item's check and Section.Range rely on.
  int Count() override { return 1; }
  Word::SectionPtr Item(int index) override {
    if (index != 1) FailIndex(u"Sections", index);
    return C->Call(u"Sections.Item", [&]() -> Word::SectionPtr {
      auto body = C->Doc->getText();
      auto start = body->createTextCursor();
      start->gotoStart(false);
      OUString style = GetProp(start, "PageStyleName").get<OUString>();
      // PageStyle would fail on an empty name, so the style "Standard" is used instead.
      if (style.isEmpty()) style = "Standard";
      return std::make_shared<SectionImpl>(C, style);
    });
  }
};

}  // namespace

// An empty scope is allowed; Add then falls back to the view cursor when it gets no Range.
Word::BookmarksPtr MakeBookmarks(const Ctx& c, const Word::RangePtr& scope) {
  return std::make_shared<BookmarksImpl>(c, scope);
}
Word::SectionsPtr MakeSections(const Ctx& c) { return std::make_shared<SectionsImpl>(c); }

}  // namespace officeserver::detail::word
