// The component itself: construction, properties, the binding to a printer-settings
// component, page geometry from the printer, device mappings and the values stored with the
// owning form.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/ObjectText.h"
#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"
#include "printer/zxSetPrinter.h"

namespace {

// Page units (0.1 mm) from printer pixels: the pixel count times 254 is exact, the division
// is not. A resolution of 0 (no printer behind the settings) gives 0, not a division fault.
double PixelsToUnits(int pixels, int dpi) {
  // The product is taken in 64 bits because a 32-bit int would overflow above about 8.4 million
  // pixels. For example, 4961 pixels at 600 dpi give 1260094 / 600 = 2100.16 units.
  return dpi > 0 ? static_cast<double>(static_cast<std::int64_t>(pixels) * 254) / dpi : 0.0;
}
// The clamp comes before the narrowing cast, so a huge quotient from a tiny resolution ends at the
// int limits. With the same 4961 pixels at 600 dpi this gives 2100, where CeilUnits gives 2101.
int TruncUnits(int pixels, int dpi) { return static_cast<int>(std::clamp<std::int64_t>(Trunc(PixelsToUnits(pixels, dpi)), INT32_MIN, INT32_MAX)); }
int CeilUnits(int pixels, int dpi) { return Ceil(PixelsToUnits(pixels, dpi)); }

// Without a printer and without stored geometry the pages still need a sheet: an A4 sheet
// with no unprintable strips, at the screen's resolution.
constexpr int kFallbackPaperWidth = 2100;
constexpr int kFallbackPaperHeight = 2970;
constexpr int kFallbackResolution = 96;

// The window the preview opens by default takes two thirds of a full-HD screen.
constexpr int kDefaultScreenWidth = 1920;
constexpr int kDefaultScreenHeight = 1080;

}  // namespace

// The order matters here. The private settings component and FNoPrinter come first and the plain
// defaults follow; the binding comes last, because it runs CalcPaperSize, which reads several of
// these fields. Defaults that also appear in ClassPropertyTable must be kept equal to the values
// there.
TCustomzxPrev::TCustomzxPrev(TComponent* AOwner) : TComponent(AOwner) {
  FUseOriginPaperSize = false;
  // Creating an owned component can already call Notification, which returns early as long as this
  // pointer is still null.
  FTempSetPrinter = Create<TzxSetPrinter>(this);
  FTempSetPrinter->SetName(u"Default");
  FNoPrinter = FTempSetPrinter->PrintersCount() == 0;
  if (!FNoPrinter) {
    TPrinter* printer = Printer();
    const int index = printer->PrinterIndex();
    // The index is checked against the list because a system can have printers and still no
    // selected one; the private settings then keep their own choice.
    if (index >= 0 && index < printer->Printers().Count()) FTempSetPrinter->SetPrinterName(printer->Printers()[index]);
  }

  FBtnOptions = DefaultBtnOptions();
  FTitle = u"印刷プレビュー[MOKUREN]";
  FCursor = crHourGlass;
  FFormLeft = 20;
  FFormTop = 20;
  // Two thirds of 1920 by 1080 is 1280 by 720. The multiplication comes first so that the integer
  // division loses nothing.
  FFormWidth = kDefaultScreenWidth * 2 / 3;
  FFormHeight = kDefaultScreenHeight * 2 / 3;
  FFormIconBar = true;
  FFormBorderIcons = {biSystemMenu, biMinimize, biMaximize};
  FFormBorderStyle = bsSizeable;
  FFormPosition = poDefault;
  FFormCanMove = FFormCanResize = true;
  FFormWindowState = fwNormal;
  FFormStatusBar = true;
  FPaperColor = clWhite;
  FViewClip = true;
  FPrintOffsetX = FPrintOffsetY = 0;
  FZoomtype = ztWholePage;
  FInversePrint = false;
  FImageDrag = FImageShade = FImageVisible = true;
  FFormColor = clBtnFace;
  FPageCount = 1;
  FDrawType = dtNone;
  FPageNumber = 1;
  FPrintFromPage = FPrintToPage = 0;
  FViewWidth = FViewHeight = 0;
  fgDisplay = true;
  FAutoCreateForm = FIsPrevFormShow = false;
  FForm = nullptr;
  FFormName.clear();
  FFormParent = nullptr;
  FFormIcon = std::make_unique<TIcon>();
  FPrinting = false;
  PrintAbort = false;
  SaveCursor = Screen()->Cursor();
  // Zero means no designed size, so CalcPaperSize uses the printer's sheet until DesignedPaperSize
  // is called.
  FDesignedPaperWidth = FDesignedPaperHeight = 0;

  // Null selects the private settings and computes the first page geometry.
  SetzxSetPrinter(nullptr);
}

