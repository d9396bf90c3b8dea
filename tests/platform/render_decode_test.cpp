// Image decoding: PngSuite files against pixels worked out independently, hand-assembled PNG and BMP files,
// JPEG, damaged and oversized files, alpha images, rule images and screenshots.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "render_helpers.h"
#include "support/test_data.h"

using namespace render_test;

namespace {

// Every test gets a renderer reset both before it starts and after it ends, so handles and the
// image count begin from whatever ResetRenderer leaves. The CountImages() == 0 check after the
// refused files relies on that.
class RenderDecode : public ::testing::Test {
 protected:
  void SetUp() override { render::ResetRenderer(); }
  void TearDown() override { render::ResetRenderer(); }
};

// Loads a file by a path relative to the test assets folder and copies its bytes into a uint8_t
// vector, whatever element type ReadFileBytes hands back.
std::vector<uint8_t> ReadData(const std::string& relative) {
  const auto bytes = testsupport::ReadFileBytes(testsupport::AssetsDir() / relative);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Returns an image's pixels as 0xAARRGGBB values in row order, so pixel (x, y) sits at y * width +
// x; width and height are written out only when the caller passes somewhere to put them.
std::vector<uint32_t> Pixels(int image, int* w = nullptr, int* h = nullptr) {
  int ww = 0, hh = 0;
  std::vector<uint32_t> p = platform_testing::ReadImagePixels(image, &ww, &hh);
  if (w) *w = ww;
  if (h) *h = hh;
  return p;
}

// FNV-1a over the pixels' bytes, lowest byte first.
uint64_t Hash(const std::vector<uint32_t>& pixels) {
  // The 64-bit FNV offset basis seeds the hash, and every byte is XORed in before the multiply by
  // the FNV prime. A pixel 0xFF000000 feeds in 00, 00, 00, FF, so both channel order and pixel
  // order change the result.
  uint64_t h = 0xCBF29CE484222325ULL;
  for (uint32_t p : pixels) {
    for (int k = 0; k < 4; ++k) {
      h ^= (p >> (8 * k)) & 0xFF;
      h *= 0x100000001B3ULL;
    }
  }
  return h;
}

// One PngSuite file with its expected size, a hash of all its pixels and three sample pixels: the
// first, the one at (w / 2, h / 2) and the last.
struct SuiteCase {
  const char* file;
  int width, height;
  uint64_t hash;
  uint32_t first, middle, last;
};

// Expected 0xAARRGGBB pixels from a separate decoder written for these tests: 16-bit samples scaled to
// 8 bits rounded to nearest, low bit depths spread over 0..255, palette and tRNS entries applied (a tRNS
// colour becomes alpha 0), gamma and background chunks ignored.
const SuiteCase kSuite[] = {
      {"basn0g01.png", 32, 32, 0xF76AB9C2CC275B5DULL, 0xFFFFFFFF, 0xFF000000, 0xFF000000},
      {"basn0g02.png", 32, 32, 0x100BBCF53D1FD325ULL, 0xFF000000, 0xFF000000, 0xFFAAAAAA},
      {"basn0g04.png", 32, 32, 0xCA83A263DA76AB25ULL, 0xFF000000, 0xFF888888, 0xFFEEEEEE},
      {"basn0g08.png", 32, 32, 0x11ED8979CE4D7B4DULL, 0xFF000000, 0xFF121212, 0xFF030303},
      {"basn0g16.png", 32, 32, 0x785E25109704327CULL, 0xFF000000, 0xFFAFAFAF, 0xFF010101},
      {"basn2c08.png", 32, 32, 0x2DE60FEB1A868F25ULL, 0xFFFFFFFF, 0xFFEFFFFF, 0xFF000000},
      {"basn2c16.png", 32, 32, 0xCBE929D4932A4B2BULL, 0xFFFFFF00, 0xFF7B7B08, 0xFF0000FF},
      {"basn3p01.png", 32, 32, 0x3A3A32B7F05FDF25ULL, 0xFFEEFF22, 0xFFEEFF22, 0xFFEEFF22},
      {"basn3p02.png", 32, 32, 0x8406BBB5DE70CB25ULL, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
      {"basn3p04.png", 32, 32, 0x6A1757428F1EEF85ULL, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00BB},
      {"basn3p08.png", 32, 32, 0x8B7CCF2BCE013065ULL, 0xFF010000, 0xFF01FF01, 0xFFFFFEFF},
      {"basn4a08.png", 32, 32, 0x4B4E70FC7720494DULL, 0x00FFFFFF, 0x837B7B7B, 0xFF000000},
      {"basn4a16.png", 32, 32, 0x3FD7053B16AC1F45ULL, 0x00000000, 0xF7000000, 0x00000000},
      {"basn6a08.png", 32, 32, 0x302EA0FE6B151E7DULL, 0x00FF0008, 0x8304FF00, 0xFF0020FF},
      {"basn6a16.png", 32, 32, 0xD5348D038911A5D1ULL, 0x00FFFF00, 0xF70000FF, 0x000000FF},
      {"ftbbn0g01.png", 32, 32, 0x375832C5D544F7A1ULL, 0x00000000, 0xFFFFFFFF, 0x00000000},
      {"ftbbn0g02.png", 32, 32, 0xA515A0F40CC67686ULL, 0x00000000, 0xFFAAAAAA, 0x00000000},
      {"ftbbn0g04.png", 32, 32, 0x39883B6D2D852264ULL, 0x00FFFFFF, 0xFF999999, 0x00FFFFFF},
      {"ftbbn2c16.png", 32, 32, 0x2F72BE1947AC0C80ULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftbbn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftbgn2c16.png", 32, 32, 0x2F72BE1947AC0C80ULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftbgn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftbrn2c08.png", 32, 32, 0x2F72BE1947AC0C80ULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftbwn0g16.png", 32, 32, 0xE92F2104EF56DF4DULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftbwn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftbyn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ftp0n0g08.png", 32, 32, 0x162FA510B7FF822EULL, 0xFF7F7F7F, 0xFF9E9E9E, 0xFF7F7F7F},
      {"ftp0n2c08.png", 32, 32, 0x1AAAF825D633EECDULL, 0xFF7F7F7F, 0xFF9E9E9E, 0xFF7F7F7F},
      {"ftp0n3p08.png", 32, 32, 0x9B56304A7E881617ULL, 0xFF7F7F7F, 0xFF9E9E9E, 0xFF7F7F7F},
      {"ftp1n3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"ibasn0g08.png", 32, 32, 0x11ED8979CE4D7B4DULL, 0xFF000000, 0xFF121212, 0xFF030303},
      {"ibasn0g16.png", 32, 32, 0x785E25109704327CULL, 0xFF000000, 0xFFAFAFAF, 0xFF010101},
      {"ibasn2c08.png", 32, 32, 0x2DE60FEB1A868F25ULL, 0xFFFFFFFF, 0xFFEFFFFF, 0xFF000000},
      {"ibasn2c16.png", 32, 32, 0xCBE929D4932A4B2BULL, 0xFFFFFF00, 0xFF7B7B08, 0xFF0000FF},
      {"ibasn3p08.png", 32, 32, 0x8B7CCF2BCE013065ULL, 0xFF010000, 0xFF01FF01, 0xFFFFFEFF},
      {"ibasn4a08.png", 32, 32, 0x4B4E70FC7720494DULL, 0x00FFFFFF, 0x837B7B7B, 0xFF000000},
      {"ibasn4a16.png", 32, 32, 0x3FD7053B16AC1F45ULL, 0x00000000, 0xF7000000, 0x00000000},
      {"ibasn6a08.png", 32, 32, 0x302EA0FE6B151E7DULL, 0x00FF0008, 0x8304FF00, 0xFF0020FF},
      {"ibasn6a16.png", 32, 32, 0xD5348D038911A5D1ULL, 0x00FFFF00, 0xF70000FF, 0x000000FF},
      {"iftbbn2c16.png", 32, 32, 0x2F72BE1947AC0C80ULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftbbn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftbgn2c16.png", 32, 32, 0x2F72BE1947AC0C80ULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftbgn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftbrn2c08.png", 32, 32, 0x2F72BE1947AC0C80ULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftbwn0g16.png", 32, 32, 0xE92F2104EF56DF4DULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftbwn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftbyn3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
      {"iftp0n0g08.png", 32, 32, 0x162FA510B7FF822EULL, 0xFF7F7F7F, 0xFF9E9E9E, 0xFF7F7F7F},
      {"iftp0n2c08.png", 32, 32, 0x1AAAF825D633EECDULL, 0xFF7F7F7F, 0xFF9E9E9E, 0xFF7F7F7F},
      {"iftp0n3p08.png", 32, 32, 0x9B56304A7E881617ULL, 0xFF7F7F7F, 0xFF9E9E9E, 0xFF7F7F7F},
      {"iftp1n3p08.png", 32, 32, 0xEA9EE979B466F6AFULL, 0x00FFFFFF, 0xFF9E9E9E, 0x00FFFFFF},
};

// The ASSERTs inside the loop end the whole test at the first file that fails to load or has the
// wrong size, so the samples are only taken from an image of the expected size; for these 32 x 32
// files the middle index is 16 * 32 + 16 = 528.
TEST_F(RenderDecode, PngSuiteColourTypesDepthsInterlaceAndTransparency) {
  for (const SuiteCase& c : kSuite) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadData(std::string("pngsuite/") + c.file);
    const int image = CreateImageFromMemory(bytes.data(), bytes.size());
    ASSERT_GT(image, 0);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = Pixels(image, &w, &h);
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    EXPECT_EQ(px.front(), c.first);
    EXPECT_EQ(px[(h / 2) * w + w / 2], c.middle);
    EXPECT_EQ(px.back(), c.last);
    EXPECT_EQ(Hash(px), c.hash);
  }
}

// Appends one PNG chunk: length, type, data, CRC of type and data.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  // The length field counts only the data, big-endian, while the CRC (zlib crc32 from 0) covers
  // the four type bytes and the data; type must be four characters. An IHDR chunk is 4 + 4 + 13 +
  // 4 = 25 bytes, so signature plus IHDR ends at byte 33 and IHDR's CRC starts at byte 29, offsets
  // the tests below cut and patch at.
  const uint32_t n = static_cast<uint32_t>(data.size());
  const uint8_t len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  out->insert(out->end(), len, len + 4);
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  out->insert(out->end(), c, c + 4);
}

// The 13-byte IHDR body: width and height big-endian, bit depth, colour type, then compression,
// filter and interlace methods all 0, so every image built with it is non-interlaced.
std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType) {
  return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
          uint8_t(h >> 8), uint8_t(h), depth, colourType, 0, 0, 0};
}

// A zlib stream holding `raw` in one stored (uncompressed) deflate block.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw) {
  // 0x78 0x01 is a zlib header whose check bits make 0x7801 a multiple of 31, and the next 0x01
  // marks a final stored deflate block, followed by LEN little-endian and NLEN, its one's
  // complement. n is 16 bits, so raw must stay below 65536 bytes. For 14 raw bytes the block reads
  // 01 0E 00 F1 FF, and the Adler-32 of raw, seeded 1, closes the stream big-endian.
  const uint16_t n = static_cast<uint16_t>(raw.size());
  std::vector<uint8_t> z = {0x78, 0x01, 0x01, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  const uint32_t a = static_cast<uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size())));
  z.insert(z.end(), {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
  return z;
}

// A 2 x 2 8-bit RGB PNG assembled byte by byte; the second row uses the Sub filter.
std::vector<uint8_t> HandMadePng() {
  // With colour type 2 and depth 8, each row is a filter byte followed by 2 x 3 sample bytes, 14
  // raw bytes in all.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(&png, "IHDR", Ihdr(2, 2, 8, 2));
  // Under Sub each byte is stored minus the byte three places back in the same row. The first
  // pixel has nothing to its left and is stored as blue 00 00 FF, and FF FF 00 added to it modulo
  // 256 gives white FF FF FF.
  const std::vector<uint8_t> raw = {
      0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00,  // filter 0: red, green
      0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00,  // filter 1: blue, then white stored as white - blue
  };
  Chunk(&png, "IDAT", Stored(raw));
  Chunk(&png, "IEND", {});
  return png;
}

TEST_F(RenderDecode, HandMadePng) {
  const std::vector<uint8_t> png = HandMadePng();
  const int image = CreateImageFromMemory(png.data(), png.size());
  ASSERT_GT(image, 0);
  // Expected pixels are 0xAARRGGBB in row order: red and green on the top row, blue and white
  // below.
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
  // The same bytes mirrored, and with a separate alpha image (a grey 2 x 2 PNG: 0, 85, 170, 255).
  EXPECT_EQ(Pixels(CreateImageFromMemory(png.data(), png.size(), nullptr, 0, 1, 1)),
            (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF}));
  // The alpha image is grey at depth 2, so each row is a filter byte and one byte holding both
  // two-bit samples, high bits first.
  std::vector<uint8_t> grey = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(&grey, "IHDR", Ihdr(2, 2, 2, 0));
  Chunk(&grey, "IDAT", Stored({0x00, 0x10, 0x00, 0xB0}));  // 2-bit samples 0,1 and 2,3
  Chunk(&grey, "IEND", {});
  // The two-bit samples are spread over 0..255 in steps of 85 and become the colour image's alpha,
  // so 0, 1, 2, 3 give alpha 00, 55, AA, FF on red, green, blue and white.
  EXPECT_EQ(Pixels(CreateImageFromMemory(png.data(), png.size(), grey.data(), grey.size())),
            (std::vector<uint32_t>{0x00FF0000, 0x5500FF00, 0xAA0000FF, 0xFFFFFFFF}));
  // An alpha image of another size is refused.
  const std::vector<uint8_t> one = EncodePng(1, 1, {0xFF000000}, false);
  // EncodePng builds a 1 x 1 image, which does not match the 2 x 2 colour image, and the call must
  // return -1 rather than a handle.
  EXPECT_EQ(CreateImageFromMemory(png.data(), png.size(), one.data(), one.size()), -1);
}

