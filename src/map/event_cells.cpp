#include "map/event_cells.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "map/map_state.h"

namespace event_cells {
namespace {

constexpr int32_t kNone = -1;

// Events are filed by blocks of four columns of one row, so that the three columns a step test looks at
// lie in one or two blocks. A block's key: its number and the row side by side.
int32_t BlockOf(int32_t x) { return x >> 2; }
uint64_t KeyOf(int32_t block, int32_t y) {
  return uint64_t{static_cast<uint32_t>(block)} << 32 | static_cast<uint32_t>(y);
}

struct Index {
  // The list followed: its map, generation, storage and length.
  const MapState* map = nullptr;
  uint64_t generation = 0;
  const EventCharacter* data = nullptr;
  size_t size = 0;

  // A block's place: the blocks of the map's rows (as large as the map was when the list was followed) lie
  // in a grid, row by row; other blocks (a character beyond the edge) in a table after the grid. A place
  // holds the first event in its block (kNone: none now).
  int64_t gridRows = 0;
  int64_t gridBlocks = 0;
  std::vector<int32_t> gridHeads;
  // The table: open addressing over keys. Slots are never emptied; the table is built anew when too many
  // are taken.
  struct Slot {
    uint64_t key = 0;
    int32_t head = kNone;
    int32_t taken = 0;
  };
  std::vector<Slot> slots;
  size_t takenCount = 0;
  int shift = 64;

  // Per event: the cell it is filed on, the place of its block (kNone: not filed), its neighbours in that
  // block and whether it is tall, side by side so that one cache line holds what the index knows of it.
  struct Filed {
    int32_t x = 0;
    int32_t y = 0;
    int32_t place = kNone;
    int32_t next = kNone;
    int32_t previous = kNone;
    uint8_t moved = 0;  // it may have moved, or changed its height, since it was filed
    uint8_t tall = 0;
  };
  std::vector<Filed> filed;
  // The filed events that are tall: while there is none, no step test needs to look at the row below its
  // target.
  size_t tallCount = 0;
  std::vector<int32_t> movedList;

  int32_t& Head(int32_t place) {
    const size_t grid = gridHeads.size();
    const size_t at = static_cast<size_t>(place);
    return at < grid ? gridHeads[at] : slots[at - grid].head;
  }

  size_t SlotFor(uint64_t key) const {
    const size_t mask = slots.size() - 1;
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    while (slots[slot].taken && slots[slot].key != key) slot = (slot + 1) & mask;
    return slot;
  }

  // The place of a block; kNone for a block of the table that holds no event, unless `make` takes a slot
  // for it (kNone then only when the table is full).
  int32_t PlaceOf(int32_t block, int32_t y, bool make) {
    if (y >= 0 && y < gridRows && block >= 0 && block < gridBlocks) return static_cast<int32_t>(y * gridBlocks + block);
    const uint64_t key = KeyOf(block, y);
    const size_t slot = SlotFor(key);
    Slot& s = slots[slot];
    if (!s.taken) {
      if (!make || (takenCount + 1) * 2 > slots.size()) return kNone;
      s.taken = 1;
      s.key = key;
      s.head = kNone;
      ++takenCount;
    }
    return static_cast<int32_t>(gridHeads.size() + slot);
  }

  void Unfile(int32_t i) {
    Filed& f = filed[static_cast<size_t>(i)];
    if (f.place == kNone) return;
    if (f.previous != kNone) {
      filed[static_cast<size_t>(f.previous)].next = f.next;
    } else {
      Head(f.place) = f.next;
    }
    if (f.next != kNone) filed[static_cast<size_t>(f.next)].previous = f.previous;
    f.place = f.next = f.previous = kNone;
    tallCount -= f.tall;
    f.tall = 0;
  }

  void File(int32_t i) {
    const EventCharacter& e = data[i];
    Filed& f = filed[static_cast<size_t>(i)];
    f.x = e.x;
    f.y = e.y;
    const int32_t place = PlaceOf(BlockOf(e.x), e.y, true);
    if (place == kNone) {
      // Too many slots taken (most of them empty by now): lay the table out anew for the events as they
      // stand; this files event i too.
      Rebuild();
      return;
    }
    int32_t& head = Head(place);
    f.tall = e.tallCollision ? 1 : 0;
    tallCount += f.tall;
    f.place = place;
    f.previous = kNone;
    f.next = head;
    if (f.next != kNone) filed[static_cast<size_t>(f.next)].previous = i;
    head = i;
  }

