/*
 * Tests MapEventEditor, which edits the MapData it is given in place, so each test checks the
 * map's event list and header beside the editor's return values. New events take the lowest unused
 * id and are stored in id order, header.eventCount follows the list's size, and IdBlock() marks
 * the ids of events the editor adds and clears them on delete.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/map_event_editing.h"

namespace {

// A 4 x 3 map with events of the given ids at (id % 4, id / 4 % 3).
MapData MapWithEvents(std::vector<int32_t> ids) {
  // Example: id 5 goes to (1, 1), and ids 12 apart share a cell.
  MapData map;
  map.header.width = 4;
  map.header.height = 3;
  map.AllocateLayers(true, 0, 0);
  for (int32_t id : ids) {
    MapEvent event(id);
    event.x = id % 4;
    event.y = id / 4 % 3;
    event.name = "e" + std::to_string(id);
    map.events.push_back(event);
  }
  map.header.eventCount = static_cast<int32_t>(map.events.size());
  return map;
}

// Ids in list order, so comparing vectors checks the order as well.
std::vector<int32_t> Ids(const MapData& map) {
  std::vector<int32_t> ids;
  for (const MapEvent& e : map.events) ids.push_back(e.id);
  return ids;
}

TEST(MapEventEditing, AddEventAtACell) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;
    int x, y;
    int result;
    std::vector<int32_t> after;
  };
  // Cell (2, 2) is free in each map, so only the id rule decides where the event goes: in {0, 1,
  // 3} the new id 2 goes between 1 and 3. Id 5 stands at (1, 1), and the valid cells are 0 <= x <
  // 4 and 0 <= y < 3.
  const Case cases[] = {
      {"empty map: id 0", {}, 2, 2, MapEventEditor::kAdded, {0}},
      {"a gap: the lowest free id, in id order", {0, 1, 3}, 2, 2, MapEventEditor::kAdded, {0, 1, 2, 3}},
      {"no gap: after the last", {0, 1, 2}, 3, 2, MapEventEditor::kAdded, {0, 1, 2, 3}},
      {"id 0 free", {1, 2}, 3, 2, MapEventEditor::kAdded, {0, 1, 2}},
      {"an event stands there", {0, 5}, 1, 1, MapEventEditor::kCellTaken, {0, 5}},
      {"x past the width", {}, 4, 0, MapEventEditor::kOutsideMap, {}},
      {"y past the height", {}, 0, 3, MapEventEditor::kOutsideMap, {}},
      {"negative x", {}, -1, 0, MapEventEditor::kOutsideMap, {}},
      {"negative y", {}, 0, -1, MapEventEditor::kOutsideMap, {}},
  };
  for (const Case& c : cases) {
    MapData map = MapWithEvents(c.ids);
    MapEventEditor editor(map);
    EXPECT_EQ(editor.AddEventAt(c.x, c.y), c.result) << c.what;
    EXPECT_EQ(Ids(map), c.after) << c.what;
    EXPECT_EQ(map.header.eventCount, static_cast<int32_t>(c.after.size())) << c.what;
    if (c.result == MapEventEditor::kAdded) {
      // The new event is a default event at the cell.
      int found = -1;
      // Found by its cell, since its index depends on the id it got.
      for (size_t i = 0; i < map.events.size(); ++i) {
        if (map.events[i].x == c.x && map.events[i].y == c.y) found = static_cast<int>(i);
      }
      ASSERT_GE(found, 0) << c.what;
      EXPECT_TRUE(map.events[found].name.empty()) << c.what;
      EXPECT_EQ(map.events[found].pages.size(), 1u) << c.what;
      EXPECT_EQ(editor.IdBlock()[static_cast<size_t>(map.events[found].id)], 1) << c.what;
    }
  }
}

TEST(MapEventEditing, CopyInsertAndDelete) {
  MapData map = MapWithEvents({0, 2, 3});
  MapEventEditor editor(map);
  EXPECT_EQ(editor.LowestFreeId(), 1);

  // A copy keeps everything but the id and the cell.
  EXPECT_EQ(editor.CopyEventTo(3, 0, 2), 1);
  // Id 1 is the gap in {0, 2, 3}, so the copy of event 3 lands at index 1.
  EXPECT_EQ(Ids(map), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(map.events[1].name, "e3");
  EXPECT_EQ(map.events[1].x, 0);
  EXPECT_EQ(map.events[1].y, 2);
  EXPECT_EQ(editor.CopyEventTo(9, 0, 0), -1);  // no such event
  EXPECT_EQ(editor.CopyEventTo(3, 4, 0), -1);  // outside the map
  EXPECT_EQ(map.events.size(), 4u);

  // An inserted event takes the lowest free id whatever its own.
  MapEvent given(100);
  given.name = "given";
  // Ids 0 to 3 are taken, so the given event gets 4 and goes last.
  EXPECT_EQ(editor.InsertEvent(given), 4);
  EXPECT_EQ(Ids(map), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(map.events[4].name, "given");

  // Deleting frees the id and clears its entry of the block; the next new event takes it again.
  EXPECT_EQ(editor.IdBlock()[1], 1);
  EXPECT_TRUE(editor.DeleteEvent(1));
  EXPECT_FALSE(editor.DeleteEvent(1));
  EXPECT_EQ(editor.IdBlock()[1], 0);
  EXPECT_EQ(Ids(map), (std::vector<int32_t>{0, 2, 3, 4}));
  EXPECT_EQ(map.header.eventCount, 4);
  // The freed id 1 is the lowest again, so the event returns to index 1.
  EXPECT_EQ(editor.InsertEvent(given), 1);
  EXPECT_EQ(Ids(map), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(MapEventEditing, IdBlockHoldsOnlyIdsBelow1024) {
  std::vector<int32_t> ids(1100);
  for (int32_t i = 0; i < 1100; ++i) ids[static_cast<size_t>(i)] = i;
  MapData map = MapWithEvents(ids);
  MapEventEditor editor(map);
  EXPECT_EQ(editor.InsertEvent(MapEvent{}), 1100);
  EXPECT_TRUE(editor.DeleteEvent(1023));
  EXPECT_TRUE(editor.DeleteEvent(1050));
  EXPECT_EQ(editor.LowestFreeId(), 1023);
  // No entry is set even though the map holds ids 0 to 1022, so the ids present when the editor
  // was made are not marked.
  for (uint8_t entry : editor.IdBlock()) EXPECT_EQ(entry, 0);
}

}  // namespace