// The private settings are not released here, since they were created with this component as their
// owner. A settings component bound from outside is only referenced and stays alive.
TCustomzxPrev::~TCustomzxPrev() {
  FFormIcon.reset();
  FCanvas.reset();
  ClearPages();
  MetaImageList.clear();
}

TzxPrev::TzxPrev(TComponent* AOwner) : TCustomzxPrev(AOwner) { FAboutVCL = u"Version 9.03"; }

int TCustomzxPrev::Roundoff(double X) { return ::Roundoff(X); }

// A zero in either size leaves the earlier sizes in place. The size is only stored here: it takes
// effect at the next CalcPaperSize, and there only if both values are positive and the draw type
// is dtStat.
void TCustomzxPrev::DesignedPaperSize(int W, int H) {
  if (static_cast<std::int64_t>(W) * H == 0) return;
  FDesignedPaperWidth = W;
  FDesignedPaperHeight = H;
}

// Binds the settings the geometry is taken from; the component is referenced, not owned. Null
// selects the private settings, and so does any value on a system without printers, so an assigned
// component is then not used.
void TCustomzxPrev::SetzxSetPrinter(TzxSetPrinter* Value) {
  if (Value != nullptr && !FNoPrinter) {
    FzxSetPrinter = Value;
    // This asks to be told when the component is destroyed even if it belongs to another owner;
    // without it FzxSetPrinter could be left dangling.
    Value->FreeNotification(this);
  } else {
    FzxSetPrinter = FTempSetPrinter;
  }
  // The view size belonged to the previous sheet. At zero, ViewPaperRatio falls back to the paper
  // size computed next.
  FViewWidth = FViewHeight = 0;
  CalcPaperSize();
}

void TCustomzxPrev::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (AComponent == nullptr || FTempSetPrinter == nullptr) return;  // still constructing
  if (Operation == opRemove) {
    // The removed component is already past its own class's destructor: compare pointers only.
    if (AComponent == FTempSetPrinter) {
      // Once cleared, this pointer makes ReadPrinterData and WritePrinterData do nothing, and
      // Notification return early.
      FTempSetPrinter = nullptr;
      if (FzxSetPrinter == AComponent) FzxSetPrinter = nullptr;
    } else if (AComponent == FzxSetPrinter) {
      // Losing the outside component binds the private settings again and recomputes the geometry.
      SetzxSetPrinter(nullptr);
    }
  } else if (ComponentState().Contains(csDesigning)) {
    // In the designer a settings component added to the form is bound without further action, and
    // a later one replaces an earlier one. The private component is excluded, as it is the
    // fallback and not a choice.
    if (auto* settings = dynamic_cast<TzxSetPrinter*>(AComponent); settings && settings != FTempSetPrinter)
      SetzxSetPrinter(settings);
  }
}

void TCustomzxPrev::Loaded() {
  TComponent::Loaded();
  // The snapshot is taken only after the stored properties have been read, so it holds the bound
  // settings as text in their loaded state. It is empty if they could not be written.
  FSavePrinterNameStr = SavePrinterSettings();
}

