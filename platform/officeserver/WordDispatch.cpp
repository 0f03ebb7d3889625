// The late-bound members of the word processor's objects: the same members, argument names
// and defaults as the typed interfaces of WordObjects.h.
#include "platform/officeserver/WordObjects.h"

#include "platform/officeserver/WordApplication.h"

namespace Word {

namespace {

// Builds the tables through which late-bound callers reach the word processor's objects by member
// name. Each class answers DispatchTable with one table, filled on first use and shared by its
// instances. An entry is a small function that takes the TOleDispatch back to its class with Self,
// calls the typed member and hands back a variant. The property helpers and Action cover the plain
// members, lambdas those with arguments. Objects go out through Obj as TOleDispatch pointers, so
// the caller can go on with the returned object's own table.
template <class P>
OleVariant Obj(const std::shared_ptr<P>& p) {
  return OleVariant(std::static_pointer_cast<TOleDispatch>(p));
}

using Args = TDispatchArgs;
using Fn = TDispatchTable::MethodFn;

// Property helpers for the common kinds.
template <class T>
void StrProp(TDispatchTable& t, const char16_t* name, String (T::*get)(), void (T::*put)(const String&) = nullptr) {
  // The member pointers are captured by value, since the lambdas live on in the table after this
  // call has returned. Without a put the table gets nullptr in the setter's place, which is how a
  // read-only property is entered. The std::function around the setter is needed because a lambda
  // and nullptr have no common type for the conditional.
  t.Property(name, [get](TOleDispatch& s) { return OleVariant((Self<T>(s).*get)()); },
             put ? std::function<void(TOleDispatch&, const OleVariant&)>(
                       [put](TOleDispatch& s, const OleVariant& v) { (Self<T>(s).*put)(v.AsString()); })
                 : nullptr);
}
template <class T>
void IntProp(TDispatchTable& t, const char16_t* name, int (T::*get)(), void (T::*put)(int) = nullptr) {
  // An assigned value goes through AsInteger here, so the typed setter is not reached when that
  // conversion raises an error.
  t.Property(name, [get](TOleDispatch& s) { return OleVariant((Self<T>(s).*get)()); },
             put ? std::function<void(TOleDispatch&, const OleVariant&)>(
                       [put](TOleDispatch& s, const OleVariant& v) { (Self<T>(s).*put)(v.AsInteger()); })
                 : nullptr);
}
template <class T>
void DblProp(TDispatchTable& t, const char16_t* name, double (T::*get)(), void (T::*put)(double) = nullptr) {
  // AsDouble lets a caller assign a whole number: Size = 12 reaches SetSize as 12.0.
  t.Property(name, [get](TOleDispatch& s) { return OleVariant((Self<T>(s).*get)()); },
             put ? std::function<void(TOleDispatch&, const OleVariant&)>(
                       [put](TOleDispatch& s, const OleVariant& v) { (Self<T>(s).*put)(v.AsDouble()); })
                 : nullptr);
}
template <class T>
void BoolProp(TDispatchTable& t, const char16_t* name, bool (T::*get)(), void (T::*put)(bool) = nullptr) {
  // AsBool decides what counts as true, so a setter such as SetBold sees plain true or false.
  t.Property(name, [get](TOleDispatch& s) { return OleVariant((Self<T>(s).*get)()); },
             put ? std::function<void(TOleDispatch&, const OleVariant&)>(
                       [put](TOleDispatch& s, const OleVariant& v) { (Self<T>(s).*put)(v.AsBool()); })
                 : nullptr);
}
template <class T, class P>
void ObjProp(TDispatchTable& t, const char16_t* name, std::shared_ptr<P> (T::*get)()) {
  // There is no setter: the object cannot be replaced through the table, but it can be changed.
  // Font.Size = 12 on a range first reads Font here, then sets Size through Font's own table.
  t.Property(name, [get](TOleDispatch& s) { return Obj((Self<T>(s).*get)()); });
}
template <class T>
void Action(TDispatchTable& t, const char16_t* name, void (T::*fn)()) {
  // Meant for members without arguments: the list of names is empty and Args stays unused.
  t.Method(name, {}, [fn](TOleDispatch& s, Args&) {
    (Self<T>(s).*fn)();
    // A method must hand back a variant, so one without a result returns an empty one.
    return OleVariant();
  });
}

}  // namespace

const TDispatchTable& Font::DispatchTable() const {
  // The lambda runs at once when the static is first reached, and later calls return the same
  // table. The language runs this initialisation once even when threads meet here, and the
  // reference returned stays valid until the program ends. The other tables are built in the same
  // way.
  static const TDispatchTable table = [] {
    TDispatchTable t;
    StrProp<Font>(t, u"Name", &Font::Name, &Font::SetName);
    DblProp<Font>(t, u"Size", &Font::Size, &Font::SetSize);
    BoolProp<Font>(t, u"Bold", &Font::Bold, &Font::SetBold);
    return t;
  }();
  return table;
}

namespace {
// Shared by ParagraphFormat and Paragraphs so that both offer the same three members. The entries
// call through pointers to ParagraphFormat's members, so an object whose table is filled here has
// to be a ParagraphFormat as well. A property added here appears in both tables.
void AddParagraphFormat(TDispatchTable& t) {
  IntProp<ParagraphFormat>(t, u"Alignment", &ParagraphFormat::Alignment, &ParagraphFormat::SetAlignment);
  IntProp<ParagraphFormat>(t, u"LineSpacingRule", &ParagraphFormat::LineSpacingRule, &ParagraphFormat::SetLineSpacingRule);
  DblProp<ParagraphFormat>(t, u"LineSpacing", &ParagraphFormat::LineSpacing, &ParagraphFormat::SetLineSpacing);
}
}  // namespace

const TDispatchTable& ParagraphFormat::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    AddParagraphFormat(t);
    return t;
  }();
  return table;
}

