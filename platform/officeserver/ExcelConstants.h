#pragma once
// The spreadsheet's constants, with the values of the described interface. The object model
// (ExcelObjects.h) takes and returns these and translates them to the office's own codes.
#include "platform/base/Locale.h"

// Sheet types.
inline constexpr int xlWorksheet = -4167;
inline constexpr int xlChart = -4109;

// Window states (application and workbook windows).
inline constexpr int xlNormal = -4143;
inline constexpr int xlMaximized = -4137;
inline constexpr int xlMinimized = -4140;

// File formats of SaveAs: the classic workbook (.xls) and the XML workbook (.xlsx).
inline constexpr int xlWorkbookNormal = -4143;
inline constexpr int xlExcel8 = 56;
inline constexpr int xlOpenXMLWorkbook = 51;

// SaveAs access modes.
inline constexpr int xlNoChange = 1;
inline constexpr int xlShared = 2;
inline constexpr int xlExclusive = 3;

// Reference styles and reference types of ConvertFormula.
inline constexpr int xlA1 = 1;
inline constexpr int xlR1C1 = -4150;
inline constexpr int xlAbsolute = 1;
inline constexpr int xlAbsRowRelColumn = 2;
inline constexpr int xlRelRowAbsColumn = 3;
inline constexpr int xlRelative = 4;

// Shift directions of Insert and Delete.
inline constexpr int xlShiftToLeft = -4159;
inline constexpr int xlShiftUp = -4162;
inline constexpr int xlShiftDown = -4121;
inline constexpr int xlShiftToRight = -4161;

// AutoFill types.
inline constexpr int xlFillDefault = 0;
inline constexpr int xlFillCopy = 1;
inline constexpr int xlFillSeries = 2;

// Shape placement.
inline constexpr int xlMoveAndSize = 1;
inline constexpr int xlMove = 2;
inline constexpr int xlFreeFloating = 3;

// Tri-state of the shape members.
inline constexpr int msoTrue = -1;
inline constexpr int msoFalse = 0;

// Built-in dialogs (Application.Dialogs.Item).
inline constexpr int xlDialogPrint = 8;
inline constexpr int xlDialogEditDelete = 54;
inline constexpr int xlDialogPrintPreview = 222;

// Page set-up.
inline constexpr int xlPortrait = 1;
inline constexpr int xlLandscape = 2;
inline constexpr int xlPaperA4 = 9;
inline constexpr int xlPaperA3 = 8;
inline constexpr int xlPaperB5 = 13;
inline constexpr int xlPaperLetter = 1;

// Clear-contents and cut/copy states.
inline constexpr int xlCopy = 1;
inline constexpr int xlCut = 2;

// ExecuteExcel4Macro: GET.DOCUMENT type number of the active sheet's page count.
inline constexpr int xlGetDocumentPageCount = 50;

// The locale identifier the host forms pass: LOCALE_SYSTEM_DEFAULT (platform/base/Locale.h).