// Shared setter of the six margins, selected by Index. At run time the value is stored as given;
// only in the designer is it held to the unprintable strips and the neighbouring margins.
void TCustomzxPrev::SetMargin(int Index, int Value) {
  const bool designing = ComponentState().Contains(csDesigning);
  // The limits used below come from the printer's current sheet, so they are refreshed before the
  // new value is stored.
  if (designing) CalcPaperSize();
  int* field = nullptr;
  switch (Index) {
    case 1: field = &FTopMargin; break;
    case 2: field = &FBottomMargin; break;
    case 3: field = &FLeftMargin; break;
    case 4: field = &FRightMargin; break;
    case 5: field = &FHeaderMargin; break;
    case 6: field = &FFooterMargin; break;
    // An unknown index changes nothing, so field is never null below this switch.
    default: return;
  }
  if (*field == Value) return;
  *field = Value;
  if (!designing) return;
  switch (Index) {
    case 1:
      // The top margin cannot be smaller than the unprintable strip, and the header has to stay
      // within it. With a strip of 43, a value of 30 becomes 43, and a header margin of 60 is then
      // lowered to 43.
      FTopMargin = std::max(FTopMargin, FTopOffset);
      FHeaderMargin = std::min(FHeaderMargin, FTopMargin);
      break;
    case 2:
      // FBottomOffset is a position measured from the top of the sheet, so the strip is the
      // difference: 2970 - 2928 leaves at least 42.
      FBottomMargin = std::max(FBottomMargin, FPaperHeight - FBottomOffset);
      FFooterMargin = std::min(FFooterMargin, FBottomMargin);
      break;
    case 3: FLeftMargin = std::max(FLeftMargin, FLeftOffset); break;
    // As with the bottom edge, FRightOffset is a position from the left, not the width of the
    // strip.
    case 4: FRightMargin = std::max(FRightMargin, FPaperWidth - FRightOffset); break;
    case 5: FHeaderMargin = std::min(FHeaderMargin, FTopMargin); break;
    case 6: FFooterMargin = std::min(FFooterMargin, FBottomMargin); break;
    default: break;
  }
}

void TCustomzxPrev::SetPageCount(int Value) {
  // Values below 1 are ignored, so the count stays at least 1. While the draw type is dtCont the
  // count cannot be set from here at all.
  if (Value <= 0 || FDrawType == dtCont) return;
  FPageCount = Value;
}

// The icon is copied, so the caller keeps its own object. Null drops the component's icon
// altogether.
void TCustomzxPrev::SetFormIcon(TIcon* Value) {
  if (Value == nullptr) {
    FFormIcon.reset();
    return;
  }
  // After nil the component has no icon object of its own any more; a new one takes the copy.
  if (!FFormIcon) FFormIcon = std::make_unique<TIcon>();
  // Assigning the component's own icon back to it is skipped, as there is nothing to copy.
  if (Value != FFormIcon.get()) FFormIcon->Assign(*Value);
}

void TCustomzxPrev::SetInversePrint(bool Value) {
  if (Value == FInversePrint) return;
  FInversePrint = Value;
  // Turning the page exchanges the strips of opposite edges, so the offsets have to be computed
  // again.
  CalcPaperSize();
}

// Height divided by width, from the view size when one is set and otherwise from the paper: 2970 /
// 2100 gives about 1.414. The product is formed in 64 bits so that large sizes cannot overflow the
// test. A paper width of 0 gives 0.
double TCustomzxPrev::ViewPaperRatio() const {
  if (static_cast<std::int64_t>(FViewWidth) * FViewHeight > 0) return static_cast<double>(FViewHeight) / FViewWidth;
  return FPaperWidth != 0 ? static_cast<double>(FPaperHeight) / FPaperWidth : 0.0;
}

bool TCustomzxPrev::AcrobatOut() {
  // The match ignores case and may lie anywhere in the printer's name.
  return FzxSetPrinter != nullptr && UpperCase(FzxSetPrinter->PrinterName()).find(u"ACROBAT") != String::npos;
}