const TDispatchTable& Paragraphs::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // Puts the format's members on the collection itself, so Paragraphs.Alignment = 1 centres
    // without a detour over Format.
    AddParagraphFormat(t);
    IntProp<Paragraphs>(t, u"Count", &Paragraphs::Count);
    // The collection is its own format: Format returns the same object, so Format.Alignment and
    // Alignment end in the same setter. shared_from_this needs the object to be owned by a
    // shared_ptr already, as objects handed out through Obj are.
    t.Property(u"Format", [](TOleDispatch& s) { return OleVariant(s.shared_from_this()); });
    return t;
  }();
  return table;
}

const TDispatchTable& Range::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    StrProp<Range>(t, u"Text", &Range::Text, &Range::SetText);
    // Start and End have no setter here; late-bound callers shift a range with Move, MoveEnd and
    // Collapse.
    IntProp<Range>(t, u"Start", &Range::Start);
    IntProp<Range>(t, u"End", &Range::End);
    Action<Range>(t, u"Select", &Range::Select);
    Action<Range>(t, u"Copy", &Range::Copy);
    Action<Range>(t, u"Paste", &Range::Paste);
    // Unit and Count go on as the variants they are, with no default applied here, so the typed
    // method settles what an empty one means. The result of Move is returned to the caller, and
    // likewise for MoveEnd and Delete.
    t.Method(u"Move", {u"Unit", u"Count"}, [](TOleDispatch& s, Args& a) { return OleVariant(Self<Range>(s).Move(a[0], a[1])); });
    t.Method(u"MoveEnd", {u"Unit", u"Count"},
             [](TOleDispatch& s, Args& a) { return OleVariant(Self<Range>(s).MoveEnd(a[0], a[1])); });
    t.Method(u"Delete", {u"Unit", u"Count"},
             [](TOleDispatch& s, Args& a) { return OleVariant(Self<Range>(s).Delete(a[0], a[1])); });
    // Str turns the argument into text before the call, unlike the variants that Move passes on.
    t.Method(u"InsertAfter", {u"Text"}, [](TOleDispatch& s, Args& a) {
      Self<Range>(s).InsertAfter(a.Str(0));
      return OleVariant();
    });
    t.Method(u"InsertBefore", {u"Text"}, [](TOleDispatch& s, Args& a) {
      Self<Range>(s).InsertBefore(a.Str(0));
      return OleVariant();
    });
    t.Method(u"Collapse", {u"Direction"}, [](TOleDispatch& s, Args& a) {
      // Direction is passed on unconverted; the named values are 0 for the end and 1 for the
      // start.
      Self<Range>(s).Collapse(a[0]);
      return OleVariant();
    });
    ObjProp<Range>(t, u"Rows", &Range::Rows);
    ObjProp<Range>(t, u"Bookmarks", &Range::Bookmarks);
    ObjProp<Range>(t, u"Font", &Range::Font);
    ObjProp<Range>(t, u"ParagraphFormat", &Range::ParagraphFormat);
    ObjProp<Range>(t, u"Paragraphs", &Range::Paragraphs);
    ObjProp<Range>(t, u"Find", &Range::Find);
    // The kind of information is read as a number, such as 3 for wdActiveEndPageNumber. The result
    // is returned as it comes, without an OleVariant put around it as for Move.
    t.Method(u"Information", {u"Type"}, [](TOleDispatch& s, Args& a) { return Self<Range>(s).Information(a.Int(0)); });
    return t;
  }();
  return table;
}

