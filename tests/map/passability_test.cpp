// Map geometry and passability: tile lookup, bounds, the layer rules of one step, bush, counter and tag
// queries, and the character part of a step test (events and the hero in the way).
#include <gtest/gtest.h>

#include "data/game_settings.h"
#include "map/map_test_support.h"

namespace map_test {
namespace {

class PassabilityTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
  }
};

TEST_F(PassabilityTest, TileIdsAndLookup) {
  EXPECT_EQ(TileIdOfCell(0), 8);
  EXPECT_EQ(TileIdOfCell(99999), 100007);
  EXPECT_EQ(TileIdOfCell(100000), 0);
  EXPECT_EQ(TileIdOfCell(300000), 2);
  EXPECT_EQ(TileIdOfCell(800000), 7);
  const MapState& map = CurrentMap;
  SetTile(0, 19, 3, TileA);
  // x = -1 on a 20-tile-wide map is half-tile column 39.
  EXPECT_EQ(map.TileAt(-1, 6, 0), TileA);
  EXPECT_EQ(map.TileAt(39, 7, 0), TileA);
  EXPECT_EQ(map.TileAt(40 + 38, 6, 0), TileA);
  EXPECT_EQ(map.TileAt(38, 6 + 30, 0), TileA);
  EXPECT_EQ(map.TileAt(0, 0, 1), 0);
  EXPECT_EQ(map.TileAt(0, 0, 3), -1);
  EXPECT_EQ(map.TileAt(0, 0, -1), -1);
}

TEST_F(PassabilityTest, Bounds) {
  const MapState& map = CurrentMap;
  EXPECT_FALSE(map.InBounds(39, 0));
  EXPECT_TRUE(map.InBounds(38, 0));
  EXPECT_TRUE(map.InBounds(0, 29));
  EXPECT_FALSE(map.InBounds(0, 30));
  EXPECT_FALSE(map.InBounds(-1, 0));
  EXPECT_FALSE(map.InBounds(0, -1));
  CurrentMap.loopX = 1;
  EXPECT_TRUE(map.InBounds(39, 0));
  EXPECT_TRUE(map.InBounds(-5, 0));
  EXPECT_FALSE(map.InBounds(0, 30));
}

struct PassCase {
  const char* what;
  int32_t flags;
  int32_t x;
  int32_t y;
  int32_t direction;
  bool passes;
};

// The tile at (5, 5) holds TileA with the given flags: half-tile columns 10-11, rows 10-11. The feet of a
// character at (x, y) are the cells (x, y + 1) and (x + 1, y + 1).
TEST_F(PassabilityTest, HalfTileRules) {
  const PassCase cases[] = {
      {"down out of the lower row", 0x01, 10, 10, 2, false},
      {"down from the upper row to the lower", 0x01, 10, 9, 2, true},
      {"up out of the upper row", 0x08, 10, 9, 8, false},
      {"up from the lower row to the upper", 0x08, 10, 10, 8, true},
      {"right out of a whole tile", 0x04, 10, 10, 6, false},
      {"right with the left foot on the tile's right half", 0x04, 11, 10, 6, false},
      {"right with only the right foot on the tile", 0x04, 9, 10, 6, true},
      {"left out of a whole tile", 0x02, 10, 10, 4, false},
      {"left with the right foot on the tile's left half", 0x02, 9, 10, 4, false},
      {"left with the left foot on the tile's right half", 0x02, 11, 10, 4, true},
      {"a wall refuses the cell itself", 0x0F, 10, 10, 0, false},
      {"a wall refuses any direction", 0x0F, 11, 9, 3, false},
      {"beside a wall", 0x0F, 12, 10, 0, true},
      {"a diagonal opens no direction test", 0x01, 10, 10, 3, true},
      {"direction 1 gives no bit", 0x01, 10, 10, 1, true},
      {"direction 10 gives no bit", 0x08, 10, 9, 10, true},
      {"direction past the table", 0x08, 10, 9, 99, true},
      {"quarter rule: the upper-left quarter", 0x28, 10, 9, 0, false},
      {"quarter rule: beside the blocked quarter", 0x28, 11, 9, 0, true},
      {"quarter rule: below the blocked quarter", 0x28, 10, 10, 0, true},
      {"quarter rule: the right foot on the quarter", 0x28, 9, 9, 6, false},
      {"quarter rule: the lower-right quarter", 0x21, 10, 10, 0, false},
      {"quarter rule: no direction test", 0x21, 10, 9, 2, true},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetTile(0, 5, 5, TileA);
    SetFlags(TileA, c.flags);
    EXPECT_EQ(CurrentMap.IsPassable(c.x, c.y, c.direction, -1, 1), c.passes);
  }
}