// Reads the sheet in printer pixels from the bound settings, converts it to page units and, for a
// static document, replaces the sheet by the designed size. Without a printer, geometry read by
// ReadDesignPaperValue is kept. In the designer the margins are then adjusted to the result.
void TCustomzxPrev::CalcPaperSize() {
  const bool designed = FDesignedPaperWidth > 0 && FDesignedPaperHeight > 0 && FDrawType == dtStat;
  if (!FNoPrinter && FzxSetPrinter != nullptr) {
    TzxSetPrinter& sp = *FzxSetPrinter;
    FzxPaperWidth = sp.PaperWidth();
    FzxPaperHeight = sp.PaperHeight();
    if (!FInversePrint) {
      // All four Paper?O values are strip widths in pixels, while the settings give the right and
      // bottom edges as positions. On a sheet 4960 wide with a left offset of 100 and a right edge
      // at 4820, PaperLO is 100 and PaperRO is 140; for a turned page the two change places.
      PaperLO = sp.LeftOffset();
      PaperTO = sp.TopOffset();
      PaperRO = FzxPaperWidth - sp.RightOffset();
      PaperBO = FzxPaperHeight - sp.BottomOffset();
    } else {
      // The page lies turned on the sheet: each strip comes from the opposite edge.
      PaperLO = FzxPaperWidth - sp.RightOffset();
      PaperTO = FzxPaperHeight - sp.BottomOffset();
      PaperRO = sp.LeftOffset();
      PaperBO = sp.TopOffset();
    }
    FXResolution = sp.XResolution();
    FYResolution = sp.YResolution();
    FzxPageWidth = sp.PageWidth();
    FzxPageHeight = sp.PageHeight();

    // The sheet is truncated and the printable edges rounded inwards, so that nothing drawn
    // inside the offsets can fall outside what the printer prints.
    FPaperWidth = TruncUnits(FzxPaperWidth, FXResolution);
    FPaperHeight = TruncUnits(FzxPaperHeight, FYResolution);
    // A left strip of 100 pixels at 600 dpi is 42.33 units and becomes 43, so drawing starts
    // inside the printable area.
    FLeftOffset = CeilUnits(PaperLO, FXResolution);
    FTopOffset = CeilUnits(PaperTO, FYResolution);
    // Left and top offsets are strip widths, but right and bottom are stored as positions from the
    // sheet's left and top edge. Page width and clipping rely on this.
    FRightOffset = FPaperWidth - TruncUnits(PaperRO, FXResolution);
    FBottomOffset = FPaperHeight - TruncUnits(PaperBO, FYResolution);
    if (designed) {
      // The designed size is given for portrait; in landscape its sides are exchanged, so 1000 by
      // 1500 becomes 1500 by 1000.
      if (Printer()->Orientation() == poLandscape) {
        FPaperWidth = FDesignedPaperHeight;
        FPaperHeight = FDesignedPaperWidth;
      } else {
        FPaperWidth = FDesignedPaperWidth;
        FPaperHeight = FDesignedPaperHeight;
      }
      // The sheet has just changed, so the far edges are measured again from its new size; the
      // strips remain those of the printer.
      FRightOffset = FPaperWidth - TruncUnits(PaperRO, FXResolution);
      FBottomOffset = FPaperHeight - TruncUnits(PaperBO, FYResolution);
      FPageWidth = FRightOffset - FLeftOffset;
      FPageHeight = FBottomOffset - FTopOffset;
    } else {
      FPageWidth = TruncUnits(FzxPageWidth, FXResolution);
      FPageHeight = TruncUnits(FzxPageHeight, FYResolution);
    }
  } else if (FPaperWidth <= 0 || FPaperHeight <= 0) {
    FPaperWidth = FPageWidth = FRightOffset = kFallbackPaperWidth;
    FPaperHeight = FPageHeight = FBottomOffset = kFallbackPaperHeight;
    FLeftOffset = FTopOffset = 0;
    FXResolution = FYResolution = kFallbackResolution;
  }
  // The anisotropic mode lets SetPageMapping choose the extents freely on each axis, which
  // printers with different horizontal and vertical resolutions need.
  ScaleMode = MM_ANISOTROPIC;
  FPaperRatio = FPaperWidth != 0 ? static_cast<double>(FPaperHeight) / FPaperWidth : 0.0;

  if (ComponentState().Contains(csDesigning)) {
    FTopMargin = std::max(FTopMargin, FTopOffset);
    FLeftMargin = std::max(FLeftMargin, FLeftOffset);
    FRightMargin = std::max(FRightMargin, FPaperWidth - FRightOffset);
    FBottomMargin = std::max(FBottomMargin, FPaperHeight - FBottomOffset);
    // Header and footer are limited last, because their bounds are the top and bottom margins just
    // raised.
    FHeaderMargin = std::min(FHeaderMargin, FTopMargin);
    FFooterMargin = std::min(FFooterMargin, FBottomMargin);
  }
}

