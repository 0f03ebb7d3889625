/*
 * Writes a PDF as a stream: an object's body goes to the write callback once it is ready, and its
 * byte offset is kept for the cross-reference table at the end. Pages arrive as futures of parts
 * whose fonts, glyphs, images and patterns carry part-local indices. The calling thread turns
 * these into document numbers in page order, then queues assembly and compression for the workers.
 * Objects 1, 2 and 3 (catalog, page tree, shared resources) are referred to from the start but
 * written last. Finish has to come after the last page, because a font can be subset only when its
 * glyphs are all known.
 */
#include "platform/gdi/pdf/PdfDocument.h"

#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/fonts/FontFace.h"

namespace detail::pdf {

void AppendInteger(std::string& out, long long v) {
  // A 64-bit value takes at most 20 characters with its sign, so to_chars cannot run out of room
  // here.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Fixed-point output without exponent or locale. 1.25 with 3 decimals becomes n = 1250 and unit =
// 1000: integer part 1, fraction 250, cut to "25", giving "1.25". Infinities and NaN print as 0,
// and magnitudes stop at 1e9.
void AppendNumber(std::string& out, double v, int decimals) {
  static constexpr double kScale[6] = {1, 10, 100, 1000, 10000, 100000};
  static constexpr long long kUnit[6] = {1, 10, 100, 1000, 10000, 100000};
  decimals = std::clamp(decimals, 0, 5);
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1.0e9, 1.0e9);
  // In whole units of the last decimal: within 1e9 * 1e5, exact in a 64-bit integer.
  const long long n = std::llround(v * kScale[decimals]);
  const long long unit = kUnit[decimals];
  // Leaving here for whole values also guarantees a non-zero fraction below; with zero the loop
  // that strips trailing zeros would never end. -0.0004 at 3 decimals rounds to n = 0 and prints
  // "0", without a sign.
  if (n % unit == 0) {
    AppendInteger(out, n / unit);
    return;
  }
  // The sign is written by hand because the integer part of -0.5 is 0 and would lose it.
  if (n < 0) out.push_back('-');
  const unsigned long long a = static_cast<unsigned long long>(n < 0 ? -n : n);
  AppendInteger(out, static_cast<long long>(a / static_cast<unsigned long long>(unit)));
  out.push_back('.');
  unsigned long long frac = a % static_cast<unsigned long long>(unit);
  int digits = decimals;
  while (frac % 10 == 0) frac /= 10, --digits;  // no trailing zeros
  char buf[8];
  // Filled from the last digit backwards so that leading zeros survive: 0.05 at 2 decimals has
  // frac = 5 and digits = 2, which gives "05".
  for (int i = digits - 1; i >= 0; --i, frac /= 10) buf[i] = static_cast<char>('0' + frac % 10);
  out.append(buf, static_cast<std::size_t>(digits));
}

// Produces the zlib format that /FlateDecode expects. The level must be one libdeflate accepts;
// the constructor clamps the option to 0..12.
std::string Compress(const std::string& data, int level) {
  // One compressor per thread and level: making one costs more than a small page.
  struct Holder {
    libdeflate_compressor* C = nullptr;
    int Level = -1;
    ~Holder() {
      if (C) libdeflate_free_compressor(C);
    }
  };
  thread_local Holder h;
  if (!h.C || h.Level != level) {
    if (h.C) libdeflate_free_compressor(h.C);
    h.C = libdeflate_alloc_compressor(level);
    h.Level = level;
  }
  // Sized to the library's worst case, so the compression always fits; the string is then cut to
  // the bytes really produced.
  std::string out(libdeflate_zlib_compress_bound(h.C, data.size()), '\0');
  const std::size_t n = libdeflate_zlib_compress(h.C, data.data(), data.size(), out.data(), out.size());
  out.resize(n);
  return out;
}

namespace {

// Wraps data that is already compressed. /Length counts just those bytes, not the line break
// before endstream. dict may be empty.
std::string StreamObject(const std::string& dict, const std::string& compressed) {
  std::string s;
  s.reserve(compressed.size() + dict.size() + 64);
  s += "<< ";
  s += dict;
  s += " /Filter /FlateDecode /Length ";
  AppendInteger(s, static_cast<long long>(compressed.size()));
  s += " >>\nstream\n";
  s += compressed;
  s += "\nendstream";
  return s;
}

void AppendHex4(std::string& out, unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  out.push_back(digits[(v >> 12) & 15]);
  out.push_back(digits[(v >> 8) & 15]);
  out.push_back(digits[(v >> 4) & 15]);
  out.push_back(digits[v & 15]);
}

// Folds in one byte at a time. Passing an earlier result as h continues that hash over more data,
// as UseImage does with pixels and then dimensions.
std::uint64_t Hash(const void* data, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Font tables are big-endian; the cast to 16 bits restores the sign, so the bytes FF 38 read as
// -200.
int ReadS16(const char* p) { return static_cast<std::int16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1])); }

}  // namespace

