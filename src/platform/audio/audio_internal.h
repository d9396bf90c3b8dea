#pragma once
// Inside the sound layer: decoders and the resampling filter behind the mixer. Not for game code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

// Every sound is handed to the mixer as stereo: mono is copied to both sides, files with more than two
// channels keep their first two.
inline constexpr int kChannels = 2;

// A whole decoded sound, stereo float, one list per channel: the buffers the mixer keeps. The decoders
// size them from the length the file states, so that a long sound is decoded into them without a second
// copy and without growing them.
struct DecodedPcm {
  std::vector<float> left, right;
  int64_t frames = 0;
  int rate = 0;
};

// The longest sound decoded at load: longer files keep their first part (about 12 minutes at 44.1 kHz;
// effects are short, and a damaged file cannot make the player allocate without bound).
inline constexpr int64_t kMaxDecodedFrames = int64_t{1} << 25;

// A sound decoded while it plays.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Decodes up to `frames` stereo frames into `out`; the number decoded, 0 at the end (or on an error
  // that ends the stream).
  virtual int Read(float* out, int frames) = 0;
  // Moves to a frame; false when the stream cannot go there.
  virtual bool Seek(int64_t frame) = 0;
};

enum class FileKind { Unknown, OggVorbis, Wave };
FileKind DetectFileKind(const uint8_t* data, size_t size);

// RIFF WAVE, once its chunks have been checked against the file: integer PCM and float samples straight
// from the file, other encodings (MS and IMA ADPCM, A-law, mu-law) through SDL's reader; a file cut short
// plays the samples it holds. False when refused.
bool DecodeWave(const uint8_t* data, size_t size, DecodedPcm* out);
// A whole Ogg Vorbis file. False when refused.
bool DecodeOggVorbis(const uint8_t* data, size_t size, DecodedPcm* out);

// Ogg pages: the length of the whole page that starts at `data` (0 when there is none: no capture
// pattern, an unknown version or a page cut short), and the checksum a page of `length` bytes must carry
// at kOggChecksumAt (little-endian).
inline constexpr size_t kOggChecksumAt = 22;
size_t OggPageLength(const uint8_t* data, size_t size);
uint32_t OggPageChecksum(const uint8_t* page, size_t length);
// True when the file is a run of whole Ogg pages from its first byte to its last, each with a matching
// checksum. The Ogg library's seeking can run off a damaged page, so only such files are streamed.
bool OggPagesAreWhole(const uint8_t* data, size_t size);

// An Ogg Vorbis stream over a file image held in memory (shared by every voice of one sound).
struct StreamInfo {
  int rate = 0;
  int64_t frames = 0;
};
std::unique_ptr<StreamDecoder> OpenOggVorbisStream(std::shared_ptr<const std::vector<uint8_t>> image,
                                                   StreamInfo* info);

// The resampling filter: a Kaiser-windowed sinc, eight zero crossings each side at unit step. For a
// step above 1 (playing faster than the output rate) it is widened by the step so that its cut-off
// follows the source's new Nyquist frequency, up to kMaxHalfWidth taps each side.
inline constexpr int kHalfWidth = 8;
inline constexpr int kMaxHalfWidth = 32;
// The filter is tabulated at kKernelSteps points per source frame from x = 0 to kHalfWidth (plus one
// guard value); KernelAt interpolates linearly between them.
inline constexpr int kKernelSteps = 512;
const float* KernelTable();
// The filter's value at distance x (in source frames, at unit step), 0 from kHalfWidth on.
inline float KernelAt(const float* table, float x) {
  if (x < 0) x = -x;
  if (x >= kHalfWidth) return 0.0f;
  const float p = x * kKernelSteps;
  const int i = static_cast<int>(p);
  const float f = p - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

}  // namespace audio
