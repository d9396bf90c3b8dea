/*
 * Builds a minimal TrueType font in memory for tests, with three glyphs (empty, a wide box and a
 * narrow box) and a cmap that sends a few code points to the boxes. Bytes writes big-endian
 * integers, and BuildBoxFont fills one Bytes per table into a map keyed by tag. Because std::map
 * iterates tags in sorted order, the directory comes out sorted. Checksum sums 32-bit words, first
 * for each directory entry and then over the finished file, so head's adjustment field must be
 * patched last, after every offset is fixed.
 */
#include "support/box_font.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace text_testing {

namespace {

// Big-endian byte writer; I16 keeps the two's-complement low 16 bits, so -120 is written as FF 88.
struct Bytes {
  std::vector<unsigned char> b;
  void U8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
  void U16(unsigned v) {
    U8((v >> 8) & 0xFF);
    U8(v & 0xFF);
  }
  void I16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Zeros(size_t n) { b.insert(b.end(), n, 0); }
};

// Sums big-endian 32-bit words with wraparound and treats a short final word as zero-padded, so
// unpadded table data gives the same sum as its padded form.
uint32_t Checksum(const std::vector<unsigned char>& t) {
  uint32_t sum = 0;
  for (size_t i = 0; i < t.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < t.size() ? t[i + k] : 0);
    sum += word;
  }
  return sum;
}

// A box glyph: one contour of four on-curve points, coordinates as 16-bit deltas.
std::vector<unsigned char> BoxGlyph(int x0, int x1, int y0, int y1) {
  // Layout: contour count, bounding box, end-point index, instruction length, then one flag per
  // point. Flag 0x01 marks a point on-curve with 16-bit deltas. For (100,900,0,700) the deltas
  // trace (100,0),(100,700),(900,700),(900,0), giving 34 bytes.
  Bytes g;
  g.I16(1);
  g.I16(x0);
  g.I16(y0);
  g.I16(x1);
  g.I16(y1);
  g.U16(3);  // last point of the contour
  g.U16(0);  // no instructions
  for (int i = 0; i < 4; ++i) g.U8(0x01);
  for (int dx : {x0, 0, x1 - x0, 0}) g.I16(dx);
  for (int dy : {y0, y1 - y0, 0, y0 - y1}) g.I16(dy);
  return g.b;
}

