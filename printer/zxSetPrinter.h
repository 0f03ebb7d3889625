#pragma once
// TzxSetPrinter: one printer choice and one set of device settings (paper, orientation, bin,
// copies, collation, colour, duplex), imposed on the process-wide printer object whenever the
// component is used, and kept in the owning form's stream and in settings files.
//
// The printer object is shared with the preview engine and the print dialogs, which may change
// its printer or settings at any time. So every editing operation first re-selects this
// component's printer and re-imposes its saved settings (LockDevMode), and the saved settings
// are a private byte copy of the whole device-mode block.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/base/StringList.h"
#include "platform/spooler/DevMode.h"
#include "platform/spooler/GlobalMemory.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Printers.h"

// Placeholder of the published "Properties" object; no instance is ever made.
class TReader;
class TWriter;
class TStream;

class TzxPrinterProperties : public TObject {};

using TzxPrtDialogCloseEvent = std::function<void(TObject* Sender, int ID)>;

class TzxSetPrinter : public TComponent {
 public:
  explicit TzxSetPrinter(TComponent* AOwner);
  ~TzxSetPrinter() override;

  // Published.
  TzxPrinterProperties* Properties() const { return FProperties; }  // always null
  // The enumerated name that the chosen name stands for; empty without printers.
  String PrinterName();
  // Selects the first listed printer whose name the value contains (the default printer when
  // none does), then re-imposes the saved settings. While the component is read from a stream
  // the name is only recorded; Loaded selects.
  void SetPrinterName(const String& Value);
  TzxPrtDialogCloseEvent OnDialogClose;
  TNotifyEvent OnPrinterChange;
  TNotifyEvent OnSetupDialogShow;
  TNotifyEvent OnSetupDialogClose;

  // Public properties. Readers of device-mode fields read the saved settings (never the shared
  // printer object's block, which the next user of that object replaces) and return the
  // no-printer defaults when there are none; writers re-impose the saved settings first and
  // leave alone a field the driver does not offer (its dmFields bit is clear).
  int PrintersCount();  // a fresh count, hidden printers included
  String dsPrinterName() const { return FdsPrinterName; }
  void SetdsPrinterName(const String& Value) { FdsPrinterName = Value; }
  int PrinterNumber() const { return FPrinterNumber; }
  void SetPrinterNumber(int Value);
  TPrinterOrientation Orientation();
  void WriteOrientation(TPrinterOrientation Value);
  String PaperName();
  void WritePaperName(const String& Value);
  int PaperNumber();
  void WritePaperNumber(int Value);
  int DriverVersion();
  String BinName();
  void WriteBinName(const String& Value);
  int BinNumber();
  void SetBinNumber(int Value);
  int ColorBit();
  int Color();
  void SetColor(int Value);
  int Collate();
  void SetCollate(int Value);
  int Copies();
  void SetCopies(int Value);
  int Duplex();
  void SetDuplex(int Value);
  // Geometry in printer pixels of the printer object's context; 0 without printers.
  // BottomOffset and RightOffset are positions of the printable area's edges, not margins.
  int YResolution() { return GetPrinterValue(1); }
  int XResolution() { return GetPrinterValue(2); }
  int PaperWidth() { return GetPrinterValue(3); }
  int PaperHeight() { return GetPrinterValue(4); }
  int PageWidth() { return GetPrinterValue(5); }
  int PageHeight() { return GetPrinterValue(6); }
  int TopOffset() { return GetPrinterValue(7); }
  int BottomOffset() { return GetPrinterValue(8); }
  int LeftOffset() { return GetPrinterValue(9); }
  int RightOffset() { return GetPrinterValue(10); }
  // Refilled on every call; owned by the component.
  TStringList& PrinterList();  // sorted, hidden printers left out
  TStringList& PaperList();    // driver order, duplicates kept
  TStringList& BinList();

