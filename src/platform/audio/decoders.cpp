// Sound file decoders: RIFF WAVE through SDL's reader, Ogg Vorbis through vorbisfile over memory.
#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "platform/audio/audio_internal.h"

namespace audio {
namespace {

// One sample of SDL's format at `p`, as float.
float ReadSample(const uint8_t* p, SDL_AudioFormat format) {
  const int bits = SDL_AUDIO_BITSIZE(format);
  const bool big = SDL_AUDIO_ISBIGENDIAN(format);
  uint32_t raw = 0;
  const int bytes = bits / 8;
  for (int i = 0; i < bytes; ++i) {
    const uint32_t b = p[big ? i : bytes - 1 - i];
    raw = (raw << 8) | b;
  }
  if (SDL_AUDIO_ISFLOAT(format)) {
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
  }
  if (bits == 8) {
    return SDL_AUDIO_ISSIGNED(format) ? static_cast<int8_t>(raw) / 128.0f : (static_cast<int>(raw) - 128) / 128.0f;
  }
  if (bits == 16) {
    return SDL_AUDIO_ISSIGNED(format) ? static_cast<int16_t>(raw) / 32768.0f
                                      : (static_cast<int>(raw) - 32768) / 32768.0f;
  }
  return static_cast<float>(static_cast<int32_t>(raw) / 2147483648.0);
}

// One integer PCM sample of `bytes` bytes (8-bit unsigned, wider signed, little-endian) or a 32-bit float,
// as SDL's reader would give it.
float PlainSample(const uint8_t* p, int bytes, bool floating) {
  if (floating) return ReadSample(p, AUDIO_F32LSB);
  switch (bytes) {
    case 1: return ReadSample(p, AUDIO_U8);
    case 2: return ReadSample(p, AUDIO_S16LSB);
    case 3: {
      const auto top = static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
      return static_cast<float>(top / 2147483648.0);
    }
    default: return ReadSample(p, AUDIO_S32LSB);
  }
}

// Room for `frames` frames in both lists of a decoded sound.
void SizeDecoded(DecodedPcm* out, int64_t frames) {
  out->frames = frames;
  out->left.resize(static_cast<size_t>(frames));
  out->right.resize(static_cast<size_t>(frames));
}

// --- RIFF WAVE layout, checked before SDL reads the file ---
//
// SDL reserves the data chunk's declared length before it reads the samples, so a few bytes declaring
// gigabytes of samples would make it ask for gigabytes. The chunks are walked here first: the format must
// lie inside the file and describe a sound whose blocks cannot decode to more than their bytes hold, and
// the data chunk is taken as the samples the file really holds.

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32At(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

constexpr uint16_t kPcm = 0x0001;
constexpr uint16_t kMsAdpcm = 0x0002;
constexpr uint16_t kIeeeFloat = 0x0003;
constexpr uint16_t kImaAdpcm = 0x0011;
constexpr uint16_t kExtensible = 0xFFFE;
constexpr uint32_t kMaxWaveRate = 1000000;

// The encoding of a format chunk: its tag, or for an extensible format the sub-format's tag.
uint16_t FormatTag(const uint8_t* format, size_t size) {
  const uint16_t tag = U16At(format);
  const uint16_t extraSize = size >= 18 ? U16At(format + 16) : 0;
  return tag == kExtensible && extraSize >= 22 && size >= 40 ? U16At(format + 24) : tag;
}

// The format chunk's fields make sense, and an ADPCM block cannot claim more samples than it holds: its
// header carries the first samples of each channel, then every byte carries two.
bool FormatIsSound(const uint8_t* format, size_t size) {
  if (size < 16) return false;
  const uint16_t tag = FormatTag(format, size);
  const uint16_t channels = U16At(format + 2);
  const uint32_t rate = U32At(format + 4);
  const uint16_t blockAlign = U16At(format + 12);
  const uint16_t bits = U16At(format + 14);
  if (channels < 1 || channels > 255 || rate < 1 || rate > kMaxWaveRate || blockAlign < 1 || bits < 1 || bits > 32) {
    return false;
  }
  const uint16_t extraSize = size >= 18 ? U16At(format + 16) : 0;
  if (tag != kMsAdpcm && tag != kImaAdpcm) return true;
  const int headerBytes = tag == kMsAdpcm ? 7 : 4;  // per channel
  const int headerSamples = tag == kMsAdpcm ? 2 : 1;
  if (blockAlign < headerBytes * channels) return false;
  const int samplesPerBlock = extraSize >= 2 && size >= 20 ? U16At(format + 18) : 0;  // 0: taken from the block size
  return samplesPerBlock <= (blockAlign - headerBytes * channels) * 2 / channels + headerSamples;
}

struct WaveLayout {
  const uint8_t* format = nullptr;
  size_t formatSize = 0;
  size_t dataLengthAt = 0;  // where the data chunk's length is written; the samples follow it
  uint32_t declaredData = 0;
  size_t heldData = 0;  // the sample bytes the file holds: the declared length, or what is left of the file
};

// The first format chunk and the data chunk after it. Every chunk before the data must lie inside the
// file; the data chunk may run past its end (a file cut short).
std::optional<WaveLayout> ReadWaveLayout(const uint8_t* data, size_t size) {
  if (DetectFileKind(data, size) != FileKind::Wave) return std::nullopt;
  const uint8_t* format = nullptr;
  size_t formatSize = 0;
  size_t at = 12;  // after "RIFF", the length and "WAVE"
  while (at <= size && size - at >= 8) {
    const uint32_t length = U32At(data + at + 4);
    const size_t body = at + 8;
    const size_t left = size - body;
    if (std::memcmp(data + at, "data", 4) == 0) {
      if (!format || !FormatIsSound(format, formatSize)) return std::nullopt;
      return WaveLayout{format, formatSize, at + 4, length, std::min<size_t>(length, left)};
    }
    if (length > left) return std::nullopt;
    if (!format && std::memcmp(data + at, "fmt ", 4) == 0) {
      format = data + body;
      formatSize = length;
    }
    at = body + length + (length & 1);  // chunks start on even offsets
  }
  return std::nullopt;
}

// Integer PCM of 8, 16, 24 or 32 bits and 32-bit float, packed in frames of the block size, straight from
// the data chunk into the sound's lists; false (nothing done) for any other encoding or packing, which
// SDL's reader takes.
bool DecodePlainWave(const uint8_t* data, const WaveLayout& layout, DecodedPcm* out) {
  const uint8_t* format = layout.format;
  const uint16_t tag = FormatTag(format, layout.formatSize);
  const int channels = U16At(format + 2);
  const uint16_t blockAlign = U16At(format + 12);
  const int bits = U16At(format + 14);
  const bool integer = tag == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floating = tag == kIeeeFloat && bits == 32;
  const int bytes = bits / 8;
  if ((!integer && !floating) || blockAlign != channels * bytes) return false;
  out->rate = static_cast<int>(U32At(format + 4));
  SizeDecoded(out, std::min<int64_t>(static_cast<int64_t>(layout.heldData / blockAlign), kMaxDecodedFrames));
  const uint8_t* frame = data + layout.dataLengthAt + 4;
  for (size_t f = 0; f < static_cast<size_t>(out->frames); ++f, frame += blockAlign) {
    out->left[f] = PlainSample(frame, bytes, floating);
    out->right[f] = channels > 1 ? PlainSample(frame + bytes, bytes, floating) : out->left[f];
  }
  return true;
}

// --- vorbisfile over memory ---

struct MemoryReader {
  std::shared_ptr<const std::vector<uint8_t>> owner;  // keeps a shared image alive (streams)
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  auto* reader = static_cast<MemoryReader*>(source);
  if (size == 0 || count == 0) return 0;
  const size_t left = reader->size - reader->position;
  const size_t items = std::min(count, left / size);
  std::memcpy(buffer, reader->data + reader->position, items * size);
  reader->position += items * size;
  return items;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* reader = static_cast<MemoryReader*>(source);
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(reader->position); break;
    case SEEK_END: base = static_cast<int64_t>(reader->size); break;
    default: return -1;
  }
  if ((offset > 0 && base > INT64_MAX - offset)) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(reader->size)) return -1;
  reader->position = static_cast<size_t>(target);
  return 0;
}

int CloseCallback(void*) { return 0; }

long TellCallback(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->position); }

