// Feeds arbitrary bytes to the sound decoders: the kind test, WAV through SDL, Ogg Vorbis whole and as a
// stream (read in pieces and sought). SDL may never be asked for a block much larger than the file: a
// decoded WAV is at most a few times its bytes.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/audio_internal.h"
#include "support/fuzz_setup.h"

using namespace audio;

namespace {

SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;
size_t sdlBlockLimit = 0;

void CheckSdlBlock(size_t bytes) {
  if (bytes <= sdlBlockLimit) return;
  std::fprintf(stderr, "SDL asked for %zu bytes, more than %zu\n", bytes, sdlBlockLimit);
  std::abort();
}
void* WatchedMalloc(size_t n) {
  CheckSdlBlock(n);
  return sdlMalloc(n);
}
void* WatchedCalloc(size_t n, size_t size) {
  CheckSdlBlock(size != 0 && n > SIZE_MAX / size ? SIZE_MAX : n * size);
  return sdlCalloc(n, size);
}
void* WatchedRealloc(void* p, size_t n) {
  CheckSdlBlock(n);
  return sdlRealloc(p, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  if (!sdlMalloc) {
    SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    SDL_SetMemoryFunctions(WatchedMalloc, WatchedCalloc, WatchedRealloc, sdlFree);
  }
  sdlBlockLimit = 16 * size + (size_t{1} << 20);
  const FileKind kind = DetectFileKind(data, size);
  DecodedPcm pcm;
  if (kind == FileKind::Wave || (size & 1)) DecodeWave(data, size, &pcm);
  pcm = DecodedPcm();
  if (kind == FileKind::OggVorbis || (size & 2)) {
    DecodeOggVorbis(data, size, &pcm);
    // Only files made of whole pages are streamed (as the mixer does). So that damage inside a page
    // still reaches the stream, an input can have its pages' checksums made to match first.
    std::vector<uint8_t> bytes(data, data + size);
    if (size & 4) {
      for (size_t at = 0, length; at < bytes.size() && (length = OggPageLength(&bytes[at], bytes.size() - at)) > 0;
           at += length) {
        const uint32_t crc = OggPageChecksum(&bytes[at], length);
        for (size_t i = 0; i < 4; ++i) bytes[at + kOggChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * i));
      }
    }
    if (size & 4) {
      pcm = DecodedPcm();
      DecodeOggVorbis(bytes.data(), bytes.size(), &pcm);
    }
    StreamInfo info;
    auto image = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    if (!OggPagesAreWhole(image->data(), image->size())) return 0;
    if (std::unique_ptr<StreamDecoder> stream = OpenOggVorbisStream(image, &info)) {
      std::vector<float> out(2 * 4096);
      for (int i = 0; i < 64 && stream->Read(out.data(), 4096) > 0; ++i) {
      }
      stream->Seek(info.frames / 2);
      stream->Read(out.data(), 4096);
      stream->Seek(0);
      stream->Read(out.data(), 4096);
    }
  }
  return 0;
}