TEST_F(RenderDecode, AncillaryChunksAreSkippedUnread) {
  // The hand-made image with every kind of chunk the player has no use for before its image data, some of
  // them damaged (garbage where compressed text or a colour profile belongs, a wrong checksum), and a
  // damaged trailer after it.
  const std::vector<uint8_t> png = HandMadePng();
  // The first 33 bytes are the signature and IHDR, so the extra chunks go between IHDR and IDAT.
  std::vector<uint8_t> busy(png.begin(), png.begin() + 33);
  // Each damaged chunk gets 300000 bytes of one repeated value, so skipping must go by the
  // declared length rather than by reading the contents.
  const std::vector<uint8_t> garbage(300000, 0xA5);
  Chunk(&busy, "tEXt", {'k', 0, 'v'});
  Chunk(&busy, "zTXt", garbage);
  Chunk(&busy, "iCCP", garbage);
  Chunk(&busy, "iTXt", garbage);
  Chunk(&busy, "eXIf", garbage);
  Chunk(&busy, "sPLT", garbage);
  Chunk(&busy, "prIv", garbage);
  Chunk(&busy, "gAMA", {0, 0, 0, 0});
  Chunk(&busy, "tIME", {1, 2, 3});
  busy[busy.size() - 1] ^= 0xFF;  // tIME's checksum
  // png.end() - 12 drops the 12-byte IEND chunk (zero length, type, CRC), leaving the original
  // IDAT as the last complete chunk.
  busy.insert(busy.end(), png.begin() + 33, png.end() - 12);
  Chunk(&busy, "tEXt", garbage);
  // Cutting 1000 bytes off leaves the trailing tEXt chunk truncated with no IEND after it. The
  // expected pixels show the image data already read is still used.
  busy.resize(busy.size() - 1000);
  const int image = CreateImageFromMemory(busy.data(), busy.size());
  ASSERT_GT(image, 0);
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
}

