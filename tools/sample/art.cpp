/*
 * Draws every picture of the sample game in code onto Canvas objects: the tile sheet and the
 * animated water autotile, the character and shadow sheets, the sky panorama, the title picture,
 * the window skin, the cursors, the item icons and the rule image. Each tile has its own Draw
 * function that paints a T by T square at (ox, oy); TileSetImage calls them one at a time on a
 * scratch canvas and copies each into its place on the sheet. Variation comes from Hash01 and
 * ValueNoise with fixed seeds rather than a random source, and shading from Shade and Mix on a few
 * base colours.
 */
#include "sample/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace sample {

namespace {

// The side of one tile in pixels; every tile function paints a T by T square whose top-left is
// (ox, oy).
constexpr int T = kTileSize;
constexpr double kPi = 3.14159265358979323846;

// The dark rim: most shapes are drawn first in this colour one pixel larger, then in their own
// colour on top.
const Rgba kOutline = Opaque(34, 26, 30);
// Shared by the grass tiles, the cliff lip and the bank of the water autotile, so their grass
// matches.
const Rgba kGrassBase = Opaque(92, 160, 74);

// Grain of a surface: blotches of smooth noise (seamless over a tile) and a per-pixel speckle.
void Surface(Canvas& c, int ox, int oy, Rgba base, int blotch, int speckle, uint32_t seed) {
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      const double n = ValueNoise(x, y, 8, seed, T / 8) - 0.5;
      const double s = Hash01(x, y, seed + 7) - 0.5;
      // Both noise values lose 0.5 and are doubled, so a value of 0 or 1 shifts the shade by minus
      // or plus blotch (for n) or speckle (for s); with blotch 22, a noise value of 0.75 adds 11.
      c.Set(ox + x, oy + y, Shade(base, static_cast<int>(n * 2 * blotch + s * 2 * speckle)));
    }
}

void GrassSurface(Canvas& c, int ox, int oy, uint32_t seed) {
  Surface(c, ox, oy, kGrassBase, 22, 10, seed);
  // Short blades: darker strokes with a light tip.
  for (int i = 0; i < 14; ++i) {
    // For Hash01 values in [0, 1), x runs from 1 to T - 2 and y from 4 to T - 2, so the tip one
    // column aside and two rows up stays inside the tile.
    const int x = static_cast<int>(Hash01(i, 1, seed) * (T - 2)) + 1;
    const int y = static_cast<int>(Hash01(i, 2, seed) * (T - 5)) + 4;
    c.Set(ox + x, oy + y, Shade(kGrassBase, -60));
    c.Set(ox + x, oy + y - 1, Shade(kGrassBase, -45));
    // The light tip leans right for odd blades and left for even ones.
    c.Set(ox + x + (i % 2 ? 1 : -1), oy + y - 2, Shade(kGrassBase, 40));
  }
}

// Plain grass, tufts and the cliff lip use seeds 11, 12 and 13, so their grain differs while the
// base colour stays the same.
void DrawGrass(Canvas& c, int ox, int oy) { GrassSurface(c, ox, oy, 11); }

void DrawGrassTufts(Canvas& c, int ox, int oy) {
  GrassSurface(c, ox, oy, 12);
  const Rgba petals[3] = {Opaque(250, 250, 240), Opaque(250, 220, 80), Opaque(190, 170, 250)};
  for (int i = 0; i < 5; ++i) {
    // Flowers lie between 4 and 28 on each axis; the petal colour cycles with i % 3, and a yellow
    // centre pixel is set last.
    const double x = 4 + Hash01(i, 3, 5) * 24, y = 4 + Hash01(i, 4, 5) * 24;
    c.FillCircle(ox + x, oy + y, 1.6, petals[i % 3]);
    c.Set(ox + static_cast<int>(x), oy + static_cast<int>(y), Opaque(240, 180, 40));
  }
}

void DrawPath(Canvas& c, int ox, int oy) {
  const Rgba base = Opaque(196, 166, 112);
  Surface(c, ox, oy, base, 18, 12, 21);
  for (int i = 0; i < 7; ++i) {
    const double x = 3 + Hash01(i, 5, 21) * 26, y = 3 + Hash01(i, 6, 21) * 26;
    const double r = 1.2 + Hash01(i, 7, 21) * 1.6;
    // Each pebble is first drawn slightly larger and 0.6 lower in a dark shade as its shadow; the
    // pebble itself is lighter for odd i and darker for even i.
    c.FillEllipse(ox + x, oy + y + 0.6, r + 0.3, r * 0.7 + 0.3, Shade(base, -55));
    c.FillEllipse(ox + x, oy + y, r, r * 0.7, Shade(base, i % 2 ? 35 : -20));
  }
}

void DrawStoneFloor(Canvas& c, int ox, int oy) {
  const Rgba base = Opaque(150, 150, 158);
  Surface(c, ox, oy, base, 12, 8, 31);
  for (int row = 0; row < 2; ++row) {
    // Two rows of slabs, each with a dark line and a light line below it along its top; the second
    // row's seams move by 8, so the joints are staggered.
    const int y0 = row * 16, shift = row * 8;
    for (int x = 0; x < T; ++x) {
      c.Set(ox + x, oy + y0, Shade(base, -70));
      c.Set(ox + x, oy + y0 + 1, Shade(base, 30));
    }
    for (int seam : {shift, shift + 16}) {
      // A seam at or past T wraps with % T, and its light column (sx + 1) % T wraps to column 0
      // when the seam sits in the last column.
      const int sx = seam % T;
      for (int y = y0; y < y0 + 16; ++y) {
        c.Set(ox + sx, oy + y, Shade(base, -70));
        c.Set(ox + (sx + 1) % T, oy + y, Shade(base, 25));
      }
    }
  }
}

void DrawWoodFloor(Canvas& c, int ox, int oy) {
  for (int plank = 0; plank < 4; ++plank) {
    const Rgba base = Shade(Opaque(170, 118, 70), plank % 2 ? -12 : 6);
    // One seam column per plank, from Hash01 of the plank number.
    const int seam = static_cast<int>(Hash01(plank, 0, 41) * T);
    for (int y = plank * 8; y < plank * 8 + 8; ++y)
      for (int x = 0; x < T; ++x) {
        // The inner sine of y bends the grain lines as they run across the plank.
        const double grain = std::sin((x + plank * 13) * 0.45 + std::sin(y * 1.7) * 1.5) * 10;
        Rgba p = Shade(base, static_cast<int>(grain + (Hash01(x, y, 42) - 0.5) * 10));
        // The checks run in order and the last match wins: the seam column overrides the plank's
        // top and bottom lines, and the bottom dark row (7) and top light row (0) override the
        // grain.
        if (y % 8 == 7) p = Shade(base, -80);
        if (y % 8 == 0) p = Shade(base, 25);
        if (x == seam) p = Shade(base, -70);
        c.Set(ox + x, oy + y, p);
      }
  }
}

void DrawRoof(Canvas& c, int ox, int oy) {
  const Rgba base = Opaque(178, 62, 52);
  // The dark fill shows through as the gaps between the rounded roof tiles.
  c.SetRect(ox, oy, T, T, Shade(base, -90));
  for (int row = 0; row < 4; ++row)
    for (int k = -1; k < 5; ++k) {
      const double x = k * 8 + (row % 2) * 4, y = row * 8;
      // Each roof tile is a dark rounded shape 9 high with a lighter one 7.5 high on top, leaving
      // a dark lip along its lower edge, then a 3-pixel highlight near its top.
      c.FillRoundRect(ox + x + 0.5, oy + y, 7, 9, 3, Shade(base, -35));
      c.FillRoundRect(ox + x + 0.5, oy + y, 7, 7.5, 3, Shade(base, static_cast<int>(Hash01(k, row, 51) * 30)));
      c.FillRect(ox + static_cast<int>(x) + 2, oy + static_cast<int>(y) + 1, 3, 1, Shade(base, 60));
    }
}

