// Documents of the word-processor host form: opening (also a new document from a template),
// the checks before opening and the question about unsaved changes.
#include <cstdio>
#include <filesystem>
#include <random>

#include "office/zxWordEx.h"
#include "office/zxWordExLock.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const kMsgUnsaved = u"現在の文書は変更されています．変更を破棄してよろしいですか．　　";
const char16_t* const kMsgNotFound = u"指定した文書が見つかりません．文書名を確認して下さい．　　";
const char16_t* const kMsgSameName = u"現在と同名の文書です．置換えてよろしいですか．　　";
const char16_t* const kMsgInUse = u"この文書は他の方が使用中です．使用できません．　　";
const char16_t* const kMsgSaveFailed = u"保存に失敗しました．　　";
const char16_t* const kCaptionConfirm = u"確認";
const char16_t* const kCaptionInfo = u"情報";

fs::path PathOf(const String& s) { return fs::path(StringToUtf8(s)); }

// The extension with its dot ("" when none), as the path's last name carries it.
String ExtensionOf(const String& path) {
  const auto slash = path.find_last_of(u'/');
  const auto dot = path.find_last_of(u'.');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return {};
  return path.substr(dot);
}

String WithoutExtension(const String& name) {
  const String ext = ExtensionOf(name);
  return name.substr(0, name.size() - ext.size());
}

String FolderOf(const String& path) {
  const auto slash = path.find_last_of(u'/');
  return slash == String::npos ? String() : path.substr(0, slash + 1);
}

String ApplicationFolder() { return FolderOf(Application()->ExeName()); }

String FileNameOf(const String& path) {
  const auto slash = path.find_last_of(u'/');
  return slash == String::npos ? path : path.substr(slash + 1);
}

