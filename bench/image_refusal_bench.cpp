// How long the image decoders take to refuse damaged and hostile files: every one should be refused in
// well under 5 ms, whatever its chunks declare.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "writers/png_writer.h"

namespace {

// Appends v big-endian, most significant byte first: 13 becomes 00 00 00 0D.
void Be32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk with its checksum; `declared` overrides the length written (the data stays as given).
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data, int64_t declared = -1) {
  Be32(out, declared < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(declared));
  // The checksum covers the type and the data but not the length, so `start` marks the byte right
  // after the length field.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  Be32(out, static_cast<uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(out->size() - start))));
}

// The PNG signature and a header chunk; the samples built on it append one chunk after it.
std::vector<uint8_t> Head() {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(&png, "IHDR", {0, 0, 0, 16, 0, 0, 0, 16, 8, 6, 0, 0, 0});
  return png;
}

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Sample> DamagedImages() {
  std::vector<Sample> samples;
  // A valid 64 x 64 PNG from the project's writer, of which only the first half is kept below.
  const std::vector<uint8_t> good = EncodeArgbPng(64, 64, std::vector<uint32_t>(64 * 64, 0xFF336699u), false);
  {
    std::vector<uint8_t> png = Head();  // 57 bytes: a text chunk that declares 1 GiB
    Chunk(&png, "tEXt", {'k', 'e', 'y', 0, 'x', 'x', 'x', 'x'}, 1 << 30);
    // The chunk as written ends at byte 53 (33 for the head, 8 for length and type, 8 for data, 4
    // for checksum). resize pads four zero bytes to reach 57, and the declared length still
    // reaches far past the end.
    png.resize(57);
    samples.push_back({"text_1GiB", png});
  }
  for (const char* type : {"iCCP", "zTXt", "iTXt", "eXIf", "sPLT", "prIv", "IDAT"}) {
    std::vector<uint8_t> png = Head();
    // Each chunk carries 16 bytes but declares 0x3FFFFFFF, just under 1 GiB. Its checksum is
    // computed over the 16 bytes actually written.
    Chunk(&png, type, std::vector<uint8_t>(16, 0x78), 0x3FFFFFFF);
    samples.push_back({std::string(type) + "_1GiB", png});
  }
  // Half of a valid file, so the decoder meets a plausible start and then an early end.
  samples.push_back({"cut_in_half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
  {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Chunk(&png, "IHDR", {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0});  // 16384 x 16384
    // A tiny data chunk, far too small for the size the header declares.
    Chunk(&png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    samples.push_back({"huge_declared_size", png});
  }
  {
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF};
    // The JPEG start bytes, followed by 4,000 filler bytes from i * 37 truncated to a byte.
    for (int i = 0; i < 4000; ++i) jpeg.push_back(static_cast<uint8_t>(i * 37));
    samples.push_back({"jpeg_garbage", jpeg});
  }
  {
    std::vector<uint8_t> bmp = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0,
                                0xFF, 0x3F, 0, 0, 0xFF, 0x3F, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0};
    samples.push_back({"bmp_truncated_large", bmp});
  }
  return samples;
}

// Any positive handle counts as acceptance: the benchmark is marked failed, the image is freed and
// the loop ends.
void RefuseDamaged(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    const int image = CreateImageFromMemory(bytes.data(), bytes.size());
    if (image > 0) {
      state.SkipWithError("a damaged image was accepted");
      DeleteImage(image, 0);
      break;
    }
    benchmark::DoNotOptimize(image);
  }
}

// A good image behind 8 MiB of colour profile and text that are garbage: skipped unread, it decodes.
void DecodeBehindJunkChunks(benchmark::State& state) {
  const std::vector<uint8_t> good = EncodeArgbPng(64, 64, std::vector<uint32_t>(64 * 64, 0xFF336699u), false);
  // By the PNG standard the first 33 bytes are the signature and the header chunk (8 + 4 + 4 + 13
  // + 4), so the junk chunks go right after the header.
  std::vector<uint8_t> png(good.begin(), good.begin() + 33);
  // 4 << 20 is 4 MiB of filler per chunk, 8 MiB for the two.
  Chunk(&png, "iCCP", std::vector<uint8_t>(4 << 20, 0x78));
  Chunk(&png, "zTXt", std::vector<uint8_t>(4 << 20, 0x78));
  png.insert(png.end(), good.begin() + 33, good.end());
  for (auto _ : state) {
    const int image = CreateImageFromMemory(png.data(), png.size());
    if (image <= 0) {
      state.SkipWithError("the good image was refused");
      break;
    }
    // Each decoded image is freed so handles do not pile up across iterations.
    DeleteImage(image, 0);
  }
}
BENCHMARK(DecodeBehindJunkChunks)->Unit(benchmark::kMicrosecond);

// Runs during static initialization, registering one benchmark per damaged sample before
// BENCHMARK_MAIN starts. Each lambda captures its own copy of the bytes, because the vector
// returned by DamagedImages is a temporary.
const bool registered = [] {
  for (Sample& s : DamagedImages()) {
    benchmark::RegisterBenchmark(("RefuseDamagedImage/" + s.name).c_str(),
                                 [bytes = s.bytes](benchmark::State& state) { RefuseDamaged(state, bytes); })
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