// State of one face and style, grown by UseGlyph while pages are numbered and turned into objects
// by WriteFont. For faces without CFF, codes are handed out from 1 in order of first use: if glyph
// 57 comes first, CodeToGlyph[1] = 57 and GlyphToCode[57] = 1. CFF faces leave both tables alone.
struct Document::Font {
  const FontFace* Face = nullptr;
  bool Bold = false, Italic = false;
  bool Cff = false;  // codes are the face's glyph numbers
  int Id = 0;        // the Type0 font object, reserved when first used
  // The ordering matters: WriteFont walks the codes upwards to join neighbours into width runs.
  std::map<std::uint32_t, std::u16string> Glyphs;  // code -> characters
  std::vector<std::uint32_t> CodeToGlyph{0};       // code 0 is the missing glyph
  std::vector<std::uint16_t> GlyphToCode;          // by glyph; 0: none yet
  std::vector<std::uint8_t> HasText;               // by code: characters known
  std::vector<double> Widths;                      // by glyph, 1/1000 em; -1: not yet read
};

namespace {
// Decides the code scheme of a font by looking for a 'CFF ' table. A file that cannot be opened is
// replaced by an empty blob, which has no tables, so the answer is then false.
bool HasCff(const FontFace& face) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.File().c_str());
  hb_face_t* hf = hb_face_create(blob ? blob : hb_blob_get_empty(), static_cast<unsigned>(face.Index()));
  // The face holds its own reference to the blob, so ours can go at once.
  hb_blob_destroy(blob);
  hb_blob_t* table = hb_face_reference_table(hf, HB_TAG('C', 'F', 'F', ' '));
  const bool cff = hb_blob_get_length(table) > 0;
  hb_blob_destroy(table);
  hb_face_destroy(hf);
  return cff;
}
}  // namespace

Document::Document(WriteFn write, const DocumentOptions& options) : FWrite(std::move(write)), FOptions(options) {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
  if (FOptions.Threads <= 0) FOptions.Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  FOptions.Level = std::clamp(FOptions.Level, 0, 12);
  // Slots for object 0, the head of the free list, and for the three fixed objects that Finish
  // writes.
  FOffsets.assign(4, 0);
  // The binary comment marks the file as binary for programs that sniff it.
  Raw("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  // With a single thread no workers are started, and Post runs tasks in the caller.
  if (FOptions.Threads > 1)
    for (int i = 0; i < FOptions.Threads; ++i) FThreads.emplace_back([this] { WorkerLoop(); });
}

Document::~Document() {
  {
    std::lock_guard<std::mutex> g(FLock);
    // Set under the lock so that a worker between testing the condition and going to sleep cannot
    // miss the wake-up.
    FStop = true;
  }
  FWake.notify_all();
  // Workers leave only once the task queue is empty, so tasks already posted still run before the
  // members they use are destroyed. Finish is not called from here.
  for (std::thread& t : FThreads) t.join();
}

void Document::WorkerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> g(FLock);
      FWake.wait(g, [this] { return FStop || !FTasks.empty(); });
      // An empty queue after the wait means that stop was requested; with tasks left, the loop
      // goes on even when stopping.
      if (FTasks.empty()) return;
      task = std::move(FTasks.front());
      FTasks.pop_front();
    }
    // Run outside the lock, so that other workers can take tasks and the caller can post
    // meanwhile.
    task();
  }
}

// After the first failed write nothing more is sent, and FOk stays false for Finish to return.
// FOffset still advances, so the callers need no error path of their own.
void Document::Raw(const std::string& s) {
  if (FOk && !FWrite(s.data(), s.size())) FOk = false;
  FOffset += s.size();
}

