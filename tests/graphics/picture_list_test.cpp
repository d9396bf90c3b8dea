// The picture list and its operations: number order, interpolation over durations, delays, keep values,
// zoom modes, erases, cancelled queues and the properties the variable command reads.
#include <gtest/gtest.h>

#include <functional>

#include "core/globals.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_test_support.h"
#include "graphics/screen_effects.h"
#include "interpreter/system_state.h"
#include "platform/testing.h"

namespace {

using namespace picture_test;

// Every test starts from the fixture's emptied list, with A.png (32 x 32) and B.png (64 x 16)
// written into the data folder; those sizes are what the width, height and ink checks read back.
class PictureListTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    WriteSolid("A.png", 32, 32, 0x808080);
    WriteSolid("B.png", 64, 16, 0x404040);
  }
  // Reads the numbers in slot order rather than sorting them, so the ordering checks see the list
  // exactly as it is stored.
  std::vector<int32_t> Numbers() const {
    std::vector<int32_t> numbers;
    for (const PictureSlot& slot : Pictures.slots) numbers.push_back(slot.number);
    return numbers;
  }
  // The tests read kinds 0, 1, 5 and 6 as x, y, opacity and angle; kinds 8 and -1, and a number
  // with no picture, give -1.
  int32_t Property(int32_t number, int32_t kind) const { return Pictures.GetProperty(number, kind); }
  // One Update is one frame; it counts down TicksPerFrame ticks, so at 2 ticks per frame a 60-tick
  // change ends after 30 updates.
  void Updates(int n) {
    for (int i = 0; i < n; ++i) Pictures.Update();
  }
};

TEST_F(PictureListTest, NumbersStayInAscendingOrderWhateverTheOrderOfShows) {
  struct Case {
    std::vector<int32_t> shown;
    std::vector<int32_t> order;
  };
  // The third case shows 7 three times and still lists it once: a show on a number already in the
  // list reuses its slot instead of adding a second one.
  const Case cases[] = {
      {{2, 9, 5}, {2, 5, 9}},
      {{100000, 99999, 0, -3}, {-3, 0, 99999, 100000}},
      {{7, 7, 1, 7}, {1, 7}},
  };
  for (const Case& c : cases) {
    // Empties the list before each case so numbers from an earlier case cannot appear in the next
    // one's order.
    Pictures.Clear(true);
    for (int32_t n : c.shown) Pictures.Show(n, "A.png", At(0, 0), false);
    EXPECT_EQ(Numbers(), c.order);
  }
  // A string picture and a delayed show insert the same way.
  Pictures.ShowText(4, text_test::kA, At(0, 0));
  PictureArgs later = At(0, 0);
  later.delay = 5;
  Pictures.Show(3, "A.png", later, false);
  // The loop's last case leaves 1 and 7, so the text picture at 4 and the still-queued show at 3
  // must both land between them.
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 3, 4, 7}));
}

TEST_F(PictureListTest, AFirstShowFadesInOverItsDurationAtSixtyAndThirtyFramesPerSecond) {
  struct Case {
    int ticksPerFrame;
    int updates;
    int32_t opacity;
  };
  // After k updates, remaining is 60 - k x TicksPerFrame: opacity 255 - 255 x remaining / 60, truncated.
  const Case cases[] = {{1, 0, 0},   {1, 1, 5},    {1, 30, 128}, {1, 59, 251}, {1, 60, 255}, {1, 61, 255},
                        {2, 1, 9},   {2, 15, 128}, {2, 29, 247}, {2, 30, 255}, {2, 31, 255}};
  // Worked case: at 2 ticks per frame, 15 updates leave 60 - 30 = 30 ticks, and 255 x 30 / 60 =
  // 127 after truncation, so the opacity reads 255 - 127 = 128.
  for (const Case& c : cases) {
    // TicksPerFrame is a global, so every case sets it before clearing and showing.
    TicksPerFrame = c.ticksPerFrame;
    Pictures.Clear(true);
    PictureArgs a = At(0, 0);
    a.duration = 60;
    Pictures.Show(1, "A.png", a, false);
    Updates(c.updates);
    EXPECT_EQ(Property(1, 5), c.opacity) << c.ticksPerFrame << " " << c.updates;
  }
}