const TDispatchTable& Find::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    Action<Find>(t, u"ClearFormatting", &Find::ClearFormatting);
    StrProp<Find>(t, u"Text", &Find::Text, &Find::SetText);
    // The names and the indexes below run in step: FindText is first and so a[0], ReplaceWith is
    // tenth and so a[9], Replace is last and so a[10]. A name inserted or moved without its index
    // would hand values to the wrong parameters.
    t.Method(u"Execute",
             {u"FindText", u"MatchCase", u"MatchWholeWord", u"MatchWildcards", u"MatchSoundsLike", u"MatchAllWordForms",
              u"Forward", u"Wrap", u"Format", u"ReplaceWith", u"Replace"},
             [](TOleDispatch& s, Args& a) {
               return OleVariant(Self<Find>(s).Execute(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]));
             });
    return t;
  }();
  return table;
}

const TDispatchTable& Selection::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // The same entry as in Range's table, but through Self<Selection>: the two tables are
    // separate, so a change to one has to be made in the other too.
    t.Method(u"Information", {u"Type"}, [](TOleDispatch& s, Args& a) { return Self<Selection>(s).Information(a.Int(0)); });
    ObjProp<Selection>(t, u"Range", &Selection::Range);
    StrProp<Selection>(t, u"Text", &Selection::Text, &Selection::SetText);
    ObjProp<Selection>(t, u"Find", &Selection::Find);
    // What, Which, Count and Name stay variants, and the object that GoTo returns is handed to the
    // caller, who can go on with it in the same statement.
    t.Method(u"GoTo", {u"What", u"Which", u"Count", u"Name"},
             [](TOleDispatch& s, Args& a) { return Obj(Self<Selection>(s).GoTo(a[0], a[1], a[2], a[3])); });
    t.Method(u"InsertBreak", {u"Type"}, [](TOleDispatch& s, Args& a) {
      // Type is left as a variant; the named values include 7 for a page break and 2 for a section
      // break with a new page.
      Self<Selection>(s).InsertBreak(a[0]);
      return OleVariant();
    });
    t.Method(u"InsertFile", {u"FileName", u"Range", u"ConfirmConversions", u"Link", u"Attachment"},
             [](TOleDispatch& s, Args& a) {
               // Only the file name is converted here. The other four arguments go on as variants,
               // in the order of the names above.
               Self<Selection>(s).InsertFile(a.Str(0), a[1], a[2], a[3], a[4]);
               return OleVariant();
             });
    t.Method(u"Collapse", {u"Direction"}, [](TOleDispatch& s, Args& a) {
      Self<Selection>(s).Collapse(a[0]);
      return OleVariant();
    });
    Action<Selection>(t, u"Paste", &Selection::Paste);
    t.Method(u"TypeText", {u"Text"}, [](TOleDispatch& s, Args& a) {
      // The argument is turned into text first, so the typed method gets a String whatever the
      // caller passed.
      Self<Selection>(s).TypeText(a.Str(0));
      return OleVariant();
    });
    t.Method(u"HomeKey", {u"Unit", u"Extend"}, [](TOleDispatch& s, Args& a) {
      // Unit and Extend keep their order in HomeKey and EndKey alike; the caller gets an empty
      // variant back from both.
      Self<Selection>(s).HomeKey(a[0], a[1]);
      return OleVariant();
    });
    t.Method(u"EndKey", {u"Unit", u"Extend"}, [](TOleDispatch& s, Args& a) {
      Self<Selection>(s).EndKey(a[0], a[1]);
      return OleVariant();
    });
    return t;
  }();
  return table;
}

