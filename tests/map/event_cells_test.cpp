// The step test finds the events in its way through an index of the cells they stand on. These tests hold
// its answers against a plain walk over every event while events move in every way the program moves them
// (steps, placements, plain writes, copies, saves read back, lists that grow, shrink or are replaced), and
// check that a move made during a map update is seen by the events updated after it.
#include <gtest/gtest.h>

#include <functional>

#include "data/byte_cursor.h"
#include "map/map_test_support.h"

namespace map_test {
namespace {

// The step test as the rules give it, the characters in the way found by a walk over every event: the
// target cell of a step from (x, y) in direction d, inside the map, is blocked by an event other than c (by
// id) on its column or one half tile to either side, on its row or (for a tall event) one row below, that
// does not pass through, and, for the hero, has a graphic; for another character with a graphic, by the
// hero. The map's part is the map's own test.
bool ReferenceCanStep(const Character& c, int32_t x, int32_t y, int32_t d) {
  const MapState& map = CurrentMap;
  const auto [dx, dy] = Character::StepVector(d, c.stepSize);
  const int64_t w2 = int64_t{2} * map.Width();
  const int64_t h2 = int64_t{2} * map.Height();
  const bool tallSteps = c.stepSize == 1 && c.tallCollision;
  for (int pass = 0; pass < (tallSteps ? 2 : 1); ++pass) {
    int64_t tx = int64_t{x} + dx;
    int64_t ty = int64_t{y} + dy - pass;
    if (!map.InBounds(static_cast<int32_t>(tx), static_cast<int32_t>(ty + (tallSteps ? 1 : 0)))) return false;
    if (map.loopX) tx = ((tx % w2) + w2) % w2;
    if (map.loopY) ty = ((ty % h2) + h2) % h2;
    if (c.passThrough) return true;
    if (!map.IsPassable(x, y - pass, d, c.id, c.stepSize) ||
        !map.IsPassable(static_cast<int32_t>(tx), static_cast<int32_t>(ty), 10 - d, -1, c.stepSize))
      return false;
    auto blocks = [&](const Character& e) {
      const bool column = e.x == tx || e.x == (tx + 1) % w2 || e.x == (tx + w2 - 1) % w2;
      const bool row = e.y == ty || (e.tallCollision && e.y == (ty + 1) % h2);
      return column && row && !e.passThrough;
    };
    for (const EventCharacter& e : map.events) {
      if (e.id != c.id && blocks(e) && (!c.isHero || e.HasGraphic())) return false;
    }
    if (!c.isHero && c.HasGraphic() && blocks(Hero)) return false;
  }
  return true;
}

class EventCellsTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(6, 5);
  }

  // Every character in every direction from where it stands and from every cell of the map and its rim.
  void ExpectSameAnswers(const std::string& after) {
    std::vector<Character*> movers{&Hero};
    for (EventCharacter& e : CurrentMap.events) movers.push_back(&e);
    const MapState& map = CurrentMap;
    for (Character* c : movers) {
      for (int32_t d : {0, 1, 2, 3, 4, 6, 7, 8, 9}) {
        ASSERT_EQ(c->CanStep(c->x, c->y, d), ReferenceCanStep(*c, c->x, c->y, d)) << after << ", direction " << d;
      }
    }
    Character probe;
    probe.graphicFile = "probe.png";
    for (int32_t y = -1; y <= 2 * map.Height(); ++y) {
      for (int32_t x = -1; x <= 2 * map.Width(); ++x) {
        for (int32_t d : {2, 4, 6, 8}) {
          ASSERT_EQ(probe.CanStep(x, y, d), ReferenceCanStep(probe, x, y, d))
              << after << ", from (" << x << ", " << y << ") direction " << d;
        }
      }
    }
  }

  uint32_t Random(uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) % n;
  }

  uint32_t seed_ = 7;
};

// The row below a step's target counts only while some event is tall, so an event that becomes tall where
// it stands, or stops being tall, must be seen at once.
TEST_F(EventCellsTest, AnEventThatBecomesTallWhereItStandsIsSeen) {
  EventCharacter& e = AddEvent(1, 2, 2);  // half-tile cell (4, 4)
  Character probe;
  probe.graphicFile = "probe.png";
  // A step down from (4, 2) ends on (4, 3), the half tile above the event.
  EXPECT_TRUE(probe.CanStep(4, 2, 2));
  e.tallCollision = 1;
  EXPECT_FALSE(probe.CanStep(4, 2, 2));
  ExpectSameAnswers("the event tall");
  e.tallCollision = 0;
  EXPECT_TRUE(probe.CanStep(4, 2, 2));
  ExpectSameAnswers("the event no longer tall");
}