// A 3 x 2 24-bit BMP: file header, 40-byte info header, rows bottom-up in B, G, R padded to 4 bytes.
std::vector<uint8_t> HandMadeBmp(bool topDown) {
  // File size 78 is the 14-byte file header, the 40-byte info header and 2 rows of 12 bytes. Width
  // sits at bytes 18..21 and height at 22..25, both little-endian.
  std::vector<uint8_t> bmp = {
      'B', 'M', 78, 0, 0, 0,  // file size 54 + 24
      0, 0, 0, 0,             // reserved
      54, 0, 0, 0,            // pixel data offset
      40, 0, 0, 0,            // info header size
      3, 0, 0, 0,             // width
      2, 0, 0, 0,             // height (negative: top-down)
      1, 0,                   // planes
      24, 0,                  // bits per pixel
      0, 0, 0, 0,             // no compression
      24, 0, 0, 0,            // image bytes
      0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,  // resolution
      0, 0, 0, 0, 0, 0, 0, 0,              // palette counts
  };
  if (topDown) {
    // Height bytes FE FF FF FF read as -2, the top-down form of the same 2 rows.
    bmp[22] = 0xFE;
    bmp[23] = bmp[24] = bmp[25] = 0xFF;
  }
  // Three pixels take 9 bytes, padded with three zeros to 12. They are stored B, G, R, so 33 22 11
  // is the pixel 0xFF112233.
  const std::vector<uint8_t> bottomRow = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0};
  const std::vector<uint8_t> topRow = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
  // The same two rows in the other file order: the top row comes last when bottom-up and first
  // when top-down.
  const auto& first = topDown ? topRow : bottomRow;
  const auto& second = topDown ? bottomRow : topRow;
  bmp.insert(bmp.end(), first.begin(), first.end());
  bmp.insert(bmp.end(), second.begin(), second.end());
  return bmp;
}

