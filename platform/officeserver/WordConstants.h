#pragma once
// The constants of the word processor's automation interface that the Word host passes and
// reads. Their values are those of the described interface; WordUnits.h translates them to
// the office's own.

namespace Word {

// Selection.Information
enum WdInformation : int {
  wdActiveEndAdjustedPageNumber = 1,
  wdActiveEndSectionNumber = 2,
  wdActiveEndPageNumber = 3,
  wdNumberOfPagesInDocument = 4,
  wdWithInTable = 12,
  wdStartOfRangeRowNumber = 13,
  wdEndOfRangeRowNumber = 14,
  wdMaximumNumberOfRows = 15,
  wdStartOfRangeColumnNumber = 16,
  wdEndOfRangeColumnNumber = 17,
  wdMaximumNumberOfColumns = 18,
};

// Range units of Move, MoveEnd, Delete
enum WdUnits : int {
  wdCharacter = 1,
  wdWord = 2,
  wdSentence = 3,
  wdParagraph = 4,
  wdLine = 5,
  wdStory = 6,
  wdRow = 10,
  wdCell = 12,
};

// Find.Execute Replace
enum WdReplace : int { wdReplaceNone = 0, wdReplaceOne = 1, wdReplaceAll = 2 };

// Selection.GoTo
enum WdGoToItem : int { wdGoToPage = 1, wdGoToTable = 2, wdGoToLine = 3, wdGoToBookmark = -1 };
enum WdGoToDirection : int { wdGoToFirst = 1, wdGoToAbsolute = 1, wdGoToNext = 2, wdGoToRelative = 2,
                             wdGoToPrevious = 3, wdGoToLast = -1 };

// Selection.Collapse / Range.Collapse
enum WdCollapseDirection : int { wdCollapseEnd = 0, wdCollapseStart = 1 };

// InsertBreak
enum WdBreakType : int {
  wdSectionBreakNextPage = 2,
  wdSectionBreakContinuous = 3,
  wdSectionBreakEvenPage = 4,
  wdSectionBreakOddPage = 5,
  wdLineBreak = 6,
  wdPageBreak = 7,
  wdColumnBreak = 8,
};

// ParagraphFormat.Alignment
enum WdParagraphAlignment : int {
  wdAlignParagraphLeft = 0,
  wdAlignParagraphCenter = 1,
  wdAlignParagraphRight = 2,
  wdAlignParagraphJustify = 3,
  wdAlignParagraphDistribute = 4,
};

// Paragraphs.LineSpacingRule
enum WdLineSpacing : int {
  wdLineSpaceSingle = 0,
  wdLineSpace1pt5 = 1,
  wdLineSpaceDouble = 2,
  wdLineSpaceAtLeast = 3,
  wdLineSpaceExactly = 4,
  wdLineSpaceMultiple = 5,
};

// Shapes.AddShape
enum WdShapeType : int { wdShapeRectangle = 1, wdShapeRoundedRectangle = 5, wdShapeOval = 9 };

// Line.DashStyle, Line.Style, arrowheads
enum WdLineDashStyle : int { wdLineSolid = 1, wdLineSquareDot = 2, wdLineRoundDot = 3, wdLineDash = 4 };
enum WdLineStyle : int { wdLineSingle = 1 };
enum WdArrowheadStyle : int { wdArrowheadNone = 1, wdArrowheadTriangle = 2 };

// WrapFormat.Type / Side
enum WdWrapType : int {
  wdWrapSquare = 0,
  wdWrapTight = 1,
  wdWrapThrough = 2,
  wdWrapNone = 3,
  wdWrapTopBottom = 4,
  wdWrapBehind = 5,
  wdWrapInline = 7,
};
enum WdWrapSideType : int { wdWrapBoth = 0, wdWrapLeft = 1, wdWrapRight = 2, wdWrapLargest = 3 };

// Shape.RelativeHorizontalPosition / RelativeVerticalPosition
enum WdRelativeHorizontalPosition : int {
  wdRelativeHorizontalPositionMargin = 0,
  wdRelativeHorizontalPositionPage = 1,
  wdRelativeHorizontalPositionColumn = 2,
};
enum WdRelativeVerticalPosition : int {
  wdRelativeVerticalPositionMargin = 0,
  wdRelativeVerticalPositionPage = 1,
  wdRelativeVerticalPositionParagraph = 2,
};

// The file formats, save options and print ranges of Document are in WordApplication.h.

// Sections(i).Headers(k)
enum WdHeaderFooterIndex : int {
  wdHeaderFooterPrimary = 1,
  wdHeaderFooterFirstPage = 2,
  wdHeaderFooterEvenPages = 3,
};

// Window.View.Type
enum WdViewType : int { wdNormalView = 1, wdOutlineView = 2, wdPrintView = 3, wdPrintPreview = 4,
                        wdWebView = 6 };

// View.Zoom.PageFit
enum WdPageFit : int { wdPageFitNone = 0, wdPageFitFullPage = 1, wdPageFitBestFit = 2, wdPageFitTextFit = 3 };

// Application.WindowState
enum WdWindowState : int { wdWindowStateNormal = 0, wdWindowStateMaximize = 1, wdWindowStateMinimize = 2 };

// Dialogs.Item
enum WdWordDialog : int { wdDialogFilePrint = 88, wdDialogViewZoom = 577 };

}  // namespace Word
