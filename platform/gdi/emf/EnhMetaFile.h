#pragma once
// An enhanced metafile in memory. The bytes are checked once, when they arrive (from a file,
// from SetEnhMetaFileBits or from the recorder): every record size, count, offset and object
// index must hold, or EInvalidGraphic says what is wrong and where. After that, readers walk
// the records without checking again.
//
// Lenient on purpose, so that other programs' files load: record types we do not know are
// skipped, records may carry bytes after their fields, the header may be the short form, and
// bitmaps in compressions we do not draw are skipped when played, and the header's record
// count is not trusted (Header().nRecords is the number of records found).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/emf/EmfRecords.h"

namespace emf {
class EnhMetaFile {
 public:
  // Raises EInvalidGraphic when the bytes are not a sound enhanced metafile.
  explicit EnhMetaFile(std::vector<BYTE> bytes);
  // Another handle on the same bytes (they never change): no copy, no second check.
  std::unique_ptr<EnhMetaFile> Share() const;

  // The file's bytes up to the header's byte count (anything after it is dropped).
  const std::vector<BYTE>& Bytes() const { return *FBytes; }
  const ENHMETAHEADER& Header() const { return FHeader; }
  const String& Description() const { return FDescription; }
  std::size_t RecordCount() const { return FRecordCount; }
  // Walks from the start: go through the records with Records() instead.
  RecordView Record(std::size_t index) const;

  // The records in file order, header first, EOF last. No index is kept: a page held in
  // memory costs its bytes and little more, and players go through it front to back anyway.
  class RecordIterator {
   public:
    RecordIterator(const BYTE* data, std::size_t end, std::size_t offset, std::size_t index);
    const RecordView& operator*() const { return FView; }
    const RecordView* operator->() const { return &FView; }
    RecordIterator& operator++();
    bool operator==(const RecordIterator& o) const { return FView.Offset == o.FView.Offset; }

   private:
    void Load();
    const BYTE* FData;
    std::size_t FEnd;
    RecordView FView;
  };
  struct RecordRange {
    RecordIterator First, Last;
    RecordIterator begin() const { return First; }
    RecordIterator end() const { return Last; }
  };
  RecordRange Records() const;

  // Memory this handle keeps alive: the bytes (also when shared with another handle) and
  // the object itself.
  std::size_t HeldBytes() const;

 private:
  EnhMetaFile() = default;
  std::shared_ptr<const std::vector<BYTE>> FBytes;
  std::size_t FRecordCount = 0;
  ENHMETAHEADER FHeader;
  String FDescription;
};

// Hands the metafile to the handle table; the handle lives until DeleteEnhMetaFile.
HENHMETAFILE RegisterEnhMetaFile(std::unique_ptr<EnhMetaFile> mf);
// True for a live handle (stale and foreign ones are refused everywhere).
bool IsValidEnhMetaFile(HENHMETAFILE mf);

// One line per record ("EMR_RECTANGLE size=24 box=(10,10,200,100)"), for tests and debugging.
// An invalid handle gives an empty string.
std::string DumpEnhMetaFile(HENHMETAFILE mf);
}  // namespace emf

// What GetEnhMetaFileW, SetEnhMetaFileBits and CopyEnhMetaFileW do with bad input: damaged
// bytes raise EInvalidGraphic; a file that cannot be opened gives nullptr (GetEnhMetaFileW);
// a file that cannot be written raises EFCreateError (CopyEnhMetaFileW, CloseEnhMetaFile).
// GetEnhMetaFileBits copies nothing and returns 0 when the buffer is too small.

namespace emf {
// Writes a metafile's bytes to a file; raises EFCreateError when it cannot.
void WriteFileBytes(const WCHAR* fileName, const std::vector<BYTE>& bytes);

// Frame of the header in pixels of the reference device, the way the system derives a page
// image's size from it: MulDiv(frame extent, szlDevice, szlMillimeters x 100) on each axis.
RECT FramePixels(const ENHMETAHEADER& h);

}  // namespace emf