// A few hundred changes of every kind, each followed by the full comparison.
TEST_F(EventCellsTest, AnswersFollowEveryChange) {
  PageSetup visible;
  PageSetup invisible;
  invisible.file = "";
  PageSetup tall;
  tall.options = 0x22;
  for (int32_t i = 0; i < 12; ++i) {
    AddEvent(i % 9, static_cast<int32_t>(Random(6)), static_cast<int32_t>(Random(5)),
             i % 3 == 0 ? invisible : (i % 3 == 1 ? tall : visible));
  }
  Stand(Hero, 4, 4);
  ExpectSameAnswers("the start");

  MapState& map = CurrentMap;
  std::vector<EventCharacter>& events = map.events;
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a plain write", [&] { events[Random(static_cast<uint32_t>(events.size()))].x = static_cast<int32_t>(Random(14)) - 1; }},
      {"a plain write of the row", [&] { events[Random(static_cast<uint32_t>(events.size()))].y = static_cast<int32_t>(Random(12)) - 1; }},
      {"a step", [&] { events[Random(static_cast<uint32_t>(events.size()))].StepToward(1 + static_cast<int32_t>(Random(9)), true); }},
      {"a jump", [&] { events[Random(static_cast<uint32_t>(events.size()))].Jump(static_cast<int32_t>(Random(5)) - 2, static_cast<int32_t>(Random(5)) - 2); }},
      {"a placement", [&] { events[Random(static_cast<uint32_t>(events.size()))].PlaceAt(static_cast<int32_t>(Random(6)), static_cast<int32_t>(Random(5))); }},
      {"an event copied over another", [&] { events[Random(static_cast<uint32_t>(events.size()))] = events[Random(static_cast<uint32_t>(events.size()))]; }},
      {"two events swapped", [&] { std::swap(events[Random(static_cast<uint32_t>(events.size()))], events[Random(static_cast<uint32_t>(events.size()))]); }},
      {"pass-through switched", [&] { auto& e = events[Random(static_cast<uint32_t>(events.size()))]; e.passThrough = !e.passThrough; }},
      {"tall collision switched", [&] { auto& e = events[Random(static_cast<uint32_t>(events.size()))]; e.tallCollision = !e.tallCollision; }},
      {"the last event gone and another in its place", [&] {
         events.pop_back();
         AddEvent(3, static_cast<int32_t>(Random(6)), static_cast<int32_t>(Random(5)), visible);
       }},
      {"the first event removed", [&] { events.erase(events.begin()); AddEvent(5, 1, 1, tall); }},
      {"the list replaced by a copy", [&] {
         std::vector<EventCharacter> copy = events;
         copy[0].x = static_cast<int32_t>(Random(12));
         events = copy;
       }},
      {"the hero moved", [&] { Stand(Hero, static_cast<int32_t>(Random(12)), static_cast<int32_t>(Random(10))); }},
      {"the map looping", [&] { map.loopX = !map.loopX; map.loopY = Random(2); }},
      {"a character read from a save", [&] {
         Character saved = events[0];
         saved.x = static_cast<int32_t>(Random(12));
         saved.y = static_cast<int32_t>(Random(10));
         std::vector<uint8_t> bytes;
         SaveCursor.SetBuffer(&bytes);
         ASSERT_TRUE(saved.WriteState());
         SaveCursor.Clear();
         SaveCursor.SetImage(bytes);
         ASSERT_TRUE(events[Random(static_cast<uint32_t>(events.size()))].ReadState());
         SaveCursor.Clear();
       }},
  };
  for (int round = 0; round < 300; ++round) {
    const auto& [what, change] = changes[Random(static_cast<uint32_t>(changes.size()))];
    change();
    ExpectSameAnswers(std::string(what) + " (round " + std::to_string(round) + ")");
    if (HasFatalFailure()) return;
  }
}

// Events updated in list order see the moves of the events updated before them in the same frame.
TEST_F(EventCellsTest, MovesMadeDuringAnUpdateBlockTheEventsAfter) {
  struct Case {
    const char* what;
    bool moverFirst;
  };
  const Case cases[] = {
      {"the mover first: the waiter finds the cell taken", true},
      {"the waiter first: it takes the cell before the mover", false},
  };
  for (const Case& c : cases) {
    MakeMap(6, 5);
    PageSetup right;
    right.moveType = 1;
    right.frequency = 0;
    right.route = {Move(0x02)};
    PageSetup left = right;
    left.route = {Move(0x01)};
    // The mover steps right from half-tile column 4 to 5, the waiter left from 7 to 6: whichever goes
    // first stands within half a tile of the other's target.
    if (c.moverFirst) {
      AddEvent(1, 2, 2, right);
      AddEvent(2, 3, 2, left);
    } else {
      AddEvent(2, 3, 2, left);
      AddEvent(1, 2, 2, right);
    }
    EventCharacter& waiter = CurrentMap.events[c.moverFirst ? 1 : 0];
    EventCharacter& mover = CurrentMap.events[c.moverFirst ? 0 : 1];
    Stand(waiter, 7, 4);
    Stand(Hero, 0, 8);
    for (int i = 0; i < 3; ++i) CurrentMap.UpdateEvents();
    EXPECT_EQ(mover.x, c.moverFirst ? 5 : 4) << c.what;
    EXPECT_EQ(waiter.x, c.moverFirst ? 7 : 6) << c.what;
  }
}

}  // namespace
}  // namespace map_test
