// Command 150: which operand feeds which argument of the picture list, by operation, show kind and the
// number of operands the line has. Delayed operations are queued with the values they were given, so the
// queue shows the decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <set>

#include "graphics/graphics_commands.h"
#include "interpreter/module_links.h"
#include "graphics/picture_cache.h"
#include "graphics/pictures.h"
#include "interpreter/interpreter_test_support.h"
#include "platform/files.h"
#include "platform/render_helpers.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "support/test_data.h"

namespace {

using namespace interp_test;

constexpr int32_t kVar = 2000000;        // normal variable 0
constexpr int32_t kStringVar = 3000000;  // string variable 0
constexpr int32_t kNeutral = kPictureNeutralColour;

// Option word parts.
constexpr int32_t Op(int32_t operation) { return operation; }
constexpr int32_t Kind(int32_t kind) { return kind << 4; }
constexpr int32_t Blend(int32_t blend) { return blend << 8; }
constexpr int32_t Anchor(int32_t anchor) { return anchor << 12; }
constexpr int32_t Relative = 1 << 16;
constexpr int32_t ZoomMode(int32_t mode) { return mode << 20; }
constexpr int32_t Range = 1 << 24;

class CmdPictureTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    ASSERT_EQ(InitializeKit(), 0);
    SetGameRoot(game.path().string());
    DataFolder = "Data\\";
    const std::vector<uint8_t> png = render_test::EncodePng(8, 8, std::vector<uint32_t>(64, 0xFF808080u), false);
    game.Write("Data/A.png", std::vector<unsigned char>(png.begin(), png.end()));
    game.Write("Data/Pic/B.png", std::vector<unsigned char>(png.begin(), png.end()));
    game.Write("Data/Frame.png", std::vector<unsigned char>(png.begin(), png.end()));
    Pictures.Clear(true);
    platform_testing::TakeMessageBoxes();
    InstallModuleCommand(CommandCode::Picture, PictureCommand);
    ModuleValueLink.pictureProperty = [](int32_t number, int32_t property) {
      return Pictures.GetProperty(number, property);
    };
  }
  void TearDown() override {
    InstallModuleCommand(CommandCode::Picture, nullptr);
    ModuleValueLink = ModuleValues();
    Pictures.Clear(true);
    Pictures = PictureList();
    ShutDownKit();
    DataFolder.clear();
    InterpreterTest::TearDown();
  }

  // Runs the lines in a fresh interpreter; true when every line completed in this frame.
  bool Run(std::vector<EventCommand> lines) {
    events = EventInterpreter();
    events.Start(lines, 1, -1);
    events.Run();
    return !events.HasCommands();
  }
  std::vector<int32_t> Numbers() const {
    std::vector<int32_t> numbers;
    for (const PictureSlot& slot : Pictures.slots) numbers.push_back(slot.number);
    return numbers;
  }
  const PictureSlot& Slot(int32_t number) {
    const PictureSlot* slot = Pictures.Find(number);
    EXPECT_NE(slot, nullptr) << number;
    static const PictureSlot none;
    return slot ? *slot : none;
  }

  testsupport::TempDir game;
  EventInterpreter events;
};

// A show line: the option word, number 7, duration 20, split 1 x 1, pattern 1, opacity 255, at (10, 20),
// zoom 100, angle 0, no string variable, then colour, delay and range end, cut to `count` operands.
EventCommand ShowLine(int32_t option, size_t count, int32_t colour, int32_t delay, int32_t end,
                      const std::string& name = "A.png") {
  std::vector<int32_t> operands = {150, option, 7, 20, 1, 1, 1, 255, 10, 20, 100, 0, 0, colour, delay, end};
  operands.resize(count);
  return Line(0, operands, {name});
}