TEST_F(PictureListTest, AMoveInterpolatesEveryValueFromItsCurrentValue) {
  struct Case {
    int ticksPerFrame;
    int updates;
    int32_t x, y, angle, zoom;
  };
  // From (0, 100), angle 0, zoom 100 to (300, 40), angle 900, zoom 200 over 30 ticks.
  const Case cases[] = {{1, 0, 0, 100, 0, 100},    {1, 1, 10, 98, 30, 104},    {1, 15, 150, 70, 450, 150},
                        {1, 29, 290, 42, 870, 197}, {1, 30, 300, 40, 900, 200}, {2, 1, 20, 96, 60, 107},
                        {2, 14, 280, 44, 840, 194}, {2, 15, 300, 40, 900, 200}};
  // Each value is target - (target - start) x remaining / total with the quotient truncated. After
  // one tick the zoom is 200 - 100 x 29 / 30 = 200 - 96 = 104, not a rounded-down 103, and y is 40
  // + 58 = 98.
  for (const Case& c : cases) {
    TicksPerFrame = c.ticksPerFrame;
    Pictures.Clear(true);
    Pictures.Show(1, "A.png", At(0, 100), false);
    Pictures.Update();
    PictureArgs a = At(300, 40);
    a.angle = 900;
    a.zoomX = a.zoomY = 200;
    a.duration = 30;
    Pictures.Move(1, a);
    Updates(c.updates);
    EXPECT_EQ(Property(1, 0), c.x) << c.ticksPerFrame << " " << c.updates;
    EXPECT_EQ(Property(1, 1), c.y) << c.ticksPerFrame << " " << c.updates;
    EXPECT_EQ(Property(1, 6), c.angle) << c.ticksPerFrame << " " << c.updates;
    EXPECT_EQ(Property(1, 7), c.zoom) << c.ticksPerFrame << " " << c.updates;
  }
}

TEST_F(PictureListTest, AChangeDuringAChangeStartsFromTheCurrentValuesOneTickOn) {
  Pictures.Show(1, "A.png", At(0, 0), false);
  Pictures.Update();
  PictureArgs a = At(100, 0);
  a.duration = 10;
  Pictures.Move(1, a);
  Updates(5);
  // Five of ten ticks remain, so x = 100 - 100 x 5 / 10 = 50.
  EXPECT_EQ(Property(1, 0), 50);
  // The move counts one tick down first: remaining 4 of 10 gives x 60 as the new start.
  a.x = 0;
  Pictures.Move(1, a);
  EXPECT_EQ(Pictures.Find(1)->xStart, 60);
  EXPECT_EQ(Property(1, 0), 60);
  Updates(10);
  EXPECT_EQ(Property(1, 0), 0);
  // After ten updates of the second ten-tick move the count sits exactly at 0 and x has reached
  // its target.
  EXPECT_EQ(Pictures.Find(1)->remaining, 0);
  Pictures.Update();
  // One more update takes the count to -1, the value the other tests read as a finished change.
  EXPECT_EQ(Pictures.Find(1)->remaining, -1);
}

TEST_F(PictureListTest, DelayedOperationsRunInTheUpdateAfterTheirDelayRanOut) {
  struct Case {
    int ticksPerFrame;
    int32_t delay;
    int applyingUpdate;  // 1-based
  };
  // A delay is counted down first and runs in the following update. For example, 4 ticks at 2 per
  // frame goes 4, 2, 0 and runs in update 3, and 3 ticks goes 3, 1, -1, also update 3. A delay of
  // 0 or below runs inside the Move call itself.
  const Case cases[] = {{1, 1, 2}, {1, 3, 4}, {2, 1, 2}, {2, 3, 3}, {2, 4, 3}, {1, 0, 0}, {1, -5, 0}};
  for (const Case& c : cases) {
    TicksPerFrame = c.ticksPerFrame;
    Pictures.Clear(true);
    Pictures.Show(1, "A.png", At(0, 0), false);
    Pictures.Update();
    PictureArgs a = At(77, 0);
    a.delay = c.delay;
    Pictures.Move(1, a);
    // 0 marks a move that took effect before any update; the loop below then never runs.
    int applied = Property(1, 0) == 77 ? 0 : -1;
    for (int u = 1; applied < 0 && u <= 10; ++u) {
      Pictures.Update();
      if (Property(1, 0) == 77) applied = u;
    }
    EXPECT_EQ(applied, c.applyingUpdate) << c.ticksPerFrame << " " << c.delay;
    EXPECT_TRUE(Pictures.Find(1)->queue.empty());
  }
}