const ov_callbacks kMemoryCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

// An open vorbisfile decoder over a memory reader; the reader must not move while the decoder lives.
class OggFile {
 public:
  OggFile() = default;
  ~OggFile() {
    if (open_) ov_clear(&file_);
  }
  OggFile(const OggFile&) = delete;
  OggFile& operator=(const OggFile&) = delete;

  bool Open(MemoryReader* reader) {
    if (ov_open_callbacks(reader, &file_, nullptr, 0, kMemoryCallbacks) != 0) return false;
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels < 1 || info->rate < 1 || info->rate > 1000000) return false;
    rate_ = static_cast<int>(info->rate);
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    frames_ = total > 0 ? total : 0;
    return true;
  }
  int rate() const { return rate_; }
  int64_t frames() const { return frames_; }

  // Up to `frames` stereo frames; 0 at the end or on a damage that ends the stream.
  int Read(float* out, int frames) {
    if (failed_) return 0;
    int holes = 0;
    while (true) {
      float** pcm = nullptr;
      int link = 0;
      const long got = ov_read_float(&file_, &pcm, frames, &link);
      if (got == OV_HOLE && ++holes < 64) continue;  // a gap in the data: go on after it
      if (got < 0 && got != OV_HOLE) failed_ = true;
      if (got <= 0) return 0;
      const vorbis_info* info = ov_info(&file_, link);
      const int channels = info ? info->channels : 1;
      for (long i = 0; i < got; ++i) {
        out[2 * i] = pcm[0][i];
        out[2 * i + 1] = channels > 1 ? pcm[1][i] : pcm[0][i];
      }
      return static_cast<int>(got);
    }
  }
  bool Seek(int64_t frame) {
    if (failed_) return false;
    const int result = ov_pcm_seek(&file_, frame);
    failed_ = result != 0 && result != OV_EINVAL;  // a frame outside the stream is refused before any work
    return result == 0;
  }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
  // The decoder failed (a setup it could not make ready, a link it could not read): no further call
  // reaches it. The library keeps a half-made decoder after a failed start and takes it as ready on the
  // next call, which then divides by zero or reads out of bounds.
  bool failed_ = false;
  int rate_ = 0;
  int64_t frames_ = 0;
};