TEST_F(PassabilityTest, WholeTileRules) {
  GameSettings.wholeTileMovement() = 1;
  SetTile(0, 5, 5, TileA);
  SetFlags(TileA, 0x01);
  EXPECT_FALSE(CurrentMap.IsPassable(10, 9, 2, -1, 2));
  EXPECT_FALSE(CurrentMap.IsPassable(10, 10, 2, -1, 2));
  EXPECT_TRUE(CurrentMap.IsPassable(10, 10, 8, -1, 2));
  SetFlags(TileA, 0x02);
  EXPECT_FALSE(CurrentMap.IsPassable(11, 10, 4, -1, 2));
}

TEST_F(PassabilityTest, LayerRules) {
  // An empty cell (id 0) on layers 2 and 1 does not count; on layer 0 the flags of id 0 apply.
  SetFlags(0, 0x0F);
  EXPECT_TRUE(CurrentMap.IsPassable(10, 10, 0, -1, 1));
  SetTile(0, 5, 5, 0);
  EXPECT_FALSE(CurrentMap.IsPassable(10, 10, 0, -1, 1));
  SetTile(0, 5, 5, Ground);

  // A wall on layer 1 under a tile of layer 2: with 0x10 the wall decides, without it layer 2 does.
  SetTile(1, 5, 5, TileA);
  SetFlags(TileA, 0x0F);
  SetTile(2, 5, 5, TileB);
  SetFlags(TileB, 0x10);
  EXPECT_FALSE(CurrentMap.IsPassable(10, 10, 2, -1, 1));
  SetFlags(TileB, 0);
  EXPECT_TRUE(CurrentMap.IsPassable(10, 10, 2, -1, 1));
  // One deciding cell decides the layer for both feet: the wall under the left foot is not tested.
  EXPECT_TRUE(CurrentMap.IsPassable(11, 10, 2, -1, 1));

  // A quarter rule below a layer that decided still blocks.
  SetTile(1, 5, 5, 0);
  SetTile(0, 5, 5, TileC);
  SetFlags(TileC, 0x28);
  EXPECT_FALSE(CurrentMap.IsPassable(10, 9, 0, -1, 1));
}

TEST_F(PassabilityTest, OutsideAndUnknownIds) {
  EXPECT_FALSE(CurrentMap.IsPassable(-1, 0, 0, -1, 1));
  EXPECT_FALSE(CurrentMap.IsPassable(0, 29, 0, -1, 1));  // the feet would stand on row 30
  EXPECT_TRUE(CurrentMap.IsPassable(0, 28, 0, -1, 1));
  // A tile id past the flag list has no flags.
  CurrentMap.mapData.layers[0][5][5] = 5000;
  EXPECT_EQ(CurrentMap.FlagsOf(5008), 0);
  EXPECT_TRUE(CurrentMap.IsPassable(10, 10, 2, -1, 1));
  EXPECT_EQ(CurrentMap.TagOf(5008), 0);
  EXPECT_EQ(CurrentMap.FlagsOf(-7), 0);
}

TEST_F(PassabilityTest, MapWithoutSize) {
  MakeMap(0, 0);
  EXPECT_EQ(CurrentMap.TileAt(0, 0, 0), -1);
  EXPECT_FALSE(CurrentMap.InBounds(0, 0));
  EXPECT_FALSE(CurrentMap.IsPassable(0, 0, 2, -1, 1));
  CurrentMap.loopX = 1;
  CurrentMap.loopY = 1;
  EXPECT_FALSE(CurrentMap.IsPassable(0, 0, 2, -1, 1));
  Character c;
  EXPECT_FALSE(c.CanStep(0, 0, 6));
  EXPECT_FALSE(CurrentMap.IsBushAt(0, 0));
  EXPECT_FALSE(CurrentMap.IsCounterAt(0, 0));
  EXPECT_EQ(CurrentMap.TileTagAt(0, 0), 0);
}

TEST_F(PassabilityTest, BushCounterAndTags) {
  SetTile(1, 5, 5, TileA);
  SetFlags(TileA, 0x40);
  // Both feet on bush cells.
  EXPECT_TRUE(CurrentMap.IsBushAt(10, 9));
  EXPECT_TRUE(CurrentMap.IsBushAt(10, 10));
  EXPECT_FALSE(CurrentMap.IsBushAt(11, 10));  // the right foot is beside it
  EXPECT_FALSE(CurrentMap.IsBushAt(10, 11));

  SetTile(0, 7, 5, TileB);
  SetFlags(TileB, 0x80);
  EXPECT_TRUE(CurrentMap.IsCounterAt(14, 10));
  EXPECT_TRUE(CurrentMap.IsCounterAt(13, 11));
  EXPECT_TRUE(CurrentMap.IsCounterAt(16, 10));
  EXPECT_FALSE(CurrentMap.IsCounterAt(17, 10));

  CurrentMap.tileTags[Ground] = 0;
  CurrentMap.tileTags[TileC] = 3;
  CurrentMap.tileTags[TileA] = 9;
  SetTile(0, 2, 2, TileC);
  EXPECT_EQ(CurrentMap.TileTagAt(4, 4), 3);
  EXPECT_EQ(CurrentMap.TileTagAt(3, 3), 3);
  EXPECT_EQ(CurrentMap.TileTagAt(2, 2), 0);
  // The first layer (from the top) with a tag answers.
  SetTile(2, 2, 2, TileB);
  CurrentMap.tileTags[TileB] = 1;
  EXPECT_EQ(CurrentMap.TileTagAt(4, 4), 1);
  Character c;
  Stand(c, 4, 4);
  EXPECT_EQ(c.TileTag(), 1);

  CurrentMap.mapId = -1;
  EXPECT_FALSE(CurrentMap.IsBushAt(10, 9));
  EXPECT_FALSE(CurrentMap.IsCounterAt(14, 10));
  EXPECT_EQ(CurrentMap.TileTagAt(4, 4), 0);
}