void DrawRoofEdge(Canvas& c, int ox, int oy) {
  DrawRoof(c, ox, oy);
  // The eave: a dark wooden beam along the bottom with its shadow.
  c.SetRect(ox, oy + 24, T, 6, Opaque(92, 54, 36));
  c.SetRect(ox, oy + 24, T, 1, Opaque(140, 92, 60));
  c.SetRect(ox, oy + 30, T, 2, Opaque(50, 30, 24));
}

void DrawBrick(Canvas& c, int ox, int oy) {
  const Rgba mortar = Opaque(206, 196, 176);
  c.SetRect(ox, oy, T, T, mortar);
  for (int row = 0; row < 4; ++row)
    for (int k = -1; k < 3; ++k) {
      // Bricks 16 wide and 8 high, odd rows shifted by 8; k from -1 draws the brick cut by the
      // left edge, and pixels outside the tile are skipped.
      const int x = k * 16 + (row % 2) * 8, y = row * 8;
      const Rgba brick = Shade(Opaque(176, 96, 66), static_cast<int>((Hash01(k + 9, row, 61) - 0.5) * 40));
      // i and j start at 1, so the first column and row of each brick stay mortar.
      for (int j = 1; j < 8; ++j)
        for (int i = 1; i < 16; ++i) {
          const int px = x + i;
          if (px < 0 || px >= T) continue;
          Rgba p = Shade(brick, static_cast<int>((Hash01(px, y + j, 62) - 0.5) * 18));
          if (j == 1) p = Shade(p, 30);
          if (j == 7) p = Shade(p, -35);
          c.Set(ox + px, oy + y + j, p);
        }
    }
}

void DrawStoneWall(Canvas& c, int ox, int oy) {
  const Rgba mortar = Opaque(70, 68, 74);
  c.SetRect(ox, oy, T, T, mortar);
  // Row heights are 11, 10 and 11; y adds each height, so rows stack without gaps.
  const int heights[3] = {11, 10, 11};
  int y = 0;
  for (int row = 0; row < 3; ++row) {
    const int h = heights[row];
    for (int k = -1; k < 3; ++k) {
      const int x = k * 16 + (row % 2) * 8;
      const Rgba stone = Shade(Opaque(140, 138, 132), static_cast<int>((Hash01(k + 3, row, 71) - 0.5) * 36));
      for (int j = 1; j < h; ++j)
        for (int i = 1; i < 16; ++i) {
          const int px = x + i;
          if (px < 0 || px >= T) continue;
          Rgba p = Shade(stone, static_cast<int>((Hash01(px, y + j, 72) - 0.5) * 16));
          // The top and left inner edges get a highlight and the bottom and right ones a shadow;
          // at the corners both apply.
          if (j == 1 || i == 1) p = Shade(p, 35);
          if (j == h - 1 || i == 15) p = Shade(p, -40);
          c.Set(ox + px, oy + y + j, p);
        }
    }
    y += h;
  }
}

void DrawDoorway(Canvas& c, int ox, int oy) {
  DrawBrick(c, ox, oy);
  // A wooden frame around an open doorway, dark inside, a warm light on the floor.
  c.FillRoundRect(ox + 4, oy + 2, 24, 32, 9, Opaque(96, 60, 36));
  c.FillRoundRect(ox + 7, oy + 5, 18, 30, 7, Opaque(36, 24, 20));
  c.VerticalGradient(ox + 7, oy + 20, 18, 12, WithAlpha(Opaque(255, 200, 120), 0), WithAlpha(Opaque(255, 190, 110), 90));
  c.FillRect(ox + 4, oy + 30, 24, 2, Opaque(120, 80, 50));
}

void DrawCounter(Canvas& c, int ox, int oy) {
  const Rgba top = Opaque(206, 160, 104), front = Opaque(140, 90, 52);
  c.SetRect(ox, oy, T, 13, top);
  for (int x = 0; x < T; ++x) {
    // The top's first row is lightened and row 12 darkened as its front edge; rows between get
    // dark flecks only where Hash01 exceeds 0.85.
    c.Set(ox + x, oy, Shade(top, 50));
    c.Set(ox + x, oy + 12, Shade(top, -60));
    for (int y = 1; y < 12; ++y)
      if (Hash01(x, y, 81) > 0.85) c.Set(ox + x, oy + y, Shade(top, -18));
  }
  for (int y = 13; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      Rgba p = Shade(front, static_cast<int>((Hash01(x, y, 82) - 0.5) * 14));
      // Panels come from a dark column every 8 pixels with a light one beside it; row 13 and the
      // last two rows are checked last, so they win over the panel lines.
      if (x % 8 == 0) p = Shade(front, -45);
      if (x % 8 == 1) p = Shade(front, 20);
      if (y == 13) p = Shade(front, -70);
      if (y >= T - 2) p = Shade(front, -55);
      c.Set(ox + x, oy + y, p);
    }
}

void DrawBush(Canvas& c, int ox, int oy) {
  const Rgba dark = Opaque(38, 96, 44), mid = Opaque(56, 128, 56), light = Opaque(104, 176, 84);
  const double blobs[6][3] = {{9, 21, 8}, {22, 21, 8.5}, {16, 15, 9}, {6, 25, 6}, {26, 25, 6}, {16, 24, 8}};
  // Each pass draws every blob before the next pass starts, so the outline lies under all bodies
  // and each lighter layer over every darker one; each layer shifts up and left, lighting the bush
  // from the top left.
  for (const auto& b : blobs) c.FillCircle(ox + b[0], oy + b[1] + 1, b[2] + 1, kOutline);
  for (const auto& b : blobs) c.FillCircle(ox + b[0], oy + b[1], b[2], dark);
  for (const auto& b : blobs) c.FillCircle(ox + b[0] - 1, oy + b[1] - 1.5, b[2] * 0.7, mid);
  for (const auto& b : blobs) c.FillCircle(ox + b[0] - 2, oy + b[1] - 3, b[2] * 0.3, light);
}

// A tree two tiles high, drawn whole and cut into its upper and lower tile.
Canvas TreeImage() {
  // The trunk, its highlight and the ground shadow come first so the crown blobs lie over the
  // trunk's top.
  Canvas tree(T, 2 * T);
  const Rgba bark = Opaque(110, 72, 44);
  tree.FillRect(12, 34, 8, 26, kOutline);
  tree.FillRect(13, 34, 6, 25, bark);
  tree.FillRect(14, 36, 2, 20, Shade(bark, 30));
  tree.FillEllipse(16, 60, 9, 3, WithAlpha(Opaque(0, 0, 0), 70));
  const double blobs[7][3] = {{16, 14, 11}, {8, 24, 9}, {24, 24, 9}, {16, 28, 10}, {10, 14, 7}, {22, 14, 7}, {16, 36, 7}};
  for (const auto& b : blobs) tree.FillCircle(b[0], b[1] + 1, b[2] + 1, kOutline);
  for (const auto& b : blobs) tree.FillCircle(b[0], b[1], b[2], Opaque(40, 110, 56));
  for (const auto& b : blobs) tree.FillCircle(b[0] - 1.5, b[1] - 2, b[2] * 0.65, Opaque(60, 146, 66));
  for (const auto& b : blobs) tree.FillCircle(b[0] - 3, b[1] - 4, b[2] * 0.25, Opaque(120, 196, 96));
  return tree;
}

