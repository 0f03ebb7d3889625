#pragma once
// Internal to platform/gdi: our PDF writer. Pages come in as parts of content (written by
// painters from the drawing calls, the metafiles among them on worker threads while the next
// pages come); each page's parts are numbered for the file in page order, then put together
// and compressed on the workers, and the objects are written in the order they were made, so
// that the file is the same bytes whatever the number of threads. Fonts are subset once per
// face at the end, with only the glyphs the document used.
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
  int Level = 4;    // deflate level (the choice and its figures: docs/dependencies.md)
};

// What one part of a page uses, numbered in the order the part first uses it. The document
// numbers them for the file when the page's turn comes, page after page, so that the file
// does not depend on which thread drew which part, nor when.
struct PartResources {
  struct Font {
    const FontFace* Face;
    bool Bold, Italic;
  };
  struct Glyph {
    int Font;  // index into Fonts
    std::uint32_t Id;
    std::u16string Text;  // the characters it stands for (UTF-16; empty: none known)
  };
  struct Image {
    int Width = 0, Height = 0;
    bool Alpha = false;
    std::vector<std::uint32_t> Pixels;  // premultiplied or opaque 0xAARRGGBB
  };
  std::vector<Font> Fonts;
  std::vector<Glyph> Glyphs;
  std::vector<Image> Images;
  struct Pattern {
    std::string Cell;  // width x height surface pixels, as a content stream
    double Base[6];    // the cell's pattern matrix
    int Width = 8, Height = 8;
  };
  std::vector<Pattern> Patterns;
  bool Blends[3] = {false, false, false};
};

// A place in a part's content where a resource's number (after /F, /Im, /P) or a glyph's
// two-byte code (inside a string) goes.
struct Ref {
  enum Kind : std::uint8_t { Font, Glyph, Image, Pattern };
  std::uint32_t At;
  Kind What;
  std::uint32_t Index;
};

// A piece of a page's content stream: what the painter drew in one go (the calls between two
// metafiles, or one metafile played on a worker). It starts from the page's graphics state.
struct Part {
  std::string Content;
  std::vector<Ref> Refs;
  PartResources Res;
};

struct PageContent {
  std::string Prefix;  // the page's base matrix
  double Base[6] = {1, 0, 0, 1, 0, 0};
  std::vector<std::future<Part>> Parts;
};

class Document {
 public:
  // write: appends bytes to the file; false once a write failed.
  using WriteFn = std::function<bool(const char*, std::size_t)>;
  Document(WriteFn write, const DocumentOptions& options);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Runs a task on a worker (on the caller's thread when there are none). Tasks never wait
  // for one another.
  void Post(std::function<void()> task);

  // A page of the given sheet (points) with its content; copies sheets of it. collate: the
  // copies come at the end, the whole document once per copy.
  void AddPage(double widthPt, double heightPt, PageContent content, int copies, bool collate);
  // The page's content stream as AddPage would compress it (its resources numbered as for
  // the next page of this document).
  std::string Content(PageContent content);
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
  // Numbers for the file of what a part uses.
  struct Numbers {
    std::vector<int> Fonts, Images, Patterns;
    std::vector<std::uint16_t> Codes;
  };
  Numbers Number(const PartResources& res);
  static std::string Assemble(const std::string& prefix, const std::vector<Part>& parts,
                              const std::vector<Numbers>& numbers);
  struct HeldContent {
    double WidthPt, HeightPt;
    PageContent Content;
    int Copies;
    bool Collate;
  };
  // Pages whose parts may still be in the making, numbered in order once they are done.
  std::deque<HeldContent> FUnnumbered;
  void NumberReady(bool all);
  void NumberPage(HeldContent page);
  int UseFont(const FontFace* face, bool bold, bool italic);
  std::uint16_t UseGlyph(int font, std::uint32_t glyph, std::u16string_view text);
  int UseImage(int width, int height, const std::uint32_t* pixels, bool alpha);
  int UsePattern(const std::string& cell, const double base[6], int width, int height);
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
  std::deque<std::function<void()>> FTasks;
  bool FStop = false;
};

}  // namespace detail::pdf
