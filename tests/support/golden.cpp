/*
 * Encodes the given frame as an opaque PNG. When TARV_UPDATE_GOLDEN is 1 it only rewrites the
 * golden file. Otherwise it decodes the golden file through the kit and counts the pixels whose
 * red, green or blue channel is off by more than the tolerance. The back-buffer variant reads the
 * buffer and passes it to the same comparison.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window_testing.h"
#include "writers/png_writer.h"
#include "support/test_data.h"

namespace testsupport {

namespace {

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void ExpectFrameMatchesGolden(const std::string& name, const std::vector<uint32_t>& screen, int channelTolerance,
                              int allowedPixels) {
  const std::filesystem::path golden = AssetsDir() / "golden" / (name + ".png");
  std::vector<uint32_t> opaque(screen.size());
  // Alpha is forced to 0xFF, so only the colour channels reach the PNG and the comparison; for
  // example, 0x12345678 becomes 0xFF345678.
  for (size_t i = 0; i < screen.size(); ++i) opaque[i] = 0xFF000000u | (screen[i] & 0xFFFFFF);
  const std::vector<uint8_t> png = EncodeArgbPng(640, 480, opaque, false);
  const char* update = std::getenv("TARV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    WriteBytes(golden, png);
    return;
  }
  const std::vector<unsigned char> bytes = ReadFileBytes(golden);
  // An empty read means the golden file is missing or empty, and the test stops here.
  ASSERT_FALSE(bytes.empty()) << golden;
  // The golden file is decoded by the kit, started for the purpose when the test has shut it down.
  const bool startKit = !platform_testing::KitRunning();
  if (startKit) {
    ASSERT_EQ(InitializeKit(), 0);
  }
  const int image = CreateImageFromMemory(bytes.data(), bytes.size());
  int w = 0, h = 0;
  const std::vector<uint32_t> expected = platform_testing::ReadImagePixels(image, &w, &h);
  DeleteImage(image);
  // The pixels are copied out before this point, and the kit is shut down only if it was started
  // here.
  if (startKit) ShutDownKit();
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  ASSERT_EQ(expected.size(), opaque.size());
  int differing = 0;
  for (size_t i = 0; i < opaque.size(); ++i) {
    // Shifts 0, 8 and 16 select blue, green and red, so alpha is skipped. The break means a pixel
    // counts once, however many of its channels differ.
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((opaque[i] >> shift) & 0xFF);
      const int b = static_cast<int>((expected[i] >> shift) & 0xFF);
      if (std::abs(a - b) > channelTolerance) {
        ++differing;
        break;
      }
    }
  }
  if (differing > allowedPixels) {
    // The frame that was received is saved in the system temporary folder as tarv-<name>-got.png.
    const std::filesystem::path got = std::filesystem::temp_directory_path() / ("tarv-" + name + "-got.png");
    WriteBytes(got, png);
    ADD_FAILURE() << name << ": " << differing << " pixels differ from " << golden << "; got " << got;
  }
}

void ExpectBackBufferMatchesGolden(const std::string& name, int channelTolerance, int allowedPixels) {
  ExpectFrameMatchesGolden(name, platform_testing::ReadBackBuffer(), channelTolerance, allowedPixels);
}

}  // namespace testsupport