bool TCustomzxPrev::IsPrinterCanvas(TCanvas* ACanvas) {
  // FNoPrinter is tested first so that the printer object is not asked for on a system without
  // one.
  return !FNoPrinter && ACanvas != nullptr && ACanvas == Printer()->Canvas();
}

// Sets up a canvas so that drawing code can use page units on either target: the printer, or the
// page image of MetaW by MetaH. Each canvas needs this before page drawing starts.
void TCustomzxPrev::SetPageMapping(TCanvas* ACanvas, bool Background) {
  if (ACanvas == nullptr) return;
  if (IsPrinterCanvas(ACanvas)) {
    // One page unit is 0.1 mm on the sheet; the printer's device origin is the corner of its
    // printable area, so the sheet's corner sits at minus the unprintable strips.
    const HDC dc = ACanvas->Handle();
    // The mode has to be set before the extents, because the platform ignores extents in its fixed
    // mapping modes.
    SetMapMode(dc, ScaleMode);
    SetWindowExtEx(dc, FPaperWidth, FPaperHeight, nullptr);
    SetViewportExtEx(dc, FzxPaperWidth, FzxPaperHeight, nullptr);
    if (!FInversePrint) {
      // A negative window origin moves the page to the right and down: with FPrintOffsetX at 20,
      // unit 0 lands 20 units, or 2 mm, further right. For a turned page the sign is reversed.
      SetWindowOrgEx(dc, -FPrintOffsetX, -FPrintOffsetY, nullptr);
      SetViewportOrgEx(dc, -PaperLO, -PaperTO, nullptr);
    } else {
      SetWindowOrgEx(dc, FPrintOffsetX, FPrintOffsetY, nullptr);
      // For a turned page PaperLO holds the right strip, so this expression yields minus the
      // sheet's real left strip. With a sheet of 4960, a printable width of 4720 and strips of 100
      // left and 140 right, it is 4720 + 140 - 4960 = -100.
      SetViewportOrgEx(dc, FzxPageWidth + PaperLO - FzxPaperWidth, FzxPageHeight + PaperTO - FzxPaperHeight, nullptr);
    }
  } else {
    const HDC dc = ACanvas->Handle();
    SetMapMode(dc, ScaleMode);
    SetWindowExtEx(dc, FViewWidth, FViewHeight, nullptr);
    SetViewportExtEx(dc, MetaW, MetaH, nullptr);
    // The background is painted before the clip is set, so it also covers the unprintable strips.
    if (Background) DrawPageBackground(ACanvas, FViewWidth, FViewHeight);
    // The clip rectangle is in page units and therefore depends on the mapping set above. It keeps
    // later drawing within the area the printer can reach.
    if (FViewClip) IntersectClipRect(dc, FLeftOffset, FTopOffset, FRightOffset, FBottomOffset);
  }
  // With a clear brush, text does not paint a box over what lies beneath it.
  ACanvas->Brush()->SetStyle(bsClear);
  // Objects selected before the mapping changed (the default font is measured right after
  // the canvas is made) are selected again under it.
  ACanvas->Refresh();
}