TEST_F(RenderDecode, HandMadeBmp) {
  // Both orientations must come out top row first: blue, green, red, then 0x112233, 0x445566,
  // 0x778899.
  const std::vector<uint32_t> expected = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF112233, 0xFF445566, 0xFF778899};
  for (bool topDown : {false, true}) {
    const std::vector<uint8_t> bmp = HandMadeBmp(topDown);
    const int image = CreateImageFromMemory(bmp.data(), bmp.size());
    ASSERT_GT(image, 0) << topDown;
    int w = 0, h = 0;
    EXPECT_EQ(Pixels(image, &w, &h), expected) << topDown;
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
  }
}

// Encodes a w x h image of one RGB colour into memory with libjpeg. With the standard error
// manager, libjpeg's default handler ends the process on an encoder error instead of returning.
std::vector<uint8_t> EncodeJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space and component count have to be set
  // before it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
  // The one prepared row is written again for each scanline until libjpeg has taken image_height
  // rows.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer jpeg_mem_dest allocated is filled once compression finishes; its bytes are copied
  // out before it is freed.
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&cinfo);
  free(mem);
  return out;
}

TEST_F(RenderDecode, Jpeg) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(16, 8, 200, 100, 50);
  const int image = CreateImageFromMemory(jpeg.data(), jpeg.size());
  ASSERT_GT(image, 0);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = Pixels(image, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  for (uint32_t p : px) {
    EXPECT_EQ(p >> 24, 0xFFu);
    // JPEG is lossy, so each channel may drift up to 3 from 200, 100 and 50, while alpha must stay
    // fully opaque.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 3);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 100, 3);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 50, 3);
  }
}