class OggStream : public StreamDecoder {
 public:
  bool Open(std::shared_ptr<const std::vector<uint8_t>> image) {
    reader_.owner = std::move(image);
    reader_.data = reader_.owner->data();
    reader_.size = reader_.owner->size();
    return file_.Open(&reader_);
  }
  const OggFile& file() const { return file_; }
  int Read(float* out, int frames) override { return file_.Read(out, frames); }
  bool Seek(int64_t frame) override { return file_.Seek(frame); }

 private:
  MemoryReader reader_;  // declared before file_, so it outlives the decoder
  OggFile file_;
};

}  // namespace

FileKind DetectFileKind(const uint8_t* data, size_t size) {
  if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return FileKind::OggVorbis;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return FileKind::Wave;
  return FileKind::Unknown;
}

bool DecodeWave(const uint8_t* data, size_t size, DecodedPcm* out) {
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  const std::optional<WaveLayout> layout = ReadWaveLayout(data, size);
  if (!layout) return false;
  // Plain samples are read from the file as it is, up to what it holds.
  if (DecodePlainWave(data, *layout, out)) return true;
  // A file that declares more samples than it holds plays what it holds: SDL reads a copy whose data
  // chunk says so.
  std::vector<uint8_t> mended;
  if (layout->heldData != layout->declaredData) {
    mended.assign(data, data + layout->dataLengthAt + 4 + layout->heldData);
    const auto held = static_cast<uint32_t>(layout->heldData);
    for (int i = 0; i < 4; ++i) mended[layout->dataLengthAt + static_cast<size_t>(i)] = static_cast<uint8_t>(held >> (8 * i));
    data = mended.data();
    size = mended.size();
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return false;
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) return false;
  const int sampleBytes = SDL_AUDIO_BITSIZE(spec.format) / 8;
  bool ok = spec.channels >= 1 && spec.freq >= 1 && spec.freq <= static_cast<int>(kMaxWaveRate) && sampleBytes >= 1 &&
            sampleBytes <= 4;
  if (ok) {
    const size_t frameBytes = static_cast<size_t>(sampleBytes) * spec.channels;
    out->rate = spec.freq;
    SizeDecoded(out, std::min<int64_t>(length / frameBytes, kMaxDecodedFrames));
    for (size_t f = 0; f < static_cast<size_t>(out->frames); ++f) {
      const uint8_t* p = buffer + f * frameBytes;
      out->left[f] = ReadSample(p, spec.format);
      out->right[f] = spec.channels > 1 ? ReadSample(p + sampleBytes, spec.format) : out->left[f];
    }
  }
  SDL_FreeWAV(buffer);
  return ok;
}

