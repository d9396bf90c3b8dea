#pragma once
// Golden screenshots: compares the 640 x 480 back buffer with tests/assets/golden/<name>.png.
//
// A pixel differs when one of its colour channels is off by more than `channelTolerance`; the test fails
// when more than `allowedPixels` pixels differ, and the frame it got is written beside the temporary
// folder for a look. With TARV_UPDATE_GOLDEN=1 in the environment the golden file is rewritten instead.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

void ExpectBackBufferMatchesGolden(const std::string& name, int channelTolerance, int allowedPixels);
// The same for a frame kept earlier (640 x 480 pixels, 0xAARRGGBB).
void ExpectFrameMatchesGolden(const std::string& name, const std::vector<uint32_t>& screen, int channelTolerance,
                              int allowedPixels);

}  // namespace testsupport
