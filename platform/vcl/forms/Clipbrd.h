#pragma once
// The clipboard. A metafile goes on it as an EMF and, for programs that cannot read one,
// as a PNG picture and a PDF page beside it.
#include "platform/base/String.h"
#include "platform/vcl/Graphics.h"

enum : unsigned { CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8, CF_UNICODETEXT = 13, CF_ENHMETAFILE = 14 };

class TControl;

class TClipboard {
 public:
  void Clear();
  bool HasFormat(unsigned format) const;
  // The metafile as image/emf, with image/png (96 dpi) and application/pdf (its frame as the
  // page) beside it. An empty metafile clears the clipboard.
  void SetAsEnhMetafile(const TMetafile& metafile);
  void SetAsBitmap(const TBitmap& bitmap);
  // A metafile puts the metafile, any other graphic a bitmap.
  void Assign(const TGraphic& graphic);
  // False (and the target unchanged) when the clipboard holds no such picture.
  bool GetAsMetafile(TMetafile& metafile) const;
  bool GetAsBitmap(TBitmap& bitmap) const;
  String AsText() const;
  void SetAsText(const String& text);
  // The data's formats by their media type names, as other programs see them.
  std::vector<String> Formats() const;
};

TClipboard* Clipboard();

// A picture of the control as it is shown (its children included).
void CaptureControl(TControl* control, TBitmap& bitmap);
