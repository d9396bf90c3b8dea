/*
 * Draws into an in-memory RGBA pixel grid and turns it into PNG bytes. Every shape, whether
 * rectangle, ellipse, rounded rectangle, line or gradient, ends in Blend, which lays one colour
 * over one pixel with source-over alpha and a coverage factor and skips pixels off the canvas. The
 * antialiased shapes walk a bounding box, measure each pixel centre's signed distance to the
 * shape's edge and turn it into coverage through EdgeCoverage. Shade, Mix, Hash01 and ValueNoise
 * are free helpers for the drawings, and EncodePng flattens the pixels into RGBA, RGB or grey rows
 * for libpng's simplified writer.
 */
#include "sample/canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "writers/keyed_data_file.h"

namespace sample {

namespace {

// Rounds to the nearest integer before clamping, so 254.6 becomes 255 and -3 becomes 0; every
// computed channel passes through here.
uint8_t ClampByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The cubic 3t² - 2t³ has zero slope at 0 and 1, so noise shows no creases at cell borders; t =
// 0.25 gives 0.15625.
double SmoothStep(double t) { return t * t * (3 - 2 * t); }

// Coverage of a pixel whose centre lies `distance` inside (positive) or outside (negative) an edge.
double EdgeCoverage(double distance) { return std::clamp(distance + 0.5, 0.0, 1.0); }

}  // namespace

// Darkening scales each channel by (255 + amount) / 255, lightening moves it that share of the way
// to 255: v = 100 with amount -51 gives 80, with amount 51 gives 131.
Rgba Shade(Rgba c, int amount) {
  auto move = [amount](uint8_t v) {
    return amount < 0 ? ClampByte(v * (255.0 + amount) / 255.0) : ClampByte(v + (255.0 - v) * amount / 255.0);
  };
  return Rgba{move(c.r), move(c.g), move(c.b), c.a};
}

Rgba Mix(Rgba a, Rgba b, double t) {
  // The uint8_t arguments promote to int, so y - x may be negative; a t outside 0..1 extrapolates
  // and ClampByte keeps the result in range.
  auto mix = [t](uint8_t x, uint8_t y) { return ClampByte(x + (y - x) * t); };
  return Rgba{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

double Hash01(int x, int y, uint32_t seed) {
  // Unsigned multiplication wraps modulo 2^32, so any coordinates, negative ones included after
  // the cast, hash without overflow, and the same (x, y, seed) always gives the same value.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits divided by 0xFFFFFF give a value from 0 to 1 inclusive.
  return (h & 0xFFFFFF) / static_cast<double>(0xFFFFFF);
}

double ValueNoise(double x, double y, double cell, uint32_t seed, int period, int periodY) {
  if (periodY < 0) periodY = period;
  const double fx = x / cell, fy = y / cell;
  // floor rather than truncation keeps negative coordinates in the right cell: fx = -0.5 falls in
  // cell -1.
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double tx = SmoothStep(fx - x0), ty = SmoothStep(fy - y0);
  auto at = [&](int gx, int gy) {
    // The double modulo also wraps negative grid indices: gx = -1 with period 4 gives (-1 + 4) % 4
    // = 3.
    if (period > 0) gx = ((gx % period) + period) % period;
    if (periodY > 0) gy = ((gy % periodY) + periodY) % periodY;
    return Hash01(gx, gy, seed);
  };
  // Bilinear blend of the four corner values with eased weights; for x = 5 and cell 4, fx = 1.25,
  // so x0 = 1 and tx = 0.15625.
  const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
  const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Pixels are stored row by row at index y * width + x; the count is computed in size_t so the
// product of the int dimensions cannot overflow int.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, Rgba{0, 0, 0, 0}) {}

Rgba Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgba{0, 0, 0, 0};
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Canvas::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::Blend(int x, int y, Rgba c, double coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The source alpha is scaled by the clamped coverage; returning when it is zero also keeps oa
  // above zero for the division below.
  const double sa = c.a / 255.0 * std::clamp(coverage, 0.0, 1.0);
  if (sa <= 0) return;
  Rgba& d = pixels_[static_cast<size_t>(y) * width_ + x];
  const double da = d.a / 255.0;
  // Straight (not premultiplied) source-over: oa = sa + da(1 - sa), and each channel is the
  // alpha-weighted sum divided by oa. Half-transparent red over opaque white gives oa = 1 and
  // (255, 128, 128).
  const double oa = sa + da * (1 - sa);
  auto channel = [&](uint8_t s, uint8_t dst) { return ClampByte((s * sa + dst * da * (1 - sa)) / oa); };
  d = Rgba{channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), ClampByte(oa * 255)};
}

void Canvas::Fill(Rgba c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Canvas::FillRect(int x, int y, int w, int h, Rgba c) {
  // A width or height of zero or less draws nothing; pixels outside the canvas are dropped one by
  // one in Blend.
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Blend(i, j, c);
}

void Canvas::SetRect(int x, int y, int w, int h, Rgba c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, c);
}

// The side strips start one row down and are h - 2 tall so the corners are blended once; with h of
// 2 or less no side strips are drawn.
void Canvas::FrameRect(int x, int y, int w, int h, Rgba c) {
  FillRect(x, y, w, 1, c);
  FillRect(x, y + h - 1, w, 1, c);
  FillRect(x, y + 1, 1, h - 2, c);
  FillRect(x + w - 1, y + 1, 1, h - 2, c);
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, Rgba c) {
  if (rx <= 0 || ry <= 0) return;
  // The box is padded by a pixel on every side so the antialiased fringe is visited too.
  const int x0 = static_cast<int>(std::floor(cx - rx - 1)), x1 = static_cast<int>(std::ceil(cx + rx + 1));
  const int y0 = static_cast<int>(std::floor(cy - ry - 1)), y1 = static_cast<int>(std::ceil(cy + ry + 1));
  const double r = std::min(rx, ry);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      const double d = std::sqrt(dx * dx + dy * dy);
      // (1 - d) * r approximates the pixel distance to the edge using the smaller radius: for a
      // circle of radius 10, a centre 9.5 away gets coverage 1, one 10.5 away gets 0.
      Blend(x, y, c, EdgeCoverage((1 - d) * r));
    }
}

void Canvas::FillRoundRect(double x, double y, double w, double h, double radius, Rgba c) {
  // Capping the radius at half the smaller side turns an oversized radius into a capsule or circle
  // instead of overlapping corners.
  radius = std::min({radius, w / 2, h / 2});
  for (int py = static_cast<int>(std::floor(y)); py < static_cast<int>(std::ceil(y + h)); ++py)
    for (int px = static_cast<int>(std::floor(x)); px < static_cast<int>(std::ceil(x + w)); ++px) {
      const double sx = px + 0.5, sy = py + 0.5;
      // Signed distance to the rounded rectangle (positive inside).
      const double qx = std::abs(sx - (x + w / 2)) - (w / 2 - radius);
      const double qy = std::abs(sy - (y + h / 2)) - (h / 2 - radius);
      // q is the offset past the inner box shrunk by the radius; outside that box the hypot
      // measures to its edge or corner, inside the min term goes negative, so radius - outside is
      // positive inside the shape.
      const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
      Blend(px, py, c, EdgeCoverage(radius - outside));
    }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double thickness, Rgba c) {
  const double half = thickness / 2;
  const int minX = static_cast<int>(std::floor(std::min(x0, x1) - half - 1));
  const int maxX = static_cast<int>(std::ceil(std::max(x0, x1) + half + 1));
  const int minY = static_cast<int>(std::floor(std::min(y0, y1) - half - 1));
  const int maxY = static_cast<int>(std::ceil(std::max(y0, y1) + half + 1));
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) {
      const double px = x + 0.5 - x0, py = y + 0.5 - y0;
      // Projects the pixel centre onto the segment and clamps t to 0..1, which gives the round
      // ends; a zero-length segment draws a dot of the given thickness.
      const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
      const double d = std::hypot(px - t * dx, py - t * dy);
      Blend(x, y, c, EdgeCoverage(half - d));
    }
}

void Canvas::VerticalGradient(int x, int y, int w, int h, Rgba top, Rgba bottom) {
  for (int j = 0; j < h; ++j) {
    // Dividing by h - 1 makes the first row exactly top and the last exactly bottom; a height of 1
    // uses top alone.
    const Rgba c = Mix(top, bottom, h > 1 ? j / static_cast<double>(h - 1) : 0.0);
    for (int i = 0; i < w; ++i) Blend(x + i, y + j, c);
  }
}

void Canvas::Draw(const Canvas& source, int x, int y) {
  for (int j = 0; j < source.height(); ++j)
    for (int i = 0; i < source.width(); ++i) Blend(x + i, y + j, source.Get(i, j));
}

std::vector<uint8_t> EncodePng(const Canvas& canvas, bool withAlpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width());
  image.height = static_cast<png_uint_32>(canvas.height());
  // An opaque picture in shades of grey (a transition's rule) is stored as one grey channel: a third of
  // the data to store and to decode, the same pixels once read.
  const bool grey = !withAlpha && std::all_of(canvas.pixels().begin(), canvas.pixels().end(),
                                              [](const Rgba& p) { return p.r == p.g && p.g == p.b; });
  image.format = withAlpha ? PNG_FORMAT_RGBA : grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  // The channel count must match the chosen format, because the raw rows are packed with no
  // padding and a row stride of 0 leaves libpng to derive it.
  const int channels = withAlpha ? 4 : grey ? 1 : 3;
  std::vector<uint8_t> raw;
  raw.reserve(canvas.pixels().size() * channels);
  for (const Rgba& p : canvas.pixels()) {
    raw.push_back(p.r);
    if (grey) continue;
    raw.push_back(p.g);
    raw.push_back(p.b);
    if (withAlpha) raw.push_back(p.a);
  }
  png_alloc_size_t size = 0;
  // Called twice: first with no buffer to learn the size, then into a buffer of that size, after
  // which size holds the bytes written. Either failure yields an empty vector.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr)) return {};
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, raw.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

bool WritePng(const std::filesystem::path& path, const Canvas& canvas, bool withAlpha) {
  const std::vector<uint8_t> bytes = EncodePng(canvas, withAlpha);
  // An empty encoding counts as failure and no file is written.
  return !bytes.empty() && WriteHostFile(path, bytes);
}

}  // namespace sample
