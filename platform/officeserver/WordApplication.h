#pragma once
// The word processor's application object, its documents collection and document: the
// basics every host needs (connect, open, new, save in the two formats, close, page count,
// print a page range). The rest of the word processor's object model (ranges, selection,
// find, tables, bookmarks, shapes, views, dialogs, the macro object) is added on these
// classes in files of their own (one header per object family) reaching the office through
// detail/Document.h.
//
// Units and codes follow the described interface: collections are 1-based, file formats are
// wdFormatDocument (0, the binary .doc format: filter "MS Word 97") and wdFormatXMLDocument
// (12) / wdFormatDocumentDefault (16) (the XML format: "MS Word 2007 XML"). Without a format
// SaveAs chooses by the file name's extension (.docx XML, else binary).
#include <memory>
#include <vector>

#include "platform/officeserver/OfficeConnection.h"
#include "platform/officeserver/OfficeDocument.h"

enum : int {
  wdFormatDocument = 0,
  wdFormatTemplate = 1,
  wdFormatXMLDocument = 12,
  wdFormatDocumentDefault = 16,
};
enum : int { wdDoNotSaveChanges = 0, wdSaveChanges = -1, wdPromptToSaveChanges = -2 };
// PrintOut's Range.
enum : int { wdPrintAllDocument = 0, wdPrintSelection = 1, wdPrintCurrentPage = 2, wdPrintFromTo = 3, wdPrintRangeOfPages = 4 };

class TWordApplication;

class TWordDocument : public TOfficeDocument {
 public:
  using TOfficeDocument::TOfficeDocument;
  // SaveAs(FileName, FileFormat); FileFormat < 0: by the extension.
  void SaveAs(const String& fileName, int fileFormat = -1);
  // PrintOut with the described arguments: Range wdPrintAllDocument or wdPrintFromTo
  // (From/To as page numbers), Copies, Collate; printer: the document's (see ActivePrinter).
  void PrintOut(int range = wdPrintAllDocument, int from = 0, int to = 0, int copies = 1, bool collate = true);
  using TOfficeDocument::PrintOut;

  const TDispatchTable& DispatchTable() const override;
  static const TDispatchTable& StaticDispatchTable();
};

class TWordDocuments : public TOleDispatch {
 public:
  explicit TWordDocuments(TWordApplication& app) : FApp(app) {}
  int Count() const;
  // 1-based, in the order opened.
  std::shared_ptr<TWordDocument> Item(int index) const;
  // Opens a .doc or .docx (or any format the office reads). Raises EOleException with
  // STG_E_FILENOTFOUND for a missing file, EOleFileInUse when another office holds it, and
  // EOleException for a damaged one.
  std::shared_ptr<TWordDocument> Open(const String& fileName, bool readOnly = false);
  // A new document; template: a file to start from (opened as a template), empty: blank.
  std::shared_ptr<TWordDocument> Add(const String& templateName = {});

  const TDispatchTable& DispatchTable() const override;
  String DefaultMember() const override { return u"Item"; }

 private:
  std::shared_ptr<TWordDocument> Adopt(const std::shared_ptr<officeserver::detail::DocumentCore>& core);
  TWordApplication& FApp;
};

class TWordApplication : public TOleDispatch {
 public:
  TWordApplication();
  ~TWordApplication() override;

  TConnectKind ConnectKind() const { return FConnection.ConnectKind(); }
  void SetConnectKind(TConnectKind k) { FConnection.SetConnectKind(k); }
  void Connect() { FConnection.Connect(); }
  void ConnectTo(TWordApplication& other) { FConnection.ConnectTo(other.FConnection); }
  void Disconnect();
  // Closes the documents (saveChanges: wdDoNotSaveChanges drops changes, wdSaveChanges stores
  // them first) and the frame; the last application ends the office.
  void Quit(int saveChanges = wdDoNotSaveChanges);
  String Version() const { return FConnection.Version(); }

  TWordDocuments& Documents() { return FDocuments; }
  // The document in the application's frame (the last one opened), nullptr when none.
  std::shared_ptr<TWordDocument> ActiveDocument();
  // The printer of the active document; setting it sets the active document's.
  String ActivePrinter();
  void SetActivePrinter(const String& name);

  TOfficeConnection& Connection() { return FConnection; }

  const TDispatchTable& DispatchTable() const override;

 private:
  friend class TWordDocuments;
  TOfficeConnection FConnection;
  TWordDocuments FDocuments;
  // Wrappers handed out, by document (so that the same document gives the same object).
  std::vector<std::shared_ptr<TWordDocument>> FOpen;
  void Prune();
};