void Document::WriteObject(int id, const std::string& body) {
  if (static_cast<std::size_t>(id) >= FOffsets.size()) FOffsets.resize(id + 1, 0);
  // Taken before the header goes out, since the cross-reference table must point at the "id 0 obj"
  // line. Ids may be written in any order, so the table grows to fit.
  FOffsets[id] = FOffset;
  std::string head;
  AppendInteger(head, id);
  head += " 0 obj\n";
  Raw(head);
  Raw(body);
  Raw("\nendobj\n");
}

void Document::Post(std::function<void()> task) {
  if (FThreads.empty()) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> g(FLock);
    FTasks.push_back(std::move(task));
  }
  FWake.notify_one();
}

// Pairs an id reserved earlier with a body made later, so other objects can refer to it before it
// exists. Objects reach the file in queue order, whichever task ends first. An exception from make
// surfaces in the caller when WriteReady fetches the body.
void Document::Queue(int id, std::function<std::string()> make) {
  // std::function needs a copyable callable and packaged_task can only be moved, so the task is
  // held through a shared pointer.
  auto task = std::make_shared<std::packaged_task<std::string()>>(std::move(make));
  Pending p{id, task->get_future()};
  Post([task] { (*task)(); });
  FPending.push_back(std::move(p));
  WriteReady(false);
}

// Looks only at the front of the queue: a finished object waits behind an unfinished one. With all
// set it blocks until the queue is empty.
void Document::WriteReady(bool all) {
  // Ready objects go out at once; the queue is kept a few per worker long, so that a fast
  // drawer does not hold the whole document in memory.
  const std::size_t limit = 4 * std::max<std::size_t>(1, FThreads.size());
  while (!FPending.empty()) {
    Pending& p = FPending.front();
    const bool ready = p.Body.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    // Over the limit the loop carries on, and get() below blocks the caller. With 8 workers the
    // limit is 32, so a 33rd waiting object holds the drawer back.
    if (!ready && !all && FPending.size() <= limit) break;
    WriteObject(p.Id, p.Body.get());
    FPending.pop_front();
  }
}

// Returns the index that forms the resource name, such as 3 for /F3. The key holds the face's
// address, so the face must outlive the document. Different bold or italic flags make separate
// fonts, each with its own subset.
int Document::UseFont(const FontFace* face, bool bold, bool italic) {
  const auto key = std::make_tuple(face, bold, italic);
  if (auto it = FFontIndex.find(key); it != FFontIndex.end()) return it->second;
  auto f = std::make_unique<Font>();
  f->Face = face;
  f->Bold = bold;
  f->Italic = italic;
  f->Cff = HasCff(*face);
  // Reserved now, but the object itself is written by WriteFont, once the glyphs are known.
  f->Id = NewObject();
  const int index = static_cast<int>(FFonts.size());
  FFonts.push_back(std::move(f));
  FFontIndex.emplace(key, index);
  return index;
}

// Returns the two-byte code the content stream uses for a glyph and records the glyph for the
// subset. The first non-empty text given for a code is kept as its characters; later ones are
// ignored.
std::uint16_t Document::UseGlyph(int font, std::uint32_t glyph, std::u16string_view text) {
  Font& f = *FFonts[font];
  if (glyph > 0xFFFF) return 0;  // beyond two-byte codes: the missing glyph
  std::uint16_t code = 0;
  if (f.Cff) {
    code = static_cast<std::uint16_t>(glyph);
  } else {
    if (f.GlyphToCode.size() <= glyph) f.GlyphToCode.resize(glyph + 1, 0);
    code = f.GlyphToCode[glyph];
    if (code == 0) {
      // Once codes 0 to 0xFFFF are all taken, further new glyphs fall back to the missing glyph.
      if (f.CodeToGlyph.size() > 0xFFFF) return 0;
      code = static_cast<std::uint16_t>(f.CodeToGlyph.size());
      f.CodeToGlyph.push_back(glyph);
      f.GlyphToCode[glyph] = code;
    }
  }
  // The common case: a glyph seen before with its characters.
  if (f.HasText.size() <= code) f.HasText.resize(code + 1u, 0);
  // A glyph without text does not take this exit. It goes on to get an entry with empty
  // characters, which puts it in the subset and the widths but leaves it out of the text mapping.
  if (f.HasText[code] && !text.empty()) return code;
  if (!text.empty()) f.HasText[code] = 1;
  auto it = f.Glyphs.find(code);
  if (it == f.Glyphs.end())
    f.Glyphs.emplace(code, std::u16string(text));
  else if (it->second.empty() && !text.empty())
    it->second = std::u16string(text);
  return code;
}