TEST_F(PassabilityTest, CountersStopAtTheEdge) {
  SetTile(0, 0, 5, TileB);
  SetFlags(TileB, 0x80);
  // Column -1 wraps to the right edge, so the edge column still finds its counter.
  EXPECT_TRUE(CurrentMap.IsCounterAt(0, 10));
}

TEST_F(PassabilityTest, EventsAndTheHeroInTheWay) {
  PageSetup visible;
  PageSetup invisible;
  invisible.file = "";
  EventCharacter& withGraphic = AddEvent(1, 5, 5, visible);
  EventCharacter& blocker = AddEvent(2, 8, 5, invisible);
  ASSERT_TRUE(withGraphic.HasGraphic());
  ASSERT_FALSE(blocker.HasGraphic());
  ASSERT_EQ(withGraphic.passThrough, 0);

  // The hero walks through an event without a graphic but not into one with a graphic.
  Stand(Hero, 14, 10);
  EXPECT_TRUE(Hero.CanStep(14, 10, 6));    // column 15: one half tile beside event 2 at 16
  EXPECT_TRUE(Hero.CanStep(16, 10, 6));    // onto event 2 (no graphic)
  EXPECT_FALSE(Hero.CanStep(12, 10, 4));   // column 11: one half tile beside event 1 at 10

  // An event with a graphic is blocked by another event, even one without a graphic.
  Stand(withGraphic, 12, 10);
  EXPECT_FALSE(withGraphic.CanStep(14, 10, 6));
  // An event without a graphic walks through the hero; one with a graphic does not.
  Stand(Hero, 4, 10);
  Stand(blocker, 2, 10);
  blocker.passThrough = 0;
  EXPECT_TRUE(blocker.CanStep(2, 10, 6));
  Stand(withGraphic, 6, 10);
  EXPECT_FALSE(withGraphic.CanStep(6, 10, 4));
  // Pass-through passes everything in the map.
  withGraphic.passThrough = 1;
  EXPECT_TRUE(withGraphic.CanStep(6, 10, 4));
  // A pass-through event does not block.
  EXPECT_TRUE(Hero.CanStep(4, 10, 6));
}

TEST_F(PassabilityTest, TallCollision) {
  SetTile(0, 5, 5, TileA);
  SetFlags(TileA, 0x0F);
  Character c;
  c.tallCollision = 1;
  c.stepSize = 1;
  // Half a tile up from row 12: the feet land on row 12, clear of the wall, but the second pass tests the
  // half-tile row above, whose feet are on row 11: the wall.
  Stand(c, 10, 12);
  EXPECT_FALSE(c.CanStep(10, 12, 8));
  c.tallCollision = 0;
  EXPECT_TRUE(c.CanStep(10, 12, 8));

  // A tall event blocks the row above it too.
  PageSetup tall;
  tall.options = 0x22;
  EventCharacter& e = AddEvent(1, 2, 2, tall);
  ASSERT_EQ(e.tallCollision, 1);
  Character other;
  other.graphicFile = "x.png";
  Stand(other, 4, 2);
  EXPECT_FALSE(other.CanStep(4, 3, 4));  // target row 3: the event stands on 4, one below
  EXPECT_TRUE(other.CanStep(4, 5, 4));
}

TEST_F(PassabilityTest, LoopingTargetsWrap) {
  CurrentMap.loopX = 1;
  Character c;
  Stand(c, 0, 4);
  EXPECT_TRUE(c.CanStep(0, 4, 4));
  SetTile(0, 19, 2, TileA);
  SetFlags(TileA, 0x0F);
  EXPECT_FALSE(c.CanStep(0, 4, 4));
  // The step itself leaves the column at -1; the hero's and the events' updates bring it around.
  c.StepLeft(true);
  EXPECT_EQ(c.x, 0);
  SetFlags(TileA, 0);
  c.StepLeft(true);
  EXPECT_EQ(c.x, -1);
}

}  // namespace
}  // namespace map_test