void DrawTreePart(Canvas& c, int ox, int oy, bool top) {
  // Built once on first use and shared by both halves; the top half reads rows 0 to T - 1, the
  // trunk half rows T to 2T - 1.
  static const Canvas tree = TreeImage();
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) c.Set(ox + x, oy + y, tree.Get(x, y + (top ? 0 : T)));
}

void DrawFlowers(Canvas& c, int ox, int oy) {
  const Rgba petals[4] = {Opaque(236, 72, 84), Opaque(250, 214, 64), Opaque(250, 250, 250), Opaque(200, 120, 230)};
  for (int i = 0; i < 6; ++i) {
    const double x = 5 + Hash01(i, 8, 91) * 22, y = 8 + Hash01(i, 9, 91) * 18;
    c.Line(ox + x, oy + y, ox + x, oy + y + 5, 1.2, Opaque(50, 120, 50));
    for (int k = 0; k < 5; ++k) {
      // Five petals sit 2 pixels from the centre at steps of 72 degrees, each flower's stem
      // running 5 pixels down from its centre.
      const double a = k * 2 * kPi / 5;
      c.FillCircle(ox + x + std::cos(a) * 2, oy + y + std::sin(a) * 2, 1.5, petals[i % 4]);
    }
    c.FillCircle(ox + x, oy + y, 1.1, Opaque(250, 190, 40));
  }
}

void DrawFence(Canvas& c, int ox, int oy) {
  const Rgba wood = Opaque(172, 124, 74);
  for (int rail : {10, 20}) {
    // The rails at 10 and 20 come first so the posts at 3 and 23 are drawn over them.
    c.FillRect(ox, oy + rail - 1, T, 6, kOutline);
    c.FillRect(ox, oy + rail, T, 4, wood);
    c.FillRect(ox, oy + rail, T, 1, Shade(wood, 40));
  }
  for (int post : {3, 23}) {
    c.FillRoundRect(ox + post - 1, oy + 4, 8, 26, 2, kOutline);
    c.FillRoundRect(ox + post, oy + 5, 6, 24, 2, Shade(wood, -10));
    c.FillRect(ox + post + 1, oy + 6, 2, 21, Shade(wood, 35));
  }
}

void DrawRock(Canvas& c, int ox, int oy) {
  // Drawn back to front: ground shadow, rim, body, lit upper-left patch, highlight, then a crack
  // line.
  c.FillEllipse(ox + 16, oy + 26, 13, 4, WithAlpha(Opaque(0, 0, 0), 70));
  c.FillEllipse(ox + 16, oy + 19, 13, 11, kOutline);
  c.FillEllipse(ox + 16, oy + 19, 12, 10, Opaque(132, 130, 128));
  c.FillEllipse(ox + 13, oy + 15, 7, 5, Opaque(170, 168, 164));
  c.FillEllipse(ox + 11, oy + 13, 2.5, 1.8, Opaque(214, 212, 206));
  c.Line(ox + 18, oy + 18, ox + 23, oy + 24, 1, Opaque(96, 94, 92));
}

void DrawCliffLip(Canvas& c, int ox, int oy) {
  GrassSurface(c, ox, oy, 13);
  const Rgba rock = Opaque(128, 104, 84);
  for (int x = 0; x < T; ++x) {
    // Each column's edge row is 20 plus a small wave and jitter; for Hash01 in [0, 1) the rounded
    // sum runs from -2 to 3, so the edge lies between rows 18 and 23.
    const int edge = 20 + static_cast<int>(std::round(std::sin(x * 0.55) * 1.5 + Hash01(x, 0, 14) * 1.5));
    c.Set(ox + x, oy + edge - 1, Shade(kGrassBase, 45));
    for (int y = edge; y < T; ++y) {
      // The rock darkens by 2 per row below the edge, the edge row itself is darkest, and pixels
      // where (x + y / 3) % 9 is 0 form slanting dark streaks.
      Rgba p = Shade(rock, static_cast<int>((Hash01(x, y, 15) - 0.5) * 24 - (y - edge) * 2));
      if (y == edge) p = Shade(rock, -60);
      if ((x + y / 3) % 9 == 0) p = Shade(p, -30);
      c.Set(ox + x, oy + y, p);
    }
  }
}

void DrawCliffFace(Canvas& c, int ox, int oy) {
  const Rgba rock = Opaque(118, 94, 76);
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      // Layers run across the face as a sine of y, bent by the noise so they waver.
      const double strata = std::sin(y * 0.8 + ValueNoise(x, y, 8, 16, T / 8) * 4) * 12;
      Rgba p = Shade(rock, static_cast<int>(strata + (Hash01(x, y, 17) - 0.5) * 20));
      if ((x * 3 + y) % 23 == 0) p = Shade(p, -45);
      c.Set(ox + x, oy + y, p);
    }
}

void DrawCarpet(Canvas& c, int ox, int oy) {
  const Rgba base = Opaque(150, 40, 48);
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      // d is the city-block distance from the middle of the 16-pixel cell holding the pixel: (8,
      // 8) gives 0 and a light centre, (2, 8) gives 6 and the gold diamond.
      const int d = std::abs((x % 16) - 8) + std::abs((y % 16) - 8);
      Rgba p = Shade(base, static_cast<int>((Hash01(x, y, 19) - 0.5) * 12));
      if (d == 6) p = Opaque(214, 170, 70);
      if (d < 2) p = Shade(base, 40);
      c.Set(ox + x, oy + y, p);
    }
}

void DrawTable(Canvas& c, int ox, int oy) {
  const Rgba wood = Opaque(160, 104, 60);
  // The legs are drawn before the top so the top covers their upper ends.
  for (int leg : {5, 24}) {
    c.FillRect(ox + leg - 1, oy + 14, 5, 16, kOutline);
    c.FillRect(ox + leg, oy + 14, 3, 15, Shade(wood, -30));
  }
  c.FillRoundRect(ox + 1, oy + 5, 30, 13, 3, kOutline);
  c.FillRoundRect(ox + 2, oy + 6, 28, 11, 3, wood);
  c.FillRect(ox + 3, oy + 7, 26, 2, Shade(wood, 40));
  c.FillRect(ox + 2, oy + 14, 28, 3, Shade(wood, -40));
  // A cup and a candle.
  c.FillRoundRect(ox + 7, oy + 3, 6, 6, 2, Opaque(236, 236, 240));
  c.FillRect(ox + 21, oy, 3, 8, Opaque(250, 244, 220));
  c.FillEllipse(ox + 22.5, oy + 0, 2, 2.5, Opaque(255, 200, 60));
}

void DrawBookshelf(Canvas& c, int ox, int oy) {
  const Rgba wood = Opaque(104, 66, 40);
  c.SetRect(ox, oy, T, T, Shade(wood, -40));
  // The dark back gets a frame, then each of three shelves at rows 10, 20 and 30 gets a board and
  // a run of books standing on it.
  c.FrameRect(ox, oy, T, T, Shade(wood, -70));
  const Rgba books[6] = {Opaque(180, 50, 50), Opaque(50, 90, 170), Opaque(60, 140, 70),
                         Opaque(210, 170, 60), Opaque(120, 60, 140), Opaque(220, 220, 210)};
  for (int shelf = 0; shelf < 3; ++shelf) {
    const int base = 10 + shelf * 10;
    c.FillRect(ox + 1, oy + base, T - 2, 2, wood);
    int x = 3;
    // The loop ends on x, not k: books 2 to 4 wide and 6 to 8 high (for Hash01 in [0, 1)) go left
    // to right, one pixel apart, until x reaches T - 4; the colour list rotates by two per shelf.
    for (int k = 0; x < T - 4; ++k) {
      const int w = 2 + static_cast<int>(Hash01(k, shelf, 23) * 3);
      const int h = 6 + static_cast<int>(Hash01(k, shelf, 24) * 3);
      c.FillRect(ox + x, oy + base - h, w, h, books[(k + shelf * 2) % 6]);
      c.FillRect(ox + x, oy + base - h + 2, w, 1, Shade(books[(k + shelf * 2) % 6], 50));
      x += w + 1;
    }
  }
}