// Returns the index behind the /Im resource name, reusing an earlier image with the same hash.
// Pixels are 32-bit with alpha in the top byte, then red, green and blue; with alpha set the
// colours are premultiplied.
int Document::UseImage(int width, int height, const std::uint32_t* pixels, bool alpha) {
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::uint64_t h = Hash(pixels, n * 4);
  // The size is hashed too, because the same pixels laid out as 2 x 8 or as 4 x 4 are different
  // images.
  const int dims[3] = {width, height, alpha ? 1 : 0};
  h = Hash(dims, sizeof dims, h);
  if (auto it = FImageByHash.find(h); it != FImageByHash.end()) return it->second;
  std::string rgb(n * 3, '\0');
  std::string mask;
  bool translucent = false;
  if (alpha) mask.assign(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t px = pixels[i];
    unsigned a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
    if (alpha) {
      if (a != 255) translucent = true;
      if (a > 0 && a < 255) {  // the file keeps straight colours
        // Divides the alpha back out, rounding to nearest: red 64 at alpha 128 gives (64 * 255 +
        // 64) / 128 = 128. The limit of 255 catches colours larger than their alpha. Alpha 0 is
        // skipped, as there is nothing to divide by.
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      mask[i] = static_cast<char>(a);
    }
    rgb[3 * i] = static_cast<char>(r);
    rgb[3 * i + 1] = static_cast<char>(g);
    rgb[3 * i + 2] = static_cast<char>(b);
  }
  const int level = FOptions.Level;
  std::string size = "/Width ";
  AppendInteger(size, width);
  size += " /Height ";
  AppendInteger(size, height);
  size += " /BitsPerComponent 8";
  int maskId = 0;
  // An image that claims alpha but turns out fully opaque gets no mask object.
  if (translucent) {
    maskId = NewObject();
    Queue(maskId, [mask = std::move(mask), size, level] {
      return StreamObject("/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray", Compress(mask, level));
    });
  }
  const int id = NewObject();
  std::string dict = "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceRGB";
  if (maskId) {
    dict += " /SMask ";
    AppendInteger(dict, maskId);
    dict += " 0 R";
  }
  // The pixels move into the task, so the caller's buffer is no longer needed once this function
  // returns.
  Queue(id, [rgb = std::move(rgb), dict, level] { return StreamObject(dict, Compress(rgb, level)); });
  const int index = static_cast<int>(FImages.size());
  FImages.push_back(id);
  FImageByHash.emplace(h, index);
  return index;
}

// Returns the index behind the /P resource name. The key spells the matrix with the same
// formatting as the dictionary, so matrices that print alike share one object. The resource
// dictionary is empty, so the cell's content cannot name fonts or images.
int Document::UsePattern(const std::string& cell, const double base[6], int width, int height) {
  std::string key = cell;
  key += ' ';
  AppendInteger(key, width);
  key += ' ';
  AppendInteger(key, height);
  for (int i = 0; i < 6; ++i) {
    key += ' ';
    AppendNumber(key, base[i]);
  }
  if (auto it = FPatternByCell.find(key); it != FPatternByCell.end()) return it->second;
  const int id = NewObject();
  std::string dict = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 ";
  AppendInteger(dict, width);
  dict += ' ';
  AppendInteger(dict, height);
  // The steps equal the cell size, so the tiles meet without gaps or overlap.
  dict += "] /XStep ";
  AppendInteger(dict, width);
  dict += " /YStep ";
  AppendInteger(dict, height);
  dict += " /Resources << >> /Matrix [";
  for (int i = 0; i < 6; ++i) {
    if (i) dict += ' ';
    AppendNumber(dict, base[i]);
  }
  dict += "]";
  const int level = FOptions.Level;
  Queue(id, [dict, cell, level] { return StreamObject(dict, Compress(cell, level)); });
  const int index = static_cast<int>(FPatterns.size());
  FPatterns.push_back(id);
  FPatternByCell.emplace(std::move(key), index);
  return index;
}

// Translates a part's own indices into document ones: its font 0 may be document font 3. It
// changes the shared tables without a lock, so it belongs on the calling thread, not in a task.
Document::Numbers Document::Number(const PartResources& res) {
  Numbers n;
  for (const PartResources::Font& f : res.Fonts) n.Fonts.push_back(UseFont(f.Face, f.Bold, f.Italic));
  // Needs the fonts numbered first, as g.Font is an index into the part's font list.
  for (const PartResources::Glyph& g : res.Glyphs) n.Codes.push_back(UseGlyph(n.Fonts[g.Font], g.Id, g.Text));
  for (const PartResources::Image& im : res.Images)
    n.Images.push_back(UseImage(im.Width, im.Height, im.Pixels.data(), im.Alpha));
  for (const PartResources::Pattern& p : res.Patterns)
    n.Patterns.push_back(UsePattern(p.Cell, p.Base, p.Width, p.Height));
  for (int i = 0; i < 3; ++i) FBlends[i] = FBlends[i] || res.Blends[i];
  return n;
}

// Splices the document numbers into the parts' text at the recorded positions: "/F 12 Tf" with a
// font reference at 2 and number 3 becomes "/F3 12 Tf". References must be in ascending order of
// position. It uses nothing but its arguments, so a worker can run it.
std::string Document::Assemble(const std::string& prefix, const std::vector<Part>& parts,
                               const std::vector<Numbers>& numbers) {
  std::size_t size = prefix.size();
  for (const Part& p : parts) size += p.Content.size() + 2 * p.Refs.size() + 4;
  std::string out;
  // Room for the text, two bytes per reference and the q/Q pairs, plus an eighth for escapes and
  // longer numbers.
  out.reserve(size + size / 8);
  out += prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Numbers& n = numbers[i];
    // Every part but the last gives the state back for the next one.
    const bool wrap = i + 1 < parts.size();
    if (wrap) out += "q\n";
    std::size_t from = 0;
    for (const Ref& r : part.Refs) {
      out.append(part.Content, from, r.At - from);
      from = r.At;
      switch (r.What) {
        case Ref::Font: AppendInteger(out, n.Fonts[r.Index]); break;
        case Ref::Image: AppendInteger(out, n.Images[r.Index]); break;
        case Ref::Pattern: AppendInteger(out, n.Patterns[r.Index]); break;
        case Ref::Glyph: {
          const std::uint16_t code = n.Codes[r.Index];
          // Two bytes in a literal string, the string's own delimiters escaped.
          for (const unsigned char byte : {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)}) {
            if (byte == '(' || byte == ')' || byte == '\\') {
              out.push_back('\\');
              out.push_back(static_cast<char>(byte));
            } else if (byte == '\r' || byte == '\n') {
              // PDF reads a bare carriage return inside a literal string as a line feed, which
              // would turn code 0x000D into 0x000A.
              out += byte == '\r' ? "\\r" : "\\n";
            } else {
              out.push_back(static_cast<char>(byte));
            }
          }
          break;
        }
      }
    }
    out.append(part.Content, from, std::string::npos);
    if (wrap) out += "Q\n";
  }
  return out;
}

