#pragma once
// The word processor's object model as the Word host calls it: documents, ranges, the
// selection, find, tables/rows/cells, bookmarks, sections/headers, shapes and text frames,
// windows/views/zoom and dialogs. Every object is reached through a shared pointer (an
// interface reference; nullptr is nil) and answers the late-bound call by name through its
// dispatch table, with the same members and argument names as here.
//
// Arguments typed OleVariant may be left out (an Empty variant), as the described interface
// allows. Units, indices and codes are those of the described interface (WordConstants.h):
// points for positions and sizes, 1-based collection indices, wd* codes; the implementation
// translates them (WordUnits.h).
//
// How this layer answers where the office differs (the closest sound behaviour):
// - Range.Text of a table cell ends with the end-of-cell mark (U+0007), and the text of a text
//   frame's range with a paragraph mark (CR): callers strip one character to get the text.
//   Paragraphs inside a text read as CR; writing CR makes a paragraph, VT a line break.
// - Table ranges: a cell's range extended by MoveEnd(wdCell, n) or MoveEnd(wdRow, n), a row's
//   range and the rows of a table range are kept as table ranges (the office's text ranges
//   cannot span cells). Move(wdRow, +-1) on one gives an insertion point between rows; Paste
//   there, or on a range of whole rows, inserts the copied rows above it; Delete clears their
//   text; Rows.Delete removes them. Copy keeps a snapshot of the rows (texts, the first
//   character's font, cell colours, row heights) for a later Paste of this layer; the office's
//   own clipboard does not get table rows from its API (it keeps what it had).
// - Sections: the office has page styles instead. Section 1 is the page style of the first
//   paragraph; its headers are that style's headers (primary, first page, even pages).
// - Shapes: the document's drawing objects, text frames and pictures in z-order. New shapes
//   are anchored to the page, positioned relative to it (as the host's coordinates are).
// - Dialogs: Item(88) is the print dialog and Item(577) the zoom dialog. Show starts the
//   office's dialog without blocking the caller (it runs on); Execute of the zoom dialog
//   applies its ZoomPercent without showing anything.
// - WordBasic is a dispatch object only: FilePrintSetup(Printer, DoNotSetAsSysDefault) sets
//   the printer of the active document (never a system default); SendKeys knows "^p"
//   (the print dialog) and raises for other keys.
// - NormalTemplate: there is no global template that could be dirty; Saved is always true.
#include <memory>
#include <vector>

#include "platform/base/String.h"
#include "platform/officeserver/OleVariant.h"
#include "platform/officeserver/WordConstants.h"

class TWordDocument;