TEST_F(PictureListTest, QueuedOperationsKeepTheirOrderAndTheirNames) {
  PictureArgs a = At(5, 6);
  a.delay = 2;
  Pictures.Show(1, "A.png", a, false);
  a.delay = 2;
  Pictures.ShowText(1, text_test::kNichi, a);
  a.delay = 1;
  Pictures.Erase(1, 30, 1, kPictureNeutralColour);
  const PictureSlot& slot = *Pictures.Find(1);
  // Each queued entry starts with its remaining delay and then a kind (0 show, 1 text, 3 erase in
  // these entries), followed by that operation's arguments.
  ASSERT_EQ(slot.queue.size(), 3u);
  // An erase queues no file, so its name entry is empty; the names stay index-aligned with the
  // queue.
  EXPECT_EQ(slot.queuedNames, (std::vector<std::string>{"A.png", text_test::kNichi, ""}));
  EXPECT_EQ(slot.queue[0], (std::vector<int32_t>{2, 0, 1, 1, 5, 6, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralColour, 0}));
  EXPECT_EQ(slot.queue[1], (std::vector<int32_t>{2, 1, 5, 6, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralColour, 0}));
  EXPECT_EQ(slot.queue[2], (std::vector<int32_t>{1, 3, 30, kPictureNeutralColour}));
  // The first show is still queued, so the slot exists but stays hidden until it runs.
  EXPECT_EQ(slot.hidden, 1);

  Pictures.Update();  // 1, 1, 0
  // The erase was queued last, but its shorter delay lets it run first; it leaves the two shows
  // queued behind it.
  Pictures.Update();  // 0, 0, erase runs
  EXPECT_EQ(Pictures.Find(1)->erasing, 1);
  EXPECT_EQ(Pictures.Find(1)->queue.size(), 2u);
  // Both shows reach 0 together and run in queue order, so the text runs last and decides the
  // final state.
  Pictures.Update();  // the show (which ends the erase), then the text
  const PictureSlot& after = *Pictures.Find(1);
  EXPECT_TRUE(after.queue.empty());
  EXPECT_EQ(after.erasing, 0);
  EXPECT_EQ(after.stringFlag, 1);
  EXPECT_EQ(after.fileName, "");
  EXPECT_TRUE(PictureFileNames.empty()) << "the text let the file go";
}

