#pragma once
// An index of the cells on which the events of the current map stand, so that a step test looks at the few
// events near its target instead of at all of them. It follows one event list (that of the map it was last
// brought up to date with) and is told of every change of a grid position through the characters' grid
// coordinates (character.h): before it answers it refiles the events that may have moved, and it is built
// anew whenever the list itself was replaced, grown or shrunk, so its answers are always those of the
// events' present positions.
#include <cstdint>
#include <type_traits>

class MapState;

namespace event_cells {

// Brings the index up to date with the events of `map`.
void Update(MapState& map);

// Calls visit(index) for every event (its index in the map's list) that stands in row y on one of the three
// columns (repeated columns count once), in no particular order, until visit returns true; returns whether
// one did. Answers for the map of the last Update; coordinates outside the int32 range hold no event.
template <typename Visit>
bool AnyInRow(int64_t y, const int64_t (&columns)[3], Visit&& visit);

// The part of AnyInRow that is not a template.
bool AnyInRowCalling(int64_t y, const int64_t (&columns)[3], bool (*visit)(void* context, int32_t event),
                     void* context);

template <typename Visit>
bool AnyInRow(int64_t y, const int64_t (&columns)[3], Visit&& visit) {
  using Target = std::remove_reference_t<Visit>;
  return AnyInRowCalling(
      y, columns, [](void* context, int32_t event) -> bool { return (*static_cast<Target*>(context))(event); },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

}  // namespace event_cells