// Print images, made by tests/assets/jpeg/make_ink_jpegs.cpp: four flat quadrants of ink, whose colours
// are what the ink leaves of white, (255 - ink) x (255 - black) / 255 per channel. Where an Adobe marker
// is present the ink is stored inverted, as image editors write it.
TEST_F(RenderDecode, CmykAndYcckJpegsShowTheColoursTheirInkLeaves) {
  // Top left C 255; top right M 128 Y 64; bottom left C 32 K 64; bottom right C 40 M 80 Y 120.
  const uint32_t quadrants[4] = {0xFF00FFFFu, 0xFFFF7FBFu, 0xFFA7BFBFu, 0xFFD7AF87u};
  // The Adobe-marked CMYK, Adobe-marked YCCK and unmarked CMYK files must all decode to the same
  // quadrants. Bottom left, C 32 K 64, traces as red (255 - 32) x (255 - 64) / 255 = 223 x 191 /
  // 255 = 167 = 0xA7, with green and blue 255 x 191 / 255 = 191 = 0xBF.
  for (const char* file : {"jpeg/cmyk_adobe.jpg", "jpeg/ycck_adobe.jpg", "jpeg/cmyk_plain.jpg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = ReadData(file);
    const int image = CreateImageFromMemory(bytes.data(), bytes.size());
    ASSERT_GT(image, 0);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = Pixels(image, &w, &h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint32_t p = px[static_cast<size_t>(y) * 16 + static_cast<size_t>(x)];
        // Pixel (x, y) belongs to quadrant (y / 8) * 2 + x / 8; x 9, y 3 picks 1, the top right.
        const uint32_t want = quadrants[(y / 8) * 2 + x / 8];
        // ASSERT rather than EXPECT ends the test at the first wrong pixel instead of reporting up
        // to 256 failures per file.
        ASSERT_EQ(p >> 24, 0xFFu) << x << "," << y;
        for (int shift : {16, 8, 0}) {
          ASSERT_NEAR(static_cast<int>((p >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 3)
              << x << "," << y << " shift " << shift;
        }
      }
    }
  }
}

TEST_F(RenderDecode, DamagedAndOversizedImagesAreRefused) {
  // Each entry pairs a label for the failure message with bytes that must be refused.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
  const std::vector<uint8_t> png = HandMadePng();
  bad.push_back({"empty", {}});
  bad.push_back({"unknown format", {'G', 'I', 'F', '8', '9', 'a', 0, 0}});
  bad.push_back({"signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)});
  bad.push_back({"png cut short", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)});
  std::vector<uint8_t> crc = png;
  // Flipping one bit of the CRC leaves the header fields themselves intact.
  crc[29] ^= 0x01;  // IHDR's CRC
  bad.push_back({"png bad crc", crc});
  std::vector<uint8_t> zlibDamage = png;
  // Byte 33 + 8 is the first byte of the zlib stream inside IDAT, and + 3 is the low byte of the
  // stored block's LEN, so LEN no longer matches its complement in NLEN.
  zlibDamage[33 + 8 + 3] ^= 0xFF;  // the stored block's length
  bad.push_back({"png damaged zlib", zlibDamage});
  // The four headers differ only in size: 20000 wide, 10000 x 10000, zero width, and a width of
  // 2^31. Each has colour type 6 and an IDAT holding a single filter byte.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{20000, 1}, {10000, 10000}, {0, 5}, {0x80000000u, 1}}) {
    std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Chunk(&huge, "IHDR", Ihdr(w, h, 8, 6));
    Chunk(&huge, "IDAT", Stored({0x00}));
    Chunk(&huge, "IEND", {});
    bad.push_back({"png " + std::to_string(w) + "x" + std::to_string(h), huge});
  }
  // Chunks that declare more bytes than the file holds: a 57-byte file whose text chunk claims 1 GiB, a
  // length over 2^31, and image data cut short by its own length.
  std::vector<uint8_t> hugeText(png.begin(), png.begin() + 33);
  // After the signature and IHDR come the length 0x40000000, the type and "key" with its NUL, 45
  // bytes in all. Twelve 'x' bytes then pad the file to 57, with no CRC.
  hugeText.insert(hugeText.end(), {0x40, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'k', 'e', 'y', 0});
  hugeText.resize(57, 'x');
  bad.push_back({"png 1 GiB text chunk", hugeText});
  std::vector<uint8_t> hugeUnknown(png.begin(), png.begin() + 33);
  // 0x80000010 exceeds 2^31; the chunk has no data or CRC, and the real IDAT and IEND follow right
  // after its type.
  hugeUnknown.insert(hugeUnknown.end(), {0x80, 0x00, 0x00, 0x10, 'p', 'r', 'I', 'v'});
  hugeUnknown.insert(hugeUnknown.end(), png.begin() + 33, png.end());
  bad.push_back({"png chunk length over 2^31", hugeUnknown});
  std::vector<uint8_t> longData = png;
  // IDAT's length occupies bytes 33..36 and is really 25 (7 zlib header bytes, 14 raw, 4 Adler).
  // 0x7F in the third byte makes it 0x7F19 = 32537 bytes, in a file far shorter.
  longData[33 + 2] = 0x7F;  // IDAT's length
  bad.push_back({"png image data longer than the file", longData});

  std::vector<uint8_t> badDepth = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Truecolour allows only depth 8 or 16; this file also stops after IHDR.
  Chunk(&badDepth, "IHDR", Ihdr(2, 2, 7, 2));
  bad.push_back({"png depth 7", badDepth});

  const std::vector<uint8_t> bmp = HandMadeBmp(false);
  // 60 bytes hold the full 54-byte header but only 6 of the 24 pixel bytes.
  bad.push_back({"bmp cut short", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 60)});
  // 20 bytes stop partway through the info header, inside the width field.
  bad.push_back({"bmp header only", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 20)});
  std::vector<uint8_t> hugeBmp = bmp;
  // Width bytes A0 86 01 00 read little-endian as 0x186A0, while the pixel data stays 24 bytes.
  hugeBmp[18] = 0xA0, hugeBmp[19] = 0x86, hugeBmp[20] = 0x01;  // width 100000
  bad.push_back({"bmp huge", hugeBmp});
  std::vector<uint8_t> wideBmp = bmp;
  // Only the low two bytes of width and height change; the file still carries just 24 pixel bytes.
  wideBmp[18] = wideBmp[19] = 0xFF, wideBmp[22] = wideBmp[23] = 0xFF;  // 65535 x 65535
  bad.push_back({"bmp wide", wideBmp});

  const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, 1, 2, 3);
  bad.push_back({"jpeg cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3)});
  std::vector<uint8_t> endsAtMarker(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3);
  endsAtMarker.insert(endsAtMarker.end(), {0xFF, 0xD9});  // the image data stops at the end-of-image marker
  bad.push_back({"jpeg data ending at a marker", endsAtMarker});
  // The start-of-image marker FF D8 and one stray FF byte, nothing more.
  bad.push_back({"jpeg soi only", {0xFF, 0xD8, 0xFF}});
  std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF};
  // After the start-of-image marker comes a fixed run of 200 bytes, i * 37 modulo 256, rather than
  // marker segments.
  for (int i = 0; i < 200; ++i) garbage.push_back(static_cast<uint8_t>(i * 37));
  bad.push_back({"jpeg garbage", garbage});
  std::vector<uint8_t> hugeJpeg = jpeg;
  // After FF C0 come the two-byte segment length, the precision, then height and width big-endian,
  // so bytes i + 5 to i + 8 set both to 0xEA60 = 60000. The scan stops at the first SOF0 marker.
  for (size_t i = 0; i + 8 < hugeJpeg.size(); ++i) {
    if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
      hugeJpeg[i + 5] = 0xEA, hugeJpeg[i + 6] = 0x60, hugeJpeg[i + 7] = 0xEA, hugeJpeg[i + 8] = 0x60;
      break;
    }
  }
  bad.push_back({"jpeg 60000x60000", hugeJpeg});

  for (const auto& [name, bytes] : bad) {
    // An empty vector is passed as nullptr with size 0.
    EXPECT_EQ(CreateImageFromMemory(bytes.empty() ? nullptr : bytes.data(), bytes.size()), -1) << name;
  }
  // A null pointer with a non-zero size must be refused too.
  EXPECT_EQ(CreateImageFromMemory(nullptr, 100), -1);
  // None of the refused attempts may leave an image behind in the table.
  EXPECT_EQ(CountImages(), 0);
  // The good files still decode.
  EXPECT_GT(CreateImageFromMemory(png.data(), png.size()), 0);
  EXPECT_GT(CreateImageFromMemory(bmp.data(), bmp.size()), 0);
  EXPECT_GT(CreateImageFromMemory(jpeg.data(), jpeg.size()), 0);
}

