#pragma once
// An index of the cells on which the events of the current map stand, so that a step test looks at the few
// events near its target instead of at all of them. It follows one event list (that of the map it was last
// brought up to date with) and is told of every change of a grid position or of tall collision through the
// characters' watched values (character.h): before it answers it refiles the events that may have moved,
// and it is built anew whenever the list itself was replaced, grown or shrunk, so its answers are always
// those of the events' present positions and heights.
#include <cstdint>

class MapState;

namespace event_cells {

// Brings the index up to date with the events of `map`.
void Update(MapState& map);

// Whether an event of `map` stands in the way of a step onto a cell: it stands on one of the three columns
// (repeated columns count once) of row `row`, or of row `rowBelow` with tall collision, is not
// pass-through and does not have the id `moverId`; with `onlyWithGraphic` it must show a graphic. Brings
// the index up to date with `map` first. Coordinates outside the int32 range hold no event.
bool AnyInTheWay(MapState& map, int64_t row, int64_t rowBelow, const int64_t (&columns)[3], int32_t moverId,
                 bool onlyWithGraphic);

}  // namespace event_cells