TEST_F(PictureListTest, KeepValuesLeaveTheirTargetsUnchanged) {
  PictureArgs first = At(10, 20);
  first.pattern = 3;
  first.opacity = 200;
  first.blend = 1;
  first.angle = 450;
  first.zoomX = 150;
  first.zoomY = 120;
  // Packed as three percentage bytes, high byte first: (150, 100, 50) unpacks to the tint
  // components 127, 0 and -127 that the colour case expects.
  first.colour = 150 * 65536 + 100 * 256 + 50;
  Pictures.Show(1, "A.png", first, false);

  struct Case {
    const char* name;
    std::function<void(PictureArgs&)> change;
    std::function<int32_t(const PictureSlot&)> read;
    int32_t expected;
  };
  // The zoom y case marks only zoomX as kept, yet zoomYTarget stays 120: a keep in zoomX holds
  // both axes.
  const Case cases[] = {
      {"pattern", [](PictureArgs& a) { a.pattern = kPictureKeep; }, [](const PictureSlot& s) { return s.patternTarget; }, 3},
      {"opacity", [](PictureArgs& a) { a.opacity = kPictureKeep; }, [](const PictureSlot& s) { return s.opacityTarget; }, 200},
      {"angle", [](PictureArgs& a) { a.angle = kPictureKeep; }, [](const PictureSlot& s) { return s.angleTarget; }, 450},
      {"blend", [](PictureArgs& a) { a.blend = kPictureKeepBlend; }, [](const PictureSlot& s) { return s.blendTarget; }, 1},
      {"zoom x", [](PictureArgs& a) { a.SetZoom(kPictureKeep, 1); }, [](const PictureSlot& s) { return s.zoomXTarget; }, 150},
      {"zoom y", [](PictureArgs& a) { a.zoomX = kPictureKeep; }, [](const PictureSlot& s) { return s.zoomYTarget; }, 120},
      {"colour", [](PictureArgs& a) { a.colour = kPictureKeepColourBit | 0x646464; },
       [](const PictureSlot& s) { return s.colourTarget[0] * 1000000 + s.colourTarget[2]; }, 127 * 1000000 - 127},
  };
  // Each case sets every other field to a value different from the first show, so only the kept
  // field can still match its expected value.
  for (const Case& c : cases) {
    PictureArgs a = At(10, 20);
    a.pattern = 2;
    a.opacity = 33;
    a.blend = 2;
    a.angle = 0;
    a.colour = kPictureNeutralColour;
    a.SetZoom(100, 0);
    c.change(a);
    Pictures.Move(1, a);
    EXPECT_EQ(c.read(*Pictures.Find(1)), c.expected) << c.name;
    // Moves back to the first values so the next case keeps from the same starting point.
    Pictures.Move(1, first);
  }
}

TEST_F(PictureListTest, AZoomModeZoomsOneAxis) {
  struct Case {
    int32_t zoom, mode, zoomX, zoomY;
  };
  // Mode 1 zooms only y and mode 2 only x; modes 0 and 3 zoom both; a kept zoom stays kept on both
  // axes whatever the mode.
  const Case cases[] = {{200, 0, 200, 200}, {200, 1, 100, 200}, {200, 2, 200, 100},
                        {50, 3, 50, 50},    {kPictureKeep, 1, kPictureKeep, kPictureKeep}};
  for (const Case& c : cases) {
    PictureArgs a;
    a.SetZoom(c.zoom, c.mode);
    EXPECT_EQ(a.zoomX, c.zoomX) << c.zoom << " " << c.mode;
    EXPECT_EQ(a.zoomY, c.zoomY) << c.zoom << " " << c.mode;
  }
}

TEST_F(PictureListTest, ColourPercentagesConvertInDoubleArithmetic) {
  // trunc((p - 100) * 2.55) with 2.55 as a double: the ends come out one short of 255.
  const std::pair<int32_t, int32_t> cases[] = {{0, -254}, {1, -252}, {50, -127}, {99, -2}, {100, 0},
                                               {101, 2},  {150, 127}, {199, 252}, {200, 254}, {300, 509}};
  for (const auto& [percent, component] : cases) EXPECT_EQ(PictureColourComponent(percent), component) << percent;
  // The high byte 200 gives 254, the middle 100 gives 0 and the low 0 gives -254, matching the
  // table above.
  EXPECT_EQ(UnpackPictureColour(200 * 65536 + 100 * 256 + 0), (std::array<int32_t, 3>{254, 0, -254}));
  EXPECT_EQ(UnpackPictureColour(kPictureNeutralColour), (std::array<int32_t, 3>{0, 0, 0}));
}

