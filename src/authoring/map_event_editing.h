#pragma once
// Editing the events of a map (authoring side; the player does not call it).
//
// New events take the lowest id that no event of the map uses and are inserted in id order. The editor
// keeps the map's id block: one byte per id 0-1023, set to 1 when an editing operation gives the id to an
// event and cleared when the event with that id is deleted. Nothing else touches the block.
#include <array>
#include <cstdint>

#include "data/map_file.h"

class MapEventEditor {
 public:
  static constexpr int kIdBlockSize = 1024;
  // Results of AddEventAt.
  static constexpr int kOutsideMap = 0;
  static constexpr int kAdded = 1;
  static constexpr int kCellTaken = 2;

  explicit MapEventEditor(MapData& map) : map_(map) {}

  // Adds a default event at the cell: kOutsideMap when the cell lies outside the header's width x height,
  // kCellTaken when an event stands there, otherwise kAdded.
  int AddEventAt(int32_t x, int32_t y);
  // Deletes the first event with the id; false when there is none.
  bool DeleteEvent(int32_t id);
  // Copies the first event with the id to the cell under a new id; the new id, or -1 when there is no such
  // event or the cell lies outside the map.
  int32_t CopyEventTo(int32_t id, int32_t x, int32_t y);
  // Inserts a copy of the event under a new id; the new id.
  int32_t InsertEvent(const MapEvent& event);

  // The lowest id from 0 up that no event of the map uses.
  int32_t LowestFreeId() const;
  const std::array<uint8_t, kIdBlockSize>& IdBlock() const { return idBlock_; }

 private:
  bool InsideMap(int32_t x, int32_t y) const;
  int32_t Insert(MapEvent event);
  void MarkId(int32_t id, uint8_t value);

  MapData& map_;
  std::array<uint8_t, kIdBlockSize> idBlock_{};
};
