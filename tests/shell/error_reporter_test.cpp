// The error report: its location line, band, colours and line positions, and its line on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/error_report.h"
#include "core/globals.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "shell/error_reporter.h"

namespace {

// "■" in code page 932: a glyph that fills most of its cell.
const std::string kBlock = "\x81\xA1\x81\xA1";

// The edges start at extreme values so the first pixel found sets all four. The box stays Empty
// while right is still -1.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

// The bounding box of the white text pixels on the back buffer.
Box WhiteBox() {
  Box box;
  std::vector<uint32_t> pixels = platform_testing::ReadBackBuffer();
  // The back buffer is read as 640 by 480 pixels stored row by row.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * 640 + x];
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // A pixel counts as text only when all three channels are above 200, so the dark red band
      // never does.
      if (r > 200 && g > 200 && b > 200) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

int Red(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t Rgb(uint32_t p) { return p & 0xFFFFFF; }

class ErrorReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitializeKit(), 0);
    SetDrawTarget(kBackScreen);
    error_report_testing::SetRecording(true);
    SetErrorSink(ShowErrorOnScreen);
  }
  void TearDown() override {
    SetErrorSink(nullptr);
    error_report_testing::SetRecording(false);
    ShutDownKit();
    // The band test changes these globals, so they are put back to 32 and 1 for the tests that
    // follow.
    TileSize = 32;
    DrawScale = 1;
  }
};

TEST(ErrorLocation, ExactBytes) {
  CurrentMapEventId = 3;
  CurrentCommonEventId = -1;
  CurrentEventLine = 45;
  // 処理地点:【マップEv 3 コモンEv -1 行45】  　※もし並列処理のｴﾗｰなら地点不明です
  const std::string expected =
      "\x8F\x88\x97\x9D\x92\x6E\x93\x5F:\x81\x79\x83\x7D\x83\x62\x83\x76"
      "Ev 3 "
      "\x83\x52\x83\x82\x83\x93"
      "Ev -1 "
      "\x8D\x73"
      "45"
      "\x81\x7A\x20\x20\x81\x40\x81\xA6\x82\xE0\x82\xB5\x95\xC0\x97\xF1\x8F\x88\x97\x9D\x82\xCC\xB4\xD7\xB0"
      "\x82\xC8\x82\xE7\x92\x6E\x93\x5F\x95\x73\x96\xBE\x82\xC5\x82\xB7";
  EXPECT_EQ(FormatErrorLocation(), expected);
  // These globals are shared, so they are set back to 0 once the location text has been checked.
  CurrentMapEventId = 0;
  CurrentCommonEventId = 0;
  CurrentEventLine = 0;
}

TEST_F(ErrorReporterTest, BandAndLinePositions) {
  struct Case {
    int tile, scale;
    int bandTop, bandBottom, bandRight;  // the band covers [0, right) x [top, bottom)
    int lineY[3];
    int fontSize;
  };
  // With tile 32 and scale 1 the band is [0,640) by [192,288). Tile 16 with scale 2 gives the same
  // band. Tile 16 with scale 1 halves everything, giving [0,320) by [96,144) and a font size of 8.
  const Case cases[] = {
      {32, 1, 192, 288, 640, {224, 246, 268}, 16},
      {16, 2, 192, 288, 640, {204, 226, 248}, 16},
      {16, 1, 96, 144, 320, {102, 113, 124}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tile " << c.tile << " scale " << c.scale);
    TileSize = c.tile;
    DrawScale = c.scale;
    // For example, 10 × 32 × 1 gives 320, the centre of a 640-pixel screen, and 10 × 16 × 1 gives
    // 160.
    const int centre = 10 * c.tile * c.scale;

    // The band alone: dark red at alpha 180 over black.
    ClearScreen();
    ReportError("", "", "");
    using platform_testing::ReadBackBufferPixel;
    const uint32_t band = ReadBackBufferPixel(5, c.bandTop + 1);
    // Dark red 90 blended at alpha 180 over black gives 90 × 180 / 255, which is 63 in integer
    // arithmetic.
    EXPECT_NEAR(Red(band), 90 * 180 / 255, 1);
    EXPECT_EQ(Rgb(band) & 0xFFFF, 0u);
    EXPECT_EQ(Rgb(ReadBackBufferPixel(5, c.bandTop)), Rgb(band));
    EXPECT_EQ(Rgb(ReadBackBufferPixel(5, c.bandBottom - 1)), Rgb(band));
    EXPECT_EQ(Rgb(ReadBackBufferPixel(c.bandRight - 1, c.bandTop)), Rgb(band));
    // The black rows just above and below the band show its edges are exact.
    EXPECT_EQ(Rgb(ReadBackBufferPixel(5, c.bandTop - 1)), 0u);
    EXPECT_EQ(Rgb(ReadBackBufferPixel(5, c.bandBottom)), 0u);
    // The right edge can only be checked when the band is narrower than the screen.
    if (c.bandRight < 640) {
      EXPECT_EQ(Rgb(ReadBackBufferPixel(c.bandRight, c.bandTop + 1)), 0u);
    }
    EXPECT_TRUE(WhiteBox().Empty());

    // Each line alone: white, centred on x = 10 x T x S, inside its line's row.
    for (int line = 0; line < 3; ++line) {
      SCOPED_TRACE(line);
      // Only the tested line has text, so any white pixels belong to that line alone.
      std::string texts[3];
      texts[line] = kBlock;
      ClearScreen();
      ReportError(texts[0], texts[1], texts[2]);
      Box box = WhiteBox();
      ASSERT_FALSE(box.Empty());
      EXPECT_GE(box.top, c.lineY[line]);
      EXPECT_LE(box.bottom, c.lineY[line] + c.fontSize + 1);
      // The box's midpoint is (left + right + 1) / 2. For example, left 304 and right 335 give
      // 320.
      EXPECT_NEAR((box.left + box.right + 1) / 2.0, centre, 2.0);
    }
  }
}

TEST_F(ErrorReporterTest, TwoReportsStackTheirBands) {
  ClearScreen();
  ReportError("", "", "");
  // Row 200 lies inside the band for tile 32 and scale 1, which span rows 192 to 288.
  const int once = Red(platform_testing::ReadBackBufferPixel(5, 200));
  ReportError("", "", "");
  const int twice = Red(platform_testing::ReadBackBufferPixel(5, 200));
  EXPECT_GT(twice, once);
  // A second band blended over the first raises the red, but it cannot go past the band's full red
  // of 90.
  EXPECT_LE(twice, 90);
}

TEST_F(ErrorReporterTest, ReportsAreRecordedAndWrittenToStandardError) {
  testing::internal::CaptureStderr();
  // "エラー" / location / empty detail.
  ReportError("\x83G\x83\x89\x81[", "line two\r\nstill two", "");
  const std::string err = testing::internal::GetCapturedStderr();
  // On standard error the Shift-JIS text becomes UTF-8, the three parts are joined with " | ", and
  // CR and LF each turn into a space.
  EXPECT_EQ(err, "tarv-player: error: \xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC | line two  still two | \n");
  auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // The recorded report keeps the original bytes, including the "\r\n".
  EXPECT_EQ(reports[0][0], "\x83G\x83\x89\x81[");
  EXPECT_EQ(reports[0][1], "line two\r\nstill two");
  EXPECT_EQ(reports[0][2], "");
}

}  // namespace