const TDispatchTable& Cell::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    ObjProp<Cell>(t, u"Range", &Cell::Range);
    // RowIndex and ColumnIndex are read-only: they tell where the cell is and cannot move it.
    IntProp<Cell>(t, u"RowIndex", &Cell::RowIndex);
    IntProp<Cell>(t, u"ColumnIndex", &Cell::ColumnIndex);
    return t;
  }();
  return table;
}

const TDispatchTable& Row::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    ObjProp<Row>(t, u"Range", &Row::Range);
    IntProp<Row>(t, u"Index", &Row::Index);
    Action<Row>(t, u"Delete", &Row::Delete);
    return t;
  }();
  return table;
}

const TDispatchTable& Rows::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Rows>(t, u"Count", &Rows::Count);
    // Int reads the index as a number, so rows are reached by position and not by name, unlike the
    // items of Bookmarks.
    t.Method(u"Item", {u"Index"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Rows>(s).Item(a.Int(0))); });
    // BeforeRow stays a variant, so Rows.Add itself tells an empty argument from a given one. The
    // new row is returned as an object.
    t.Method(u"Add", {u"BeforeRow"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Rows>(s).Add(a[0])); });
    Action<Rows>(t, u"Delete", &Rows::Delete);
    return t;
  }();
  return table;
}

const TDispatchTable& Table::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    ObjProp<Table>(t, u"Rows", &Table::Rows);
    // Entered as a method because it takes two arguments: Cell(2, 3) passes 2 as the row and 3 as
    // the column.
    t.Method(u"Cell", {u"Row", u"Column"},
             [](TOleDispatch& s, Args& a) { return Obj(Self<Table>(s).Cell(a.Int(0), a.Int(1))); });
    ObjProp<Table>(t, u"Range", &Table::Range);
    // Without a setter, so late-bound callers can read a table's name but not change it.
    StrProp<Table>(t, u"Name", &Table::Name);
    return t;
  }();
  return table;
}

const TDispatchTable& Tables::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Tables>(t, u"Count", &Tables::Count);
    // The index is taken as a number; checking its range is left to Item.
    t.Method(u"Item", {u"Index"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Tables>(s).Item(a.Int(0))); });
    return t;
  }();
  return table;
}

const TDispatchTable& Bookmark::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // Read-only. To rename a bookmark a caller deletes it and adds one under the new name.
    StrProp<Bookmark>(t, u"Name", &Bookmark::Name);
    ObjProp<Bookmark>(t, u"Range", &Bookmark::Range);
    Action<Bookmark>(t, u"Select", &Bookmark::Select);
    Action<Bookmark>(t, u"Delete", &Bookmark::Delete);
    return t;
  }();
  return table;
}

