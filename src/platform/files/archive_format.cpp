// The packed-archive format pieces shared by the reader and the packer: the key, search names and the
// compressed code.
#include <cstring>

#include "common/sjis.h"
#include "platform/archive.h"

namespace archive_format {

namespace {

// Stands in for the key string when a game has none.
constexpr char kFiller[] = "\x74\x61\x72\x76\x2D\x6B\x65\x79\x9B\x31\xE4\x07";

uint32_t Mix(uint32_t z) {
  z ^= z >> 16;
  z *= 0x7FEB352Du;
  z ^= z >> 15;
  z *= 0x846CA68Bu;
  z ^= z >> 16;
  return z;
}

}  // namespace

Key DeriveArchiveKey(std::string_view keyString) {
  std::string_view source = keyString.substr(0, kMaxKeyString);
  if (source.empty()) source = std::string_view(kFiller, kKeySize);
  // Every byte of the string moves every byte of the key.
  uint32_t h = 0x811C9DC5u ^ static_cast<uint32_t>(source.size());
  for (char c : source) h = (h ^ static_cast<uint8_t>(c)) * 0x01000193u;
  Key key{};
  for (size_t i = 0; i < kKeySize; ++i) {
    h += 0x9E3779B9u;
    key[i] = static_cast<uint8_t>(Mix(h) ^ static_cast<uint8_t>(source[i % source.size()]));
  }
  return key;
}

const Key& ArchiveFallbackKey() {
  static const Key kFallback = {0x5A, 0x3C, 0x96, 0xE1, 0x0F, 0x7B, 0xC4, 0x28, 0xB3, 0x6D, 0x91, 0x4E};
  return kFallback;
}

void ApplyArchiveKey(uint8_t* bytes, size_t size, uint64_t fileOffset, const Key& key) {
  const size_t start = static_cast<size_t>(fileOffset % kKeySize);
  // The key repeats every 12 bytes, so 24 bytes of it starting at the right place cover three whole words.
  uint8_t pattern[2 * kKeySize];
  for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = key[(start + i) % kKeySize];
  uint64_t words[3];
  std::memcpy(words, pattern, sizeof pattern);
  size_t i = 0;
  for (; i + sizeof pattern <= size; i += sizeof pattern) {
    uint64_t chunk[3];
    std::memcpy(chunk, bytes + i, sizeof chunk);
    chunk[0] ^= words[0];
    chunk[1] ^= words[1];
    chunk[2] ^= words[2];
    std::memcpy(bytes + i, chunk, sizeof chunk);
  }
  for (size_t k = 0; i < size; ++i, ++k) bytes[i] ^= pattern[k];
}

SearchName MakeArchiveSearchName(std::string_view component) {
  SearchName name;
  std::string& out = name.padded;
  uint32_t sum = 0;
  for (size_t i = 0; i < component.size(); ++i) {
    const auto c = static_cast<unsigned char>(component[i]);
    if (IsSjisLeadByte(c) && i + 1 < component.size()) {
      out.push_back(static_cast<char>(c));
      out.push_back(component[i + 1]);
      sum += c + static_cast<unsigned char>(component[i + 1]);
      ++i;
      continue;
    }
    if (c == '\\') break;
    const auto copied = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    out.push_back(static_cast<char>(copied));
    sum += copied;
  }
  const size_t units = (out.size() + 4) / 4;
  out.resize(units * 4, '\0');
  name.units = static_cast<uint16_t>(units);
  name.sum = static_cast<uint16_t>(sum);
  return name;
}

bool DecodeArchiveLz(const uint8_t* stored, size_t size, uint32_t decodedSize, std::vector<uint8_t>* out) {
  if (size < kLzHeaderSize) return false;
  uint32_t declared = 0, storedSize = 0;
  std::memcpy(&declared, stored, 4);
  std::memcpy(&storedSize, stored + 4, 4);
  if (declared != decodedSize || storedSize != size) return false;
  // No code writes more than 2049 bytes for each byte it takes, so a larger size is a lie; refuse it before
  // allocating.
  if (static_cast<uint64_t>(decodedSize) > static_cast<uint64_t>(size - kLzHeaderSize) * 2049) return false;
  const uint8_t escape = stored[8];
  out->assign(decodedSize, 0);
  uint8_t* dst = out->data();
  size_t w = 0;
  size_t pos = kLzHeaderSize;
  while (pos < size) {
    const uint8_t c = stored[pos++];
    if (c != escape) {
      if (w >= decodedSize) return false;
      dst[w++] = c;
      continue;
    }
    if (pos >= size) return false;
    const uint8_t d = stored[pos++];
    if (d == escape) {
      if (w >= decodedSize) return false;
      dst[w++] = escape;
      continue;
    }
    const uint32_t e = d > escape ? d - 1u : d;
    uint32_t length = e >> 3;
    if (e & 4) {
      if (pos >= size) return false;
      length += static_cast<uint32_t>(stored[pos++]) << 5;
    }
    length += 4;
    const uint32_t widths[4] = {1, 2, 3, 0};
    const uint32_t width = widths[e & 3];
    if (width == 0 || size - pos < width) return false;  // kind 3 is outside the format
    uint32_t distance = 0;
    for (uint32_t b = 0; b < width; ++b) distance |= static_cast<uint32_t>(stored[pos++]) << (8 * b);
    distance += 1;
    if (distance > w || length > decodedSize - w) return false;
    const uint8_t* from = dst + w - distance;
    if (distance >= length) {
      std::memcpy(dst + w, from, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) dst[w + i] = from[i];  // a pattern repeating itself
    }
    w += length;
  }
  return w == decodedSize;
}

}  // namespace archive_format