// Writes UTF-16BE by giving each char a zero high byte, which is only correct for ASCII input.
std::vector<unsigned char> Utf16(const std::string& ascii) {
  std::vector<unsigned char> out;
  for (char c : ascii) {
    out.push_back(0);
    out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

}  // namespace

std::vector<unsigned char> BuildBoxFont(const std::string& family) {
  std::map<std::string, std::vector<unsigned char>> tables;

  Bytes head;
  head.U32(0x00010000);
  head.U32(0x00010000);
  head.U32(0);  // checksum adjustment, filled in below
  head.U32(0x5F0F3CF5);
  head.U16(0x0003);
  head.U16(1000);
  head.Zeros(16);  // created, modified
  head.I16(0);
  head.I16(0);
  head.I16(900);
  head.I16(700);
  head.U16(0);   // mac style
  head.U16(8);   // lowest readable size
  head.I16(2);   // direction hint
  // Short loca format stores offsets divided by two, so every glyph size must be even.
  head.I16(0);   // short loca offsets
  head.I16(0);   // glyph data format
  tables["head"] = head.b;

  Bytes hhea;
  hhea.U32(0x00010000);
  hhea.I16(880);
  hhea.I16(-120);
  hhea.I16(0);
  hhea.U16(1000);
  hhea.I16(50);
  hhea.I16(50);
  hhea.I16(900);
  hhea.I16(1);
  hhea.I16(0);
  hhea.I16(0);
  hhea.Zeros(8);
  hhea.I16(0);
  hhea.U16(3);
  tables["hhea"] = hhea.b;

  Bytes maxp;
  maxp.U32(0x00010000);
  maxp.U16(3);  // glyphs
  maxp.U16(4);  // points
  maxp.U16(1);  // contours
  maxp.U16(0);
  maxp.U16(0);
  maxp.U16(2);  // zones
  maxp.Zeros(16);
  tables["maxp"] = maxp.b;

  Bytes hmtx;
  hmtx.U16(500);
  hmtx.I16(0);
  hmtx.U16(1000);
  hmtx.I16(100);
  hmtx.U16(500);
  hmtx.I16(50);
  tables["hmtx"] = hmtx.b;

  std::vector<unsigned char> full = BoxGlyph(100, 900, 0, 700);
  std::vector<unsigned char> half = BoxGlyph(50, 450, 0, 700);
  std::vector<unsigned char> glyf = full;
  glyf.insert(glyf.end(), half.begin(), half.end());
  tables["glyf"] = glyf;
  Bytes loca;
  loca.U16(0);
  loca.U16(0);
  // With 34-byte glyphs, loca is 0,0,17,34: glyph 0 is empty, glyph 1 spans bytes 0 to 34 and
  // glyph 2 spans 34 to 68.
  loca.U16(static_cast<unsigned>(full.size() / 2));
  loca.U16(static_cast<unsigned>((full.size() + half.size()) / 2));
  tables["loca"] = loca.b;

  // Each pair is one single-code segment, and the list must stay in ascending code order ending
  // with 0xFFFF.
  std::vector<std::pair<unsigned, unsigned>> map = {
      {0x41, 2}, {0x3042, 1}, {0x30A2, 1}, {0x65E5, 1}, {0x672C, 1}, {0xFFFF, 0}};
  unsigned segments = static_cast<unsigned>(map.size());
  Bytes cmap;
  cmap.U16(0);
  cmap.U16(1);
  cmap.U16(3);
  cmap.U16(1);
  cmap.U32(12);
  cmap.U16(4);
  // Format 4 length is 16 header-and-padding bytes plus four 2-byte arrays per segment: 16 + 8 × 6
  // = 64.
  cmap.U16(16 + 8 * segments);
  cmap.U16(0);
  cmap.U16(segments * 2);
  cmap.U16(8);  // search range: 2 x the largest power of two <= 6
  cmap.U16(2);
  cmap.U16(segments * 2 - 8);
  for (auto& m : map) cmap.U16(m.first);
  cmap.U16(0);
  for (auto& m : map) cmap.U16(m.first);
  // idDelta is (glyph − code) mod 65536; for 0x41 → 2 that is 0xFFC1, and (0x41 + 0xFFC1) & 0xFFFF
  // = 2. The 0xFFFF segment gets delta 1, which wraps to glyph 0.
  for (auto& m : map) cmap.U16(m.first == 0xFFFF ? 1 : (m.second - m.first) & 0xFFFF);
  for (size_t i = 0; i < map.size(); ++i) cmap.U16(0);
  tables["cmap"] = cmap.b;

  std::string postscript;
  for (char c : family)
    if (c != ' ') postscript += c;
  std::vector<std::pair<unsigned, std::vector<unsigned char>>> names = {
      {1, Utf16(family)}, {2, Utf16("Regular")}, {4, Utf16(family)}, {6, Utf16(postscript)}};
  Bytes name;
  name.U16(0);
  name.U16(static_cast<unsigned>(names.size()));
  // String storage begins after the 6-byte header and 12 bytes per record; each offset is relative
  // to that start.
  name.U16(static_cast<unsigned>(6 + 12 * names.size()));
  unsigned offset = 0;
  for (auto& n : names) {
    name.U16(3);
    name.U16(1);
    name.U16(0x409);
    name.U16(n.first);
    name.U16(static_cast<unsigned>(n.second.size()));
    name.U16(offset);
    offset += static_cast<unsigned>(n.second.size());
  }
  for (auto& n : names) name.b.insert(name.b.end(), n.second.begin(), n.second.end());
  tables["name"] = name.b;

  Bytes post;
  post.U32(0x00030000);
  post.U32(0);
  post.I16(-100);
  post.I16(50);
  post.Zeros(20);
  tables["post"] = post.b;

  // The table directory, tables in tag order, each padded to four bytes.
  unsigned count = static_cast<unsigned>(tables.size());
  Bytes font;
  font.U32(0x00010000);
  font.U16(count);
  font.U16(128);  // search range: 16 x 8
  font.U16(3);
  // These search fields assume 8 to 15 tables; with nine tables the range shift is 144 − 128 = 16.
  font.U16(count * 16 - 128);
  // Data starts after the 12-byte header and 16 bytes per entry (156 for nine tables), which keeps
  // every table four-byte aligned.
  uint32_t at = 12 + 16 * count;
  size_t headOffset = 0;
  for (auto& [tag, data] : tables) {
    for (char c : tag) font.U8(static_cast<unsigned char>(c));
    font.U32(Checksum(data));
    font.U32(at);
    font.U32(static_cast<uint32_t>(data.size()));
    if (tag == "head") headOffset = at;
    at += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
  }
  for (auto& [tag, data] : tables) {
    font.b.insert(font.b.end(), data.begin(), data.end());
    while (font.b.size() % 4) font.U8(0);
  }
  // Both head's own checksum and this whole-file sum are taken while the adjustment field is still
  // zero. Writing the adjustment into an aligned word therefore makes the whole-file sum equal the
  // fixed constant.
  uint32_t adjust = 0xB1B0AFBAu - Checksum(font.b);
  for (int k = 0; k < 4; ++k) font.b[headOffset + 8 + k] = static_cast<unsigned char>(adjust >> (24 - 8 * k));
  return font.b;
}

}  // namespace text_testing