TEST_F(PictureListTest, RelativePositionsAddToTheStartPosition) {
  PictureArgs a = At(10, 20);
  a.relative = true;
  Pictures.Show(1, "A.png", a, false);
  // A fresh picture adds 10 to 0.
  EXPECT_EQ(Property(1, 0), 10) << "a fresh picture starts from 0";
  Pictures.Update();
  a.x = 5;
  a.y = -5;
  Pictures.Move(1, a);
  // The move adds to the current position: 10 + 5 = 15 and 20 - 5 = 15.
  EXPECT_EQ(Property(1, 0), 15);
  EXPECT_EQ(Property(1, 1), 15);
  // A show of another file on a shown picture is relative too.
  Pictures.Update();
  Pictures.Show(1, "B.png", a, false);
  // The new file keeps the position and adds again: 15 + 5 = 20 and 15 - 5 = 10.
  EXPECT_EQ(Property(1, 0), 20);
  EXPECT_EQ(Property(1, 1), 10);
}

TEST_F(PictureListTest, AnEraseFadesOverItsDurationAndTheListDropsThePicture) {
  struct Case {
    int ticksPerFrame;
    int32_t duration;
    int removedAtUpdate;
  };
  // At 2 ticks per frame, 11 ticks go 9, 7, 5, 3, 1 over five updates, and the picture drops in
  // the sixth. Durations of 0 or below drop it in the first update.
  const Case cases[] = {{1, 0, 1}, {1, 1, 1}, {1, 10, 10}, {2, 10, 5}, {2, 11, 6}, {1, -3, 1}};
  for (const Case& c : cases) {
    TicksPerFrame = c.ticksPerFrame;
    Pictures.Clear(true);
    Pictures.Show(1, "A.png", At(0, 0), false);
    // Picture 2 shows that an erase removes only its own number.
    Pictures.Show(2, "A.png", At(0, 0), false);
    Pictures.Update();
    Pictures.Erase(1, c.duration, 0, kPictureNeutralColour);
    int removed = 0;
    for (int u = 1; removed == 0 && u <= 20; ++u) {
      Pictures.Update();
      if (!Pictures.Find(1)) removed = u;
    }
    EXPECT_EQ(removed, c.removedAtUpdate) << c.ticksPerFrame << " " << c.duration;
    EXPECT_NE(Pictures.Find(2), nullptr);
  }
  // An erase while one runs changes nothing; an erase tints towards its colour.
  TicksPerFrame = 1;
  Pictures.Erase(2, 10, 0, 200 * 65536 + 100 * 256 + 100);
  Pictures.Erase(2, 50, 0, kPictureNeutralColour);
  // The second erase was ignored, so the first one's 10-tick total stands.
  EXPECT_EQ(Pictures.Find(2)->total, 10);
  // The percentages 200, 100 and 100 become the components 254, 0 and 0.
  EXPECT_EQ(Pictures.Find(2)->colourTarget, (std::array<int32_t, 3>{254, 0, 0}));
  Updates(5);
  // Halfway through the erase, the red component is 254 - 254 x 5 / 10 = 127.
  EXPECT_EQ(Pictures.Find(2)->CurrentColour(0), 127);
  // A number without a picture: nothing.
  Pictures.Erase(42, 0, 0, kPictureNeutralColour);
  Pictures.Move(42, At(1, 1));
  Pictures.CancelDelayed(42);
  // The earlier loop removed picture 1, and the calls on 42 add nothing, so only 2 remains.
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{2}));
}

TEST_F(PictureListTest, ACancelEmptiesTheQueueAndALaterDelayedShowUsesItsOwnFile) {
  PictureArgs later = At(0, 0);
  later.delay = 5;
  Pictures.Show(1, "A.png", later, false);
  // Cancelling removes the queued show and its name, but the slot that the show created stays.
  Pictures.CancelDelayed(1);
  EXPECT_TRUE(Pictures.Find(1)->queue.empty());
  EXPECT_TRUE(Pictures.Find(1)->queuedNames.empty());
  // The cancelled first show leaves a hidden picture that is never drawn.
  Updates(10);
  ASSERT_NE(Pictures.Find(1), nullptr);
  // With nothing left to show it, the picture stays hidden, so drawing puts no ink on screen.
  EXPECT_EQ(Pictures.Find(1)->hidden, 1);
  DrawOnly();
  EXPECT_TRUE(text_test::ReadInk(0, 0, 640, 480).Empty());

  later.delay = 1;
  // A delay of 1 runs in the second update, so two updates are enough.
  Pictures.Show(1, "B.png", later, false);
  Updates(2);
  EXPECT_EQ(Pictures.Find(1)->fileName, "B.png");
  EXPECT_EQ(Pictures.Find(1)->hidden, 0);
  DrawOnly();
  // The whole 64 x 16 B.png is inked, so it draws at full size.
  EXPECT_EQ(text_test::ReadInk(0, 0, 640, 480).count, 64 * 16);
}