// --- Values stored with the owning form ---

void TCustomzxPrev::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  // Neither block is a published property, so both are streamed through their own reader and
  // writer. The final true has them stored with every save.
  Filer.DefineProperty(
      u"DesignPaperValue", [this](TReader& r) { ReadDesignPaperValue(r); },
      [this](TWriter& w) { WriteDesignPaperValue(w); }, true);
  // This block holds the private settings only; a bound outside component is stored by its own
  // owner.
  Filer.DefineBinaryProperty(
      u"PrinterData", [this](TStream& s) { ReadPrinterData(s); }, [this](TStream& s) { WritePrinterData(s); }, true);
}

// The reads must keep the exact order and types used by WriteDesignPaperValue: three strings, then
// ten integers.
void TCustomzxPrev::ReadDesignPaperValue(TReader& Reader) {
  TStream& stream = Reader.Stream();
  // The position is remembered before the list begins, since a failed read may stop anywhere
  // inside it.
  const std::int64_t start = stream.Position();
  try {
    Reader.ReadListBegin();
    FPrinterName = Reader.ReadString();
    FPaperName = Reader.ReadString();
    FBinName = Reader.ReadString();
    FPaperWidth = Reader.ReadInteger();
    FPaperHeight = Reader.ReadInteger();
    FXResolution = Reader.ReadInteger();
    FYResolution = Reader.ReadInteger();
    FOrientation = Reader.ReadInteger();
    FLeftOffset = Reader.ReadInteger();
    FRightOffset = Reader.ReadInteger();
    FTopOffset = Reader.ReadInteger();
    FBottomOffset = Reader.ReadInteger();
    FPaperNumber = Reader.ReadInteger();
    Reader.ReadListEnd();
  } catch (const Exception&) {
    // The values read so far stay. Step over the whole list so that the rest of the form
    // still reads; a list damaged beyond that is the form reader's to report.
    try {
      // SkipValue needs to start at the beginning of a value, so the stream goes back to the
      // list's start before the list is passed over as a whole.
      stream.SetPosition(start);
      Reader.SkipValue();
    } catch (const Exception&) {
    }
  }
  // The page geometry now follows the stored sheet, also where no printer recomputes it.
  FPageWidth = FRightOffset - FLeftOffset;
  FPageHeight = FBottomOffset - FTopOffset;
  FPaperRatio = FPaperWidth != 0 ? static_cast<double>(FPaperHeight) / FPaperWidth : 0.0;
}

void TCustomzxPrev::WriteDesignPaperValue(TWriter& Writer) {
  // Gather first, then write: a failing question to the printer must not leave half a list
  // in the form's stream. Without a printer the names stored with the form are kept.
  if (!FNoPrinter && FzxSetPrinter != nullptr) {
    // Each question is guarded on its own, so a printer that fails one of them loses only that
    // answer, and the value already held is written instead.
    auto ask = [](auto get, auto fallback) {
      try {
        return get();
      } catch (const Exception&) {
        return fallback;
      }
    };
    TzxSetPrinter& sp = *FzxSetPrinter;
    FPrinterName = ask([&] { return sp.PrinterName(); }, FPrinterName);
    FPaperName = ask([&] { return sp.PaperName(); }, FPaperName);
    FBinName = ask([&] { return sp.BinName(); }, FBinName);
    FOrientation = ask([&] { return sp.Orientation() == poLandscape ? 1 : 0; }, FOrientation);
    FPaperNumber = ask([&] { return sp.PaperNumber(); }, FPaperNumber);
  }
  Writer.WriteListBegin();
  Writer.WriteString(FPrinterName);
  Writer.WriteString(FPaperName);
  Writer.WriteString(FBinName);
  // This order is the stored format. A change here needs the same change in ReadDesignPaperValue,
  // and forms saved earlier would no longer read correctly.
  for (int v : {FPaperWidth, FPaperHeight, FXResolution, FYResolution, FOrientation, FLeftOffset, FRightOffset,
                FTopOffset, FBottomOffset, FPaperNumber})
    Writer.WriteInteger(v);
  Writer.WriteListEnd();
}