void DrawPlaster(Canvas& c, int ox, int oy) {
  const Rgba base = Opaque(226, 206, 166);
  Surface(c, ox, oy, base, 10, 6, 25);
  c.SetRect(ox, oy + 26, T, 6, Opaque(120, 80, 50));
  c.SetRect(ox, oy + 26, T, 1, Opaque(160, 110, 70));
}

// The upper part of a wall: plaster under a wooden beam.
void DrawPlasterHigh(Canvas& c, int ox, int oy) {
  Surface(c, ox, oy, Opaque(226, 206, 166), 10, 6, 26);
  // Unlike DrawPlaster's board at the bottom, the beam sits on the top rows, with a dark line
  // below it and a light line on its first row.
  c.SetRect(ox, oy, T, 5, Opaque(120, 80, 50));
  c.SetRect(ox, oy + 5, T, 1, Opaque(90, 60, 40));
  c.SetRect(ox, oy, T, 1, Opaque(160, 110, 70));
}

void DrawWindowWall(Canvas& c, int ox, int oy) {
  DrawPlaster(c, ox, oy);
  c.FillRect(ox + 6, oy + 4, 20, 19, Opaque(96, 64, 40));
  c.VerticalGradient(ox + 8, oy + 6, 16, 15, Opaque(120, 180, 240), Opaque(200, 230, 255));
  c.FillRect(ox + 15, oy + 6, 2, 15, Opaque(96, 64, 40));
  c.FillRect(ox + 8, oy + 13, 16, 2, Opaque(96, 64, 40));
  c.FillRect(ox + 9, oy + 7, 3, 1, Opaque(250, 250, 255));
}

void DrawPot(Canvas& c, int ox, int oy) {
  const Rgba clay = Opaque(186, 110, 70);
  c.FillEllipse(ox + 16, oy + 29, 10, 3, WithAlpha(Opaque(0, 0, 0), 70));
  c.FillEllipse(ox + 16, oy + 20, 11, 10, kOutline);
  c.FillEllipse(ox + 16, oy + 20, 10, 9, clay);
  c.FillRect(ox + 10, oy + 7, 12, 6, kOutline);
  c.FillRect(ox + 11, oy + 8, 10, 5, Shade(clay, -20));
  c.FillEllipse(ox + 16, oy + 8, 7, 2.5, Shade(clay, -60));
  c.FillEllipse(ox + 12, oy + 17, 3, 4, Shade(clay, 45));
  c.FillRect(ox + 7, oy + 21, 18, 2, Shade(clay, -35));
}

void DrawSign(Canvas& c, int ox, int oy) {
  const Rgba wood = Opaque(176, 128, 76);
  c.FillRect(ox + 14, oy + 14, 5, 17, kOutline);
  c.FillRect(ox + 15, oy + 14, 3, 16, Shade(wood, -25));
  c.FillRoundRect(ox + 3, oy + 3, 26, 14, 2, kOutline);
  c.FillRoundRect(ox + 4, oy + 4, 24, 12, 2, wood);
  for (int row : {7, 10, 13}) c.FillRect(ox + 8, oy + row, 16, 1, Shade(wood, -60));
}

}  // namespace

// Neither flag gives a lone tile, side alone a row and vertical alone a column; with both set,
// corner picks kAutoInside and its absence kAutoInnerCorner. corner is read only when both flags
// are set.
int AutotileDigit(bool side, bool vertical, bool corner) {
  if (!side && !vertical) return kAutoAlone;
  if (side && !vertical) return kAutoRow;
  if (!side && vertical) return kAutoColumn;
  return corner ? kAutoInside : kAutoInnerCorner;
}

Canvas TileSetImage() {
  // Rounded up, so a partly filled last row still fits: 10 tiles in 8 columns give 2 rows.
  const int rows = (kTileCount + kTileColumns - 1) / kTileColumns;
  Canvas sheet(kTileColumns * T, rows * T);
  for (int tile = 0; tile < kTileCount; ++tile) {
    // Each tile is drawn on its own, so that nothing spills into its neighbours.
    Canvas c(T, T);
    const int ox = 0, oy = 0;
    switch (tile) {
      case kGrass: DrawGrass(c, ox, oy); break;
      case kGrassTufts: DrawGrassTufts(c, ox, oy); break;
      case kPath: DrawPath(c, ox, oy); break;
      case kStoneFloor: DrawStoneFloor(c, ox, oy); break;
      case kWoodFloor: DrawWoodFloor(c, ox, oy); break;
      case kRoof: DrawRoof(c, ox, oy); break;
      case kBrick: DrawBrick(c, ox, oy); break;
      case kStoneWall: DrawStoneWall(c, ox, oy); break;
      case kDoorway: DrawDoorway(c, ox, oy); break;
      case kCounter: DrawCounter(c, ox, oy); break;
      case kBush: DrawBush(c, ox, oy); break;
      case kTreeTop: DrawTreePart(c, ox, oy, true); break;
      case kTreeTrunk: DrawTreePart(c, ox, oy, false); break;
      case kFlowers: DrawFlowers(c, ox, oy); break;
      case kFence: DrawFence(c, ox, oy); break;
      case kRock: DrawRock(c, ox, oy); break;
      case kCliffLip: DrawCliffLip(c, ox, oy); break;
      case kCliffFace: DrawCliffFace(c, ox, oy); break;
      case kCarpet: DrawCarpet(c, ox, oy); break;
      case kTable: DrawTable(c, ox, oy); break;
      case kBookshelf: DrawBookshelf(c, ox, oy); break;
      case kWindowWall: DrawWindowWall(c, ox, oy); break;
      case kPot: DrawPot(c, ox, oy); break;
      case kPlaster: DrawPlaster(c, ox, oy); break;
      case kSign: DrawSign(c, ox, oy); break;
      case kRoofEdge: DrawRoofEdge(c, ox, oy); break;
      case kPlasterHigh: DrawPlasterHigh(c, ox, oy); break;
      // A tile number without a case stays as the freshly made canvas.
      default: break;
    }
    // Tile k goes to column k % kTileColumns and row k / kTileColumns of the sheet.
    for (int y = 0; y < T; ++y)
      for (int x = 0; x < T; ++x) sheet.Set((tile % kTileColumns) * T + x, (tile / kTileColumns) * T + y, c.Get(x, y));
  }
  return sheet;
}