TEST_F(RenderDecode, RuleImagesAreGreyWithAnOptionalAlphaFile) {
  testsupport::TempDir dir;
  // The game root points at a temporary folder and is put back at the end, so the Data files below
  // resolve inside it.
  const std::string previousRoot = GetGameRoot();
  SetGameRoot(dir.path().string());
  const std::vector<uint8_t> colour = EncodePng(2, 1, {0xFFFF0000, 0xFF00FF00}, false);
  const std::vector<uint8_t> alpha = EncodePng(2, 1, {0xFF808080, 0xFF000000}, false);
  dir.Write("Data/Rule.png", std::vector<unsigned char>(colour.begin(), colour.end()));
  dir.Write("Data/Plain.png", std::vector<unsigned char>(colour.begin(), colour.end()));
  dir.Write("Data/Rule_a.png", std::vector<unsigned char>(alpha.begin(), alpha.end()));
  dir.Write("Data/Broken.png", std::vector<unsigned char>(colour.begin(), colour.end()));
  dir.Write("Data/Broken_a.png", std::string("not an image"));

  // Paths are given with backslashes, and "data\\plain.PNG" below still finds Data/Plain.png, so
  // lookup must accept those separators and ignore case.
  const int rule = LoadBlendImage("Data\\Rule.png");
  ASSERT_GT(rule, 0);
  // Grey levels (77 r + 151 g + 28 b) / 256: red 77, green 150; alpha from the grey of the _a file.
  EXPECT_EQ(Pixels(rule), (std::vector<uint32_t>{0x804D4D4D, 0x00969696}));
  const int plain = LoadBlendImage("data\\plain.PNG");
  ASSERT_GT(plain, 0);
  // With no Plain_a.png, the grey pixels stay fully opaque.
  EXPECT_EQ(Pixels(plain), (std::vector<uint32_t>{0xFF4D4D4D, 0xFF969696}));
  EXPECT_EQ(LoadBlendImage("Data\\Missing.png"), -1);
  // Broken.png itself decodes, but its alpha file is not an image, and that alone makes the load
  // return -1.
  EXPECT_EQ(LoadBlendImage("Data\\Broken.png"), -1);
  SetGameRoot(previousRoot);
}

