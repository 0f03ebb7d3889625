#pragma once
// Canvas, font, pen and brush, and the graphics the system draws: bitmaps, icons, JPEG, GIF,
// PNG and metafiles, with a picture that loads any of them by file extension.
//
// A canvas selects its font, pen and brush into its device context before each operation that
// needs them, as the platform's canvas does; a clear brush also makes the background mode
// transparent, any other brush opaque with the brush colour as background.
#include <memory>
#include <vector>

#include "platform/base/Set.h"
#include "platform/base/String.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/pictures/Pictures.h"
#include "platform/vcl/Object.h"
#include "platform/vcl/Streams.h"

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };
using TFontName = String;
using TFontCharset = std::uint8_t;
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
using TCopyMode = DWORD;
constexpr TCopyMode cmSrcCopy = SRCCOPY;

class TGraphicsObject : public TObject {
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed();
};

class TFont : public TGraphicsObject {
 public:
  TFont();
  ~TFont() override;
  void Assign(const TFont& source);

  // The font object for the current attributes, made on first use and owned by the font.
  HFONT Handle();
  // Takes over h with its whole logical font (width and escapement included); the font then
  // owns h. The named attributes are read back from it.
  void SetHandle(HFONT h);
  // The logical font as it would be created now.
  LOGFONTW LogFont() const;

  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int v) { FPixelsPerInch = v; }
  int Height() const { return FLog.lfHeight; }
  void SetHeight(int v);
  int Size() const;  // points: -Height * 72 / PixelsPerInch, rounded
  void SetSize(int points);
  TFontName Name() const;
  void SetName(const TFontName& v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TFontStyles Style() const;
  void SetStyle(TFontStyles v);
  TFontCharset Charset() const { return FLog.lfCharSet; }
  void SetCharset(TFontCharset v);
  TFontPitch Pitch() const;
  void SetPitch(TFontPitch v);
  int Orientation() const { return FLog.lfEscapement; }
  void SetOrientation(int tenthsOfDegree);
  TFontQuality Quality() const { return static_cast<TFontQuality>(FLog.lfQuality); }
  void SetQuality(TFontQuality v);

 private:
  void Modified();
  LOGFONTW FLog;
  TColor FColor = clWindowText;
  int FPixelsPerInch = 96;
  HFONT FHandle = nullptr;
};

class TPen : public TGraphicsObject {
 public:
  TPen();
  ~TPen() override;
  void Assign(const TPen& source);
  HPEN Handle();
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle v);
  int Width() const { return FWidth; }
  void SetWidth(int v);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode v);

 private:
  void Modified();
  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  int FWidth = 1;
  TPenMode FMode = pmCopy;
  HPEN FHandle = nullptr;
};

class TBrush : public TGraphicsObject {
 public:
  TBrush();
  ~TBrush() override;
  void Assign(const TBrush& source);
  HBRUSH Handle();
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle v);

 private:
  void Modified();
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  HBRUSH FHandle = nullptr;
};

class TGraphic;

class TCanvas : public TObject {
 public:
  TCanvas();
  ~TCanvas() override;

  // The device context drawn on. A canvas made for an existing context does not own it.
  HDC Handle();
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TFont* Font() { return &FFont; }
  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode v) { FCopyMode = v; }
  int TextFlags() const { return FTextFlags; }  // ETO_* options for TextOut
  void SetTextFlags(int v) { FTextFlags = v; }
  TPoint PenPos();
  void SetPenPos(TPoint p);

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint>& points);
  void Polygon(const std::vector<TPoint>& points);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void TextOut(int x, int y, const String& text);
  void TextRect(const TRect& r, int x, int y, const String& text);
  TSize TextExtent(const String& text);
  int TextWidth(const String& text) { return TextExtent(text).cx; }
  int TextHeight(const String& text) { return TextExtent(text).cy; }
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Forget what is selected: the next operation selects font, pen and brush again.
  void Refresh();

  // What the next operation needs selected; public for the system's direct calls on Handle().
  enum TCanvasState { csHandleValid, csFontValid, csPenValid, csBrushValid };
  void RequiredState(Set<TCanvasState> required);

 protected:
  virtual void CreateHandle() {}
  void SetHandleDirect(HDC dc) { FHandle = dc; }

 private:
  void FontChanged();
  void PenChanged();
  void BrushChanged();
  HDC FHandle = nullptr;
  Set<TCanvasState> FState;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  TCopyMode FCopyMode = cmSrcCopy;
  int FTextFlags = 0;
};