TEST_F(PictureListTest, PropertiesReadCurrentValuesAndTargets) {
  WriteSolid("Frame.png", 48, 48, 0x303030);
  PictureArgs a = At(40, 50);
  a.splitX = 2;
  a.pattern = 2;
  a.opacity = 128;
  a.angle = 300;
  a.zoomX = 100;
  a.zoomY = 250;
  Pictures.Show(1, "B.png", a, false);
  Pictures.Update();
  PictureArgs window = At(0, 0);
  window.splitX = 200;
  window.splitY = 100;
  window.zoomX = 150;
  window.zoomY = 50;
  // With the last argument true, splitX and splitY act as a size: the width reads 200 x 150 / 100
  // = 300 and the height 100 x 50 / 100 = 50.
  Pictures.Show(2, "Frame.png", window, true);
  const std::pair<int32_t, int32_t> one[] = {{0, 40}, {1, 50}, {2, 32}, {3, 16}, {4, 2},
                                             {5, 128}, {6, 300}, {7, 250}, {8, -1}, {-1, -1}};
  // Picture 1's width is B.png's 64 pixels split in 2, giving 32. Kind 7 gives 250 here and 150
  // for picture 2, the larger of the two zooms in both cases.
  for (const auto& [kind, value] : one) EXPECT_EQ(Property(1, kind), value) << kind;
  EXPECT_EQ(Property(2, 2), 300);
  EXPECT_EQ(Property(2, 3), 50);
  EXPECT_EQ(Property(2, 7), 150);
  EXPECT_EQ(Property(3, 0), -1);
}

TEST_F(PictureListTest, AStringPictureWithAPictureTextSpeedOfZeroOrBelowShowsAtOnce) {
  for (int32_t speed : {0, -5}) {
    MainInterpreter.pictureTextSpeed = speed;
    Pictures.ShowText(1, std::string(text_test::kA) + text_test::kA + text_test::kA, At(30, 40));
    PictureSlot& slot = *Pictures.Find(1);
    // A single Advance is enough to finish the whole text when the speed is 0 or below.
    slot.textBox.Advance();
    EXPECT_TRUE(slot.textBox.IsComplete()) << speed;
  }
}

TEST_F(PictureListTest, AStringPictureIsMeasuredAtEveryShowAndMove) {
  MainInterpreter.pictureTextSpeed = 90;
  Pictures.ShowText(1, std::string(text_test::kA) + text_test::kA + "\n" + text_test::kA, At(30, 40));
  const PictureSlot& slot = *Pictures.Find(1);
  EXPECT_EQ(slot.stringFlag, 1);
  EXPECT_EQ(slot.image, 0);
  EXPECT_EQ(slot.textBox.speed, 90.0);
  EXPECT_EQ(slot.textBox.x, 30);
  EXPECT_EQ(slot.pieceWidth, 40) << "two full-width characters of the 20-pixel box font";
  // The text has two lines, so the height exceeds one line's 20 pixels.
  EXPECT_GT(slot.pieceHeight, 20);
  EXPECT_EQ(slot.previousPieceWidth, 40);
  EXPECT_EQ(Property(1, 2), 40);
  // A message font size change shows at the next move.
  MainInterpreter.messageFontSize = 30;
  Pictures.Move(1, At(30, 40));
  // Two characters at 30 pixels each; the longer first line sets the width.
  EXPECT_EQ(Pictures.Find(1)->pieceWidth, 60);
}

}  // namespace