  // Files every event of the list afresh.
  void Rebuild() {
    gridHeads.assign(static_cast<size_t>(gridRows * gridBlocks), kNone);
    size_t capacity = 64;
    while (capacity < 2 * size) capacity *= 2;
    slots.assign(capacity, Slot());
    takenCount = 0;
    shift = 64;
    for (size_t c = capacity; c > 1; c /= 2) --shift;
    // Who may have moved stays noted.
    for (Filed& f : filed) f = Filed{0, 0, kNone, kNone, kNone, f.moved, 0};
    tallCount = 0;
    for (size_t i = 0; i < size; ++i) File(static_cast<int32_t>(i));
  }

  void Follow(MapState& m) {
    map = &m;
    generation = m.EventListGeneration();
    data = m.events.data();
    size = m.events.size();
    filed.assign(size, Filed());
    movedList.clear();
    movedList.reserve(size);
    watch::begin = reinterpret_cast<uintptr_t>(data);
    watch::end = reinterpret_cast<uintptr_t>(data + size);
    // The grid covers the map's 2W x 2H cells while it stays small enough (a grid of up to 4 Mi places).
    gridRows = std::max<int64_t>(0, int64_t{2} * m.Height());
    gridBlocks = std::max<int64_t>(0, (int64_t{2} * m.Width() + 3) / 4);
    if (gridRows * gridBlocks > (int64_t{1} << 22)) gridRows = gridBlocks = 0;
    Rebuild();
  }

  void Refile(int32_t i) {
    const EventCharacter& e = data[i];
    Filed& f = filed[static_cast<size_t>(i)];
    if (f.place != kNone && f.x == e.x && f.y == e.y) {
      const uint8_t tall = e.tallCollision ? 1 : 0;
      tallCount = tallCount - f.tall + tall;
      f.tall = tall;
      return;
    }
    Unfile(i);
    File(i);
  }
};

// Never destroyed: characters may still be built or moved while the program ends.
Index& TheIndex() {
  static Index* index = new Index;
  return *index;
}

}  // namespace

namespace watch {

void Moved(uintptr_t address) {
  Index& index = TheIndex();
  const size_t i = (address - begin) / sizeof(EventCharacter);
  if (i >= index.filed.size() || index.filed[i].moved) return;
  index.filed[i].moved = 1;
  index.movedList.push_back(static_cast<int32_t>(i));
}

}  // namespace watch

void Update(MapState& map) {
  Index& index = TheIndex();
  if (index.map != &map || index.generation != map.EventListGeneration() || index.data != map.events.data() ||
      index.size != map.events.size()) {
    index.Follow(map);
    return;
  }
  for (const int32_t i : index.movedList) {
    index.filed[static_cast<size_t>(i)].moved = 0;
    index.Refile(i);
  }
  index.movedList.clear();
}

bool AnyInTheWay(MapState& map, int64_t row, int64_t rowBelow, const int64_t (&columns)[3], int32_t moverId,
                 bool onlyWithGraphic) {
  Update(map);
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  Index& index = TheIndex();
  if (index.slots.empty()) return false;
  int32_t blocks[3];
  int count = 0;
  for (const int64_t x : columns) {
    if (x < lo || x > hi) continue;
    const int32_t block = BlockOf(static_cast<int32_t>(x));
    bool seen = false;
    for (int k = 0; k < count; ++k) seen = seen || blocks[k] == block;
    if (!seen) blocks[count++] = block;
  }
  const int64_t rows[2] = {row, rowBelow};
  // Only a tall event stands in the way from the row below.
  const int rowCount = rowBelow != row && index.tallCount > 0 ? 2 : 1;
  for (int r = 0; r < rowCount; ++r) {
    const int64_t y = rows[r];
    if (y < lo || y > hi) continue;
    for (int k = 0; k < count; ++k) {
      const int32_t place = index.PlaceOf(blocks[k], static_cast<int32_t>(y), false);
      if (place == kNone) continue;
      // A block's events all stand in its row, where the index has them now, tall or not as it notes.
      for (int32_t i = index.Head(place); i != kNone; i = index.filed[static_cast<size_t>(i)].next) {
        const Index::Filed& f = index.filed[static_cast<size_t>(i)];
        if (f.x != columns[0] && f.x != columns[1] && f.x != columns[2]) continue;
        if (r == 1 && !f.tall) continue;
        const EventCharacter& e = index.data[i];
        if (e.passThrough || e.id == moverId) continue;
        if (onlyWithGraphic && !e.HasGraphic()) continue;
        return true;
      }
    }
  }
  return false;
}

}  // namespace event_cells
