// Workbooks of the spreadsheet host form: the checks before opening, the question about
// unsaved changes, and opening (which starts and embeds the office).
#include <filesystem>

#include "office/zxExcelEx.h"
#include "platform/officeserver/OfficeConnection.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const kMsgUnsaved = u"現在のブックは変更されています．変更を破棄してよろしいですか．　　";
const char16_t* const kMsgNotFound = u"指定したブックが見つかりません．名前を確認して下さい．　　";
const char16_t* const kMsgSameName = u"現在と同名のブックです．置換えてよろしいですか．　　";
const char16_t* const kMsgInUse = u"このブックは他の方が使用中です．使用できません．　　";
const char16_t* const kCaptionInfo = u"情報";

fs::path PathOf(const String& s) { return fs::path(StringToUtf8(s)); }

bool Ask(const char16_t* text) {
  return Application()->MessageBox(text, kCaptionInfo, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK_ANSWER;
}
void Tell(const char16_t* text) { Application()->MessageBox(text, kCaptionInfo, MB_OK | MB_ICONINFORMATION); }

// The slash is kept so a file name can be appended directly: "/a/b.xls" gives "/a/", while "b.xls"
// gives an empty text, which xlfExcelFileOpen takes as no folder given.
String FolderOf(const String& path) {
  const auto slash = path.find_last_of(u'/');
  return slash == String::npos ? String() : path.substr(0, slash + 1);
}

// Cuts at the last dot only, so "a.b.xls" gives "a.b"; a name whose only dot comes first, such as
// ".xls", stays whole.
String WithoutExtension(const String& name) {
  const auto dot = name.find_last_of(u'.');
  return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
}

// Nobody may write the file: the form opens such a workbook without the in-use test.
bool ReadOnlyFile(const fs::path& p) {
  // A status that cannot be read counts as writable, so the in-use test still runs. One write bit
  // is enough for false: mode 0444 gives true, 0644 false.
  std::error_code ec;
  const fs::perms perms = fs::status(p, ec).permissions();
  return !ec && (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// The screen cursor back to the default on every path.
struct CursorBack {
  ~CursorBack() { Screen()->SetCursor(crDefault); }
};

}  // namespace

bool TzxExcelFormEx::ConfirmDiscard() {
  // BookOpen comes first so that Saved is asked only while the workbook's window still exists.
  if (!BookOpen() || (*FxlfExcelBook)->Saved()) return true;
  return Ask(kMsgUnsaved);
}

bool TzxExcelFormEx::CheckOpenFile(const String& Path) {
  if (Path.empty()) return false;
  const fs::path p = PathOf(Path);
  std::error_code ec;
  // With the error code passed, a failing lookup gives false instead of throwing; a folder is
  // refused here too.
  if (!fs::is_regular_file(p, ec)) {
    Tell(kMsgNotFound);
    return false;
  }
  // Decided before the in-use test, so reopening the workbook already shown depends on the user's
  // answer alone.
  if (BookOpen() && Path == FxlfBookFullPath) return Ask(kMsgSameName);
  if (ReadOnlyFile(p)) return true;
  // Where the original opened the file without sharing, the office's lock tells who holds it.
  if (DocumentInUse(Path)) {
    Tell(kMsgInUse);
    return false;
  }
  return true;
}

bool TzxExcelFormEx::xlfCheckSheetName(const String& SheetName) {
  if (!FxlfExcelBook || !FxlfExcelBook->Connected()) return false;
  const int n = (*FxlfExcelBook)->Worksheets()->Count();
  for (int i = 1; i <= n; ++i) {
    // Pending messages are handled between the calls to the office, so other handlers of the form
    // can run before this returns.
    Application()->ProcessMessages();
    if ((*FxlfExcelBook)->Sheets()->Item(OleVariant(i))->Name() == SheetName) return true;
  }
  return false;
}

String TzxExcelFormEx::xlfExcelFileOpen(const String& OPenFilePath) {
  if (BookOpen()) xlfCancelInput();
  String result;
  if (OnBeforeExcelFileOpen) OnBeforeExcelFileOpen(this);
  String path = OPenFilePath;
  if (!path.empty()) {
    // A bare name is looked for in the program's own folder.
    if (FolderOf(path).empty()) path = FolderOf(Application()->ExeName()) + path;
    if (!CheckOpenFile(path)) {
      path.clear();
      // A refused path leaves an embedded office as it is; with none embedded yet, the cleared
      // path goes on to start the office without a workbook.
      if (FxlfExcelHandle) return result;
    }
  }
  Screen()->SetCursor(crHourGlass);
  CursorBack cursor;
  {
    // Releases the lock when the block is left, also by an exception, and only if this call
    // obtained it, since Windows allows one locked window at a time.
    struct Unlock {
      bool locked;
      ~Unlock() {
        if (locked) LockWindowUpdate(nullptr);
      }
    } unlock{LockWindowUpdate(Handle())};
    if (FxlfExcelHandle) (*FxlfExcelApp)->SetVisible(false);
    ReleaseExcel(false);
    FxlfExcelApp->Connect();
    OleVariant sheetType;
    if (!path.empty()) {
      Excel::Application& app = *FxlfExcelApp->operator->();
      try {
        FxlfExcelBook->ConnectTo(app.Workbooks()->Open(path));
      } catch (const Exception&) {
        // A damaged workbook (or one the office cannot read): the office stays, without one.
        FxlfExcelBook->Disconnect();
        // The empty path skips the workbook steps below, so the result stays empty while the
        // office is still embedded.
        path.clear();
      }
    }
    if (!path.empty()) {
      Excel::Application& app = *FxlfExcelApp->operator->();
      (*FxlfExcelBook)->SetSaved(true);
      sheetType = OleVariant(std::static_pointer_cast<TOleDispatch>(app.ActiveWindow()->ActiveSheet())).Get(u"Type");
      if (sheetType.AsInteger() != xlWorksheet) {
        FxlfExcelSheet->ConnectTo(app.ActiveWorkbook()->Sheets()->Item(OleVariant(1)));
      } else {
        // The sheet name kept from earlier applies only if this workbook has it; otherwise the
        // sheet the workbook opened on is used.
        if (xlfCheckSheetName(FxlfActiveSheetName))
          FxlfExcelSheet->ConnectTo((*FxlfExcelBook)->Worksheets()->Item(OleVariant(FxlfActiveSheetName)));
        else
          FxlfExcelSheet->ConnectTo(app.ActiveWorkbook()->ActiveSheet());
        (*FxlfExcelSheet)->Activate();
        if (!FxlfActiveCell.empty())
          (*FxlfExcelSheet)->Range(OleVariant(FxlfActiveCell), OleVariant(FxlfActiveCell))->Select();
      }
      SetCaption(WithoutExtension((*FxlfExcelBook)->Name()));
      // The office's own full name is stored, and CheckOpenFile compares the next path with it.
      FxlfBookFullPath = (*FxlfExcelBook)->FullName();
      result = FxlfBookFullPath;
    }
    EmbedExcelWindow(sheetType);
    if (FxlfExcelHandle && IsCMShowingChanged && BookOpen() && OnAfterExcelBookOpen) OnAfterExcelBookOpen(this);
  }
  // Done after the block so that the screen lock is already gone and the window can paint.
  if (FxlfExcelHandle) UpdateWindow(FxlfExcelHandle);
  KeyMouseHookReciveOK = true;
  return result;
}