Canvas WaterAutotile() {
  constexpr int kFrames = 4;
  // Frames run across, one tile each; the five rows run down, and each row number is matched
  // against the kAuto values in the switch below.
  Canvas c(kFrames * T, 5 * T);
  const Rgba deep = Opaque(48, 112, 186), shallow = Opaque(84, 156, 214), foam = Opaque(214, 236, 250);
  for (int frame = 0; frame < kFrames; ++frame)
    for (int row = 0; row < 5; ++row)
      for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
          // Distance of the pixel from the bank, in pixels; the bank lies on the sides the row names.
          double bank = 99;
          // ex and ey are the distances from the pixel's centre to the nearer left or right and
          // top or bottom tile edge: column 0 gives 0.5.
          const double ex = std::min(x + 0.5, T - x - 0.5), ey = std::min(y + 0.5, T - y - 0.5);
          switch (row) {
            case kAutoAlone: {
              // A rounded square with corner radius 10: inside a corner zone the distance to the
              // corner arc counts, elsewhere the nearer edge. Pixel (0, 0) gives 10 - hypot(9.5,
              // 9.5), about -3.4, which is grass; with ex and ey both 10 or more the smaller of
              // them counts.
              const double r = 10, qx = std::max(r - ex, 0.0), qy = std::max(r - ey, 0.0);
              bank = (qx > 0 && qy > 0) ? r - std::hypot(qx, qy) : std::min(ex, ey);
              break;
            }
            case kAutoInnerCorner: {
              // Grass only near the tile's four corners: the distance to the nearest corner less
              // 4, so pixel (0, 0) gives about -3.3, and a pixel more than 8.5 from every corner
              // is water past the foam.
              const double cx = x < T / 2 ? 0 : T, cy = y < T / 2 ? 0 : T;
              bank = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - 4;
              break;
            }
            // A column has its bank on the left and right edges, a row on the top and bottom; a
            // row number with no case keeps 99, water with no bank.
            case kAutoColumn: bank = ex; break;
            case kAutoRow: bank = ey; break;
            default: break;
          }
          Rgba p;
          // Bands by distance: under 2.5 grass in the shared grass colour, under 4.5 foam, and
          // beyond that water, darkened within 7 of the bank.
          if (bank < 2.5) {
            p = Shade(kGrassBase, static_cast<int>((ValueNoise(x, y, 8, 11, T / 8) - 0.5) * 44));
          } else if (bank < 4.5) {
            p = foam;
          } else {
            // Slow swells that move one step per frame and wrap over the four frames.
            const double phase = frame * kPi / 2;
            // Each sum of two sines ranges from -2 to 2; the phase steps a quarter turn per frame,
            // so a fifth frame would equal the first.
            const double wave = std::sin(x * 2 * kPi / T + y * 4 * kPi / T + phase) +
                                std::sin(y * 2 * kPi / T - x * 2 * kPi / T + phase);
            // The mix factor 0.45 + wave * 0.2 runs from -0.35 to 1.25 before the clamp, so both
            // the deepest and shallowest tones occur; water 8 or more from the bank loses 0.1 and
            // looks deeper.
            p = Mix(deep, shallow, std::clamp(0.45 + wave * 0.2 - (bank < 8 ? 0.0 : 0.1), 0.0, 1.0));
            // Crests above 1.55 are whitened toward foam.
            if (wave > 1.55) p = Mix(p, foam, 0.6);
            if (bank < 7) p = Shade(p, -25);
          }
          c.Set(frame * T + x, row * T + y, p);
        }
  return c;
}