TEST_F(CmdPictureTest, TheOptionalOperandsOfAShowDependOnTheLengthOfTheLine) {
  struct Case {
    size_t count;
    int32_t option;
    std::vector<int32_t> numbers;
    int32_t queuedDelay;  // 0: shown at once
    std::array<int32_t, 3> colour;
  };
  const int32_t red = 200 * 65536 + 100 * 256 + 100;
  const Case cases[] = {
      {13, Op(0), {7}, 0, {0, 0, 0}},
      {13, Op(0) | Range, {7}, 0, {0, 0, 0}},
      {14, Op(0), {7}, 0, {254, 0, 0}},
      {15, Op(0), {7}, 4, {254, 0, 0}},
      {15, Op(0) | Range, {7}, 4, {254, 0, 0}},
      {16, Op(0), {7}, 4, {254, 0, 0}},
      {16, Op(0) | Range, {3, 4, 5, 6, 7}, 4, {254, 0, 0}},
  };
  for (const Case& c : cases) {
    Pictures.Clear(true);
    EXPECT_TRUE(Run({ShowLine(c.option, c.count, red, 4, 3)})) << c.count;
    EXPECT_EQ(Numbers(), c.numbers) << c.count;
    for (int32_t n : c.numbers) {
      const PictureSlot& slot = Slot(n);
      if (c.queuedDelay == 0) {
        EXPECT_TRUE(slot.queue.empty());
        EXPECT_EQ(slot.fileName, "A.png");
        EXPECT_EQ(slot.colourTarget, c.colour) << c.count;
      } else {
        ASSERT_EQ(slot.queue.size(), 1u);
        EXPECT_EQ(slot.queue[0][0], c.queuedDelay);
        EXPECT_EQ(UnpackPictureColour(slot.queue[0][14]), c.colour) << c.count;
        EXPECT_EQ(slot.queuedNames[0], "A.png");
      }
    }
  }
}

TEST_F(CmdPictureTest, AShowHandsEveryOperandToItsArgument) {
  Variables.SetInt(kVar + 1, 33);
  Variables.SetInt(kVar + 2, 4);
  const int32_t option = Op(0) | Kind(0) | Blend(2) | Anchor(3) | Relative | ZoomMode(1);
  Run({Line(0, {150, option, 9, 30, kVar + 2, 2, 3, 128, kVar + 1, -5, 250, 450, 0, 0x1000000, 6}, {"A.png"})});
  const PictureSlot& slot = Slot(9);
  ASSERT_EQ(slot.queue.size(), 1u);
  // [delay, kind, split X, split Y, x, y, pattern, opacity, blend, duration, zoom x, zoom y, angle, anchor,
  //  colour, relative]
  EXPECT_EQ(slot.queue[0], (std::vector<int32_t>{6, 0, 4, 2, 33, -5, 3, 128, 2, 30, 100, 250, 450, 3, 0x1000000, 1}));
}

TEST_F(CmdPictureTest, AMoveHandsItsOperandsAndNeitherAnchorNorFile) {
  Run({ShowLine(Op(0), 13, 0, 0, 0)});
  const int32_t option = Op(1) | Blend(1) | Anchor(4) | ZoomMode(2);
  Run({Line(0, {150, option, 7, 12, 99, 99, 2, 64, 100, 200, 300, 900, 0, 150 * 65536 + 100 * 256 + 100, 3}, {"B.png"})});
  const PictureSlot& slot = Slot(7);
  ASSERT_EQ(slot.queue.size(), 1u);
  // [delay, kind, x, y, pattern, opacity, blend, duration, zoom x, zoom y, angle, colour, relative]
  EXPECT_EQ(slot.queue[0], (std::vector<int32_t>{3, 2, 100, 200, 2, 64, 1, 12, 300, 100, 900, 150 * 65536 + 100 * 256 + 100, 0}));
  EXPECT_EQ(slot.queuedNames[0], "");
  // Without a delay it moves at once; the keep zoom keeps both axes whatever the mode.
  Run({Line(0, {150, Op(1) | ZoomMode(1), 7, 0, 0, 0, kPictureKeep, kPictureKeep, 1, 2, kPictureKeep, 0})});
  EXPECT_EQ(Slot(7).xTarget, 1);
  EXPECT_EQ(Slot(7).patternTarget, 1);
  EXPECT_EQ(Slot(7).opacityTarget, 255);
  EXPECT_EQ(Slot(7).zoomXTarget, 100);
  EXPECT_EQ(Slot(7).zoomYTarget, 100);
  EXPECT_EQ(Slot(7).anchorTarget, 0);
}

