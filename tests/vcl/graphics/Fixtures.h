#pragma once
// Tiny picture files for the graphics tests, each stating what it holds: BMP and ICO written
// byte by byte, PNG with our encoder, JPEG and GIF with their libraries' encoders.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/String.h"

using Bytes = std::vector<std::uint8_t>;

// Pixels are 0xRRGGBB (0xAARRGGBB where alpha counts), top row first.
Bytes BmpFile24(int width, int height, const std::vector<std::uint32_t>& rgb);
Bytes IcoFile32(int width, int height, const std::vector<std::uint32_t>& argb);  // straight alpha
Bytes PngFile(int width, int height, const std::vector<std::uint32_t>& argb);    // straight alpha
Bytes JpegFile(int width, int height, std::uint32_t rgb);                        // one colour
Bytes GifFile(int width, int height, const std::vector<std::uint32_t>& palette, const Bytes& indexes);

// A folder of its own for one test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  String File(const std::string& name, const Bytes& content) const;  // writes it, gives its path
  String Path(const std::string& name) const;

 private:
  std::filesystem::path FDir;
};

// |a - b| of the largest channel of two 0xRRGGBB values.
int ChannelDistance(std::uint32_t a, std::uint32_t b);
