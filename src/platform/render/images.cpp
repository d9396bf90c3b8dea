// The image table: handles, creation from files and memory, sub-images, rule images and read-back.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/sjis.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/render/image_store.h"
#include "platform/render/surface.h"
#include "platform/testing.h"

namespace render {
namespace {

// Handles start at 1, so 0 and negative values are never live handles and FindImage can reject
// them without a lookup.
struct ImageTable {
  std::unordered_map<int, ImageRecord> images;
  int nextHandle = 1;  // handles are never reused
};

// A function-local static, built on first use and shared by every function below and by the
// exported image calls.
ImageTable& Table() {
  static ImageTable table;
  return table;
}

// Fails with -1 once nextHandle reaches INT_MAX, so the increment never overflows; the last handle
// ever handed out is INT_MAX - 1, and each handle is new, so emplace never meets an existing key.
int AddImage(ImageRecord record) {
  ImageTable& table = Table();
  if (table.nextHandle == INT_MAX) return -1;
  const int handle = table.nextHandle++;
  table.images.emplace(handle, std::move(record));
  return handle;
}

// A store holding decoded pixels (throws std::bad_alloc).
std::shared_ptr<PixelStore> StoreOf(DecodedImage&& decoded) {
  auto store = std::make_shared<PixelStore>();
  store->pixels = std::move(decoded.pixels);
  store->width = decoded.width;
  store->height = decoded.height;
  return store;
}

// An image of the whole of a store.
int AddStore(std::shared_ptr<PixelStore> store, bool hasAlpha) {
  // The record covers the whole store from (0, 0); the store pointer is shared, so LoadBlendImage
  // can hand one prepared store to several images without copying pixels.
  ImageRecord record;
  record.width = store->width;
  record.height = store->height;
  record.store = std::move(store);
  record.hasAlpha = hasAlpha;
  return AddImage(std::move(record));
}

int AddDecoded(DecodedImage&& decoded) {
  // hasAlpha is read into a local before `decoded` is handed to StoreOf, so the flag is never
  // taken from an object whose pixels were already moved out.
  const bool hasAlpha = decoded.hasAlpha;
  try {
    return AddStore(StoreOf(std::move(decoded)), hasAlpha);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// The grey level of a colour (weights 77, 151, 28 out of 256).
uint32_t GreyOf(uint32_t p) {
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  // The weights add up to 256 and 128 rounds the shift, so white gives (255 x 256 + 128) >> 8 =
  // 255, and pure red 255 gives (19635 + 128) >> 8 = 77.
  return (r * 77 + g * 151 + b * 28 + 128) >> 8;
}

// Puts the grey levels of `alpha` into the alpha bytes of `image`; false when the sizes differ.
bool ApplyAlphaImage(DecodedImage* image, const DecodedImage& alpha) {
  // Equal sizes are the precondition that lets one index walk both pixel vectors.
  if (alpha.width != image->width || alpha.height != image->height) return false;
  for (size_t i = 0; i < image->pixels.size(); ++i) {
    // The colour bytes are kept and only the alpha byte is replaced; hasAlpha is then set even if
    // every grey level is 255.
    image->pixels[i] = (image->pixels[i] & 0x00FFFFFFu) | (GreyOf(alpha.pixels[i]) << 24);
  }
  image->hasAlpha = true;
  return true;
}

// "Data\\rule.png" -> "Data\\rule_a.png": "_a" goes before the extension of the last path component
// (at the end when there is none). Backslashes inside two-byte characters are not separators.
std::string AlphaFileName(const std::string& sjisPath) {
  size_t componentStart = 0;
  size_t dot = std::string::npos;
  // Steps one whole character at a time via SjisCharLength, so the second byte of a two-byte
  // character is never tested as a separator or a dot.
  for (size_t i = 0; i < sjisPath.size();) {
    const size_t length = SjisCharLength(sjisPath, i);
    if (length == 1) {
      const char c = sjisPath[i];
      if (c == '\\' || c == '/') {
        componentStart = i + 1;
        // A separator forgets any earlier dot, so a dot in a directory name never counts:
        // "Data.v\\rule" gives "Data.v\\rule_a", while "a.b.png" uses the last dot and gives
        // "a.b_a.png".
        dot = std::string::npos;
      } else if (c == '.') {
        dot = i;
      }
    }
    i += length;
  }
  if (dot == std::string::npos || dot < componentStart) return sjisPath + "_a";
  return sjisPath.substr(0, dot) + "_a" + sjisPath.substr(dot);
}

}  // namespace

// The pointer aims into the unordered_map; it stays valid across later insertions and becomes
// dangling once that handle is deleted or the table is cleared.
ImageRecord* FindImage(int handle) {
  if (handle <= 0) return nullptr;
  auto& images = Table().images;
  const auto it = images.find(handle);
  return it == images.end() ? nullptr : &it->second;
}

bool ImageRecord::KeyFree(uint32_t key) {
  // Writable stores are never cached, because drawing or capturing can add or remove key pixels
  // after a scan.
  if (store->writable) return false;
  // The scan result is reused until the key colour changes; only RGB is compared, so a key pixel
  // counts whatever its alpha.
  if (!analysed || analysedKey != key) {
    bool found = false;
    const Surface s = AsSurface();
    // Only the image's own rectangle is scanned, row by row through the store's pitch, and the
    // scan stops at the first key pixel found.
    for (int row = 0; row < s.height && !found; ++row) {
      const uint32_t* p = s.pixels + static_cast<size_t>(row) * s.pitch;
      for (int col = 0; col < s.width; ++col) {
        if ((p[col] & 0x00FFFFFFu) == key) {
          found = true;
          break;
        }
      }
    }
    analysed = true;
    analysedKey = key;
    hasKeyPixels = found;
  }
  return !hasKeyPixels;
}

// Clearing does not reset nextHandle, so handles of deleted images stay unused.
void DeleteAllImageRecords() { Table().images.clear(); }

}  // namespace render

using render::DecodedImage;
using render::FindImage;
using render::ImageRecord;

int CreateImageFromMemory(const void* data, size_t size, const void* alphaData, size_t alphaSize,
                          int /*textureFlag*/, int mirrored) {
  DecodedImage image;
  if (!render::DecodeImage(static_cast<const uint8_t*>(data), size, &image)) return -1;
  // The alpha file's grey levels replace the image's alpha bytes; a failed decode or a size
  // mismatch makes the whole call fail with -1.
  if (alphaData) {
    DecodedImage alpha;
    if (!render::DecodeImage(static_cast<const uint8_t*>(alphaData), alphaSize, &alpha)) return -1;
    if (!render::ApplyAlphaImage(&image, alpha)) return -1;
  }
  // Mirroring reverses each row after the alpha is applied, so colour and alpha stay paired.
  if (mirrored) {
    for (int y = 0; y < image.height; ++y) {
      uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
      std::reverse(row, row + image.width);
    }
  }
  return render::AddDecoded(std::move(image));
}

// A sub-image shares the parent's store and keeps it alive after the parent is deleted; writes to
// a writable store show in both.
int CreateSubImage(int x, int y, int width, int height, int parent) {
  const ImageRecord* p = FindImage(parent);
  if (!p || width <= 0 || height <= 0 || x < 0 || y < 0) return -1;
  // The sums are taken in 64 bits so that x + width cannot overflow int before the bound check.
  if (static_cast<int64_t>(x) + width > p->width || static_cast<int64_t>(y) + height > p->height) return -1;
  ImageRecord record;
  record.store = p->store;
  // Offsets add up to store coordinates: a parent at (10, 20) and a sub-image at (5, 5) put the
  // new image at (15, 25) in the store, so nested sub-images address the store directly.
  record.x = p->x + x;
  record.y = p->y + y;
  record.width = width;
  record.height = height;
  record.hasAlpha = p->hasAlpha;
  return render::AddImage(std::move(record));
}

int CreateEmptyImage(int width, int height, int withAlpha) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<int64_t>(width) * height > kMaxImagePixels) {
    return -1;
  }
  try {
    auto store = std::make_shared<render::PixelStore>();
    // With alpha the image starts fully transparent black; without it, it starts opaque black,
    // keeping every alpha byte at 255 as hasAlpha false requires.
    store->pixels.assign(static_cast<size_t>(width) * height, withAlpha ? 0u : 0xFF000000u);
    store->width = width;
    store->height = height;
    store->writable = true;
    ImageRecord record;
    record.store = std::move(store);
    record.width = width;
    record.height = height;
    record.hasAlpha = withAlpha != 0;
    return render::AddImage(std::move(record));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

namespace {

// A rule image decoded ahead of its use, with the bytes of the files it came from: it stands in for a
// decode only while its files still hold those bytes.
struct PreparedBlendImage {
  std::vector<uint8_t> bytes;
  std::optional<std::vector<uint8_t>> alphaBytes;
  std::shared_ptr<render::PixelStore> store;
  bool hasAlpha = false;

  bool From(const std::vector<uint8_t>& file, const std::optional<std::vector<uint8_t>>& alphaFile) const {
    // Whole contents are compared; an absent alpha file matches only another absent one, since two
    // empty optionals compare equal.
    return bytes == file && alphaBytes == alphaFile;
  }
};

// Caps how many paths PrepareBlendImage keeps; once full, new paths are refused but existing
// entries can still be replaced.
constexpr size_t kMaxPreparedBlendImages = 4;

std::unordered_map<std::string, PreparedBlendImage>& PreparedBlendImages() {
  static std::unordered_map<std::string, PreparedBlendImage> prepared;
  return prepared;
}

// The alpha file, if present, is applied after the grey conversion, so the rule image ends up with
// alpha only when an alpha file exists.
bool DecodeBlendImage(const std::vector<uint8_t>& bytes, const std::optional<std::vector<uint8_t>>& alphaBytes,
                      DecodedImage* image) {
  if (!render::DecodeImage(bytes.data(), bytes.size(), image)) return false;
  // A rule is a grey level per pixel, kept in all three colour channels.
  for (uint32_t& p : image->pixels) {
    const uint32_t g = render::GreyOf(p);
    p = 0xFF000000u | (g << 16) | (g << 8) | g;
  }
  image->hasAlpha = false;
  if (alphaBytes) {
    DecodedImage alpha;
    if (!render::DecodeImage(alphaBytes->data(), alphaBytes->size(), &alpha)) return false;
    if (!render::ApplyAlphaImage(image, alpha)) return false;
  }
  return true;
}

}  // namespace

int LoadBlendImage(const std::string& sjisPath) {
  const auto bytes = ReadWholeDataFile(sjisPath);
  if (!bytes) return -1;
  // A missing alpha file reads as an empty optional and the rule is then used without alpha.
  const auto alphaBytes = ReadWholeDataFile(render::AlphaFileName(sjisPath));
  const auto& prepared = PreparedBlendImages();
  const auto it = prepared.find(sjisPath);
  // The prepared store is reused only when both files still hold exactly the prepared bytes;
  // otherwise a fresh decode is made and the cache is left as it was.
  if (it != prepared.end() && it->second.From(*bytes, alphaBytes))
    return render::AddStore(it->second.store, it->second.hasAlpha);
  DecodedImage image;
  if (!DecodeBlendImage(*bytes, alphaBytes, &image)) return -1;
  return render::AddDecoded(std::move(image));
}

void PrepareBlendImage(const std::string& sjisPath) {
  auto& prepared = PreparedBlendImages();
  const auto it = prepared.find(sjisPath);
  // A path not yet cached is refused before any file is read when the cache is full.
  if (it == prepared.end() && prepared.size() >= kMaxPreparedBlendImages) return;
  auto bytes = ReadWholeDataFile(sjisPath);
  if (!bytes) return;
  auto alphaBytes = ReadWholeDataFile(render::AlphaFileName(sjisPath));
  // An entry whose files are unchanged is kept as it is, so repeated preparation does not decode
  // again.
  if (it != prepared.end() && it->second.From(*bytes, alphaBytes)) return;
  DecodedImage image;
  if (!DecodeBlendImage(*bytes, alphaBytes, &image)) return;
  try {
    const bool hasAlpha = image.hasAlpha;
    // An allocation failure while building or storing the entry is swallowed, leaving preparation
    // a silent no-op.
    prepared[sjisPath] =
        PreparedBlendImage{std::move(*bytes), std::move(alphaBytes), render::StoreOf(std::move(image)), hasAlpha};
  } catch (const std::bad_alloc&) {
  }
}

int GetImageSize(int image, int* width, int* height) {
  const ImageRecord* record = FindImage(image);
  if (!record) return -1;
  // Either output pointer may be null; an unknown handle returns -1 and writes neither.
  if (width) *width = record->width;
  if (height) *height = record->height;
  return 0;
}

int DeleteImage(int image, int /*logOff*/) {
  if (!FindImage(image)) return -1;
  // The pixels are freed only when the last record and prepared entry sharing the store let it go;
  // pointers from FindImage for this handle must not be used afterwards.
  render::Table().images.erase(image);
  return 0;
}

void DeleteAllImages() { render::DeleteAllImageRecords(); }

// Sub-images count as images of their own.
int CountImages() { return static_cast<int>(render::Table().images.size()); }

namespace platform_testing {

std::vector<uint32_t> ReadImagePixels(int image, int* width, int* height) {
  std::vector<uint32_t> pixels;
  const ImageRecord* record = FindImage(image);
  // An unknown handle yields 0 x 0 and an empty vector.
  if (width) *width = record ? record->width : 0;
  if (height) *height = record ? record->height : 0;
  if (!record) return pixels;
  const render::Surface s = record->AsSurface();
  pixels.reserve(static_cast<size_t>(s.width) * s.height);
  // Copies row by row through the pitch, because a sub-image's rows are not contiguous in its
  // store.
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* row = s.pixels + static_cast<size_t>(y) * s.pitch;
    pixels.insert(pixels.end(), row, row + s.width);
  }
  return pixels;
}

}  // namespace platform_testing