namespace {

// Colours of one figure; the three flags add long hair, a beard or an apron.
struct Look {
  Rgba skin, hair, clothes, trim, legs;
  bool longHair = false, beard = false, apron = false;
};

// Trailing fields left out of a brace list keep their defaults, so only the follower has long
// hair, only the elder a beard and only the merchant an apron; any other figure gets a Look of
// default values.
Look LookOf(Figure figure) {
  switch (figure) {
    case Figure::kHero:
      return {Opaque(248, 210, 176), Opaque(120, 70, 40), Opaque(58, 104, 200), Opaque(240, 200, 80), Opaque(70, 60, 90)};
    case Figure::kFollower:
      return {Opaque(250, 214, 184), Opaque(236, 190, 90), Opaque(90, 168, 96), Opaque(250, 250, 240),
              Opaque(120, 84, 60), true};
    case Figure::kMerchant:
      return {Opaque(232, 190, 150), Opaque(80, 60, 50), Opaque(150, 80, 150), Opaque(240, 236, 220),
              Opaque(80, 60, 50), false, false, true};
    case Figure::kElder:
      return {Opaque(236, 200, 170), Opaque(220, 220, 226), Opaque(110, 110, 170), Opaque(200, 170, 90),
              Opaque(90, 80, 110), false, true};
    default: return {};
  }
}

// Facing as a step: dx -1 left, +1 right; dy +1 toward the viewer, -1 away.
struct Facing {
  int dx, dy;
};

// Any direction not listed, 9 among them, falls to the default step (1, -1).
Facing FacingOf(int direction) {
  switch (direction) {
    case 1: return {-1, 1};
    case 2: return {0, 1};
    case 3: return {1, 1};
    case 4: return {-1, 0};
    case 6: return {1, 0};
    case 7: return {-1, -1};
    case 8: return {0, -1};
    default: return {1, -1};
  }
}

// One person in a 32 x 48 cell whose top-left is (ox, oy); the feet stand on the cell's bottom.
void DrawPerson(Canvas& c, int ox, int oy, Facing f, int pattern, const Look& look) {
  const double cx = ox + 16;
  // Pattern 0 gives step -1, pattern 1 gives 0 (legs level) and any other pattern +1.
  const int step = pattern == 1 ? 0 : (pattern == 0 ? -1 : 1);  // which leg is ahead
  const bool side = f.dy == 0;
  // Legs.
  for (int leg = -1; leg <= 1; leg += 2) {
    // Seen from the front or back the legs stand 3.5 either side of the middle and the leading leg
    // is 2 shorter, as if lifted.
    double lx = cx + leg * 3.5, top = oy + 36, bottom = oy + 46;
    if (side) {
      // In profile the legs part by the step: facing right (dx 1) with step 1, leg +1 moves to cx
      // + 4 and leg -1 to cx - 4; with step 0 they stand at cx - 1 and cx + 1.
      lx = cx + (leg == step ? 1 : -1) * step * 3 * f.dx + leg * 1.0;
    } else if (leg == step) {
      bottom -= 2;
    }
    c.FillRoundRect(lx - 3, top, 6, bottom - top + 1, 2, kOutline);
    c.FillRoundRect(lx - 2, top, 4, bottom - top, 1.5, look.legs);
    c.FillRect(static_cast<int>(lx) - 2, static_cast<int>(bottom) - 2, 4, 2, Opaque(70, 48, 36));
  }
  // Body.
  c.FillRoundRect(cx - 8, oy + 22, 16, 17, 5, kOutline);
  c.FillRoundRect(cx - 7, oy + 23, 14, 15, 4, look.clothes);
  c.FillRect(static_cast<int>(cx) - 7, oy + 33, 14, 2, look.trim);
  // The apron is left off when the figure faces away, diagonals included, and moves 2 pixels
  // toward the facing side.
  if (look.apron && f.dy >= 0) c.FillRoundRect(cx - 5 + f.dx * 2, oy + 27, 10, 11, 2, look.trim);
  // Arms swing against the legs.
  for (int arm = -1; arm <= 1; arm += 2) {
    if (side && arm == -f.dx) continue;  // the far arm is hidden behind the body
    // Front-view arms hang 8 out from the middle; in profile they come 6 back toward it, to 2 from
    // the middle.
    const double ax = cx + arm * 8 + (side ? -arm * 6 : 0);
    // In profile the arm swings 3 pixels against the legs; from the front the arm on the leading
    // leg's side drops 1.5 and the other rises 0.5.
    const double swing = side ? -step * 3.0 * f.dx : (arm == step ? 1.5 : -0.5);
    // Each arm is drawn twice along the same line, 5 wide in the rim colour and 3 wide in the
    // sleeve colour, with a hand at its end.
    c.Line(ax, oy + 25, ax + (side ? swing : 0), oy + 33 + (side ? 0 : swing), 5, kOutline);
    c.Line(ax, oy + 25, ax + (side ? swing : 0), oy + 33 + (side ? 0 : swing), 3, look.clothes);
    c.FillCircle(ax + (side ? swing : 0), oy + 34 + (side ? 0 : swing), 1.8, look.skin);
  }
  // Head and hair.
  const double hx = cx + f.dx * 1.0, hy = oy + 14;
  // Long hair gets a rim behind the head first, 4 longer when facing away, so the head is drawn
  // over its top.
  if (look.longHair) c.FillRoundRect(hx - 9.5, hy - 4, 19, 16 + (f.dy < 0 ? 4 : 0), 6, kOutline);
  c.FillCircle(hx, hy, 10, kOutline);
  c.FillCircle(hx, hy, 9, look.skin);
  if (f.dy < 0) {
    // Facing away, the whole head is hair and no face is drawn.
    c.FillCircle(hx, hy, 9, look.hair);
    if (look.longHair) c.FillRoundRect(hx - 8.5, hy, 17, 14, 5, look.hair);
  } else {
    // The fringe slides against the facing and narrows by 1.5 for any sideways step; a side or
    // diagonal view adds hair at the back of the head.
    c.FillEllipse(hx - f.dx * 3, hy - 4, 9.5 - std::abs(f.dx) * 1.5, 6, look.hair);
    if (f.dx != 0) c.FillEllipse(hx - f.dx * 6, hy, 3.5, 6, look.hair);
    if (look.longHair) {
      // dy is 0 or 1 in this branch: toward the viewer both locks show, and in straight profile
      // only the lock on the side the figure faces.
      if (f.dx <= 0 || f.dy > 0) c.FillRoundRect(hx - 9, hy - 2, 4, 13, 2, look.hair);
      if (f.dx >= 0 || f.dy > 0) c.FillRoundRect(hx + 5, hy - 2, 4, 13, 2, look.hair);
    }
    // Eyes and a little mouth.
    const Rgba eye = Opaque(40, 32, 40);
    if (side) {
      // In profile one eye sits 5 pixels toward the facing side.
      c.FillRect(static_cast<int>(hx + f.dx * 5) - 1, static_cast<int>(hy), 2, 3, eye);
    } else {
      // Diagonal views shift both eyes and the mouth 2.5 toward the facing and set the eyes 3 from
      // the middle; the front view keeps them at 3.5.
      const double shift = f.dx * 2.5, spread = f.dx != 0 ? 3.0 : 3.5;
      c.FillRect(static_cast<int>(hx + shift - spread) - 1, static_cast<int>(hy), 2, 3, eye);
      c.FillRect(static_cast<int>(hx + shift + spread) - 1, static_cast<int>(hy), 2, 3, eye);
      c.FillRect(static_cast<int>(hx + shift) - 1, static_cast<int>(hy + 5), 3, 1, Opaque(200, 110, 100));
    }
    if (look.beard) c.FillEllipse(hx + f.dx * 3, hy + 6, 6 - std::abs(f.dx) * 1.5, 4.5, look.hair);
  }
}

// A small dog in a 32 x 48 cell, standing on the cell's bottom.
void DrawDog(Canvas& c, int ox, int oy, Facing f, int pattern) {
  const Rgba fur = Opaque(206, 150, 92), light = Opaque(246, 232, 210), dark = Opaque(120, 80, 50);
  const double cx = ox + 16;
  const int step = pattern == 1 ? 0 : (pattern == 0 ? -1 : 1);
  // Any facing with a sideways part, diagonals included, uses the profile; only straight toward or
  // away from the viewer reaches the view below.
  if (f.dx != 0) {
    const int d = f.dx;
    // Tail, legs, body, head, ear, eye, nose.
    c.Line(cx - d * 9, oy + 36, cx - d * 13, oy + 30 + step, 4, kOutline);
    c.Line(cx - d * 9, oy + 36, cx - d * 13, oy + 30 + step, 2.4, fur);
    for (int k = 0; k < 4; ++k) {
      // Two legs toward each end of the body; within each pair the odd leg is in fur colour and
      // the even one darker, and the two move opposite ways by step * 1.5.
      const double lx = cx + (k < 2 ? -6 : 5) + (k % 2 ? 2 : -1) + ((k % 2) ? step : -step) * 1.5;
      c.FillRoundRect(lx - 2, oy + 38, 4, 9, 1.5, kOutline);
      c.FillRoundRect(lx - 1, oy + 38, 2.6, 8, 1, k % 2 ? fur : Shade(fur, -25));
    }
    c.FillEllipse(cx, oy + 37, 11, 6.5, kOutline);
    c.FillEllipse(cx, oy + 37, 10, 5.5, fur);
    c.FillEllipse(cx + d * 2, oy + 39, 6, 3, light);
    // The head sits at the facing end, one pixel lower when the dog faces toward the viewer.
    const double hx = cx + d * 9, hy = oy + 30 + (f.dy > 0 ? 1 : 0);
    c.FillCircle(hx, hy, 7, kOutline);
    c.FillCircle(hx, hy, 6, fur);
    c.FillEllipse(hx + d * 5, hy + 2, 4, 3, light);
    c.FillCircle(hx + d * 8, hy + 1.5, 1.5, Opaque(30, 24, 24));
    c.FillEllipse(hx - d * 2, hy - 3, 2.5, 5, dark);
    // The eye is left off when the dog faces diagonally away.
    if (f.dy >= 0) c.FillRect(static_cast<int>(hx + d * 2.5) - 1, static_cast<int>(hy - 2), 2, 2, Opaque(30, 24, 24));
    return;
  }
  for (int k = 0; k < 2; ++k) {
    const double lx = cx + (k ? 4 : -4);
    // A leg whose signed step is positive is 2 shorter, as if lifted.
    const double lift = (k ? step : -step) > 0 ? 2 : 0;
    c.FillRoundRect(lx - 2.5, oy + 38, 5, 9 - lift, 2, kOutline);
    c.FillRoundRect(lx - 1.5, oy + 38, 3, 8 - lift, 1.5, fur);
  }
  c.FillEllipse(cx, oy + 38, 9, 7, kOutline);
  c.FillEllipse(cx, oy + 38, 8, 6, fur);
  // The upright tail shows only from behind, swaying 2 pixels with the step.
  if (f.dy < 0) {
    c.Line(cx, oy + 36, cx + step * 2, oy + 27, 4, kOutline);
    c.Line(cx, oy + 36, cx + step * 2, oy + 27, 2.4, fur);
  }
  const double hy = oy + (f.dy > 0 ? 31 : 29);
  c.FillCircle(cx, hy, 7.5, kOutline);
  // Seen from behind the head sits 2 higher and is slightly darker, and no face is drawn.
  c.FillCircle(cx, hy, 6.5, f.dy > 0 ? fur : Shade(fur, -15));
  for (int side = -1; side <= 1; side += 2) c.FillEllipse(cx + side * 6, hy - 2, 2.5, 5, dark);
  if (f.dy > 0) {
    c.FillEllipse(cx, hy + 3, 4, 3, light);
    c.FillCircle(cx, hy + 2, 1.4, Opaque(30, 24, 24));
    c.FillRect(static_cast<int>(cx) - 4, static_cast<int>(hy) - 3, 2, 2, Opaque(30, 24, 24));
    c.FillRect(static_cast<int>(cx) + 2, static_cast<int>(hy) - 3, 2, 2, Opaque(30, 24, 24));
  }
}

}  // namespace

Canvas CharacterSheet(Figure figure) {
  constexpr int kCellW = 32, kCellH = 48;
  Canvas c(6 * kCellW, 4 * kCellH);
  const int straight[4] = {2, 4, 6, 8}, diagonal[4] = {1, 3, 7, 9};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 6; ++column) {
      // Columns 0 to 2 take the directions 2, 4, 6, 8 by row and columns 3 to 5 the directions 1,
      // 3, 7, 9; the pattern is column % 3, so row 1, column 4 is direction 3 with pattern 1.
      const int direction = column < 3 ? straight[row] : diagonal[row];
      const int ox = column * kCellW, oy = row * kCellH;
      if (figure == Figure::kDog)
        DrawDog(c, ox, oy, FacingOf(direction), column % 3);
      else
        DrawPerson(c, ox, oy, FacingOf(direction), column % 3, LookOf(figure));
    }
  return c;
}