const TDispatchTable& Bookmarks::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Bookmarks>(t, u"Count", &Bookmarks::Count);
    // The index must stay a variant, because Item looks at its type: a string is a name and
    // another value a position. Read with Int, Item("Total") would no longer find its bookmark.
    t.Method(u"Item", {u"Index"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Bookmarks>(s).Item(a[0])); });
    // The name is converted, but Range stays a variant: Add tests it for being empty before it
    // falls back to the collection's own range or the view cursor.
    t.Method(u"Add", {u"Name", u"Range"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Bookmarks>(s).Add(a.Str(0), a[1])); });
    // Returns false for an unknown name where Item would raise an error, so a caller can ask
    // first.
    t.Method(u"Exists", {u"Name"}, [](TOleDispatch& s, Args& a) { return OleVariant(Self<Bookmarks>(s).Exists(a.Str(0))); });
    return t;
  }();
  return table;
}

const TDispatchTable& HeaderFooter::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    ObjProp<HeaderFooter>(t, u"Range", &HeaderFooter::Range);
    // No setter is entered, so a late-bound caller can ask for a header but not switch it on by
    // assigning here.
    BoolProp<HeaderFooter>(t, u"Exists", &HeaderFooter::Exists);
    return t;
  }();
  return table;
}

const TDispatchTable& HeadersFooters::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<HeadersFooters>(t, u"Count", &HeadersFooters::Count);
    // The index is the kind of header or footer, 1 to 3, not a position on the pages; other values
    // raise the index error.
    t.Method(u"Item", {u"Index"}, [](TOleDispatch& s, Args& a) { return Obj(Self<HeadersFooters>(s).Item(a.Int(0))); });
    return t;
  }();
  return table;
}

const TDispatchTable& Section::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // Headers and Footers return objects of the same class, which share the table above; the
    // object itself knows which side it stands for.
    ObjProp<Section>(t, u"Headers", &Section::Headers);
    ObjProp<Section>(t, u"Footers", &Section::Footers);
    ObjProp<Section>(t, u"Range", &Section::Range);
    return t;
  }();
  return table;
}

const TDispatchTable& Sections::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Sections>(t, u"Count", &Sections::Count);
    // The index goes on unchecked; Item raises the error for a value other than 1.
    t.Method(u"Item", {u"Index"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Sections>(s).Item(a.Int(0))); });
    return t;
  }();
  return table;
}

const TDispatchTable& ColorFormat::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // The colour is one integer in both directions, with no splitting into parts here.
    IntProp<ColorFormat>(t, u"RGB", &ColorFormat::RGB, &ColorFormat::SetRGB);
    return t;
  }();
  return table;
}

const TDispatchTable& LineFormat::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // Weight is a double, so widths such as 0.75 pass unrounded, while the dash, line and
    // arrowhead styles are integer codes.
    DblProp<LineFormat>(t, u"Weight", &LineFormat::Weight, &LineFormat::SetWeight);
    IntProp<LineFormat>(t, u"DashStyle", &LineFormat::DashStyle, &LineFormat::SetDashStyle);
    IntProp<LineFormat>(t, u"Style", &LineFormat::Style, &LineFormat::SetStyle);
    // The colour is reached in two steps: Line.ForeColor.RGB = x reads ForeColor here and then
    // sets RGB through the table of ColorFormat.
    ObjProp<LineFormat>(t, u"ForeColor", &LineFormat::ForeColor);
    IntProp<LineFormat>(t, u"BeginArrowheadStyle", &LineFormat::BeginArrowheadStyle, &LineFormat::SetBeginArrowheadStyle);
    IntProp<LineFormat>(t, u"EndArrowheadStyle", &LineFormat::EndArrowheadStyle, &LineFormat::SetEndArrowheadStyle);
    BoolProp<LineFormat>(t, u"Visible", &LineFormat::Visible, &LineFormat::SetVisible);
    return t;
  }();
  return table;
}

