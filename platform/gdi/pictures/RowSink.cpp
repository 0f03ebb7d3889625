// Rows of a picture into its DIB, at full size or reduced to the size it is drawn at.
//
// The reduction is a box filter over exact areas: output pixel X covers the source interval
// [X * W / w, (X + 1) * W / w), so a source pixel falls into at most two output pixels on each
// axis and carries its share of area into each. Two output rows are accumulated at a time;
// nothing of the source is kept beyond the row being added.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/pictures/DibFormat.h"

namespace gdi {

namespace detail {

void FitSize(const PictureFit& fit, int width, int height, int& outWidth, int& outHeight) {
  outWidth = width;
  outHeight = height;
  if (!fit) return;
  const PictureSize want = fit(width, height);
  if (want.Width > 0) outWidth = std::clamp(want.Width, 1, width);
  if (want.Height > 0) outHeight = std::clamp(want.Height, 1, height);
}

namespace {

// Where each source position starts on the output axis, and the share of its unit that lies
// in that output cell.
void MapAxis(int source, int output, std::vector<int>& index, std::vector<float>& split) {
  index.resize(static_cast<std::size_t>(source));
  split.resize(static_cast<std::size_t>(source));
  const double unit = static_cast<double>(output) / source;
  for (int x = 0; x < source; ++x) {
    const double a = x * unit, b = (x + 1) * unit;
    int i = static_cast<int>(std::floor(a));
    i = std::clamp(i, 0, output - 1);
    const double edge = i + 1.0;
    index[static_cast<std::size_t>(x)] = i;
    split[static_cast<std::size_t>(x)] =
        b > edge && i + 1 < output ? static_cast<float>(edge - a) : static_cast<float>(unit);
  }
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

RowSink::RowSink(int width, int height, int channels, int outWidth, int outHeight, bool alpha)
    : FWidth(width),
      FHeight(height),
      FChannels(channels),
      FOutWidth(std::clamp(outWidth, 1, width)),
      FOutHeight(std::clamp(outHeight, 1, height)),
      FAlpha(alpha && channels == 4),
      FReduce(FOutWidth != width || FOutHeight != height) {
  CheckDimensions(width, height);
  if (channels != 3 && channels != 4) FailPicture("Unsupported row layout");
  FStride = static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(FOutWidth), static_cast<unsigned>(channels * 8)));
  FOutRow.assign(FStride, 0);
  if (!FReduce) return;
  MapAxis(width, FOutWidth, FIndex, FSplit);
  FUnitX = static_cast<float>(static_cast<double>(FOutWidth) / width);
  FUnitY = static_cast<float>(static_cast<double>(FOutHeight) / height);
  const std::size_t n = static_cast<std::size_t>(FOutWidth) * static_cast<std::size_t>(channels);
  FLine.assign(n, 0.f);
  FAccA.assign(n, 0.f);
  FAccB.assign(n, 0.f);
}

void RowSink::Append(const std::uint8_t* row) {
  const std::size_t total = FStride * static_cast<std::size_t>(FOutHeight);
  if (FBits.size() + FStride > FBits.capacity()) {
    // Doubling from a few rows, so what is held never runs far ahead of what the file has
    // delivered; once an eighth of the picture is there, the whole (a last copy of at most an
    // eighth instead of a half).
    std::size_t want = std::max(FBits.capacity() * 2, FStride * 16);
    if (want >= total / 4) want = total;
    FBits.reserve(std::min(want, total));
  }
  FBits.insert(FBits.end(), row, row + FStride);
  ++FEmitted;
}

void RowSink::Emit(const float* acc) {
  // acc holds area-weighted sums in output-pixel units: one output pixel's weights add up to
  // one, so the sums are the means (colours premultiplied by alpha when there is alpha).
  std::uint8_t* out = FOutRow.data();
  for (int x = 0; x < FOutWidth; ++x) {
    const float* p = acc + static_cast<std::size_t>(x) * static_cast<std::size_t>(FChannels);
    std::uint8_t* q = out + static_cast<std::size_t>(x) * static_cast<std::size_t>(FChannels);
    if (FAlpha) {
      const float a = p[3];
      const std::uint8_t ab = ToByte(a);
      q[3] = ab;
      for (int c = 0; c < 3; ++c) q[c] = ab == 0 ? 0 : ToByte(p[c] * 255.f / a);
    } else {
      for (int c = 0; c < FChannels; ++c) q[c] = ToByte(p[c]);
    }
  }
  Append(out);
}

void RowSink::Add(const std::uint8_t* row) {
  if (FAdded >= FHeight) FailPicture("Picture has more rows than its size");
  const int y = FAdded++;
  if (!FReduce) {
    std::memcpy(FOutRow.data(), row, static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FChannels));
    Append(FOutRow.data());
    return;
  }
  // The row across: each source pixel split between its output pixel and the next.
  const std::size_t ch = static_cast<std::size_t>(FChannels);
  std::fill(FLine.begin(), FLine.end(), 0.f);
  for (int x = 0; x < FWidth; ++x) {
    const std::uint8_t* s = row + static_cast<std::size_t>(x) * ch;
    const std::size_t i = static_cast<std::size_t>(FIndex[static_cast<std::size_t>(x)]);
    const float w0 = FSplit[static_cast<std::size_t>(x)], w1 = FUnitX - w0;
    float v[4];
    if (FAlpha) {
      const float a = s[3];
      v[0] = s[0] * a / 255.f, v[1] = s[1] * a / 255.f, v[2] = s[2] * a / 255.f, v[3] = a;
    } else {
      for (std::size_t c = 0; c < ch; ++c) v[c] = s[c];
    }
    float* d = FLine.data() + i * ch;
    for (std::size_t c = 0; c < ch; ++c) d[c] += w0 * v[c];
    if (w1 > 0.f)
      for (std::size_t c = 0; c < ch; ++c) d[ch + c] += w1 * v[c];
  }
  // And down: the same split between the output row being filled and the next one.
  const double unitY = static_cast<double>(FOutHeight) / FHeight;
  const double a = y * unitY, b = (y + 1) * unitY;
  const int target = std::clamp(static_cast<int>(std::floor(a)), 0, FOutHeight - 1);
  while (FEmitted < target) {
    Emit(FAccA.data());
    std::swap(FAccA, FAccB);
    std::fill(FAccB.begin(), FAccB.end(), 0.f);
  }
  const double edge = target + 1.0;
  const float w0 = b > edge && target + 1 < FOutHeight ? static_cast<float>(edge - a) : FUnitY;
  const float w1 = FUnitY - w0;
  for (std::size_t k = 0; k < FLine.size(); ++k) FAccA[k] += w0 * FLine[k];
  if (w1 > 0.f)
    for (std::size_t k = 0; k < FLine.size(); ++k) FAccB[k] += w1 * FLine[k];
}

Dib RowSink::Finish() {
  if (FAdded != FHeight) FailPicture("Picture data is cut short");
  if (FReduce)
    while (FEmitted < FOutHeight) {
      Emit(FAccA.data());
      std::swap(FAccA, FAccB);
      std::fill(FAccB.begin(), FAccB.end(), 0.f);
    }
  Dib dib = Dib::FromRows(FOutWidth, FOutHeight, FChannels * 8, std::move(FBits));
  FBits = {};
  return dib;
}

}  // namespace detail