TEST_F(CmdPictureTest, AnEraseTakesItsDelayBeforeItsColourAndItsRangeEndLast) {
  struct Case {
    size_t count;
    std::vector<int32_t> erasing;    // erased at once
    std::vector<int32_t> queued;     // [delay, 3, duration, colour] queued
    std::vector<int32_t> entry;
  };
  const int32_t red = 200 * 65536 + 100 * 256 + 100;
  const Case cases[] = {
      {4, {7}, {}, {}},
      {5, {}, {7}, {5, 3, 15, kNeutral}},
      {6, {}, {7}, {5, 3, 15, red}},
      {7, {}, {5, 6, 7}, {5, 3, 15, red}},
  };
  for (const Case& c : cases) {
    Pictures.Clear(true);
    Run({ShowLine(Op(0) | Range, 16, kNeutral, 0, 2)});
    ASSERT_EQ(Numbers(), (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
    std::vector<int32_t> line = {150, Op(2) | Range, 7, 15, 5, red, 5};
    line.resize(c.count);
    Run({Line(0, line)});
    for (int32_t n = 2; n <= 7; ++n) {
      const PictureSlot& slot = Slot(n);
      const bool erasing = std::count(c.erasing.begin(), c.erasing.end(), n) > 0;
      const bool queued = std::count(c.queued.begin(), c.queued.end(), n) > 0;
      EXPECT_EQ(slot.erasing, erasing ? 1 : 0) << c.count << " " << n;
      ASSERT_EQ(slot.queue.size(), queued ? 1u : 0u) << c.count << " " << n;
      if (queued) {
        EXPECT_EQ(slot.queue[0], c.entry) << c.count;
      }
    }
  }
}

TEST_F(CmdPictureTest, ACancelOverARangeEmptiesEveryQueueAndLeavesThePictures) {
  Run({ShowLine(Op(0) | Range, 16, kNeutral, 0, 1)});
  Run({ShowLine(Op(0) | Range, 16, kNeutral, 9, 1)});
  for (int32_t n = 1; n <= 7; ++n) ASSERT_EQ(Slot(n).queue.size(), 1u);
  Run({Line(0, {150, Op(3) | Range, 6, 3})});
  for (int32_t n = 1; n <= 7; ++n) EXPECT_EQ(Slot(n).queue.size(), n >= 3 && n <= 6 ? 0u : 1u) << n;
  EXPECT_EQ(Numbers().size(), 7u);
  // Without its range end the cancel acts on the single number.
  Run({Line(0, {150, Op(3) | Range, 7})});
  EXPECT_TRUE(Slot(7).queue.empty());
  EXPECT_EQ(Slot(1).queue.size(), 1u);
}

TEST_F(CmdPictureTest, TheShowKindsNameTheFileOrTheText) {
  // Kind 1: the string variable, its control codes turned back ("\\" made by the expansion).
  events.SetString(kStringVar + 2, "Pic\x01\x01" "B.png");
  Run({Line(0, {150, Op(0) | Kind(1), 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, kStringVar + 2}, {"A.png"})});
  EXPECT_EQ(Slot(1).fileName, "Pic\\B.png");
  EXPECT_NE(Slot(1).image, 0);

  // Kind 2: the text expanded for every picture of the range.
  Variables.SetInt(kVar, 42);
  Run({Line(0, {150, Op(0) | Kind(2) | Range, 2, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutral, 0, 3}, {"v=\\v[0]"})});
  for (int32_t n : {2, 3}) {
    EXPECT_EQ(Slot(n).stringFlag, 1);
    EXPECT_EQ(Slot(n).textBox.sourceText, "v=42");
  }

  // Kind 3: a window picture whose split operands give its size.
  Run({Line(0, {150, Op(0) | Kind(3), 4, 0, 120, 80, 1, 255, 0, 0, 100, 0}, {"Frame.png"})});
  EXPECT_EQ(Slot(4).windowFlag, 1);
  EXPECT_EQ(Slot(4).splitX, 120);
  EXPECT_EQ(Slot(4).splitY, 80);
  EXPECT_EQ(Slot(4).pieces.size(), 9u);
}

TEST_F(CmdPictureTest, UnknownOperationsAndShowKindsChangeNothingAndTheLineCompletes) {
  Run({ShowLine(Op(0), 13, 0, 0, 0)});
  const PictureSlot before = Slot(7);
  for (int32_t option : {Op(4), Op(15), Op(0) | Kind(4), Op(0) | Kind(15)}) {
    // The next line (a show of picture 50) runs in the same frame.
    std::vector<int32_t> next = {150, Op(0), 50, 0, 1, 1, 1, 255, 0, 0, 100, 0};
    EXPECT_TRUE(Run({ShowLine(option, 16, kNeutral, 0, 0, "B.png"), Line(0, next, {"A.png"})})) << option;
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{7, 50})) << option;
    Pictures.Erase(50, 0, 0, kNeutral);
    Pictures.Update();
    EXPECT_EQ(Slot(7).fileName, before.fileName);
    EXPECT_EQ(Slot(7).xTarget, before.xTarget);
  }
}

TEST_F(CmdPictureTest, ResolvedOperandsAreResolvedAgainForEveryPicture) {
  // x from the random range: a new draw for each picture.
  NextRandom(2, 12345);
  Run({Line(0, {150, Op(0) | Range, 1, 0, 1, 1, 1, 255, 8000000 + 100000, 0, 100, 0, 0, kNeutral, 0, 8}, {"A.png"})});
  std::set<int32_t> xs;
  for (int32_t n = 1; n <= 8; ++n) xs.insert(Slot(n).xTarget);
  EXPECT_GT(xs.size(), 1u);
}

