// Files that claim a large picture and hold little: each is refused with EInvalidGraphic while
// the process may not take more than a little address space beyond what it already has. A
// decoder that allocates the claimed frame first fails there with bad_alloc instead.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "Fixtures.h"
#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Pictures.h"

namespace {

constexpr std::uint64_t kHeadroom = std::uint64_t{160} << 20;

std::uint64_t AddressSpace() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Exit codes of the child: 0 refused as it should be, 1 accepted, 2 out of memory, 3 other.
int DecodeLimited(const Bytes& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::uint64_t limit = AddressSpace() + kHeadroom;
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(4);
    int code = 3;
    try {
      (void)gdi::LoadPicture(file);
      code = 1;
    } catch (const EInvalidGraphic&) {
      code = 0;
    } catch (const std::bad_alloc&) {
      code = 2;
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A PNG written with its real rows, then given another height in IHDR (CRC mended) and cut
// before IEND: libpng finds the rows it claims missing only once it has read those it has.
Bytes PngCut(PngFixture s, std::uint32_t claimedHeight) {
  Bytes b = WritePng(s);
  PutBe32(b, 20, claimedHeight);
  PutBe32(b, 29, Crc32(b.data() + 12, 17));
  b.resize(b.size() - 12);  // no IEND
  return b;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(BoundedMemory, FilesClaimingHugePicturesAreRefusedCheaply) {
  // The sanitizer's allocator maps its own address space as it goes: a limit on it is no
  // measure of what the decoder takes there.
  if (kAddressSanitizer) GTEST_SKIP() << "address-space limits do not apply under the address sanitizer";
  std::mt19937 rng(3);
  // 1-bit grey, 16000 wide: 40 rows of noise are 80 KB of image data, more than zlib needs
  // for the 32 MB of rows the claimed 16000 x 16000 would take, so only reading shows the lie.
  PngFixture noise;
  noise.Width = 16000;
  noise.Height = 40;
  noise.Depth = 1;
  noise.ColorType = 0;
  for (int y = 0; y < noise.Height; ++y) {
    Bytes row(2000);
    for (auto& v : row) v = static_cast<std::uint8_t>(rng());
    noise.Rows.push_back(row);
  }
  // RGBA, one row of a 16000 x 16000 picture: a few hundred bytes.
  PngFixture oneRow;
  oneRow.Width = 16000;
  oneRow.Height = 1;
  oneRow.ColorType = 6;
  oneRow.Rows = {Bytes(16000 * 4, 0x40)};
  // GIF: the screen and the frame say 16000 x 16000; one 1 x 1 frame's data follows.
  const GifFixture tiny{1, 1, 0, 0, 1, 1, false, -1, {0xFF0000, 0x00FF00}, {0}};
  Bytes gifTiny = WriteGif(tiny);
  for (std::size_t at : {6u, 8u, 19u + 5u, 19u + 7u}) {
    gifTiny.at(at) = 16000 & 0xFF;
    gifTiny.at(at + 1) = 16000 >> 8;
  }
  // GIF: 40 rows of noise of a 16000-wide frame (enough LZW data for 16000 x 16000 by its
  // bound), screen and frame then made 16000 high.
  GifFixture rows{16000, 40, 0, 0, 16000, 40, false, -1, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}, {}};
  for (int i = 0; i < 16000 * 40; ++i) rows.Indexes.push_back(static_cast<std::uint8_t>(rng() & 3));
  Bytes gifRows = WriteGif(rows);
  const std::size_t desc = 6 + 7 + 3 * 4;
  ASSERT_EQ(gifRows.at(desc), ',');
  for (std::size_t at : {8u, static_cast<unsigned>(desc + 7)}) {
    gifRows.at(at) = 16000 & 0xFF;
    gifRows.at(at + 1) = 16000 >> 8;
  }

  struct Case {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"PNG 16000 x 16000 RGBA, one row", PngCut(oneRow, 16000)},
      {"PNG 16000 x 16000 1-bit, 40 rows", PngCut(noise, 16000)},
      {"GIF 16000 x 16000, a 1 x 1 frame's data", gifTiny},
      {"GIF 16000 x 16000, 40 rows", gifRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(c.File.size()) + " bytes");
    EXPECT_EQ(DecodeLimited(c.File), 0) << "1 accepted, 2 out of memory";
  }
  // The same files with their true heights decode in the same limit: the limit is not what
  // refuses the lies.
  EXPECT_EQ(DecodeLimited(WritePng(noise)), 1);
  EXPECT_EQ(DecodeLimited(WriteGif(rows)), 1);
}

}  // namespace