bool DecodeOggVorbis(const uint8_t* data, size_t size, DecodedPcm* out) {
  MemoryReader reader;
  reader.data = data;
  reader.size = size;
  OggFile file;
  if (!file.Open(&reader)) return false;
  out->rate = file.rate();
  // The lists are reserved for the length the stream states, so that the sound is decoded into them
  // without growing them. A damaged file may state more than it holds: that reserves address space only
  // (what is never decoded is never touched), and is given back below.
  const auto stated = static_cast<size_t>(std::min(file.frames(), kMaxDecodedFrames));
  out->left.clear();
  out->right.clear();
  try {
    out->left.reserve(stated);
    out->right.reserve(stated);
  } catch (const std::bad_alloc&) {
    // No room for what the file states: the lists grow as the sound decodes, as far as there is room.
  }
  constexpr int kChunk = 4096;
  float chunk[kChunk * kChannels];
  int64_t frames = 0;
  while (frames < kMaxDecodedFrames) {
    const int want = static_cast<int>(std::min<int64_t>(kChunk, kMaxDecodedFrames - frames));
    const int got = file.Read(chunk, want);
    if (got <= 0) break;
    for (int i = 0; i < got; ++i) {
      out->left.push_back(chunk[kChannels * i]);
      out->right.push_back(chunk[kChannels * i + 1]);
    }
    frames += got;
  }
  out->frames = frames;
  if (out->left.capacity() > out->left.size() + out->left.size() / 2) {
    out->left.shrink_to_fit();
    out->right.shrink_to_fit();
  }
  return true;
}

uint32_t OggPageChecksum(const uint8_t* page, size_t length) {
  // CRC-32 with the polynomial 0x04C11DB7, most significant bit first, starting at 0, computed with the
  // page's own checksum field as zeros.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = (i >= kOggChecksumAt && i < kOggChecksumAt + 4) ? 0 : page[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

size_t OggPageLength(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 27;
  if (size < kHeader || std::memcmp(data, "OggS", 4) != 0 || data[4] != 0) return 0;
  const size_t segments = data[26];
  if (size - kHeader < segments) return 0;
  size_t body = 0;
  for (size_t i = 0; i < segments; ++i) body += data[kHeader + i];
  const size_t length = kHeader + segments + body;
  return length <= size ? length : 0;
}

bool OggPagesAreWhole(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    const size_t length = OggPageLength(data + at, size - at);
    if (length == 0 || OggPageChecksum(data + at, length) != U32At(data + at + kOggChecksumAt)) return false;
    at += length;
  }
  return size > 0;
}

std::unique_ptr<StreamDecoder> OpenOggVorbisStream(std::shared_ptr<const std::vector<uint8_t>> image,
                                                   StreamInfo* info) {
  auto stream = std::make_unique<OggStream>();
  if (!image || !stream->Open(std::move(image))) return nullptr;
  info->rate = stream->file().rate();
  info->frames = stream->file().frames();
  return stream;
}

}  // namespace audio
