// Image decoders: PNG through libpng, JPEG through libjpeg, BMP through SDL. Each one checks the size in
// the header before it allocates and turns every decoder error into a refusal.
#include <SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/draw.h"
#include "platform/render/image_store.h"

namespace render {
namespace {

bool SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// True when every alpha byte is 255.
bool AllOpaque(const std::vector<uint32_t>& pixels) {
  uint32_t all = 0xFF000000u;
  for (uint32_t p : pixels) all &= p;
  return (all & 0xFF000000u) == 0xFF000000u;
}

// ---- PNG ----

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

struct PngJob {
  DecodedImage* out;
  std::vector<png_bytep> rows;
};

void PngRead(png_structp png, png_bytep target, size_t count) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(target, src->data + src->pos, count);
  src->pos += count;
}

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarn(png_structp, png_const_charp) {}

uint32_t ReadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Walks the chunk headers up to the end of the image data: false when a chunk declares more bytes than
// the file holds (or more than a chunk may), or the file ends before any image data. The chunks after the
// image data are never read, so their lengths do not count.
bool PngChunksFit(const uint8_t* data, size_t size) {
  size_t pos = 8;
  bool seenData = false;
  while (size - pos >= 8) {
    const uint32_t length = ReadBe32(data + pos);
    const bool isData = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
    if (seenData && !isData) return true;
    if (length > 0x7FFFFFFFu || length > size - pos - 8 || size - pos - 8 - length < 4) return false;
    seenData = seenData || isData;
    pos += 12 + static_cast<size_t>(length);
  }
  return seenData;
}

// The chunks the player reads: the critical ones and the transparency. Every other chunk (text, colour
// profiles, Exif, gamma, background and the rest) is skipped unread, so none of them can make the decoder
// allocate or inflate anything.
constexpr png_byte kSkippedChunks[] = "bKGD" "cHRM" "cICP" "cLLi" "eXIf" "gAMA" "hIST" "iCCP" "iTXt" "mDCv"
                                      "oFFs" "pCAL" "pHYs" "sBIT" "sCAL" "sPLT" "sRGB" "sTER" "tEXt" "tIME"
                                      "zTXt" "acTL" "fcTL" "fdAT";
constexpr int kSkippedChunkCount = (sizeof kSkippedChunks - 1) / 4;
constexpr png_alloc_size_t kMaxChunkAllocation = 1 << 20;

bool DecodePng(const uint8_t* data, size_t size, DecodedImage* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Everything the decoder changes after setjmp lives behind these pointers, not in locals.
  PngSource source{data, size, 0};
  const auto job = std::make_unique<PngJob>();
  PngJob* const jobp = job.get();
  jobp->out = out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    jobp->out->pixels.clear();
    jobp->rows.clear();
    return false;
  }
  png_set_read_fn(png, &source, PngRead);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, kMaxChunkAllocation);
  png_set_chunk_cache_max(png, 16);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  if (!SizeAllowed(width, height)) png_error(png, "too large");
  const bool tRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  jobp->out->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || tRNS;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (tRNS) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!jobp->out->hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected layout");
  try {
    jobp->out->pixels.assign(static_cast<size_t>(width) * height, 0);
    jobp->rows.resize(height);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    jobp->rows[y] = reinterpret_cast<png_bytep>(jobp->out->pixels.data() + static_cast<size_t>(y) * width);
  }
  png_read_image(png, jobp->rows.data());
  // The chunks after the image data are not needed; a damaged trailer does not spoil a whole image.
  png_destroy_read_struct(&png, &info, nullptr);
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  return true;
}

// ---- JPEG ----

struct JpegErrors {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool truncated;
};

void JpegFail(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }
void JpegMessage(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  // Image data that ends early (at the end of the file, or at a marker where data should be) leaves the rest
  // of the image made up: the file is refused rather than decoded on from nothing.
  if (level < 0 && (errors->mgr.msg_code == JWRN_JPEG_EOF || errors->mgr.msg_code == JWRN_HIT_MARKER))
    errors->truncated = true;
}

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  DecodedImage* out;
  std::vector<uint8_t> inkRow;  // one row of a CMYK image
};

// A product of two 0-255 values on the 0-255 scale, rounded.
uint32_t Scale255(uint32_t a, uint32_t b) {
  const uint32_t p = a * b + 128;
  return (p + (p >> 8)) >> 8;
}

// One row of ink (four bytes a pixel) as opaque BGRA pixels. Where an Adobe marker is present the values
// are stored inverted, as image editors write them (255 means no ink); elsewhere 255 is full ink. Each
// colour is what is left after its ink and the black: (255 - ink) x (255 - black) / 255.
void InkToPixels(const uint8_t* ink, size_t width, bool inverted, uint32_t* pixels) {
  for (size_t x = 0; x < width; ++x, ink += 4) {
    const uint32_t c = inverted ? ink[0] : 255u - ink[0];
    const uint32_t m = inverted ? ink[1] : 255u - ink[1];
    const uint32_t y = inverted ? ink[2] : 255u - ink[2];
    const uint32_t k = inverted ? ink[3] : 255u - ink[3];
    pixels[x] = 0xFF000000u | Scale255(c, k) << 16 | Scale255(m, k) << 8 | Scale255(y, k);
  }
}