bool ReadOnlyFile(const String& path) {
  std::error_code ec;
  const fs::perms p = fs::status(PathOf(path), ec).permissions();
  return !ec && (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// Another office holds the file: its lock file lies beside it and names someone else. (The
// office takes no share modes; its lock file is what keeps a second office away.) The lock a
// killed office of ours left behind holds nothing, so the document it lost opens again.
bool HeldByAnotherOffice(const String& path) { return DocumentInUse(path); }

// A name for a passing copy beside the document, used by no file yet, with the document's
// extension (the office picks the format by it).
String TempBeside(const String& document) {
  static std::mt19937_64 random{std::random_device{}()};
  const String folder = FolderOf(document), ext = ExtensionOf(document);
  for (;;) {
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
    const String name = folder + u"._zxWordEx_" + Utf8ToString(tag) + ext;
    std::error_code ec;
    if (!fs::exists(PathOf(name), ec)) return name;
  }
}

}  // namespace

bool TzxWordFormEx::wdfCheckNoFileSaved() {
  if (!FwdfFileOpened || !FwdfWordDoc) return true;
  // The office has gone (killed, crashed) and taken the document and its changes along: the
  // form lets go of it, so that a document can be opened again, and the office layer's error
  // tells the user what happened.
  if (FwdfWordApp && !FwdfWordApp->Connection().Connected()) {
    const std::shared_ptr<TWordDocument> gone = std::move(FwdfWordDoc);
    FwdfFileOpened = false;
    FwdfRange.reset();
    FwdfShape.reset();
    for (TSpeedButton* b : {btnPrint, btnOverWrite, btnFileSave, btnZoomDown, btnZoomUp, btnZoomPageWhole,
                            btnZoomPageWidth})
      wdfSetBtnEnabled(b, false);
    gone->Saved();
    return true;
  }
  if (FwdfWordDoc->Saved()) return true;
  return Application()->MessageBox(kMsgUnsaved, kCaptionConfirm, MB_OKCANCEL | MB_ICONQUESTION) == IDOK_ANSWER;
}

bool TzxWordFormEx::CheckOpenFile(const String& Path) {
  if (Path.empty()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(PathOf(Path), ec)) {
    Application()->MessageBox(kMsgNotFound, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    return false;
  }
  if (FwdfFileOpened && Path == FwdfFileFullPath)
    return Application()->MessageBox(kMsgSameName, kCaptionConfirm, MB_OKCANCEL | MB_ICONQUESTION) == IDOK_ANSWER;
  if (ReadOnlyFile(Path)) return true;
  if (HeldByAnotherOffice(Path)) {
    Application()->MessageBox(kMsgInUse, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    return false;
  }
  return true;
}

String TzxWordFormEx::wdfWordFileOpen(const String& OPenFilePath, bool IsTemplete) {
  String result;
  Update();
  if (!IsCMShowingChanged || !FwdfWordHandle) return result;
  if (OPenFilePath.empty()) {
    wdfStartHook();
    return result;
  }
  const String upper = UpperCase(OPenFilePath);
  const bool templateCase = IsTemplete || UpperCase(ExtensionOf(OPenFilePath)) == u".DOT";
  const auto complete = [](const String& p) { return FolderOf(p).empty() ? ApplicationFolder() + p : p; };
  String path;
  if (templateCase) {
    if (upper != u"NORMAL.DOT") {
      path = complete(OPenFilePath);
      if (!CheckOpenFile(path)) return result;
    }
  } else {
    path = complete(OPenFilePath);
    if (!CheckOpenFile(path)) return result;
  }

  {
    zxwordex::UpdateLock lock(Handle());
    wdfWordAppConnect();
    // The last range and shape belong to the document going.
    FwdfRange.reset();
    FwdfShape.reset();
    FwdfWordDoc.reset();
    if (OnBeforeWordFileOpen) OnBeforeWordFileOpen(this);
    try {
      FwdfWordDoc = templateCase ? FwdfWordApp->Documents().Add(path) : FwdfWordApp->Documents().Open(path);
    } catch (const Exception&) {
      // A damaged file, or one the office refuses: the form holds no document (the office
      // stays, embedded), and the platform's error report says why.
      FwdfWordDoc.reset();
      FwdfFileOpened = false;
      FwdfFileFullPath.clear();
      for (TSpeedButton* b : {btnPrint, btnOverWrite, btnFileSave, btnZoomDown, btnZoomUp, btnZoomPageWhole,
                              btnZoomPageWidth})
        wdfSetBtnEnabled(b, false);
      EmbedWordWindow();
      wdfStartHook();
      throw;
    }
    FwdfWordDoc->SetSaved(true);
    SetCaption(WithoutExtension(FwdfWordDoc->Name()));
    // A new document has no file yet: its full name is the name the office shows for it (so
    // Ctrl+S finds a name and, with overwrite off, does nothing).
    FwdfFileFullPath = FwdfWordDoc->FullName();
    if (FwdfFileFullPath.empty()) FwdfFileFullPath = FwdfWordDoc->Name();
    result = FwdfFileFullPath;
    wdfStartHook();
    FwdfFileOpened = FwdfWordApp->Documents().Count() > 0;
    for (TSpeedButton* b : {btnPrint, btnFileSave, btnZoomDown, btnZoomUp, btnZoomPageWhole, btnZoomPageWidth})
      wdfSetBtnEnabled(b, FwdfFileOpened);
    wdfSetBtnEnabled(btnOverWrite, FwdfFileOpened && !templateCase);
    EmbedWordWindow();
    SendMessage(Handle(), WM_NCACTIVATE, 1, 0);
    if (FwdfDlgWordFocused) FwdfWordApp->Activate();
  }
  if (IsOSBeforeVista) UpdateWindow(FwdfWordHandle);
  if (FwdfFileOpened && OnAfterWordFileOpen) OnAfterWordFileOpen(this);
  return result;
}

void TzxWordFormEx::btnFileOpenClick(TObject* Sender) {
  if (wdfCheckNoFileSaved()) {
    if (OpenDialog1->Filter().empty())
      OpenDialog1->SetFilter(FwdfWordVersionNo >= 12
                                 ? u"ワード文書 (*.doc;*.docx)|*.doc;*.docx|ワード文書 (*.doc)|*.doc|ワード文書 (*.docx)|*.docx"
                                 : u"ワード文書 (*.doc)|*.doc");
    wdfStopHook(true);
    struct Restart {
      TzxWordFormEx& f;
      ~Restart() { f.wdfStartHook(); }
    } restart{*this};
    if (OpenDialog1->Execute()) FwdfFileFullPath = wdfWordFileOpen(OpenDialog1->FileName(), false);
  }
  HandBack(Sender);
}

void TzxWordFormEx::btnOverWriteClick(TObject* Sender) {
  wdfCancelInput();
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  {
    zxwordex::UpdateLock lock(Handle());
    // The detour through a second file makes the office write the whole document again. It
    // lies beside the document under a name of its own: the program's folder may not be
    // writable, and two programs saving at once must not share one file.
    const String temp = TempBeside(FwdfFileFullPath);
    struct Remove {
      String path;
      ~Remove() {
        std::error_code ec;
        fs::remove(PathOf(path), ec);
      }
    } remove{temp};
    FwdfWordDoc->SaveAs(temp);
    FwdfWordDoc->SaveAs(FwdfFileFullPath);
    Application()->ProcessMessages();
  }
  UpdateWindow(FwdfWordHandle);
  HandBack(Sender);
}

void TzxWordFormEx::btnFileSaveClick(TObject* Sender) {
  wdfCancelInput();
  if (!FwdfFileOpened) return;
  if (SaveDialog1->FileName().empty()) SaveDialog1->SetFileName(FileNameOf(FwdfFileFullPath));
  if (SaveDialog1->Filter().empty()) {
    if (FwdfWordVersionNo >= 12) {
      SaveDialog1->SetFilter(u"ワード文書 (*.doc)|*.doc|ワード文書 (*.docx)|*.docx");
      const String ext = UpperCase(ExtensionOf(FwdfFileFullPath));
      if (ext == u".DOC") {
        SaveDialog1->SetDefaultExt(u".doc");
        SaveDialog1->SetFilterIndex(1);
      } else if (ext == u".DOCX") {
        SaveDialog1->SetDefaultExt(u".docx");
        SaveDialog1->SetFilterIndex(2);
      }
    } else {
      SaveDialog1->SetFilter(u"ワード文書 (*.doc)|*.doc");
      SaveDialog1->SetDefaultExt(u".doc");
    }
  }
  wdfStopHook(true);
  {
    struct Restart {
      TzxWordFormEx& f;
      ~Restart() {
        UpdateWindow(f.FwdfWordHandle);
        f.wdfStartHook();
      }
    } restart{*this};
    if (SaveDialog1->Execute() && !wdfWordFileSave(SaveDialog1->FileName()))
      Application()->MessageBox(kMsgSaveFailed, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
  }
  HandBack(Sender);
}

bool TzxWordFormEx::wdfWordFileSave(const String& SavePath) {
  if (OnBeforeWordFileSave) OnBeforeWordFileSave(this);
  bool success = false;
  if (SavePath == FwdfFileFullPath) {
    try {
      btnOverWriteClick(nullptr);
      success = true;
    } catch (const Exception&) {
      success = false;
    }
  } else {
    if (!FwdfFileOpened || !FwdfWordApp) return false;
    String name = SavePath;
    if (!FwdfFileExt.empty() && LowerCase(ExtensionOf(SavePath)).find(LowerCase(u"." + FwdfFileExt)) == String::npos)
      name = SavePath + u"." + FwdfFileExt;
    try {
      OleVariant doc = FwdfWordApp->Application().Get(u"ActiveDocument");
      if (FwdfWordVersionNo >= 12 && UpperCase(ExtensionOf(name)) == u".DOCX") {
        try {
          doc.Invoke(u"Convert");
        } catch (const Exception&) {
        }
      }
      zxwordex::UpdateLock lock(Handle());
      doc.Invoke(u"SaveAs", {OleVariant(name)});
      FwdfWordDoc->SetSaved(true);
      FwdfFileFullPath = doc.Get(u"FullName").AsString();
      SetCaption(WithoutExtension(doc.Get(u"Name").AsString()));
      success = true;
    } catch (const Exception&) {
      success = false;
    }
  }
  UpdateWindow(FwdfWordHandle);
  wdfSetBtnEnabled(btnOverWrite, success);
  if (OnAfterWordFileSave) OnAfterWordFileSave(this);
  return success;
}