namespace Word {

class Range;
class Selection;
class Find;
class Table;
class Tables;
class Rows;
class Row;
class Cell;
class Bookmark;
class Bookmarks;
class Section;
class Sections;
class HeaderFooter;
class HeadersFooters;
class Shape;
class Shapes;
class TextFrame;
class Font;
class ParagraphFormat;
class Paragraphs;
class LineFormat;
class ColorFormat;
class FillFormat;
class WrapFormat;
class Window;
class View;
class Zoom;
class Dialog;
class Dialogs;
class Document;
class Documents;
class Template;
class Application;

using RangePtr = std::shared_ptr<Range>;
using SelectionPtr = std::shared_ptr<Selection>;
using FindPtr = std::shared_ptr<Find>;
using TablePtr = std::shared_ptr<Table>;
using TablesPtr = std::shared_ptr<Tables>;
using RowsPtr = std::shared_ptr<Rows>;
using RowPtr = std::shared_ptr<Row>;
using CellPtr = std::shared_ptr<Cell>;
using BookmarkPtr = std::shared_ptr<Bookmark>;
using BookmarksPtr = std::shared_ptr<Bookmarks>;
using SectionPtr = std::shared_ptr<Section>;
using SectionsPtr = std::shared_ptr<Sections>;
using HeaderFooterPtr = std::shared_ptr<HeaderFooter>;
using HeadersFootersPtr = std::shared_ptr<HeadersFooters>;
using ShapePtr = std::shared_ptr<Shape>;
using ShapesPtr = std::shared_ptr<Shapes>;
using TextFramePtr = std::shared_ptr<TextFrame>;
using FontPtr = std::shared_ptr<Font>;
using ParagraphFormatPtr = std::shared_ptr<ParagraphFormat>;
using ParagraphsPtr = std::shared_ptr<Paragraphs>;
using LineFormatPtr = std::shared_ptr<LineFormat>;
using ColorFormatPtr = std::shared_ptr<ColorFormat>;
using FillFormatPtr = std::shared_ptr<FillFormat>;
using WrapFormatPtr = std::shared_ptr<WrapFormat>;
using WindowPtr = std::shared_ptr<Window>;
using ViewPtr = std::shared_ptr<View>;
using ZoomPtr = std::shared_ptr<Zoom>;
using DialogPtr = std::shared_ptr<Dialog>;
using DialogsPtr = std::shared_ptr<Dialogs>;
using DocumentPtr = std::shared_ptr<Document>;
using DocumentsPtr = std::shared_ptr<Documents>;
using TemplatePtr = std::shared_ptr<Template>;
using ApplicationPtr = std::shared_ptr<Application>;

class Font : public TOleDispatch {
 public:
  virtual String Name() = 0;
  virtual void SetName(const String& name) = 0;  // the Latin and the Asian font alike
  virtual double Size() = 0;                     // points
  virtual void SetSize(double points) = 0;
  virtual bool Bold() = 0;
  virtual void SetBold(bool on) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class ParagraphFormat : public TOleDispatch {
 public:
  virtual int Alignment() = 0;  // WdParagraphAlignment
  virtual void SetAlignment(int wdAlignment) = 0;
  virtual int LineSpacingRule() = 0;  // WdLineSpacing
  virtual void SetLineSpacingRule(int rule) = 0;
  virtual double LineSpacing() = 0;  // points
  virtual void SetLineSpacing(double points) = 0;
  const TDispatchTable& DispatchTable() const override;
};

// The paragraphs of a range, as one object: their format members apply to every one.
class Paragraphs : public ParagraphFormat {
 public:
  virtual int Count() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Range : public TOleDispatch {
 public:
  virtual String Text() = 0;
  virtual void SetText(const String& text) = 0;
  virtual int Start() = 0;  // character positions within the range's story
  virtual int End() = 0;
  virtual void Select() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  // Returns the number of units moved.
  virtual int Move(const OleVariant& Unit = {}, const OleVariant& Count = {}) = 0;
  virtual int MoveEnd(const OleVariant& Unit = {}, const OleVariant& Count = {}) = 0;
  virtual int Delete(const OleVariant& Unit = {}, const OleVariant& Count = {}) = 0;
  virtual void InsertAfter(const String& text) = 0;
  virtual void InsertBefore(const String& text) = 0;
  virtual void Collapse(const OleVariant& Direction = {}) = 0;
  virtual RowsPtr Rows() = 0;
  virtual BookmarksPtr Bookmarks() = 0;
  virtual FontPtr Font() = 0;
  virtual ParagraphFormatPtr ParagraphFormat() = 0;
  virtual ParagraphsPtr Paragraphs() = 0;
  virtual FindPtr Find() = 0;
  virtual OleVariant Information(int type) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Find : public TOleDispatch {
 public:
  virtual void ClearFormatting() = 0;
  // Returns whether the text was found. Replace: WdReplace. Replace-all covers the whole
  // document; find and replace-one search on from the range or the selection (and select
  // what they found there). Sounds-like, word forms, Wrap and Format are accepted and ignored;
  // wildcards raise.
  virtual bool Execute(const OleVariant& FindText = {}, const OleVariant& MatchCase = {},
                       const OleVariant& MatchWholeWord = {}, const OleVariant& MatchWildcards = {},
                       const OleVariant& MatchSoundsLike = {}, const OleVariant& MatchAllWordForms = {},
                       const OleVariant& Forward = {}, const OleVariant& Wrap = {}, const OleVariant& Format = {},
                       const OleVariant& ReplaceWith = {}, const OleVariant& Replace = {}) = 0;
  virtual String Text() = 0;
  virtual void SetText(const String& text) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Selection : public TOleDispatch {
 public:
  // WdInformation; page numbers and counts as Integer, wdWithInTable as Boolean.
  virtual OleVariant Information(int type) = 0;
  virtual RangePtr Range() = 0;
  virtual String Text() = 0;
  virtual void SetText(const String& text) = 0;
  virtual FindPtr Find() = 0;
  virtual RangePtr GoTo(const OleVariant& What = {}, const OleVariant& Which = {}, const OleVariant& Count = {},
                        const OleVariant& Name = {}) = 0;
  virtual void InsertBreak(const OleVariant& Type = {}) = 0;
  virtual void InsertFile(const String& FileName, const OleVariant& Range = {},
                          const OleVariant& ConfirmConversions = {}, const OleVariant& Link = {},
                          const OleVariant& Attachment = {}) = 0;
  virtual void Collapse(const OleVariant& Direction = {}) = 0;
  virtual void Paste() = 0;
  virtual void TypeText(const String& text) = 0;
  virtual void HomeKey(const OleVariant& Unit = {}, const OleVariant& Extend = {}) = 0;
  virtual void EndKey(const OleVariant& Unit = {}, const OleVariant& Extend = {}) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Cell : public TOleDispatch {
 public:
  virtual RangePtr Range() = 0;
  virtual int RowIndex() = 0;
  virtual int ColumnIndex() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Row : public TOleDispatch {
 public:
  virtual RangePtr Range() = 0;
  virtual int Index() = 0;
  virtual void Delete() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Rows : public TOleDispatch {
 public:
  virtual int Count() = 0;
  virtual RowPtr Item(int index) = 0;
  // A new row above BeforeRow, or after the last one when it is left out.
  virtual RowPtr Add(const OleVariant& BeforeRow = {}) = 0;
  virtual void Delete() = 0;
  String DefaultMember() const override { return u"Item"; }
  const TDispatchTable& DispatchTable() const override;
};

class Table : public TOleDispatch {
 public:
  virtual RowsPtr Rows() = 0;
  virtual CellPtr Cell(int row, int column) = 0;
  virtual RangePtr Range() = 0;
  virtual int ColumnCount() = 0;  // Columns.Count
  // Name of the table in the office (for tests and diagnostics).
  virtual String Name() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Tables : public TOleDispatch {
 public:
  virtual int Count() = 0;
  virtual TablePtr Item(int index) = 0;
  String DefaultMember() const override { return u"Item"; }
  const TDispatchTable& DispatchTable() const override;
};

class Bookmark : public TOleDispatch {
 public:
  virtual String Name() = 0;
  virtual RangePtr Range() = 0;
  virtual void Select() = 0;
  virtual void Delete() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Bookmarks : public TOleDispatch {
 public:
  virtual int Count() = 0;
  // By name (also the predefined "\StartOfDoc" and "\EndOfDoc") or by 1-based index.
  virtual BookmarkPtr Item(const OleVariant& index) = 0;
  virtual BookmarkPtr Add(const String& Name, const OleVariant& Range = {}) = 0;
  virtual bool Exists(const String& name) = 0;
  String DefaultMember() const override { return u"Item"; }
  const TDispatchTable& DispatchTable() const override;
};

class HeaderFooter : public TOleDispatch {
 public:
  virtual RangePtr Range() = 0;
  virtual bool Exists() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class HeadersFooters : public TOleDispatch {
 public:
  virtual int Count() = 0;
  virtual HeaderFooterPtr Item(int index) = 0;  // WdHeaderFooterIndex
  String DefaultMember() const override { return u"Item"; }
  const TDispatchTable& DispatchTable() const override;
};

class Section : public TOleDispatch {
 public:
  virtual HeadersFootersPtr Headers() = 0;
  virtual HeadersFootersPtr Footers() = 0;
  virtual RangePtr Range() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Sections : public TOleDispatch {
 public:
  virtual int Count() = 0;
  virtual SectionPtr Item(int index) = 0;
  String DefaultMember() const override { return u"Item"; }
  const TDispatchTable& DispatchTable() const override;
};

class ColorFormat : public TOleDispatch {
 public:
  virtual int RGB() = 0;  // red + green * 256 + blue * 65536
  virtual void SetRGB(int rgb) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class LineFormat : public TOleDispatch {
 public:
  virtual double Weight() = 0;  // points
  virtual void SetWeight(double points) = 0;
  virtual int DashStyle() = 0;
  virtual void SetDashStyle(int style) = 0;
  virtual int Style() = 0;
  virtual void SetStyle(int style) = 0;
  virtual ColorFormatPtr ForeColor() = 0;
  virtual int BeginArrowheadStyle() = 0;
  virtual void SetBeginArrowheadStyle(int style) = 0;
  virtual int EndArrowheadStyle() = 0;
  virtual void SetEndArrowheadStyle(int style) = 0;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool on) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class FillFormat : public TOleDispatch {
 public:
  virtual double Transparency() = 0;  // 0 opaque .. 1 fully transparent
  virtual void SetTransparency(double t) = 0;
  virtual ColorFormatPtr ForeColor() = 0;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool on) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class WrapFormat : public TOleDispatch {
 public:
  virtual int Type() = 0;  // WdWrapType
  virtual void SetType(int type) = 0;
  virtual int Side() = 0;  // WdWrapSideType
  virtual void SetSide(int side) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class TextFrame : public TOleDispatch {
 public:
  virtual RangePtr TextRange() = 0;
  virtual bool HasText() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Shape : public TOleDispatch {
 public:
  virtual String Name() = 0;
  virtual int Type() = 0;  // 1 auto shape, 9 line, 13 picture, 17 text box
  virtual TextFramePtr TextFrame() = 0;
  virtual WrapFormatPtr WrapFormat() = 0;
  virtual LineFormatPtr Line() = 0;
  virtual FillFormatPtr Fill() = 0;
  virtual int RelativeHorizontalPosition() = 0;
  virtual void SetRelativeHorizontalPosition(int rel) = 0;
  virtual int RelativeVerticalPosition() = 0;
  virtual void SetRelativeVerticalPosition(int rel) = 0;
  virtual double Left() = 0;  // points
  virtual void SetLeft(double points) = 0;
  virtual double Top() = 0;
  virtual void SetTop(double points) = 0;
  virtual double Width() = 0;
  virtual void SetWidth(double points) = 0;
  virtual double Height() = 0;
  virtual void SetHeight(double points) = 0;
  virtual void Delete() = 0;
  virtual void Select() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Shapes : public TOleDispatch {
 public:
  virtual int Count() = 0;
  // By 1-based index or by name.
  virtual ShapePtr Item(const OleVariant& index) = 0;
  // Positions and sizes in points; Width/Height left out take the picture's own size.
  virtual ShapePtr AddPicture(const String& FileName, const OleVariant& LinkToFile = {},
                              const OleVariant& SaveWithDocument = {}, const OleVariant& Left = {},
                              const OleVariant& Top = {}, const OleVariant& Width = {},
                              const OleVariant& Height = {}, const OleVariant& Anchor = {}) = 0;
  virtual ShapePtr AddLine(double BeginX, double BeginY, double EndX, double EndY,
                           const OleVariant& Anchor = {}) = 0;
  virtual ShapePtr AddShape(int Type, double Left, double Top, double Width, double Height,
                            const OleVariant& Anchor = {}) = 0;
  virtual ShapePtr AddTextbox(int Orientation, double Left, double Top, double Width, double Height,
                              const OleVariant& Anchor = {}) = 0;
  String DefaultMember() const override { return u"Item"; }
  const TDispatchTable& DispatchTable() const override;
};

class Zoom : public TOleDispatch {
 public:
  virtual int Percentage() = 0;
  virtual void SetPercentage(int percent) = 0;  // 20..600, others raise
  virtual int PageFit() = 0;                    // WdPageFit
  virtual void SetPageFit(int fit) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class View : public TOleDispatch {
 public:
  virtual int Type() = 0;  // WdViewType: print layout or web layout
  virtual void SetType(int type) = 0;
  virtual ZoomPtr Zoom() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Window : public TOleDispatch {
 public:
  virtual ViewPtr View() = 0;
  virtual SelectionPtr Selection() = 0;
  virtual std::shared_ptr<TWordDocument> Document() = 0;
  virtual void Activate() = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Dialog : public TOleDispatch {
 public:
  virtual int Type() = 0;
  // Starts the dialog and returns at once (0): the office's dialog runs on by itself.
  virtual int Show(const OleVariant& TimeOut = {}) = 0;
  virtual int Display(const OleVariant& TimeOut = {}) = 0;
  // Applies the dialog's settings without showing it.
  virtual void Execute() = 0;
  // The zoom dialog's setting.
  virtual int ZoomPercent() = 0;
  virtual void SetZoomPercent(int percent) = 0;
  const TDispatchTable& DispatchTable() const override;
};

class Dialogs : public TOleDispatch {
 public:
  virtual int Count() = 0;
  virtual DialogPtr Item(int index) = 0;  // WdWordDialog; others raise
  String DefaultMember() const override { return u"Item"; }
  const TDispatchTable& DispatchTable() const override;
};

class Template : public TOleDispatch {
 public:
  virtual bool Saved() = 0;
  virtual void SetSaved(bool saved) = 0;
  virtual String Name() = 0;
  const TDispatchTable& DispatchTable() const override;
};

}  // namespace Word