class TGraphic : public TObject {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  // Loads a raster graphic no larger than it is needed: fit gets the full size and gives the
  // size it will be drawn at, in pixels of the device (see PictureFit). Other graphics load whole.
  virtual void LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit);
  virtual void SaveToStream(TStream& stream) const = 0;
  void LoadFromFile(const String& fileName);
  void LoadFittedFromFile(const String& fileName, const gdi::PictureFit& fit);
  void SaveToFile(const String& fileName) const;
  // Draws the whole graphic into r (logical units of the canvas).
  virtual void Draw(TCanvas& canvas, const TRect& r) = 0;
  // Stands for what the graphic draws for as long as that cannot change (a metafile's records:
  // its handle); null when it may change unseen (a bitmap being drawn on). A control may keep
  // a rendering while the key stays the same.
  virtual const void* RenderingKey() const { return nullptr; }
};

// A raster image held as a device-independent bitmap (24 or 32 bits), with a canvas on it.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  int Width() const override;
  int Height() const override;
  bool Empty() const override { return Width() == 0 || Height() == 0; }
  void SetSize(int width, int height);
  void LoadFromStream(TStream& stream) override;  // BMP
  void LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) override;
  void SaveToStream(TStream& stream) const override;  // BMP
  void Draw(TCanvas& canvas, const TRect& r) override;
  void Assign(const TGraphic& source);  // any raster graphic, or a metafile rendered
  // A canvas drawing on the bitmap's pixels.
  TCanvas* Canvas();
  // The bitmap as a DIB: header (with colour table) and bits, as StretchDIBits takes them.
  void GetDIB(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits) const;
  // The same, reduced by the area filter to no more than maxWidth x maxHeight.
  void GetDIB(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits, int maxWidth, int maxHeight) const;

  struct Impl;
 protected:
  std::unique_ptr<Impl> FImpl;
};

// Decoded raster formats: they draw like a bitmap; transparency is kept where the format has it.
class TIcon : public TBitmap {
 public:
  void LoadFromStream(TStream& stream) override;
  void LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) override;
};
class TJPEGImage : public TBitmap {
 public:
  void LoadFromStream(TStream& stream) override;
  void LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) override;
  void DIBNeeded() {}  // decoding happens on load
};
class TGIFImage : public TBitmap {
 public:
  void LoadFromStream(TStream& stream) override;
  void LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) override;
};
class TPngImage : public TBitmap {
 public:
  void LoadFromStream(TStream& stream) override;
  void LoadFittedFromStream(TStream& stream, const gdi::PictureFit& fit) override;
  void SaveToStream(TStream& stream) const override;  // PNG
};

// An enhanced metafile. MMWidth/MMHeight are its frame in 0.01 mm; Width/Height its size in
// pixels of the reference device it was recorded against.
class TMetafile : public TGraphic {
 public:
  TMetafile();
  ~TMetafile() override;
  HENHMETAFILE Handle() const { return FHandle; }
  void SetHandle(HENHMETAFILE h);  // takes ownership; reads the header
  int Width() const override;
  int Height() const override;
  bool Empty() const override { return FHandle == nullptr; }
  int MMWidth() const { return FMMWidth; }
  void SetMMWidth(int v);
  int MMHeight() const { return FMMHeight; }
  void SetMMHeight(int v);
  bool Enhanced() const { return true; }
  void Assign(const TMetafile& source);  // an independent copy
  void Clear();
  void LoadFromStream(TStream& stream) override;  // EMF, or WMF converted by our player
  void SaveToStream(TStream& stream) const override;
  void Draw(TCanvas& canvas, const TRect& r) override;
  const void* RenderingKey() const override { return FHandle; }

 private:
  HENHMETAFILE FHandle = nullptr;
  int FMMWidth = 0, FMMHeight = 0;
  int FWidth = 0, FHeight = 0;
};

// Records into a metafile; freeing the canvas finishes the recording and leaves the picture in
// the metafile. The frame is the metafile's MMWidth x MMHeight (or what is drawn when either is
// 0); a null reference device means the screen.
class TMetafileCanvas : public TCanvas {
 public:
  TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
  ~TMetafileCanvas() override;

 private:
  TMetafile* FMetafile;
  HDC FRecording = nullptr;
};

// Holds one graphic of any kind; LoadFromFile chooses the kind by the file's extension
// (.bmp .ico .emf .wmf .jpg .jpeg .gif .png, upper or lower case); an unknown extension or
// undecodable content raises EInvalidGraphic.
class TPicture : public TObject {
 public:
  TPicture();
  ~TPicture() override;
  TGraphic* Graphic() const { return FGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> g);
  void Assign(const TPicture& source);
  void LoadFromFile(const String& fileName);
  // By extension, as LoadFromFile; a raster graphic decoded at the size fit gives.
  void LoadFittedFromFile(const String& fileName, const gdi::PictureFit& fit);
  void SaveToFile(const String& fileName) const;
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  // The graphic as a bitmap (converting it when it is not one).
  TBitmap* Bitmap();
  TMetafile* Metafile();  // null when the graphic is not a metafile

 private:
  std::unique_ptr<TGraphic> FGraphic;
  std::unique_ptr<TBitmap> FBitmapCopy;
};