void TCustomzxPrev::ReadPrinterData(TStream& Stream) {
  // An empty block carries no settings, and once the private component is gone there is nothing to
  // read into.
  if (Stream.Size() == 0 || FTempSetPrinter == nullptr) return;
  try {
    Stream.SetPosition(0);
    ReadComponentFromStream(*FTempSetPrinter, Stream);
  } catch (const Exception&) {
    // A damaged settings block leaves the private settings as they were; the form loads on.
  }
}

void TCustomzxPrev::WritePrinterData(TStream& Stream) {
  if (FTempSetPrinter != nullptr) WriteComponentToStream(*FTempSetPrinter, Stream);
}

// Writes the bound settings as component text, which LoadPrinterSettings can read back. An empty
// string means that nothing is bound or that writing failed.
String TCustomzxPrev::SavePrinterSettings() {
  try {
    if (FzxSetPrinter == nullptr) return {};
    TMemoryStream binary;
    WriteComponentToStream(*FzxSetPrinter, binary);
    return Utf8ToString(ComponentBinaryToText(binary.Bytes()));
  } catch (const Exception&) {
    return {};
  }
}

void TCustomzxPrev::LoadPrinterSettings(const String& Text) {
  if (FzxSetPrinter == nullptr) return;
  // The text takes the reverse path, through UTF-8 to the binary component form. Unlike in
  // SavePrinterSettings, an exception here reaches the caller.
  TMemoryStream binary(ComponentTextToBinary(StringToUtf8(Text)));
  ReadComponentFromStream(*FzxSetPrinter, binary);
}

// --- Published properties ---

