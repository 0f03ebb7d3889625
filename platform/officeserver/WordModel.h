#pragma once
// The object-model members of the word processor's document and application objects
// (TWordDocument and TWordApplication of WordApplication.h take them in as bases): the
// document's tables, bookmarks, shapes, sections and window; the application's selection,
// active window, dialogs, macro object, window placement and normal template. Their
// late-bound members are added to the two classes' dispatch tables by AddMembers.
//
// The application's window is the frame the office shows the documents in, which this program
// owns: Left, Top, Width and Height are that frame window's, in its pixels; WindowState is kept
// as set (the frame is a child window, it has no state of its own to give back).
#include <memory>

#include "platform/officeserver/OleVariant.h"
#include "platform/officeserver/WordObjects.h"

namespace Word {

class DocumentModel {
 public:
  virtual ~DocumentModel() = default;
  TablesPtr Tables();
  BookmarksPtr Bookmarks();
  ShapesPtr Shapes();
  SectionsPtr Sections();
  WindowPtr ActiveWindow();
  // The main text: the whole of it, or [Start, End) by character positions.
  RangePtr Content();
  RangePtr Range(const OleVariant& Start = {}, const OleVariant& End = {});
  // Nothing to do: saving as .docx needs no conversion step in the office.
  void Convert() {}

  static void AddMembers(TDispatchTable& t);
};

class ApplicationModel {
 public:
  virtual ~ApplicationModel() = default;
  SelectionPtr Selection();
  WindowPtr ActiveWindow();
  DialogsPtr Dialogs();
  // The macro object: FilePrintSetup(Printer, DoNotSetAsSysDefault) and SendKeys(Keys).
  OleVariant WordBasic();
  // This application as a dispatch object (for calls by name from its top).
  OleVariant Application();
  TemplatePtr NormalTemplate();

  bool Visible();
  void SetVisible(bool visible);
  int WindowState() const { return FWindowState; }
  void SetWindowState(int state);
  int Left();
  void SetLeft(int v);
  int Top();
  void SetTop(int v);
  int Width();
  void SetWidth(int v);
  int Height();
  void SetHeight(int v);
  void Activate();
  void ScreenRefresh();

  static void AddMembers(TDispatchTable& t);

 private:
  int FWindowState = wdWindowStateNormal;
  bool FVisible = true;
};

}  // namespace Word