TEST_F(CmdPictureTest, AStringPictureReadsNoSplitOperands) {
  // Random-range operands in the split places draw nothing for a string picture, so the game's random
  // sequence goes on where it was; a file picture draws both.
  NextRandom(2, 777);
  Run({Line(0, {150, Op(0) | Kind(2), 1, 0, 8000009, 8000009, 1, 255, 0, 0, 100, 0}, {"text"})});
  EXPECT_EQ(NextRandom(1), 777u);
  NextRandom(2, 777);
  NextRandom(0);
  const uint32_t afterTwo = NextRandom(0);
  NextRandom(2, 777);
  Run({Line(0, {150, Op(0), 2, 0, 8000001, 8000001, 1, 255, 0, 0, 100, 0}, {"A.png"})});
  EXPECT_EQ(NextRandom(1), afterTwo);
}

TEST_F(CmdPictureTest, RangesFromVariablesAreBoundedAndCountedIn64Bits) {
  // Up to the largest number: three pictures, no endless loop.
  Variables.SetInt(kVar, INT_MAX);
  Variables.SetInt(kVar + 1, INT_MAX - 2);
  Run({ShowLine(Op(0) | Range, 16, kNeutral, 9, kVar + 1)});
  Pictures.Clear(true);
  std::vector<int32_t> line = {150, Op(0) | Range, kVar, 20, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutral, 9, kVar + 1};
  Run({Line(0, line, {"A.png"})});
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{INT_MAX - 2, INT_MAX - 1, INT_MAX}));

  // An erase over two billion numbers acts on the pictures inside at once.
  Pictures.Clear(true);
  Run({ShowLine(Op(0), 13, 0, 0, 0)});
  Run({Line(0, {150, Op(0), 150000, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"A.png"})});
  Variables.SetInt(kVar, -2000000000);
  Variables.SetInt(kVar + 1, 2000000000);
  const auto start = std::chrono::steady_clock::now();
  Run({Line(0, {150, Op(2) | Range, kVar, 0, 0, kNeutral, kVar + 1})});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Slot(7).erasing, 1);
  EXPECT_EQ(Slot(150000).erasing, 1);

  // A show over a wider range covers the first 100000 numbers of it.
  Pictures.Clear(true);
  Variables.SetInt(kVar, 0);
  Variables.SetInt(kVar + 1, 2000000000);
  line = {150, Op(0) | Range, kVar, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutral, 5, kVar + 1};
  Run({Line(0, line, {"A.png"})});
  ASSERT_EQ(Pictures.slots.size(), 100000u);
  EXPECT_EQ(Pictures.slots.front().number, 0);
  EXPECT_EQ(Pictures.slots.back().number, 99999);
}

// The game-value command (124) reads a picture's properties through the graphics module.
TEST_F(CmdPictureTest, GameValuePropertiesOfAKnownAndAnUnknownNumber) {
  PictureSlot slot;
  slot.number = 5;
  slot.xTarget = slot.xStart = 120;
  slot.yTarget = slot.yStart = -40;
  slot.pieceWidth = 64;
  slot.pieceHeight = 48;
  slot.patternTarget = 3;
  slot.opacityTarget = slot.opacityStart = 200;
  slot.angleTarget = slot.angleStart = 90;
  slot.zoomXTarget = slot.zoomXStart = 150;
  slot.zoomYTarget = slot.zoomYStart = 150;
  slot.remaining = -1;
  Pictures.slots.push_back(slot);
  Variables.SetInt(kVar + 1, 5);

  const auto Query = [this](int32_t number, int32_t kind) {
    Variables.SetInt(kVar + 10, 0);
    EXPECT_TRUE(Run({Line(0, {124, kVar + 10, 4 << 12, number, kind})}));
    return Variables.GetInt(kVar + 10);
  };
  const int32_t expected[] = {120, -40, 64, 48, 3, 200, 90, 150, -1};
  for (int32_t kind = 0; kind <= 8; ++kind) {
    EXPECT_EQ(Query(5, kind), expected[kind]) << "kind " << kind;
  }
  // The number is resolved: variable 1 holds 5.
  EXPECT_EQ(Query(2000001, 0), 120);
  // A number not in use.
  EXPECT_EQ(Query(6, 0), -1);
  EXPECT_EQ(Query(6, 4), -1);
}

}  // namespace