const TPropertyTable& TzxPrev::ClassPropertyTable() {
  // The table is built once, on first use, and shared by all instances. It extends the table of
  // TComponent.
  static const TPropertyTable table = [] {
    using C = TCustomzxPrev;
    TPropertyTable t(&TComponent::ClassPropertyTable());
    // Builds the entry for a set property, whose value travels as a 64-bit mask. The names must
    // follow the order of the bits, since position in the list is what ties a name to its option.
    auto set = [](String name, auto get, auto put, std::uint64_t def, std::vector<String> names) {
      using S = decltype(get(std::declval<const C&>()));
      TPropInfo p{std::move(name), TPropKind::pkSet,
                  [get](const TComponent& c) { return TPropValue{static_cast<std::int64_t>(get(static_cast<const C&>(c)).Bits())}; },
                  [put](TComponent& c, const TPropValue& v) {
                    put(static_cast<C&>(c), S::FromBits(static_cast<std::uint64_t>(std::get<std::int64_t>(v))));
                  },
                  {}, TPropValue{static_cast<std::int64_t>(def)}, std::move(names)};
      return p;
    };
    t.Integer(u"LeftMargin", &C::LeftMargin, &C::SetLeftMargin);
    t.Integer(u"TopMargin", &C::TopMargin, &C::SetTopMargin);
    t.Integer(u"RightMargin", &C::RightMargin, &C::SetRightMargin);
    t.Integer(u"BottomMargin", &C::BottomMargin, &C::SetBottomMargin);
    t.Integer(u"HeaderMargin", &C::HeaderMargin, &C::SetHeaderMargin);
    t.Integer(u"FooterMargin", &C::FooterMargin, &C::SetFooterMargin);
    // The last argument is the declared default and has to match the constructor; otherwise a
    // value left out of the form as default would load as something else.
    t.Integer(u"PageCount", &C::PageCount, &C::SetPageCount, 1);
    t.Add(set(
        u"BtnOptions", [](const C& c) { return c.BtnOptions(); }, [](C& c, TzxPrevBtnOptions v) { c.SetBtnOptions(v); },
        DefaultBtnOptions().Bits(),
        {
#define HARBOR_PREV_BUTTON_NAME(option, shown) u"" #option,
            HARBOR_PREV_BUTTONS(HARBOR_PREV_BUTTON_NAME)
#undef HARBOR_PREV_BUTTON_NAME
        }));
    t.Str(u"Title", &C::Title, &C::SetTitle, String(u"印刷プレビュー[MOKUREN]"));
    t.Integer(u"Cursor", &C::Cursor, &C::SetCursor, crHourGlass);
    t.Integer(u"FormLeft", &C::FormLeft, &C::SetFormLeft, 20);
    t.Integer(u"FormTop", &C::FormTop, &C::SetFormTop, 20);
    // Width and height are given no default, so no value of theirs is treated as one that need not
    // be stored.
    t.Integer(u"FormWidth", &C::FormWidth, &C::SetFormWidth, std::nullopt);
    t.Integer(u"FormHeight", &C::FormHeight, &C::SetFormHeight, std::nullopt);
    t.Str(u"FormName", &C::FormName, &C::SetFormName);
    t.Boolean(u"FormIconBar", &C::FormIconBar, &C::SetFormIconBar, true);
    t.Add(set(
        u"FormBorderIcons", [](const C& c) { return c.FormBorderIcons(); },
        [](C& c, TBorderIcons v) { c.SetFormBorderIcons(v); }, TBorderIcons{biSystemMenu, biMinimize, biMaximize}.Bits(),
        {u"biSystemMenu", u"biMinimize", u"biMaximize", u"biHelp"}));
    // As with the sets, the names of an enumeration stand in the order of its values.
    t.Enum(u"FormBorderStyle", &C::FormBorderStyle, &C::SetFormBorderStyle,
           {u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"},
           std::optional<TFormBorderStyle>(bsSizeable));
    t.Enum(u"FormPosition", &C::FormPosition, &C::SetFormPosition,
           {u"poDesigned", u"poDefault", u"poDefaultPosOnly", u"poDefaultSizeOnly", u"poScreenCenter",
            u"poDesktopCenter", u"poMainFormCenter", u"poOwnerFormCenter"},
           std::optional<TPosition>(poDefault));
    t.Boolean(u"FormCanMove", &C::FormCanMove, &C::SetFormCanMove, true);
    t.Boolean(u"FormCanResize", &C::FormCanResize, &C::SetFormCanResize, true);
    t.Enum(u"FormWindowState", &C::FormWindowState, &C::SetFormWindowState,
           {u"fwNormal", u"fwMaximized", u"fwMinimized", u"fwWorkArea", u"fwFullScreen"},
           std::optional<TzxPrevFormWindowState>(fwNormal));
    t.Boolean(u"FormStatusBar", &C::FormStatusBar, &C::SetFormStatusBar, true);
    t.Str(u"StatusBarText", &C::StatusBarText, &C::SetStatusBarText);
    t.Color(u"PaperColor", &C::PaperColor, &C::SetPaperColor, clWhite);
    t.Boolean(u"ViewClip", &C::ViewClip, &C::SetViewClip, true);
    t.Integer(u"PrintOffsetX", &C::PrintOffsetX, &C::SetPrintOffsetX);
    t.Integer(u"PrintOffsetY", &C::PrintOffsetY, &C::SetPrintOffsetY);
    t.Enum(u"ZoomType", &C::ZoomType, &C::SetZoomType, {u"ztWholePage", u"ztPageWidth", u"ztOther"},
           std::optional<TzxPrevZoomType>(ztWholePage));
    // Loading this property goes through SetInversePrint, so a stored true also recomputes the
    // page geometry.
    t.Boolean(u"InversePrint", &C::InversePrint, &C::SetInversePrint, false);
    t.Boolean(u"ImageDrag", &C::ImageDrag, &C::SetImageDrag, true);
    t.Boolean(u"ImageShade", &C::ImageShade, &C::SetImageShade, true);
    t.Color(u"FormColor", &C::FormColor, &C::SetFormColor, clBtnFace);
    return t;
  }();
  return table;
}
