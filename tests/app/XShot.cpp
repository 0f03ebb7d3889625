// Screenshots of an X window for the window tests, and their loose comparison with small
// reference pictures.
//
//   xshot grab WINDOW OUT.png
//       Waits until the window's picture has stopped changing (at most 10 s), then writes it.
//       WINDOW is an X window id (decimal or 0x...) or "root".
//   xshot thumb SHOT.png OUT.png FACTOR
//       Writes SHOT scaled down by FACTOR (each pixel the mean of a FACTOR x FACTOR block): how
//       reference pictures are made, once, from a screenshot someone has looked at.
//   xshot check SHOT.png REF.png FACTOR TOLERANCE X,Y [X,Y ...]
//       REF is SHOT's expected picture scaled down by FACTOR. SHOT must have REF's size times
//       FACTOR (within one block), and at each probe (SHOT's pixels) the block mean of SHOT may
//       differ from REF's pixel by at most TOLERANCE in each channel. Exit status 1 on a
//       mismatch, with each one on stderr.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Image {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;  // row-major, 3 bytes a pixel
  const std::uint8_t* At(int x, int y) const { return &Rgb[(static_cast<std::size_t>(y) * Width + x) * 3]; }
  bool operator==(const Image&) const = default;
};

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// --- PNG ------------------------------------------------------------------------------------

void WritePng(const Image& img, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("cannot create " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    Fail("cannot write " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.Width), static_cast<png_uint_32>(img.Height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.Height; ++y) png_write_row(png, img.At(0, y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) Fail("cannot write " + path);
}

Image ReadPng(const std::string& path) {
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&pi, path.c_str())) Fail("cannot read " + path + ": " + pi.message);
  pi.format = PNG_FORMAT_RGB;
  // References are small and screenshots screen-sized: anything bigger is not ours.
  if (pi.width == 0 || pi.height == 0 || pi.width > 8192 || pi.height > 8192) {
    png_image_free(&pi);
    Fail(path + ": implausible size");
  }
  Image img;
  img.Width = static_cast<int>(pi.width);
  img.Height = static_cast<int>(pi.height);
  img.Rgb.resize(static_cast<std::size_t>(img.Width) * img.Height * 3);
  if (!png_image_finish_read(&pi, nullptr, img.Rgb.data(), 0, nullptr)) Fail("cannot read " + path + ": " + pi.message);
  return img;
}

// --- X --------------------------------------------------------------------------------------

bool XFailed = false;
int OnXError(Display*, XErrorEvent*) {
  XFailed = true;
  return 0;
}

int Shift(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

Image Capture(Display* dpy, Window w) {
  XWindowAttributes a;
  XFailed = false;
  if (!XGetWindowAttributes(dpy, w, &a) || XFailed) Fail("no such window");
  if (a.map_state != IsViewable) Fail("the window is not shown");
  XImage* xi = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  XSync(dpy, False);
  if (xi == nullptr || XFailed) Fail("cannot read the window's pixels");
  Image img;
  img.Width = a.width;
  img.Height = a.height;
  img.Rgb.resize(static_cast<std::size_t>(a.width) * a.height * 3);
  const int rs = Shift(xi->red_mask), gs = Shift(xi->green_mask), bs = Shift(xi->blue_mask);
  const auto scale = [](unsigned long v, unsigned long mask, int shift) {
    const unsigned long max = mask >> shift;
    return static_cast<std::uint8_t>(max == 0 ? 0 : ((v & mask) >> shift) * 255 / max);
  };
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(xi, x, y);
      std::uint8_t* out = &img.Rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
      out[0] = scale(p, xi->red_mask, rs);
      out[1] = scale(p, xi->green_mask, gs);
      out[2] = scale(p, xi->blue_mask, bs);
    }
  XDestroyImage(xi);
  return img;
}

int Grab(const std::string& window, const std::string& out) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) Fail("cannot open the display (DISPLAY not set?)");
  XSetErrorHandler(OnXError);
  const Window w = window == "root" ? DefaultRootWindow(dpy) : static_cast<Window>(std::stoul(window, nullptr, 0));
  // Painting goes on for a moment after a window appears or a click; the picture counts once
  // two captures 300 ms apart agree.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  Image last = Capture(dpy, w);
  bool steady = false;
  while (!steady && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Image now = Capture(dpy, w);
    steady = now == last;
    last = std::move(now);
  }
  XCloseDisplay(dpy);
  if (!steady) std::fprintf(stderr, "xshot: the window kept changing; writing the last picture\n");
  WritePng(last, out);
  return 0;
}

