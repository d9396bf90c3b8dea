#include "map/event_cells.h"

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

  // Open addressing over blocks: a slot holds a block's key and the first event in it (kNone: none now).
  // Slots are never emptied; the table is built anew when too many are taken.
  struct Slot {
    uint64_t key = 0;
    int32_t head = kNone;
    int32_t taken = 0;
  };
  std::vector<Slot> slots;
  size_t takenCount = 0;
  int shift = 64;

  // Per event: the cell it is filed on, the slot of its block (kNone: not filed) and its neighbours in
  // that block.
  std::vector<int32_t> filedX;
  std::vector<int32_t> filedY;
  std::vector<int32_t> slotOf;
  std::vector<int32_t> next;
  std::vector<int32_t> previous;
  // Events that may have moved since they were filed.
  std::vector<uint8_t> moved;
  std::vector<int32_t> movedList;

  size_t SlotFor(uint64_t key) const {
    const size_t mask = slots.size() - 1;
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    while (slots[slot].taken && slots[slot].key != key) slot = (slot + 1) & mask;
    return slot;
  }

  void Unfile(int32_t i) {
    const int32_t slot = slotOf[i];
    if (slot == kNone) return;
    if (previous[i] != kNone) {
      next[previous[i]] = next[i];
    } else {
      slots[static_cast<size_t>(slot)].head = next[i];
    }
    if (next[i] != kNone) previous[next[i]] = previous[i];
    slotOf[i] = next[i] = previous[i] = kNone;
  }

  void File(int32_t i) {
    const EventCharacter& e = data[i];
    filedX[i] = e.x;
    filedY[i] = e.y;
    const uint64_t key = KeyOf(BlockOf(e.x), e.y);
    const size_t slot = SlotFor(key);
    Slot& cell = slots[slot];
    if (!cell.taken) {
      if ((takenCount + 1) * 2 > slots.size()) {
        // Too many cells taken (most of them empty by now): lay the table out anew for the events as they
        // stand; this files event i too.
        Rebuild();
        return;
      }
      cell.taken = 1;
      cell.key = key;
      cell.head = kNone;
      ++takenCount;
    }
    slotOf[i] = static_cast<int32_t>(slot);
    previous[i] = kNone;
    next[i] = cell.head;
    if (next[i] != kNone) previous[next[i]] = i;
    cell.head = i;
  }

  // Files every event of the list afresh.
  void Rebuild() {
    size_t capacity = 64;
    while (capacity < 8 * size) capacity *= 2;
    slots.assign(capacity, Slot());
    takenCount = 0;
    shift = 64;
    for (size_t c = capacity; c > 1; c /= 2) --shift;
    filedX.assign(size, 0);
    filedY.assign(size, 0);
    slotOf.assign(size, kNone);
    next.assign(size, kNone);
    previous.assign(size, kNone);
    for (size_t i = 0; i < size; ++i) File(static_cast<int32_t>(i));
  }

  void Follow(MapState& m) {
    map = &m;
    generation = m.EventListGeneration();
    data = m.events.data();
    size = m.events.size();
    moved.assign(size, 0);
    movedList.clear();
    movedList.reserve(size);
    watch::begin = reinterpret_cast<uintptr_t>(data);
    watch::end = reinterpret_cast<uintptr_t>(data + size);
    Rebuild();
  }

  void Refile(int32_t i) {
    const EventCharacter& e = data[i];
    if (slotOf[i] != kNone && filedX[i] == e.x && filedY[i] == e.y) return;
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
  if (i >= index.moved.size() || index.moved[i]) return;
  index.moved[i] = 1;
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
    index.moved[static_cast<size_t>(i)] = 0;
    index.Refile(i);
  }
  index.movedList.clear();
}

bool AnyInRowCalling(int64_t y, const int64_t (&columns)[3], bool (*visit)(void* context, int32_t event),
                     void* context) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  const Index& index = TheIndex();
  if (index.slots.empty() || y < lo || y > hi) return false;
  int32_t blocks[3];
  int count = 0;
  for (const int64_t x : columns) {
    if (x < lo || x > hi) continue;
    const int32_t block = BlockOf(static_cast<int32_t>(x));
    bool seen = false;
    for (int k = 0; k < count; ++k) seen = seen || blocks[k] == block;
    if (!seen) blocks[count++] = block;
  }
  for (int k = 0; k < count; ++k) {
    const Index::Slot& slot = index.slots[index.SlotFor(KeyOf(blocks[k], static_cast<int32_t>(y)))];
    if (!slot.taken) continue;
    for (int32_t i = slot.head; i != kNone; i = index.next[static_cast<size_t>(i)]) {
      const int64_t x = index.filedX[static_cast<size_t>(i)];
      if (index.filedY[static_cast<size_t>(i)] != y) continue;
      if ((x == columns[0] || x == columns[1] || x == columns[2]) && visit(context, i)) return true;
    }
  }
  return false;
}

}  // namespace event_cells