Canvas ShadowSheet() {
  // The same grid as the character sheet, but each cell is 12 high and holds one translucent
  // ellipse.
  constexpr int kCellW = 32, kCellH = 12;
  Canvas c(6 * kCellW, 4 * kCellH);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 6; ++column)
      c.FillEllipse(column * kCellW + 16, row * kCellH + 8, 11, 3.5, WithAlpha(Opaque(0, 0, 0), 90));
  return c;
}

Canvas SkyPanorama() {
  Canvas c(640, 480);
  c.VerticalGradient(0, 0, 640, 480, Opaque(58, 110, 200), Opaque(176, 214, 246));
  // Clouds: layered smooth noise, each layer seamless across the width (its period divides 640).
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      double n = 0, weight = 0.5, total = 0;
      // Five octaves with cells of 160, 80, 40, 20 and 10 pixels and periods of 4, 8, 16, 32 and
      // 64 cells; each octave weighs 0.55 of the one before, and n is divided by the weight total.
      for (int octave = 0; octave < 5; ++octave) {
        const double cell = 160.0 / (1 << octave);
        // y is stretched by 2.5 so clouds come out wider than tall.
        n += ValueNoise(x, y * 2.5, cell, 101 + octave, static_cast<int>(640 / cell), 0) * weight;
        total += weight;
        weight *= 0.55;
      }
      n /= total;
      // Clear sky where n is 0.5 or less and full cover from 0.7 up: n = 0.6 gives 0.5, blended at
      // 0.5 * 0.92 = 0.46.
      const double cover = std::clamp((n - 0.5) * 5.0, 0.0, 1.0);
      // Lit from above: the tops of the clouds white, their undersides grey-blue.
      const double shade = std::clamp(0.5 + (n - ValueNoise(x, (y + 6) * 2.5, 160, 101, 4, 0)) * 3, 0.0, 1.0);
      if (cover > 0) c.Blend(x, y, Mix(Opaque(204, 214, 236), Opaque(255, 255, 255), shade), cover * 0.92);
    }
  return c;
}