  // Assign, then report whether the read-back equals what was asked.
  bool SetPaperName(const String& PaperStr);
  bool SetPaperNumber(std::uint16_t Index);
  bool SetOrientation(TPrinterOrientation Orient);
  bool SetBinName(const String& BinStr);

  // Takes over a printer chosen on the printer object by someone else. True: start from that
  // printer's default settings; false: take over the settings it now holds as well.
  void GetPrinterInfo(bool GetFlag);
  // Re-imposes this component's printer and saved settings on the printer object.
  void CallSetting();

  // User paper forms, sizes in 0.1 mm (portrait sense).
  bool SetUserPaper(const String& UserPaperName, int CustomW, int CustomH);
  bool DeleteUserPaper(const String& UserPaperName);

  // The driver's document-properties dialog on the saved settings; true when confirmed.
  bool ShowDialog();
  // The printer set-up dialog; true when confirmed (its choice becomes this component's).
  bool ShowSetupDialog();

  // Settings files: the component stream. SaveToFile replaces an existing file only once the
  // new one is complete; an error creating the file propagates (EFCreateError). LoadFromFile is
  // false for a missing file or a damaged stream (fields read before the damage keep their new
  // values); a file that exists but cannot be opened raises EFOpenError.
  bool SaveToFile(const String& AFile);
  bool LoadFromFile(const String& AFile);

  // Streaming.
  String ClassName() const override { return u"TzxSetPrinter"; }
  static const TPropertyTable& ClassPropertyTable();
  const TPropertyTable& PublishedProperties() const override { return ClassPropertyTable(); }
  void DefineProperties(TFiler& Filer) override;
  void Loaded() override;

 protected:
  // The steps the operations above are made of.
  String FindPrinterName(const String& Text);
  int FindPrinterIndex(const String& Text);
  void SelectPrinter();
  void StoreSettings();
  void ApplyDevMode(DEVMODEW* DevMode);
  bool RestoreSettings();
  void LockDevMode();
  bool FindPaperNumber(const String& Name, int& Number);
  bool FindBinNumber(const String& Name, int& Number);
  bool RegisterForm(const String& Name, int W, int H);
  bool CheckPaperSize(int W, int H);
  int GetPrinterValue(int Index);
  bool ExecPropertiesDialog();

  // Saved settings: null, or exactly DevSize bytes of a device-mode block.
  int SavedSize() const { return DevSize; }
  const std::optional<std::vector<std::uint8_t>>& SavedSettings() const { return ASettings; }

 private:
  struct Entry;
  bool Enumerate(std::vector<Entry>& entries);
  String ObjectEntryName(int objectIndex);
  int ObjectIndexOfPosition(int position);
  int PositionOfObjectIndex(int objectIndex);
  void FetchPrinter();
  void PutPrinter();
  template <class Edit>
  void EditDevMode(DWORD guard, Edit edit);
  template <class Read>
  int ReadDevMode(int fallback, Read read);
  void ImposeForReading();

  void ReadDevDataSize(TReader& Reader);
  void WriteDevDataSize(TWriter& Writer);
  void ReadDevData(TStream& Stream);
  void WriteDevData(TStream& Stream);
  void ReadDesignValue(TReader& Reader);
  void WriteDesignValue(TWriter& Writer);

  WCHAR ADevice[512] = {};
  WCHAR ADriver[512] = {};
  WCHAR APort[512] = {};
  DEVMODEW* ADevMode = nullptr;
  TzxPrinterProperties* FProperties = nullptr;
  String FCustomPaperName;
  HGLOBAL hPrtHandle = nullptr;
  int DevSize = 0;
  std::optional<std::vector<std::uint8_t>> ASettings;
  int FPrintersCount = 0;
  String FPrinterName;
  String FdsPrinterName;
  int FPrinterNumber = 0;
  TPrinterOrientation FOrientation = poPortrait;
  String FPaperName;
  int FPaperNumber = 0;
  int FBinNumber = 0;
  int FDriverVersion = 0;
  TStringList FPrinterList;
  TStringList FPaperList;
  TStringList FBinList;
};
