#pragma once
// The spreadsheet's wrapper components, as the spreadsheet host holds them: the application
// (TExcelApplication, which owns the connection), a workbook (TExcelWorkbook) and a worksheet
// (TExcelWorksheet), with their events. A wrapper gives its object with operator-> (raising
// when it is not connected) and as a variant for late-bound calls (DefaultInterface).
//
//   app->SetConnectKind(ckNewInstance);
//   app->Connect();
//   book->ConnectTo((*app)->Workbooks()->Open(path));
//   sheet->ConnectTo((*book)->Worksheets()->Item(OleVariant(u"年度計")));
//   (*sheet)->Range(OleVariant(u"B6"))->SetValue(OleVariant(500));
//
// Events are called on the GUI thread (posted; see OfficeConnection.h), only when assigned.
// OnSheetActivate follows the application's workbooks; OnChange and OnSelectionChange follow
// the worksheet the wrapper is connected to at the moment the event is delivered.
#include <functional>
#include <memory>

#include "platform/officeserver/ExcelObjects.h"
#include "platform/officeserver/OfficeConnection.h"
#include "platform/vcl/Component.h"

class TExcelApplication : public TComponent {
 public:
  explicit TExcelApplication(TComponent* AOwner);
  ~TExcelApplication() override;
  String ClassName() const override { return u"TExcelApplication"; }

  TConnectKind ConnectKind() const { return FConnectKind; }
  void SetConnectKind(TConnectKind k) { FConnectKind = k; }
  String RemoteMachineName() const { return FRemoteMachineName; }
  void SetRemoteMachineName(const String& n) { FRemoteMachineName = n; }
  // Starts (or finds) the office as ConnectKind says; nothing when connected.
  void Connect();
  // Shares the other wrapper's application.
  void ConnectTo(TExcelApplication& other);
  // Lets go of the application (its workbooks stay while another wrapper shares it).
  void Disconnect();
  bool Connected() const { return FApp != nullptr; }

  Excel::Application* operator->() const;
  const Excel::ApplicationPtr& DefaultInterface() const { return FApp; }
  OleVariant AsVariant() const;
  // The connection, for the window layer (frame, keys, dialogs); raises when not connected.
  TOfficeConnection& Connection() const;

  // Application.SheetActivate: Sh is the sheet that became active.
  std::function<void(TObject* Sender, const Excel::WorksheetPtr& Sh)> OnSheetActivate;

 private:
  TConnectKind FConnectKind = ckRunningOrNew;
  String FRemoteMachineName;
  std::unique_ptr<TOfficeConnection> FConnection;
  Excel::ApplicationPtr FApp;
  int FSinks = 0;
};

class TExcelWorkbook : public TComponent {
 public:
  explicit TExcelWorkbook(TComponent* AOwner) : TComponent(AOwner) {}
  String ClassName() const override { return u"TExcelWorkbook"; }
  TConnectKind ConnectKind() const { return FConnectKind; }
  void SetConnectKind(TConnectKind k) { FConnectKind = k; }
  void ConnectTo(const Excel::WorkbookPtr& book) { FBook = book; }
  void Disconnect() { FBook.reset(); }
  bool Connected() const { return FBook != nullptr; }
  Excel::Workbook* operator->() const;
  const Excel::WorkbookPtr& DefaultInterface() const { return FBook; }

 private:
  TConnectKind FConnectKind = ckRunningOrNew;
  Excel::WorkbookPtr FBook;
};

class TExcelWorksheet : public TComponent {
 public:
  explicit TExcelWorksheet(TComponent* AOwner) : TComponent(AOwner) {}
  ~TExcelWorksheet() override;
  String ClassName() const override { return u"TExcelWorksheet"; }
  TConnectKind ConnectKind() const { return FConnectKind; }
  void SetConnectKind(TConnectKind k) { FConnectKind = k; }
  void ConnectTo(const Excel::WorksheetPtr& sheet);
  void Disconnect();
  bool Connected() const { return FSheet != nullptr; }
  Excel::Worksheet* operator->() const;
  const Excel::WorksheetPtr& DefaultInterface() const { return FSheet; }

  // Worksheet.Change and Worksheet.SelectionChange of the connected sheet.
  std::function<void(TObject* Sender, const Excel::RangePtr& Target)> OnChange;
  std::function<void(TObject* Sender, const Excel::RangePtr& Target)> OnSelectionChange;

 private:
  TConnectKind FConnectKind = ckRunningOrNew;
  Excel::WorksheetPtr FSheet;
  std::shared_ptr<officeserver::detail::ExcelApp> FSinkApp;
  int FSinks = 0;
};
