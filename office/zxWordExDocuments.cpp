// Documents of the word-processor host form: opening (also a new document from a template),
// the checks before opening and the question about unsaved changes.
#include <filesystem>

#include "office/zxWordEx.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const kMsgUnsaved = u"現在の文書は変更されています．変更を破棄してよろしいですか．　　";
const char16_t* const kMsgNotFound = u"指定した文書が見つかりません．文書名を確認して下さい．　　";
const char16_t* const kMsgSameName = u"現在と同名の文書です．置換えてよろしいですか．　　";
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


}  // namespace

bool TzxWordFormEx::wdfCheckNoFileSaved() {
  if (!FwdfFileOpened || !FwdfWordDoc || FwdfWordDoc->Saved()) return true;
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
    // Window updates are unlocked again on every path, also when the office raises.
    struct Unlock {
      bool locked;
      ~Unlock() {
        if (locked) LockWindowUpdate(nullptr);
      }
    } unlock{LockWindowUpdate(Handle())};
    wdfWordAppConnect();
    FwdfWordDoc.reset();
    if (OnBeforeWordFileOpen) OnBeforeWordFileOpen(this);
    FwdfWordDoc = templateCase ? FwdfWordApp->Documents().Add(path) : FwdfWordApp->Documents().Open(path);
    FwdfWordDoc->SetSaved(true);
    SetCaption(WithoutExtension(FwdfWordDoc->Name()));
    FwdfFileFullPath = FwdfWordDoc->FullName();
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