// Returns the assembled content uncompressed, waiting for each part in turn. Fonts, images and
// patterns it uses are registered in this document as they are for pages.
std::string Document::Content(PageContent content) {
  std::vector<Part> parts;
  std::vector<Numbers> numbers;
  for (auto& f : content.Parts) {
    parts.push_back(f.get());
    numbers.push_back(Number(parts.back().Res));
  }
  return Assemble(content.Prefix, parts, numbers);
}

// The page is only held here; it gets its objects when its parts are done, when too many pages are
// waiting, or in Finish.
void Document::AddPage(double widthPt, double heightPt, PageContent content, int copies, bool collate) {
  ++FPageCount;
  FUnnumbered.push_back({widthPt, heightPt, std::move(content), copies, collate});
  NumberReady(false);
}

void Document::NumberReady(bool all) {
  // Pages get their numbers in order as their parts are done; a few per worker are held, so
  // that a fast caller does not run far ahead of the workers.
  const std::size_t limit = 4 * std::max<std::size_t>(1, FThreads.size());
  while (!FUnnumbered.empty()) {
    HeldContent& page = FUnnumbered.front();
    const bool ready = std::all_of(page.Content.Parts.begin(), page.Content.Parts.end(), [](const std::future<Part>& f) {
      return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // When too many pages are held, the front one is taken unfinished, and NumberPage waits for
    // its parts.
    if (!ready && !all && FUnnumbered.size() <= limit) break;
    // Moved out before pop_front, which destroys the element that page refers to.
    HeldContent held = std::move(page);
    FUnnumbered.pop_front();
    NumberPage(std::move(held));
  }
}

void Document::NumberPage(HeldContent page) {
  std::vector<Part> parts;
  std::vector<Numbers> numbers;
  for (auto& f : page.Content.Parts) {
    parts.push_back(f.get());
    numbers.push_back(Number(parts.back().Res));
  }
  const int contentId = NewObject();
  const int level = FOptions.Level;
  // Numbering is complete at this point, so the task owns all it needs and touches no shared
  // state.
  Queue(contentId, [prefix = std::move(page.Content.Prefix), parts = std::move(parts), numbers = std::move(numbers), level] {
    return StreamObject("", Compress(Assemble(prefix, parts, numbers), level));
  });
  std::string box = "[0 0 ";
  AppendNumber(box, page.WidthPt);
  box += ' ';
  AppendNumber(box, page.HeightPt);
  box += ']';
  // Copies are separate page objects that share one content stream. The references to 2 and 3 are
  // to objects written only in Finish.
  auto writePage = [&](int stream) {
    const int id = NewObject();
    std::string s = "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /MediaBox " + box + " /Contents ";
    AppendInteger(s, stream);
    s += " 0 R >>";
    Queue(id, [s] { return s; });
    FKids.push_back(id);
  };
  const int copies = std::max(1, page.Copies);
  // Two copies of pages A and B come out as A A B B when not collated. Collated, A and B are
  // written once here and remembered, and Finish appends A B again. A copy count below 1 counts as
  // 1.
  if (page.Collate && copies > 1) {
    FCollateCopies = copies;
    FCollated.push_back({contentId, box});
    writePage(contentId);
    return;
  }
  for (int i = 0; i < copies; ++i) writePage(contentId);
}

// Queues the objects of one font: file, descriptor, CID font, text mapping and finally the Type0
// font under the id reserved by UseFont. It must run after the last UseGlyph, since codes added
// later would be missing from the subset and the widths.
void Document::WriteFont(Font& f) {
  const FontFace& face = *f.Face;
  // From design units to thousandths of an em: at 2048 units per em, 1024 becomes 500.
  const double k = 1000.0 / face.UnitsPerEm();
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.File().c_str());
  hb_face_t* hf = hb_face_create(blob ? blob : hb_blob_get_empty(), static_cast<unsigned>(face.Index()));
  hb_blob_destroy(blob);
  std::string program, cidToGid;
  const bool cff = f.Cff;
  int bbox[4] = {0, -static_cast<int>(face.Descender() * k), 1000, static_cast<int>(face.Ascender() * k)};
  {
    hb_blob_t* head = hb_face_reference_table(hf, HB_TAG('h', 'e', 'a', 'd'));
    unsigned len = 0;
    const char* d = hb_blob_get_data(head, &len);
    // xMin, yMin, xMax and yMax are 16-bit values at bytes 36 to 43 of 'head'. A shorter table
    // leaves the box estimated from ascender and descender.
    if (len >= 44)
      for (int i = 0; i < 4; ++i) bbox[i] = static_cast<int>(std::lround(ReadS16(d + 36 + 2 * i) * k));
    hb_blob_destroy(head);
  }
  if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    // Glyph 0 is kept even if no page used it, since it is what code 0 shows.
    hb_set_add(glyphs, 0);
    for (const auto& [code, text] : f.Glyphs) hb_set_add(glyphs, f.Cff ? code : f.CodeToGlyph[code]);
    // CFF faces keep their glyph numbers (the codes); TrueType ones are renumbered and mapped.
    hb_subset_input_set_flags(input, (f.Cff ? HB_SUBSET_FLAGS_RETAIN_GIDS : HB_SUBSET_FLAGS_DEFAULT) |
                                         HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    // Pages select glyphs directly by code, so substitution, positioning, kerning and vertical
    // tables would only add size.
    for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('k', 'e', 'r', 'n'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x')})
      hb_set_add(drop, t);
    if (hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(hf, input)) {
      if (!f.Cff) {
        const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
        // Two bytes per code, high byte first, at position 2 * code. If code 1 stands for glyph 57
        // and the subset renumbers that to 4, bytes 2 and 3 are 00 04. A glyph absent from the
        // subset maps to 0.
        for (std::uint32_t old : f.CodeToGlyph) {
          const hb_codepoint_t g = hb_map_get(map, old);
          const unsigned v = g == HB_MAP_VALUE_INVALID ? 0u : g;
          cidToGid.push_back(static_cast<char>(v >> 8));
          cidToGid.push_back(static_cast<char>(v & 0xFF));
        }
      }
      if (hb_face_t* sub = hb_subset_plan_execute_or_fail(plan)) {
        hb_blob_t* out = hb_face_reference_blob(sub);
        unsigned len = 0;
        const char* data = hb_blob_get_data(out, &len);
        // Copied out because data belongs to the blob released on the next line.
        program.assign(data, len);
        hb_blob_destroy(out);
        hb_face_destroy(sub);
      }
      hb_subset_plan_destroy(plan);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(hf);

  const int level = FOptions.Level;
  const int fileId = NewObject();
  // /Length1 is the uncompressed size, so it has to be read before program is moved into the task.
  std::string fileDict = cff ? "/Subtype /OpenType" : "/Length1 " + std::to_string(program.size());
  Queue(fileId, [program = std::move(program), fileDict, level] { return StreamObject(fileDict, Compress(program, level)); });

  // A subset tag from the glyphs used, so that two subsets of one face never share a name.
  std::uint64_t h = 1469598103934665603ull;
  for (const auto& [code, text] : f.Glyphs) {
    const std::uint32_t g = f.Cff ? code : f.CodeToGlyph[code];
    h = Hash(&g, sizeof g, h);
  }
  std::string name(6, 'A');
  // Six base-26 digits, lowest first: h = 27 would give "BBAAAA".
  for (char& c : name) {
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  name += '+';
  // Blanks, delimiters and non-ASCII bytes would break a PDF name, so they are dropped: "Sans
  // (UI)" becomes "SansUI".
  for (char c : face.Family())
    if (c > ' ' && c < 127 && !std::strchr("()<>[]{}/%#", c)) name += c;
  if (f.Bold) name += ",Bold";
  // Both styles together read ",BoldItalic", italic alone ",Italic".
  if (f.Italic) name += f.Bold ? "Italic" : ",Italic";

  const int descId = NewObject();
  std::string desc = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
  for (int i = 0; i < 4; ++i) {
    if (i) desc += ' ';
    AppendInteger(desc, bbox[i]);
  }
  desc += "] /ItalicAngle 0 /Ascent ";
  AppendInteger(desc, std::lround(face.Ascender() * k));
  desc += " /Descent ";
  // FontFace keeps the descender positive below the baseline, while PDF wants it negative.
  AppendInteger(desc, -std::lround(face.Descender() * k));
  desc += " /CapHeight ";
  AppendInteger(desc, std::lround(face.Ascender() * k));
  desc += " /StemV 80 ";
  desc += cff ? "/FontFile3 " : "/FontFile2 ";
  AppendInteger(desc, fileId);
  desc += " 0 R >>";
  Queue(descId, [desc] { return desc; });

  const int cidId = NewObject();
  std::string cid = cff ? "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /"
                        : "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /";
  cid += name;
  cid += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
  AppendInteger(cid, descId);
  cid += " 0 R";
  // Only renumbered fonts need the map; with CFF the code already is the glyph number in the
  // subset.
  if (!cff) {
    const int mapStream = NewObject();
    Queue(mapStream, [cidToGid = std::move(cidToGid), level] { return StreamObject("", Compress(cidToGid, level)); });
    cid += " /CIDToGIDMap ";
    AppendInteger(cid, mapStream);
    cid += " 0 R";
  }
  cid += " /W [";
  // Runs of consecutive glyphs share one array.
  auto it = f.Glyphs.begin();
  // Codes 1, 2 and 5 with widths 500, 600 and 250 come out as "1 [500 600] 5 [250]".
  while (it != f.Glyphs.end()) {
    const std::uint32_t first = it->first;
    cid += ' ';
    AppendInteger(cid, first);
    cid += " [";
    std::uint32_t next = first;
    while (it != f.Glyphs.end() && it->first == next) {
      if (next != first) cid += ' ';
      // The width comes from the original face, so it is looked up by the original glyph number,
      // not the one in the subset.
      AppendNumber(cid, std::round(face.GlyphAdvance(f.Cff ? next : f.CodeToGlyph[next]) * k));
      ++it;
      ++next;
    }
    cid += ']';
  }
  cid += " ] >>";
  Queue(cidId, [cid] { return cid; });

  const int mapId = NewObject();
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // Glyphs without known characters are left out. The pointers lead into f.Glyphs, which must not
  // change until the loop below is done.
  std::vector<std::pair<std::uint32_t, const std::u16string*>> mapped;
  for (const auto& [g, text] : f.Glyphs)
    if (!text.empty()) mapped.emplace_back(g, &text);
  // A bfchar block may hold at most 100 entries, so 250 mappings go out as 100, 100 and 50.
  for (std::size_t i = 0; i < mapped.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
    AppendInteger(cmap, static_cast<long long>(n));
    cmap += " beginbfchar\n";
    for (std::size_t j = i; j < i + n; ++j) {
      cmap += '<';
      AppendHex4(cmap, mapped[j].first);
      cmap += "> <";
      // Written as UTF-16 units, so a ligature or a surrogate pair simply gives more groups of
      // four digits.
      for (char16_t u : *mapped[j].second) AppendHex4(cmap, u);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  Queue(mapId, [cmap = std::move(cmap), level] { return StreamObject("", Compress(cmap, level)); });

  std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
  AppendInteger(type0, cidId);
  type0 += " 0 R] /ToUnicode ";
  AppendInteger(type0, mapId);
  type0 += " 0 R >>";
  Queue(f.Id, [type0] { return type0; });
}

// Completes the file and returns false if any write failed. The order is fixed: numbering the held
// pages adds glyphs and page ids, fonts need all glyphs, and the cross-reference table needs all
// offsets.
bool Document::Finish() {
  NumberReady(true);
  // Starts at 1 because NumberPage has already written the first set.
  for (int copy = 1; copy < FCollateCopies; ++copy)
    for (const HeldPage& p : FCollated) {
      const int id = NewObject();
      std::string s = "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /MediaBox " + p.Box + " /Contents ";
      AppendInteger(s, p.Content);
      s += " 0 R >>";
      Queue(id, [s] { return s; });
      FKids.push_back(id);
    }
  for (auto& f : FFonts) WriteFont(*f);
  // Waits for the workers and empties the queue; the remaining objects are written directly, after
  // the queued ones.
  WriteReady(true);

  std::string res = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
  // The position in the list becomes the name, /F0, /F1 and so on, matching the numbers Assemble
  // put into the content. An empty list adds no entry.
  auto names = [&res](const char* kind, const char* prefix, const std::vector<int>& ids) {
    if (ids.empty()) return;
    res += " /";
    res += kind;
    res += " <<";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      res += " /";
      res += prefix;
      AppendInteger(res, static_cast<long long>(i));
      res += ' ';
      AppendInteger(res, ids[i]);
      res += " 0 R";
    }
    res += " >>";
  };
  std::vector<int> fontIds;
  for (auto& f : FFonts) fontIds.push_back(f->Id);
  names("Font", "F", fontIds);
  names("XObject", "Im", FImages);
  names("Pattern", "P", FPatterns);
  if (FBlends[0] || FBlends[1] || FBlends[2]) {
    res += " /ExtGState <<";
    if (FBlends[0]) res += " /GSd << /Type /ExtGState /BM /Difference >>";
    if (FBlends[1]) res += " /GSm << /Type /ExtGState /BM /Multiply >>";
    if (FBlends[2]) res += " /GSs << /Type /ExtGState /BM /Screen >>";
    res += " >>";
  }
  res += " >>";
  // One dictionary serves all pages, so it can be written only when nothing more can be
  // registered.
  WriteObject(3, res);

  std::string kids = "<< /Type /Pages /Kids [";
  for (std::size_t i = 0; i < FKids.size(); ++i) {
    if (i) kids += ' ';
    AppendInteger(kids, FKids[i]);
    kids += " 0 R";
  }
  kids += "] /Count ";
  AppendInteger(kids, static_cast<long long>(FKids.size()));
  kids += " >>";
  WriteObject(2, kids);
  WriteObject(1, "<< /Type /Catalog /Pages 2 0 R >>");

  // Taken before the table is written, as startxref must give the position of the word "xref".
  const std::uint64_t xref = FOffset;
  std::string x = "xref\n0 ";
  AppendInteger(x, FNextId);
  x += "\n0000000000 65535 f \n";
  FOffsets.resize(FNextId, 0);
  for (int id = 1; id < FNextId; ++id) {
    char line[24];
    // Entries must be exactly 20 bytes, since readers seek by object number: 10 digits, blank, 5
    // digits, blank, "n", blank and line feed.
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(FOffsets[id]));
    x += line;
  }
  x += "trailer\n<< /Size ";
  AppendInteger(x, FNextId);
  x += " /Root 1 0 R >>\nstartxref\n";
  AppendInteger(x, static_cast<long long>(xref));
  x += "\n%%EOF\n";
  Raw(x);
  return FOk;
}

}  // namespace detail::pdf
