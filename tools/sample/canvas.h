#pragma once
// An RGBA picture the sample game's graphics are drawn into, with the few shapes the drawings need,
// and its PNG encoding.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sample {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

constexpr Rgba Opaque(int r, int g, int b) {
  return Rgba{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}
constexpr Rgba WithAlpha(Rgba c, int a) { return Rgba{c.r, c.g, c.b, static_cast<uint8_t>(a)}; }
// c moved toward black (amount < 0) or white (amount > 0), amount in -255..255; alpha kept.
Rgba Shade(Rgba c, int amount);
// a + (b - a) * t, t in 0..1, alpha included.
Rgba Mix(Rgba a, Rgba b, double t);

// A repeatable hash of integer coordinates and a seed, in 0..1: the grain of the drawn surfaces.
double Hash01(int x, int y, uint32_t seed);
// Smooth value noise over a grid of the given cell size, in 0..1; wraps every `period` cells across and
// every `periodY` cells down when they are above 0 (so tiled surfaces join without seams). periodY -1
// takes `period`.
double ValueNoise(double x, double y, double cell, uint32_t seed, int period = 0, int periodY = -1);

class Canvas {
 public:
  Canvas(int width, int height);  // fully transparent
  int width() const { return width_; }
  int height() const { return height_; }

  Rgba Get(int x, int y) const;
  // Replaces a pixel (no blending); outside the canvas nothing happens.
  void Set(int x, int y, Rgba c);
  // Draws c over the pixel with its alpha (source-over), optionally scaled by coverage 0..1.
  void Blend(int x, int y, Rgba c, double coverage = 1.0);

  void Fill(Rgba c);
  void FillRect(int x, int y, int w, int h, Rgba c);          // blended
  void SetRect(int x, int y, int w, int h, Rgba c);           // replaced
  void FrameRect(int x, int y, int w, int h, Rgba c);         // 1-pixel outline, blended
  // Filled ellipse centred at (cx, cy) with radii rx, ry, its edge antialiased.
  void FillEllipse(double cx, double cy, double rx, double ry, Rgba c);
  void FillCircle(double cx, double cy, double r, Rgba c) { FillEllipse(cx, cy, r, r, c); }
  // A rounded rectangle, its corners of radius `radius`, antialiased.
  void FillRoundRect(double x, double y, double w, double h, double radius, Rgba c);
  // A line of the given thickness with round ends, antialiased.
  void Line(double x0, double y0, double x1, double y1, double thickness, Rgba c);
  // Vertical gradient from top to bottom colour over the rectangle.
  void VerticalGradient(int x, int y, int w, int h, Rgba top, Rgba bottom);
  // Copies another canvas onto this one at (x, y), blended.
  void Draw(const Canvas& source, int x, int y);

  const std::vector<Rgba>& pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<Rgba> pixels_;
};

// PNG bytes of the canvas: 8-bit RGBA, or 8-bit RGB when withAlpha is false (alpha dropped; 8-bit grey
// when every pixel is a shade of grey).
std::vector<uint8_t> EncodePng(const Canvas& canvas, bool withAlpha = true);
bool WritePng(const std::filesystem::path& path, const Canvas& canvas, bool withAlpha = true);

}  // namespace sample