TEST_F(RenderDecode, PreparedRuleImagesAreUsedOnlyWhileTheirFilesHoldTheSameBytes) {
  testsupport::TempDir dir;
  const std::string previousRoot = GetGameRoot();
  SetGameRoot(dir.path().string());
  const std::vector<uint8_t> colour = EncodePng(2, 1, {0xFFFF0000, 0xFF00FF00}, false);
  const std::vector<uint8_t> blue = EncodePng(2, 1, {0xFF0000FF, 0xFFFFFFFF}, false);
  const std::vector<uint8_t> alpha = EncodePng(2, 1, {0xFF808080, 0xFF000000}, false);
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    dir.Write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  };
  write("Data/Rule.png", colour);
  write("Data/Rule_a.png", alpha);
  write("Data/Plain.png", colour);
  dir.Write("Data/Broken.png", std::string("not an image"));
  // Preparing runs for a broken and a missing file as well, and both still load as -1 later.
  for (const char* name : {"Data\\Rule.png", "Data\\Plain.png", "Data\\Broken.png", "Data\\Missing.png"})
    PrepareBlendImage(name);
  EXPECT_EQ(CountImages(), 0);  // prepared images are not in the image table

  const std::vector<uint32_t> withAlpha{0x804D4D4D, 0x00969696}, opaque{0xFF4D4D4D, 0xFF969696};
  const int rule = LoadBlendImage("Data\\Rule.png");
  ASSERT_GT(rule, 0);
  EXPECT_EQ(Pixels(rule), withAlpha);
  // Loading the same prepared file twice gives two separate handles with equal pixels.
  const int again = LoadBlendImage("Data\\Rule.png");
  EXPECT_EQ(Pixels(again), withAlpha);
  EXPECT_NE(again, rule);
  DeleteImage(rule, 0);
  EXPECT_EQ(Pixels(again), withAlpha);  // a deleted handle does not take the others' pixels with it
  EXPECT_EQ(Pixels(LoadBlendImage("Data\\Plain.png")), opaque);
  EXPECT_EQ(LoadBlendImage("Data\\Broken.png"), -1);
  EXPECT_EQ(LoadBlendImage("Data\\Missing.png"), -1);

  // Files changed after they were prepared are decoded afresh: new pixels, an alpha file gone or added.
  write("Data/Rule.png", blue);
  // With the colour file rewritten, blue and white give greys 0x1C and 0xFF, while the unchanged
  // _a file still sets alpha 0x80 and 0x00.
  EXPECT_EQ(Pixels(LoadBlendImage("Data\\Rule.png")), (std::vector<uint32_t>{0x801C1C1C, 0x00FFFFFF}));
  write("Data/Rule.png", colour);
  // Removing only the alpha file must drop the alpha, even though Rule.png again holds the bytes
  // it was prepared from.
  std::filesystem::remove(dir.path() / "Data/Rule_a.png");
  EXPECT_EQ(Pixels(LoadBlendImage("Data\\Rule.png")), opaque);
  // An alpha file that appears after preparing is taken into account.
  write("Data/Plain_a.png", alpha);
  EXPECT_EQ(Pixels(LoadBlendImage("Data\\Plain.png")), withAlpha);
  // Once Plain.png is gone the load fails, even though it was prepared earlier.
  std::filesystem::remove(dir.path() / "Data/Plain.png");
  EXPECT_EQ(LoadBlendImage("Data\\Plain.png"), -1);
  SetGameRoot(previousRoot);
}