const TDispatchTable& FillFormat::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // Passed on as a double without a range check; limits are a matter for SetTransparency.
    DblProp<FillFormat>(t, u"Transparency", &FillFormat::Transparency, &FillFormat::SetTransparency);
    ObjProp<FillFormat>(t, u"ForeColor", &FillFormat::ForeColor);
    BoolProp<FillFormat>(t, u"Visible", &FillFormat::Visible, &FillFormat::SetVisible);
    return t;
  }();
  return table;
}

const TDispatchTable& WrapFormat::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // Type and Side carry the wrap codes as plain integers, such as 3 for wdWrapNone; a code
    // outside the named ones is not caught here.
    IntProp<WrapFormat>(t, u"Type", &WrapFormat::Type, &WrapFormat::SetType);
    IntProp<WrapFormat>(t, u"Side", &WrapFormat::Side, &WrapFormat::SetSide);
    return t;
  }();
  return table;
}

const TDispatchTable& TextFrame::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    ObjProp<TextFrame>(t, u"TextRange", &TextFrame::TextRange);
    // Read-only; a caller can test it before reading TextRange.
    BoolProp<TextFrame>(t, u"HasText", &TextFrame::HasText);
    return t;
  }();
  return table;
}

const TDispatchTable& Shape::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    StrProp<Shape>(t, u"Name", &Shape::Name);
    IntProp<Shape>(t, u"Type", &Shape::Type);
    // These four parts are read-only as objects, yet their members can be set: Shape.Line.Weight =
    // 2 fetches the line first and sets the width through its table.
    ObjProp<Shape>(t, u"TextFrame", &Shape::TextFrame);
    ObjProp<Shape>(t, u"WrapFormat", &Shape::WrapFormat);
    ObjProp<Shape>(t, u"Line", &Shape::Line);
    ObjProp<Shape>(t, u"Fill", &Shape::Fill);
    // Takes the codes 0 to 2 for margin, page and column. The vertical property below uses 0 to 2
    // as well, but there 2 means the paragraph.
    IntProp<Shape>(t, u"RelativeHorizontalPosition", &Shape::RelativeHorizontalPosition,
                   &Shape::SetRelativeHorizontalPosition);
    IntProp<Shape>(t, u"RelativeVerticalPosition", &Shape::RelativeVerticalPosition, &Shape::SetRelativeVerticalPosition);
    // Position and size are doubles, so fractions survive; no conversion of units takes place in
    // this table.
    DblProp<Shape>(t, u"Left", &Shape::Left, &Shape::SetLeft);
    DblProp<Shape>(t, u"Top", &Shape::Top, &Shape::SetTop);
    DblProp<Shape>(t, u"Width", &Shape::Width, &Shape::SetWidth);
    DblProp<Shape>(t, u"Height", &Shape::Height, &Shape::SetHeight);
    Action<Shape>(t, u"Delete", &Shape::Delete);
    Action<Shape>(t, u"Select", &Shape::Select);
    return t;
  }();
  return table;
}

