/*
 * Edits a map's event list in place through a reference to its MapData. Every insertion goes
 * through Insert, which takes the lowest unused id, keeps events ordered by id, updates the
 * header's event count and marks the id block. Deletion updates the count and clears the mark the
 * same way.
 */
#include "authoring/map_event_editing.h"

#include <algorithm>
#include <vector>

bool MapEventEditor::InsideMap(int32_t x, int32_t y) const {
  return x >= 0 && y >= 0 && x < map_.header.width && y < map_.header.height;
}

int32_t MapEventEditor::LowestFreeId() const {
  std::vector<int32_t> ids;
  ids.reserve(map_.events.size());
  for (const MapEvent& event : map_.events) {
    if (event.id >= 0) ids.push_back(event.id);
  }
  std::sort(ids.begin(), ids.end());
  // Walks the sorted ids upward until a gap. For example, ids 0, 1, 1, 3 give 2, since the
  // duplicate 1 leaves the candidate unchanged.
  int32_t candidate = 0;
  for (int32_t id : ids) {
    if (id > candidate) break;
    if (id == candidate) ++candidate;
  }
  return candidate;
}

void MapEventEditor::MarkId(int32_t id, uint8_t value) {
  // Ids outside 0 to 1023 still get an event but no mark in the block.
  if (id >= 0 && id < kIdBlockSize) idBlock_[static_cast<size_t>(id)] = value;
}

int32_t MapEventEditor::Insert(MapEvent event) {
  event.id = LowestFreeId();
  const int32_t id = event.id;
  // upper_bound relies on the events already being ordered by id; placing the event after any
  // equal ids keeps that order.
  auto at = std::upper_bound(map_.events.begin(), map_.events.end(), id,
                             [](int32_t value, const MapEvent& e) { return value < e.id; });
  map_.events.insert(at, std::move(event));
  map_.header.eventCount = static_cast<int32_t>(map_.events.size());
  MarkId(id, 1);
  return id;
}

int MapEventEditor::AddEventAt(int32_t x, int32_t y) {
  if (!InsideMap(x, y)) return kOutsideMap;
  for (const MapEvent& event : map_.events) {
    if (event.x == x && event.y == y) return kCellTaken;
  }
  MapEvent event;
  event.x = x;
  event.y = y;
  Insert(std::move(event));
  return kAdded;
}

bool MapEventEditor::DeleteEvent(int32_t id) {
  const int index = map_.FindEventIndex(id);
  if (index < 0) return false;
  map_.events.erase(map_.events.begin() + index);
  map_.header.eventCount = static_cast<int32_t>(map_.events.size());
  MarkId(id, 0);
  return true;
}

int32_t MapEventEditor::CopyEventTo(int32_t id, int32_t x, int32_t y) {
  const int index = map_.FindEventIndex(id);
  if (index < 0 || !InsideMap(x, y)) return -1;
  MapEvent copy = map_.events[static_cast<size_t>(index)];
  copy.x = x;
  copy.y = y;
  return Insert(std::move(copy));
}

int32_t MapEventEditor::InsertEvent(const MapEvent& event) { return Insert(event); }
