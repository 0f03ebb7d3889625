#pragma once
// Internal to platform/gdi: our PDF writer. Pages come in as finished content streams (written
// by the painter from the drawing calls); their compression runs on worker threads while the
// next pages are drawn, and the objects are written in the order they were made, so that the
// file is the same bytes whatever the number of threads. Fonts are subset once per face at
// the end, with only the glyphs the document used.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace detail {
class FontFace;
}

namespace detail::pdf {

// Numbers as content streams carry them: at most `decimals` decimals (up to 5), no exponent.
// Coordinates are surface pixels, where two decimals are a hundredth of a printer pixel.
void AppendNumber(std::string& out, double v, int decimals = 2);
void AppendInteger(std::string& out, long long v);

// Deflate (zlib format) at the document's level.
std::string Compress(const std::string& data, int level);

struct DocumentOptions {
  int Threads = 0;  // 0: one per core; 1: everything on the caller's thread
  int Level = 6;    // deflate level
};

class Document {
 public:
  // write: appends bytes to the file; false once a write failed.
  using WriteFn = std::function<bool(const char*, std::size_t)>;
  Document(WriteFn write, const DocumentOptions& options);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Resource names for the painter.
  struct FontUse {
    int Index = 0;  // /F<Index>
  };
  FontUse UseFont(const FontFace* face, bool bold, bool italic);
  // A glyph of that font and the characters it stands for (UTF-16; empty: none known); the
  // code the content stream names it by. TrueType faces number their glyphs in the order the
  // document first uses them (small codes compress well); the embedded subset's glyphs are
  // mapped from them.
  std::uint16_t UseGlyph(int font, std::uint32_t glyph, std::u16string_view text);
  // Glyph width as the font's /W array gives it (1/1000 em).
  double GlyphWidth(int font, std::uint32_t glyph);
  // Image XObject /Im<n> of premultiplied or opaque 0xAARRGGBB pixels; equal images share one.
  int UseImage(int width, int height, const std::uint32_t* pixels, bool alpha);
  // Tiling pattern /P<n>: a cell of width x height surface pixels given as a content stream.
  int UsePattern(const std::string& cell, const double base[6], int width = 8, int height = 8);
  // Blend modes for the platform's raster operations: /GSd (Difference: XOR and NOT), /GSm
  // (Multiply: AND), /GSs (Screen: OR); exact on black and white, what they are used with.
  enum class Blend { Difference, Multiply, Screen };
  const char* UseBlend(Blend b) {
    FBlends[static_cast<int>(b)] = true;
    return b == Blend::Difference ? "/GSd gs\n" : b == Blend::Multiply ? "/GSm gs\n" : "/GSs gs\n";
  }

  // A page of the given sheet (points) with its content; copies sheets of it. collate: the
  // copies come at the end, the whole document once per copy.
  void AddPage(double widthPt, double heightPt, std::string content, int copies, bool collate);
  // Writes everything still held; false when a write failed.
  bool Finish();
  int Pages() const { return FPageCount; }

 private:
  struct Font;
  struct Pending {
    int Id = 0;
    std::future<std::string> Body;
  };
  int NewObject() { return FNextId++; }
  // Queues an object whose body may still be in the making.
  void Queue(int id, std::function<std::string()> make);
  void WriteReady(bool all);
  void WriteObject(int id, const std::string& body);
  void Raw(const std::string& s);
  void WorkerLoop();
  void WriteFont(Font& f);

  WriteFn FWrite;
  DocumentOptions FOptions;
  bool FOk = true;
  std::uint64_t FOffset = 0;
  int FNextId = 4;  // 1 catalog, 2 page tree, 3 resources
  std::vector<std::uint64_t> FOffsets;
  std::deque<Pending> FPending;
  std::vector<int> FKids;
  struct HeldPage {
    int Content;
    std::string Box;
  };
  std::vector<HeldPage> FCollated;
  int FCollateCopies = 1;
  int FPageCount = 0;

  std::vector<std::unique_ptr<Font>> FFonts;
  std::map<std::tuple<const FontFace*, bool, bool>, int> FFontIndex;
  std::vector<int> FImages;                     // object ids by /Im index
  std::map<std::uint64_t, int> FImageByHash;  // content hash -> /Im index
  std::vector<int> FPatterns;
  std::map<std::string, int> FPatternByCell;
  bool FBlends[3] = {false, false, false};

  // Workers.
  std::vector<std::thread> FThreads;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::packaged_task<std::string()>> FTasks;
  bool FStop = false;
};

}  // namespace detail::pdf