bool DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out) {
  auto job = std::make_unique<JpegJob>();
  JpegJob* const j = job.get();
  j->out = out;
  j->cinfo.err = jpeg_std_error(&j->errors.mgr);
  j->errors.mgr.error_exit = JpegFail;
  j->errors.mgr.emit_message = JpegMessage;
  j->errors.truncated = false;
  if (setjmp(j->errors.jump)) {
    jpeg_destroy_decompress(&j->cinfo);
    j->out->pixels.clear();
    return false;
  }
  jpeg_create_decompress(&j->cinfo);
  jpeg_mem_src(&j->cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&j->cinfo, TRUE);
  if (!SizeAllowed(j->cinfo.image_width, j->cinfo.image_height)) ERREXIT(&j->cinfo, JERR_IMAGE_TOO_BIG);
  // Print images come as ink: CMYK, or YCCK, which libjpeg turns into CMYK. It makes no BGRA of them.
  const bool ink = j->cinfo.jpeg_color_space == JCS_CMYK || j->cinfo.jpeg_color_space == JCS_YCCK;
  j->cinfo.out_color_space = ink ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&j->cinfo);
  const size_t width = j->cinfo.output_width;
  const size_t height = j->cinfo.output_height;
  if (j->cinfo.output_components != 4 || !SizeAllowed(width, height)) ERREXIT(&j->cinfo, JERR_IMAGE_TOO_BIG);
  try {
    j->out->pixels.assign(width * height, 0xFF000000u);
    if (ink) j->inkRow.resize(width * 4);
  } catch (const std::bad_alloc&) {
    ERREXIT(&j->cinfo, JERR_OUT_OF_MEMORY);
  }
  while (j->cinfo.output_scanline < j->cinfo.output_height) {
    uint32_t* pixels = j->out->pixels.data() + j->cinfo.output_scanline * width;
    JSAMPROW row = ink ? j->inkRow.data() : reinterpret_cast<JSAMPROW>(pixels);
    if (jpeg_read_scanlines(&j->cinfo, &row, 1) != 1) ERREXIT(&j->cinfo, JERR_INPUT_EOF);
    if (j->errors.truncated) ERREXIT(&j->cinfo, JERR_INPUT_EOF);
    if (ink) InkToPixels(row, width, j->cinfo.saw_Adobe_marker, pixels);
  }
  jpeg_destroy_decompress(&j->cinfo);
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->hasAlpha = false;
  return true;
}

// ---- BMP ----

int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
int ReadLe16(const uint8_t* p) { return p[0] | (p[1] << 8); }

bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out) {
  // The size is checked here, before SDL allocates anything.
  if (size < 26 || size > 0x7FFFFFFF) return false;
  const int32_t headerSize = ReadLe32(data + 14);
  int64_t width, height;
  if (headerSize == 12) {
    width = ReadLe16(data + 18);
    height = ReadLe16(data + 20);
  } else {
    if (headerSize < 16 || size < 26) return false;
    width = ReadLe32(data + 18);
    height = ReadLe32(data + 22);
  }
  if (height < 0) height = -height;
  if (!SizeAllowed(width, height)) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return false;
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
  if (!loaded) return false;
  const bool alpha = loaded->format->Amask != 0;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return false;
  bool ok = SizeAllowed(argb->w, argb->h);
  if (ok) {
    try {
      out->pixels.resize(static_cast<size_t>(argb->w) * argb->h);
      SDL_LockSurface(argb);
      for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                            static_cast<size_t>(y) * argb->pitch);
        uint32_t* target = out->pixels.data() + static_cast<size_t>(y) * argb->w;
        for (int x = 0; x < argb->w; ++x) target[x] = alpha ? row[x] : (row[x] | 0xFF000000u);
      }
      SDL_UnlockSurface(argb);
      out->width = argb->w;
      out->height = argb->h;
      out->hasAlpha = alpha;
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  SDL_FreeSurface(argb);
  return ok;
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out) {
  *out = DecodedImage();
  if (!data) return false;
  bool ok = false;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    ok = PngChunksFit(data, size) && DecodePng(data, size, out);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    ok = DecodeJpeg(data, size, out);
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    ok = DecodeBmp(data, size, out);
  }
  if (!ok) {
    *out = DecodedImage();
    return false;
  }
  // Alpha that is 255 everywhere is no alpha at all; drawing then takes the opaque paths.
  if (out->hasAlpha && AllOpaque(out->pixels)) out->hasAlpha = false;
  return true;
}

}  // namespace render
