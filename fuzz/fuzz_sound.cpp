// Feeds arbitrary bytes to the sound decoders: the kind test, WAV through SDL, Ogg Vorbis whole and as a
// stream (read in pieces and sought).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/audio_internal.h"

using namespace audio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FileKind kind = DetectFileKind(data, size);
  DecodedPcm pcm;
  if (kind == FileKind::Wave || (size & 1)) DecodeWave(data, size, &pcm);
  pcm = DecodedPcm();
  if (kind == FileKind::OggVorbis || (size & 2)) {
    DecodeOggVorbis(data, size, &pcm);
    StreamInfo info;
    auto image = std::make_shared<const std::vector<uint8_t>>(data, data + size);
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