namespace {

// A 5 x 7 block letter.
const std::array<const char*, 7>* Glyph(char letter) {
  static const std::array<const char*, 7> kT = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
  static const std::array<const char*, 7> kA = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
  static const std::array<const char*, 7> kR = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
  static const std::array<const char*, 7> kV = {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."};
  static const std::array<const char*, 7> kS = {".####", "#....", "#....", ".###.", "....#", "....#", "####."};
  static const std::array<const char*, 7> kM = {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"};
  static const std::array<const char*, 7> kP = {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."};
  static const std::array<const char*, 7> kL = {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
  static const std::array<const char*, 7> kE = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
  static const std::array<const char*, 7> kQ = {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"};
  static const std::array<const char*, 7> kU = {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  switch (letter) {
    case 'T': return &kT;
    case 'A': return &kA;
    case 'R': return &kR;
    case 'V': return &kV;
    case 'S': return &kS;
    case 'M': return &kM;
    case 'P': return &kP;
    case 'L': return &kL;
    case 'E': return &kE;
    case 'Q': return &kQ;
    case 'U': return &kU;
    default: return nullptr;
  }
}

// Block letters centred on x = centre, their top at y; each dot a rounded square of `scale` pixels, gold
// shading from top to bottom, a dark rim and a drop shadow.
void DrawBlockText(Canvas& c, const std::string& text, int centre, int y, int scale, Rgba top, Rgba bottom) {
  // Each letter advances 6 dots, 5 for the letter and 1 for the gap, and the width drops the last
  // gap: "TARV" at scale 16 is 4 * 96 - 16 = 368 wide, so centred on 320 it starts at 136.
  const int advance = 6 * scale;
  const int width = static_cast<int>(text.size()) * advance - scale;
  const int left = centre - width / 2;
  // Three passes over the whole text, every shadow first, then every rim, then every face, so no
  // letter's rim covers a neighbour's face.
  for (int pass = 0; pass < 3; ++pass)
    for (size_t i = 0; i < text.size(); ++i) {
      const auto* glyph = Glyph(text[i]);
      // A character without a glyph draws nothing but still takes its advance.
      if (!glyph) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
          if ((*glyph)[row][col] != '#') continue;
          const double x = left + static_cast<int>(i) * advance + col * scale, yy = y + row * scale;
          if (pass == 0) {
            c.FillRoundRect(x + scale * 0.35, yy + scale * 0.45, scale, scale, scale * 0.3, WithAlpha(Opaque(0, 0, 0), 120));
          } else if (pass == 1) {
            c.FillRoundRect(x - scale * 0.18, yy - scale * 0.18, scale * 1.36, scale * 1.36, scale * 0.35, Opaque(60, 30, 20));
          } else {
            // The face colour runs from top toward bottom by row centre: 0.5 / 7 for row 0, 6.5 /
            // 7 for row 6.
            const double t = (row + 0.5) / 7.0;
            c.FillRoundRect(x, yy, scale, scale, scale * 0.25, Mix(top, bottom, t));
            c.FillRect(static_cast<int>(x + scale * 0.2), static_cast<int>(yy + scale * 0.15),
                       std::max(1, scale / 2), std::max(1, scale / 6), WithAlpha(Opaque(255, 255, 255), 150));
          }
        }
    }
}

}  // namespace

Canvas TitlePicture() {
  Canvas c(640, 480);
  c.VerticalGradient(0, 0, 640, 300, Opaque(22, 26, 70), Opaque(236, 140, 96));
  c.VerticalGradient(0, 300, 640, 180, Opaque(236, 140, 96), Opaque(250, 200, 140));
  for (int i = 0; i < 90; ++i) {
    const double x = Hash01(i, 1, 301) * 640, y = Hash01(i, 2, 301) * 170;
    // Stars lie in the top 170 rows and fade downward: alpha 120 + (170 - y) * 0.7 gives 239 at
    // the top and about 120 at row 170.
    c.FillCircle(x, y, 0.6 + Hash01(i, 3, 301), WithAlpha(Opaque(255, 255, 230), static_cast<int>(120 + (170 - y) * 0.7)));
  }
  // The setting sun with its glow.
  for (int r = 120; r > 0; r -= 4) c.FillCircle(470, 290, 40 + r, WithAlpha(Opaque(255, 200, 120), 6));
  c.FillCircle(470, 290, 40, Opaque(255, 228, 160));
  // Three ranges of hills, the nearest darkest.
  const Rgba ranges[3] = {Opaque(150, 92, 110), Opaque(96, 62, 90), Opaque(44, 36, 62)};
  for (int layer = 0; layer < 3; ++layer)
    for (int x = 0; x < 640; ++x) {
      // Each layer has its own seeds and a smaller feature size (90, 65, 40) and sits 45 lower
      // than the one behind it; later layers paint over earlier ones down to the bottom.
      const double n = ValueNoise(x, layer * 100, 90 - layer * 25, 311 + layer) * 60 +
                       ValueNoise(x, layer * 100, 25, 321 + layer) * 16;
      const int top = static_cast<int>(300 + layer * 45 - n);
      for (int y = top; y < 480; ++y) c.Set(x, y, ranges[layer]);
    }
  // Houses of the village on the near hill, windows lit.
  const Rgba house = Opaque(30, 24, 44);
  for (int k = 0; k < 7; ++k) {
    // Seven houses about 78 apart, each jittered by up to 30, with width, height and base line
    // from Hash01; the body runs 60 below the base, to the picture's bottom edge or past it.
    const int x = 40 + k * 78 + static_cast<int>(Hash01(k, 5, 331) * 30);
    const int w = 34 + static_cast<int>(Hash01(k, 6, 331) * 20), h = 26 + static_cast<int>(Hash01(k, 7, 331) * 18);
    const int base = 420 + static_cast<int>(Hash01(k, 8, 331) * 12);
    c.FillRect(x, base - h, w, h + 60, house);
    for (int j = 0; j <= w + 8; ++j) {
      // The gable rises by 2/3 of the distance to the nearer end: with w = 34 the roof spans 43
      // columns from x - 4, and j = 21 gives the peak rise 14.
      const int rise = (j <= (w + 8) / 2 ? j : w + 8 - j) * 2 / 3;
      c.FillRect(x - 4 + j, base - h - rise, 1, rise + 1, house);
    }
    c.FillRect(x + w / 3, base - h / 2, 6, 7, Opaque(255, 210, 120));
    if (w > 40) c.FillRect(x + 2 * w / 3, base - h / 2, 6, 7, Opaque(255, 196, 110));
  }
  DrawBlockText(c, "TARV", 320, 70, 16, Opaque(255, 236, 150), Opaque(220, 130, 40));
  DrawBlockText(c, "SAMPLE QUEST", 320, 200, 5, Opaque(250, 250, 255), Opaque(180, 200, 240));
  return c;
}

Canvas WindowSkin() {
  Canvas c(48, 48);
  Canvas fill(48, 48);
  fill.VerticalGradient(0, 0, 48, 48, Opaque(36, 56, 128), Opaque(16, 26, 72));
  // Rounded outer rim, a light border and the translucent body.
  c.FillRoundRect(0, 0, 48, 48, 7, Opaque(20, 20, 36));
  c.FillRoundRect(1, 1, 46, 46, 6, Opaque(232, 232, 246));
  c.FillRoundRect(3, 3, 42, 42, 5, Opaque(96, 104, 150));
  for (int y = 4; y < 44; ++y)
    for (int x = 4; x < 44; ++x) {
      Rgba p = fill.Get(x, y);
      // The gradient pixel is copied with its alpha forced to 218, so the body is translucent.
      p.a = 218;
      c.Set(x, y, p);
    }
  return c;
}

Canvas ChoiceCursor() {
  Canvas c(24, 24);
  c.FillRoundRect(0, 0, 24, 24, 5, WithAlpha(Opaque(255, 255, 255), 210));
  c.FillRoundRect(1.5, 1.5, 21, 21, 4, WithAlpha(Opaque(150, 196, 255), 120));
  // Inside a 2-pixel margin each pixel's alpha is set to 110 and the result mixed half and half
  // with a light blue of the same alpha.
  for (int y = 2; y < 22; ++y)
    for (int x = 2; x < 22; ++x) {
      Rgba p = c.Get(x, y);
      p.a = 110;
      c.Set(x, y, Mix(p, WithAlpha(Opaque(170, 210, 255), 110), 0.5));
    }
  return c;
}

Canvas WaitCursor() {
  constexpr int kW = 16, kH = 12;
  Canvas c(kW, kH * kWaitCursorFrames);
  // Each frame is kH rows high, stacked down the canvas, and drops by 0, 1, 2, then 1 pixels.
  const int bounce[kWaitCursorFrames] = {0, 1, 2, 1};
  for (int frame = 0; frame < kWaitCursorFrames; ++frame) {
    const double top = frame * kH + 1 + bounce[frame];
    // Pass 0 draws a dark triangle one pixel wider on each side, pass 1 the light triangle over
    // it.
    for (int pass = 0; pass < 2; ++pass) {
      const double grow = pass == 0 ? 1.0 : 0.0;
      const Rgba colour = pass == 0 ? Opaque(40, 40, 70) : Opaque(255, 240, 160);
      for (int row = 0; row < 7; ++row) {
        // Row 0 is widest: the light half-width 6.5 gives 13 pixels from x = 1; row 6 narrows to
        // one pixel at x = 7.
        const double half = 6.5 - row + grow;
        c.FillRect(static_cast<int>(8 - half), static_cast<int>(top + row), static_cast<int>(2 * half), 1, colour);
      }
    }
  }
  return c;
}

Canvas Icon(int number) {
  Canvas c(24, 24);
  switch (number) {
    case 1:  // apple
      c.FillCircle(12, 14, 9, kOutline);
      c.FillCircle(12, 14, 8, Opaque(214, 40, 44));
      c.FillCircle(9, 11, 3, Opaque(250, 130, 120));
      c.Line(12, 7, 13, 3, 2, Opaque(110, 70, 40));
      c.FillEllipse(16, 4.5, 3.5, 2, Opaque(80, 170, 70));
      break;
    case 2:  // coin
      c.FillCircle(12, 12, 10, Opaque(150, 100, 20));
      c.FillCircle(12, 12, 9, Opaque(250, 206, 60));
      c.FillCircle(12, 12, 6.5, Opaque(236, 176, 40));
      c.FillRect(11, 8, 2, 8, Opaque(255, 236, 150));
      break;
    case 3:  // heart
      c.FillCircle(8, 9, 5.5, kOutline);
      c.FillCircle(16, 9, 5.5, kOutline);
      c.Line(3, 11, 12, 21, 3, kOutline);
      c.Line(21, 11, 12, 21, 3, kOutline);
      c.FillCircle(8, 9, 4.5, Opaque(236, 60, 110));
      c.FillCircle(16, 9, 4.5, Opaque(236, 60, 110));
      // The heart's point: rows 10 to 19 narrow from 18 pixels to none, below the two lobes.
      for (int y = 10; y < 20; ++y) {
        const int half = 9 - (y - 10);
        c.FillRect(12 - half, y, 2 * half, 1, Opaque(236, 60, 110));
      }
      c.FillCircle(7, 8, 1.6, Opaque(255, 200, 220));
      break;
    default:  // key
      c.FillCircle(7, 12, 6, kOutline);
      c.FillCircle(7, 12, 5, Opaque(240, 200, 70));
      // The hole in the bow: a clear circle, then every pixel whose centre lies within 2 of (7,
      // 12) is set clear with Set.
      c.FillCircle(7, 12, 2, Rgba{0, 0, 0, 0});
      for (int y = 10; y < 14; ++y)
        for (int x = 5; x < 9; ++x)
          if (std::hypot(x + 0.5 - 7, y + 0.5 - 12) < 2) c.Set(x, y, Rgba{0, 0, 0, 0});
      c.FillRect(12, 11, 10, 3, Opaque(240, 200, 70));
      c.FillRect(17, 14, 2, 3, Opaque(240, 200, 70));
      c.FillRect(20, 14, 2, 4, Opaque(240, 200, 70));
      break;
  }
  return c;
}

Canvas RuleImage() {
  Canvas c(640, 480);
  // The distance from the centre to a corner, 400, so r runs from 0 at the centre to 1 at the
  // corners.
  const double maxR = std::hypot(320.0, 240.0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const double dx = x + 0.5 - 320, dy = y + 0.5 - 240;
      const double r = std::hypot(dx, dy) / maxR, angle = std::atan2(dy, dx);
      // An iris that opens from the middle with five swirling petals.
      const double petals = 0.5 + 0.5 * std::sin(angle * 5 + r * 9);
      // v grows with distance from the centre, wavers with the petals by up to 0.2 and has a faint
      // grain of at most 0.01 either way: the centre gives 0 to 0.2, a corner 0.78 to 0.98.
      const double v = std::clamp(r * 0.78 + petals * 0.2 + (Hash01(x, y, 401) - 0.5) * 0.02, 0.0, 1.0);
      // v becomes a grey level from 0 to 255, written fully opaque.
      const uint8_t g = static_cast<uint8_t>(std::lround(v * 255));
      c.Set(x, y, Rgba{g, g, g, 255});
    }
  return c;
}

}  // namespace sample