const TDispatchTable& Shapes::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Shapes>(t, u"Count", &Shapes::Count);
    // The index stays a variant, as for Bookmarks, so that its type reaches Item; Rows and Tables
    // turn theirs into a number.
    t.Method(u"Item", {u"Index"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Shapes>(s).Item(a[0])); });
    t.Method(u"AddPicture",
             {u"FileName", u"LinkToFile", u"SaveWithDocument", u"Left", u"Top", u"Width", u"Height", u"Anchor"},
             [](TOleDispatch& s, Args& a) {
               // Only the file name is converted. Position, size and the rest go on as variants,
               // so AddPicture can tell a size left empty from a size of 0.
               return Obj(Self<Shapes>(s).AddPicture(a.Str(0), a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
             });
    t.Method(u"AddLine", {u"BeginX", u"BeginY", u"EndX", u"EndY", u"Anchor"}, [](TOleDispatch& s, Args& a) {
      // The four numbers are two points, begin and end, not a corner with width and height as in
      // AddShape; Anchor follows as a[4].
      return Obj(Self<Shapes>(s).AddLine(a.Dbl(0), a.Dbl(1), a.Dbl(2), a.Dbl(3), a[4]));
    });
    t.Method(u"AddShape", {u"Type", u"Left", u"Top", u"Width", u"Height", u"Anchor"}, [](TOleDispatch& s, Args& a) {
      // Type comes first, so the measures sit at 1 to 4 and Anchor at 5, one place later than in
      // AddLine.
      return Obj(Self<Shapes>(s).AddShape(a.Int(0), a.Dbl(1), a.Dbl(2), a.Dbl(3), a.Dbl(4), a[5]));
    });
    t.Method(u"AddTextbox", {u"Orientation", u"Left", u"Top", u"Width", u"Height", u"Anchor"}, [](TOleDispatch& s, Args& a) {
      // The places match those of AddShape, with Orientation where that has Type.
      return Obj(Self<Shapes>(s).AddTextbox(a.Int(0, 1), a.Dbl(1), a.Dbl(2), a.Dbl(3), a.Dbl(4), a[5]));
    });
    return t;
  }();
  return table;
}

const TDispatchTable& Zoom::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Zoom>(t, u"Percentage", &Zoom::Percentage, &Zoom::SetPercentage);
    // PageFit takes codes such as 1 for the full page, beside the plain number of Percentage.
    IntProp<Zoom>(t, u"PageFit", &Zoom::PageFit, &Zoom::SetPageFit);
    return t;
  }();
  return table;
}

const TDispatchTable& View::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<View>(t, u"Type", &View::Type, &View::SetType);
    // Reached from a window in steps: View.Zoom.Percentage = 75 reads the view, then its zoom,
    // then sets the number in Zoom's table.
    ObjProp<View>(t, u"Zoom", &View::Zoom);
    return t;
  }();
  return table;
}

const TDispatchTable& Window::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    ObjProp<Window>(t, u"View", &Window::View);
    // Each read calls the typed member again; the table keeps no object of its own.
    ObjProp<Window>(t, u"Selection", &Window::Selection);
    ObjProp<Window>(t, u"Document", &Window::Document);
    Action<Window>(t, u"Activate", &Window::Activate);
    return t;
  }();
  return table;
}

const TDispatchTable& Dialog::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Dialog>(t, u"Type", &Dialog::Type);
    // TimeOut stays a variant. Show and Display hand back the result of their call, whereas
    // Execute below is an Action and yields an empty variant.
    t.Method(u"Show", {u"TimeOut"}, [](TOleDispatch& s, Args& a) { return OleVariant(Self<Dialog>(s).Show(a[0])); });
    t.Method(u"Display", {u"TimeOut"}, [](TOleDispatch& s, Args& a) { return OleVariant(Self<Dialog>(s).Display(a[0])); });
    Action<Dialog>(t, u"Execute", &Dialog::Execute);
    IntProp<Dialog>(t, u"ZoomPercent", &Dialog::ZoomPercent, &Dialog::SetZoomPercent);
    return t;
  }();
  return table;
}

const TDispatchTable& Dialogs::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    IntProp<Dialogs>(t, u"Count", &Dialogs::Count);
    // The index is the code of a dialog, such as 88 for printing, and not a position between 1 and
    // Count.
    t.Method(u"Item", {u"Index"}, [](TOleDispatch& s, Args& a) { return Obj(Self<Dialogs>(s).Item(a.Int(0))); });
    return t;
  }();
  return table;
}

const TDispatchTable& Template::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // Saved can be assigned as well as read, while Name below is read-only.
    BoolProp<Template>(t, u"Saved", &Template::Saved, &Template::SetSaved);
    StrProp<Template>(t, u"Name", &Template::Name);
    return t;
  }();
  return table;
}

}  // namespace Word