namespace detail {
namespace {

Dib Reduce(const Dib& dib, int w, int h) {
  const bool alpha = dib.UsesAlpha();
  const int channels = alpha ? 4 : 3;
  RowSink sink(dib.Width(), dib.Height(), channels, w, h, alpha);
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(dib.Width()));
  std::vector<std::uint8_t> row(argb.size() * 4);
  for (int y = 0; y < dib.Height(); ++y) {
    DibRowToArgb(dib, y, argb.data());
    std::uint8_t* q = row.data();
    for (std::uint32_t v : argb) {
      *q++ = static_cast<std::uint8_t>(v);
      *q++ = static_cast<std::uint8_t>(v >> 8);
      *q++ = static_cast<std::uint8_t>(v >> 16);
      if (alpha) *q++ = static_cast<std::uint8_t>(v >> 24);
    }
    sink.Add(row.data());
  }
  Dib out = sink.Finish();
  out.SetAlphaDefined(alpha);
  return out;
}

}  // namespace

Dib FitDib(Dib dib, const PictureFit& fit) {
  if (dib.Empty()) return dib;
  int w = 0, h = 0;
  FitSize(fit, dib.Width(), dib.Height(), w, h);
  if (w == dib.Width() && h == dib.Height()) return dib;
  return Reduce(dib, w, h);
}

}  // namespace detail

Dib ReduceDib(const Dib& dib, int width, int height) {
  if (dib.Empty()) return dib;
  const int w = std::clamp(width, 1, dib.Width()), h = std::clamp(height, 1, dib.Height());
  if (w == dib.Width() && h == dib.Height()) return dib;
  return detail::Reduce(dib, w, h);
}

}  // namespace gdi