// --- Comparing ------------------------------------------------------------------------------

// Mean of the factor x factor block of img whose top-left corner is (bx * factor, by * factor).
void BlockMean(const Image& img, int bx, int by, int factor, int mean[3]) {
  long sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = by * factor; y < std::min(img.Height, (by + 1) * factor); ++y)
    for (int x = bx * factor; x < std::min(img.Width, (bx + 1) * factor); ++x) {
      const std::uint8_t* p = img.At(x, y);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++n;
    }
  for (int c = 0; c < 3; ++c) mean[c] = n ? static_cast<int>(sum[c] / n) : 0;
}

int Factor(const char* s) {
  const int f = std::atoi(s);
  if (f < 1 || f > 64) Fail("FACTOR must be 1..64");
  return f;
}

int Thumb(const std::string& shotPath, const std::string& out, int factor) {
  const Image shot = ReadPng(shotPath);
  Image t;
  t.Width = shot.Width / factor;
  t.Height = shot.Height / factor;
  if (t.Width == 0 || t.Height == 0) Fail("the shot is smaller than one block");
  t.Rgb.resize(static_cast<std::size_t>(t.Width) * t.Height * 3);
  for (int y = 0; y < t.Height; ++y)
    for (int x = 0; x < t.Width; ++x) {
      int m[3];
      BlockMean(shot, x, y, factor, m);
      std::uint8_t* p = &t.Rgb[(static_cast<std::size_t>(y) * t.Width + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(m[c]);
    }
  WritePng(t, out);
  return 0;
}

int Check(const std::string& shotPath, const std::string& refPath, int factor, int tolerance,
          const std::vector<std::string>& probes) {
  const Image shot = ReadPng(shotPath), ref = ReadPng(refPath);
  int faults = 0;
  if (shot.Width / factor != ref.Width || shot.Height / factor != ref.Height) {
    std::fprintf(stderr, "xshot: %s is %dx%d, expected %dx%d (reference %dx%d at 1/%d)\n", shotPath.c_str(), shot.Width,
                 shot.Height, ref.Width * factor, ref.Height * factor, ref.Width, ref.Height, factor);
    return 1;
  }
  for (const std::string& probe : probes) {
    int x = 0, y = 0;
    if (std::sscanf(probe.c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= shot.Width || y >= shot.Height)
      Fail("bad probe " + probe);
    const int bx = std::min(x / factor, ref.Width - 1), by = std::min(y / factor, ref.Height - 1);
    int got[3];
    BlockMean(shot, bx, by, factor, got);
    const std::uint8_t* want = ref.At(bx, by);
    for (int c = 0; c < 3; ++c)
      if (std::abs(got[c] - want[c]) > tolerance) {
        std::fprintf(stderr, "xshot: %s at %d,%d is rgb(%d,%d,%d), expected rgb(%d,%d,%d) +- %d\n", shotPath.c_str(), x,
                     y, got[0], got[1], got[2], want[0], want[1], want[2], tolerance);
        ++faults;
        break;
      }
  }
  return faults == 0 ? 0 : 1;
}

void Usage() {
  std::fprintf(stderr,
               "usage: xshot grab WINDOW OUT.png\n"
               "       xshot thumb SHOT.png OUT.png FACTOR\n"
               "       xshot check SHOT.png REF.png FACTOR TOLERANCE X,Y [X,Y ...]\n");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "grab" && argc == 4) return Grab(argv[2], argv[3]);
    if (cmd == "thumb" && argc == 5) return Thumb(argv[2], argv[3], Factor(argv[4]));
    if (cmd == "check" && argc >= 7)
      return Check(argv[2], argv[3], Factor(argv[4]), std::atoi(argv[5]), std::vector<std::string>(argv + 6, argv + argc));
    Usage();
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xshot: %s\n", e.what());
    return 2;
  }
}