TEST_F(RenderDecode, ScreenshotIsAnRgbPngOfTheBackBuffer) {
  testsupport::TempDir dir;
  const std::string previousRoot = GetGameRoot();
  SetGameRoot(dir.path().string());
  // The screen becomes (10, 20, 30), and the rectangle from (639, 479) to (640, 480) reaches only
  // the bottom-right pixel of 640 x 480, so the first and last pixels of the file tell the fill
  // and the rectangle apart.
  FillScreen(MakeColor(10, 20, 30));
  DrawRectangle(639, 479, 640, 480, MakeColor(200, 100, 0), true);
  // A return of 0 marks a saved file here and -1 a refusal, as the last check shows.
  ASSERT_EQ(SaveScreenshotPng(0, 0, 640, 480, "ScreenShot_1.png", 9), 0);
  const auto bytes = testsupport::ReadFileBytes(dir.path() / "ScreenShot_1.png");
  // Past 33 bytes the signature and the whole IHDR chunk are present. Bytes 16..28 are IHDR's 13
  // data bytes, after the signature, length and type.
  ASSERT_GT(bytes.size(), 33u);
  // IHDR: 640 x 480, depth 8, colour type 2 (RGB), not interlaced.
  const std::vector<uint8_t> ihdr(bytes.begin() + 16, bytes.begin() + 29);
  EXPECT_EQ(ihdr, Ihdr(640, 480, 8, 2));
  const int image = CreateImageFromMemory(bytes.data(), bytes.size());
  const std::vector<uint32_t> px = Pixels(image);
  ASSERT_EQ(px.size(), 640u * 480u);
  // 0xFF0A141E is (10, 20, 30) and 0xFFC86400 is (200, 100, 0), both opaque.
  EXPECT_EQ(px.front(), 0xFF0A141Eu);
  EXPECT_EQ(px.back(), 0xFFC86400u);
  // A path leaving the game folder is refused.
  EXPECT_EQ(SaveScreenshotPng(0, 0, 640, 480, "..\\Outside.png", 9), -1);
  SetGameRoot(previousRoot);
}

}  // namespace
