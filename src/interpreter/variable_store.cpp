/*
 * Maps each integer variable ID to a storage place and reads or writes it there. GetInt, SetInt,
 * GetString and SetString test the ID against the IdRange bounds in a fixed order and split what
 * is left into list indices or database cells. The self-variable, variable, string and
 * common-event self lists grow when written and read as 0 or empty where no entry exists. System
 * values, character positions and the three databases are handed to other objects. Every access
 * clears mapOverride, and WriteState and ReadState move the lists and the random state through
 * SaveCursor in one fixed order that both must keep.
 */
#include "interpreter/variable_store.h"

#include <cstdarg>
#include <cstdio>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "common/format.h"
#include "common/sjis.h"
#include "data/byte_cursor.h"
#include "data/database.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "platform/services.h"

// Shared generator state. RandomSeeded stays false until the first NextRandom call, which seeds
// RandomState from the tick count.
uint32_t RandomState = 0;
bool RandomSeeded = false;

// Formats printf-style through FormatTextV and closes the argument list before returning the text.
std::string FormatInterpreterText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

uint32_t NextRandom(int32_t mode, uint32_t value) {
  if (!RandomSeeded) {
    RandomSeeded = true;
    RandomState = GetSystemTickCount();
  }
  // Mode 0 applies a linear congruential update and drops the low four bits. Mode 2 overwrites the
  // state with value. Mode 1, and any other mode, only returns the current state.
  if (mode == 0) {
    RandomState = (RandomState * 1103515245u + 94123u) >> 4;
  } else if (mode == 2) {
    RandomState = value;
  }
  return RandomState;
}

namespace {

void Report(const std::string& message, const std::string& location, const std::string& detail) {
  ReportError(message, location, detail);
}

void ReportWithLocation(const std::string& message, const std::string& detail = std::string()) {
  Report(message, FormatErrorLocation(), detail);
}

// Reported for an integer write to an ID that no writable branch of SetInt claims; the message
// receives the ID and the value.
void ErrorG(int32_t id, int32_t value) {
  ReportWithLocation(FormatInterpreterText(kStoreErrorG, id, value));
}

// The string counterpart of ErrorG, reported when SetString reaches its end with an unclaimed ID.
void ErrorH(int32_t id, const std::string& text) {
  ReportWithLocation(FormatInterpreterText(kStoreErrorH, id, text.c_str()));
}

template <typename T>
T* GrowTo(std::vector<T>& list, size_t index) {
  if (index >= list.size()) list.resize(index + 1);
  return &list[index];
}

// A database cell of one of the three database ranges.
struct DbCell {
  int32_t type;
  int32_t data;
  int32_t content;
};

// Splits the offset from base into type (the millions), data (digits 3-6, so 0-9999) and content
// (the last two digits). For example, an offset of 2034567 gives type 2, data 345 and content 67.
DbCell SplitDbId(int32_t id, int32_t base) {
  const int32_t rest = id - base;
  return DbCell{rest / 1000000, (rest % 1000000) / 100, rest % 100};
}

// The variable database grows to hold a data number that it does not have yet.
void GrowVariableDb(Database& db, const DbCell& cell) {
  // Only ever raises the data count of that type, never lowers it; type and content are not grown
  // here.
  if (db.GetDataCount(cell.type) <= cell.data) db.SetDataCount(cell.type, cell.data + 1);
}

// Half-open test: from is inside the range, to is not.
bool InRange(int32_t id, int32_t from, int32_t to) { return id >= from && id < to; }

}  // namespace

VariableStore::VariableStore() : systemState(&MainInterpreter) { Clear(); }

void VariableStore::Clear() {
  selfVariables.clear();
  variables.clear();
  strings.clear();
  commonSelfInts.clear();
  commonSelfStrings.clear();
  mapOverride = -1;
}

// Reads the one-shot override and clears it. A negative override falls back to the map the link
// reports as current.
int32_t VariableStore::TakeMapId() {
  const int32_t map = mapOverride;
  mapOverride = -1;
  return map >= 0 ? map : MapLink.currentMapId();
}

namespace {

// Reads slot 0-4 of a character's place; false for slots 5-9.
bool ReadPlaceSlot(const CharacterPlace& place, int32_t slot, int32_t* value) {
  // Slots 0 and 1 give halfX and halfY divided by 2, rounding toward zero. Slots 2 and 3 give them
  // unchanged, and slot 4 gives the height offset.
  switch (slot) {
    case 0: *value = place.halfX / 2; return true;
    case 1: *value = place.halfY / 2; return true;
    case 2: *value = place.halfX; return true;
    case 3: *value = place.halfY; return true;
    case 4: *value = place.heightOffset; return true;
    default: return false;
  }
}

// Doubles in 64 bits and clamps to the int32 range, so a huge slot-0 or slot-1 write stores the
// int32 limit instead of wrapping.
int32_t TwiceSaturated(int32_t value) { return SaturateToInt(static_cast<int64_t>(value) * 2); }

// Mirrors ReadPlaceSlot. Writing 7 to slot 0 stores 14, so slot 0 reads back 7 and slot 2 reads
// 14. It returns false for slots 5-9 so that callers skip setPlace.
bool WritePlaceSlot(CharacterPlace& place, int32_t slot, int32_t value) {
  switch (slot) {
    case 0: place.halfX = TwiceSaturated(value); return true;
    case 1: place.halfY = TwiceSaturated(value); return true;
    case 2: place.halfX = value; return true;
    case 3: place.halfY = value; return true;
    case 4: place.heightOffset = value; return true;
    default: return false;
  }
}

// Gives null when the event ID has no index within the current event count.
Character* EventCharacterById(int32_t eventId) {
  const int32_t index = MapLink.findEventIndex(eventId);
  if (index < 0 || index >= MapLink.eventCount()) return nullptr;
  return MapLink.eventCharacterAt(index);
}

}  // namespace

// Each branch tests only an upper bound, so the order of the checks is the order of the ranges;
// moving a branch changes which range claims an ID. The override is taken and cleared first, so it
// applies to this call only, even when the ID turns out not to be a map-event self variable.
int32_t VariableStore::GetInt(int32_t id, Database* db) {
  const int32_t overrideMap = mapOverride;
  mapOverride = -1;
  if (InRange(id, IdRange::OldCommonSelf, IdRange::ThisCommonSelf)) {
    ReportWithLocation(kStoreErrorR);
    return 0;
  }
  // IDs below the first range are literal numbers: the ID is its own value.
  if (id < IdRange::MapEventSelf) return id;
  if (id < IdRange::OldCommonSelf) {
    const int32_t map = overrideMap >= 0 ? overrideMap : MapLink.currentMapId();
    if (map < 0) return 0;
    // The remainder by 100000 gives the event and the slot. For example, a remainder of 12345
    // means event 1234, slot 5.
    const size_t event = static_cast<size_t>((id % 100000) / 10);
    const size_t slot = static_cast<size_t>(id % 10);
    // A missing map, event or slot reads as 0 without growing any list.
    if (static_cast<size_t>(map) >= selfVariables.size()) return 0;
    const auto& events = selfVariables[static_cast<size_t>(map)];
    if (event >= events.size() || slot >= events[event].size()) return 0;
    return events[event][slot];
  }
  if (id < IdRange::NormalVariable) return 0;  // this common event's self variables, unrebased, and the gap
  if (id < IdRange::StringVariable) {
    const size_t set = static_cast<size_t>((id - IdRange::NormalVariable) / 100000);
    const size_t index = static_cast<size_t>(id % 100000);
    if (set >= variables.size() || index >= variables[set].size()) return 0;
    return variables[set][index];
  }
  // IDs from StringVariable up to 4000000 are strings; reading one as an integer is reported and
  // gives -1.
  if (id < 4000000) {
    ReportWithLocation(FormatInterpreterText(kStoreErrorS, id));
    return -1;
  }
  if (id < IdRange::Random) return 0;
  if (id < IdRange::SystemVariable) {
    // Returns a value from 0 to id % 8000000 inclusive; a remainder of 99 gives 0-99. Every such
    // read steps the shared generator.
    const uint32_t range = static_cast<uint32_t>(id % 8000000) + 1u;
    return static_cast<int32_t>(NextRandom(0, 0) % range);
  }
  if (id < IdRange::EventPosition) return GetSystemVariable(id % 1000000);
  if (id < IdRange::HeroPosition) {
    // (id % 9100000) / 10 selects the event ID and id % 10 the place slot; a missing character or
    // slot 5-9 reads as 0.
    Character* character = EventCharacterById((id % 9100000) / 10);
    int32_t value = 0;
    if (character && ReadPlaceSlot(MapLink.getPlace(character), id % 10, &value)) return value;
    return 0;
  }
  if (id < IdRange::ThisEventPosition) {
    Character* hero = MapLink.hero();
    int32_t value = 0;
    if (hero && ReadPlaceSlot(MapLink.getPlace(hero), id % 10, &value)) return value;
    return 0;
  }
  if (id < IdRange::CommonSelf) return 0;  // this event's position unrebased, the system strings and gaps
  if (id < 16000000) {
    const size_t event = static_cast<size_t>((id % 1000000) / 100);
    const int32_t slot = id % 100;
    // Slots 5-9 of a common event hold strings, so the integer side reads them as 0.
    if (slot >= 5 && slot <= 9) return 0;
    if (event >= commonSelfInts.size() || static_cast<size_t>(slot) >= commonSelfInts[event].size()) return 0;
    return commonSelfInts[event][static_cast<size_t>(slot)];
  }
  if (InRange(id, IdRange::UserDb, IdRange::VariableDb)) {
    const DbCell cell = SplitDbId(id, IdRange::UserDb);
    return UserDb.GetInt(cell.type, cell.data, cell.content);
  }
  if (InRange(id, IdRange::VariableDb, 1200000000)) {
    const DbCell cell = SplitDbId(id, IdRange::VariableDb);
    // A given db is read as it is. Without one, VariableDb is grown first, so even a read can
    // raise its data count.
    Database& target = db ? *db : VariableDb;
    if (!db) GrowVariableDb(target, cell);
    return target.GetInt(cell.type, cell.data, cell.content);
  }
  if (InRange(id, IdRange::SystemDb, 1400000000)) {
    const DbCell cell = SplitDbId(id, IdRange::SystemDb);
    return SystemDb.GetInt(cell.type, cell.data, cell.content);
  }
  return 0;
}

// Ranges are checked with InRange here. Any ID no branch claims, such as the random, user and
// system database ranges or the gaps between ranges, ends in ErrorG.
void VariableStore::SetInt(int32_t id, int32_t value, Database* db) {
  const int32_t overrideMap = mapOverride;
  mapOverride = -1;
  // Literal IDs have no storage, so writing one is reported.
  if (id < IdRange::MapEventSelf) {
    ReportWithLocation(FormatInterpreterText(kStoreErrorA, id));
    return;
  }
  if (id < IdRange::OldCommonSelf) {
    const int32_t map = overrideMap >= 0 ? overrideMap : MapLink.currentMapId();
    if (map < 0) return;  // no map loaded: there are no self variables to write
    // All three levels grow on demand; the first write on map 5 creates empty entries for maps
    // 0-4.
    auto* events = GrowTo(selfVariables, static_cast<size_t>(map));
    auto* slots = GrowTo(*events, static_cast<size_t>((id % 100000) / 10));
    *GrowTo(*slots, static_cast<size_t>(id % 10)) = value;
    return;
  }
  // By now the ID is at least OldCommonSelf, so this rejects the whole range up to ThisCommonSelf.
  if (id < IdRange::ThisCommonSelf) {
    ReportWithLocation(kStoreErrorB);
    return;
  }
  if (InRange(id, IdRange::NormalVariable, IdRange::StringVariable)) {
    auto* set = GrowTo(variables, static_cast<size_t>((id - IdRange::NormalVariable) / 100000));
    *GrowTo(*set, static_cast<size_t>(id % 100000)) = value;
    return;
  }
  if (InRange(id, IdRange::SystemVariable, IdRange::EventPosition)) {
    SetSystemVariable(id % 1000000, value);
    return;
  }
  if (InRange(id, IdRange::EventPosition, IdRange::HeroPosition)) {
    Character* character = EventCharacterById((id % 9100000) / 10);
    if (!character) return;
    CharacterPlace place = MapLink.getPlace(character);
    if (WritePlaceSlot(place, id % 10, value)) MapLink.setPlace(character, place);
    return;
  }
  if (InRange(id, IdRange::HeroPosition, IdRange::ThisEventPosition)) {
    Character* hero = MapLink.hero();
    if (!hero) return;
    CharacterPlace place = MapLink.getPlace(hero);
    if (WritePlaceSlot(place, id % 10, value)) MapLink.setPlace(hero, place);
    return;
  }
  if (InRange(id, IdRange::CommonSelf, 16000000)) {
    const int32_t slot = id % 100;
    // Integer writes to the string slots are reported without a location.
    if (slot >= 5 && slot <= 9) {
      Report(kStoreErrorC, std::string(), std::string());
      return;
    }
    auto* slots = GrowTo(commonSelfInts, static_cast<size_t>((id % 1000000) / 100));
    *GrowTo(*slots, static_cast<size_t>(slot)) = value;
    return;
  }
  if (InRange(id, IdRange::VariableDb, 1200000000)) {
    const DbCell cell = SplitDbId(id, IdRange::VariableDb);
    Database& target = db ? *db : VariableDb;
    // Grows even a given database, unlike the reads, so a write to a new data number can succeed.
    // A failing write is reported together with its ID.
    GrowVariableDb(target, cell);
    if (!target.SetInt(cell.type, cell.data, cell.content, value))
      ReportWithLocation(kStoreErrorE, FormatInterpreterText(kStoreTargetDetail, id));
    return;
  }
  ErrorG(id, value);
}

std::string VariableStore::GetString(int32_t id, Database* db) {
  // String IDs have no map-event self range, but the pending override is still cleared so that it
  // cannot reach a later call.
  mapOverride = -1;
  if (InRange(id, IdRange::OldCommonSelf, IdRange::ThisCommonSelf)) {
    ReportWithLocation(kStoreErrorR);
    return kNoStringText;
  }
  if (InRange(id, IdRange::StringVariable, 4000000)) {
    const size_t index = static_cast<size_t>(id % 1000000);
    // An index past the list gives an empty string, not kNoStringText.
    return index < strings.size() ? strings[index] : std::string();
  }
  if (InRange(id, IdRange::SystemString, 10000000)) return GetSystemString(id % 100000);
  if (InRange(id, IdRange::CommonSelf, 16000000)) {
    const size_t event = static_cast<size_t>((id % 1000000) / 100);
    const int32_t slot = id % 100;
    // Integer slots (0-4 and 10-99) give kNoStringText, while an absent string slot gives an empty
    // string.
    if (slot < 5 || slot > 9) return kNoStringText;
    const size_t index = static_cast<size_t>(slot - 5);
    if (event >= commonSelfStrings.size() || index >= commonSelfStrings[event].size()) return std::string();
    return commonSelfStrings[event][index];
  }
  if (InRange(id, IdRange::UserDb, IdRange::VariableDb)) {
    const DbCell cell = SplitDbId(id, IdRange::UserDb);
    return UserDb.GetString(cell.type, cell.data, cell.content);
  }
  if (InRange(id, IdRange::VariableDb, 1200000000)) {
    const DbCell cell = SplitDbId(id, IdRange::VariableDb);
    Database& target = db ? *db : VariableDb;
    if (!db) GrowVariableDb(target, cell);
    return target.GetString(cell.type, cell.data, cell.content);
  }
  if (InRange(id, IdRange::SystemDb, 1400000000)) {
    const DbCell cell = SplitDbId(id, IdRange::SystemDb);
    return SystemDb.GetString(cell.type, cell.data, cell.content);
  }
  // Every ID no branch claims gives kNoStringText.
  return kNoStringText;
}

void VariableStore::SetString(int32_t id, const std::string& text, Database* db) {
  mapOverride = -1;
  if (InRange(id, IdRange::OldCommonSelf, IdRange::ThisCommonSelf)) {
    ReportWithLocation(kStoreErrorBString);
    return;
  }
  if (InRange(id, IdRange::StringVariable, 4000000)) {
    *GrowTo(strings, static_cast<size_t>(id % 1000000)) = text;
    return;
  }
  if (InRange(id, IdRange::SystemString, 10000000)) {
    SetSystemString(id % 100000, text);
    return;
  }
  if (InRange(id, IdRange::CommonSelf, 16000000)) {
    const int32_t slot = id % 100;
    if (slot < 5 || slot > 9) {
      ReportWithLocation(kStoreErrorD, FormatInterpreterText(kStoreTargetDetail, id));
      return;
    }
    auto* slots = GrowTo(commonSelfStrings, static_cast<size_t>((id % 1000000) / 100));
    *GrowTo(*slots, static_cast<size_t>(slot - 5)) = text;
    return;
  }
  if (InRange(id, IdRange::VariableDb, 1200000000)) {
    const DbCell cell = SplitDbId(id, IdRange::VariableDb);
    Database& target = db ? *db : VariableDb;
    GrowVariableDb(target, cell);
    if (!target.SetString(cell.type, cell.data, cell.content, text))
      ReportWithLocation(db ? kStoreErrorFGivenDb : kStoreErrorF, FormatInterpreterText(kStoreTargetDetail, id));
    return;
  }
  ErrorH(id, text);
}

// --- the save section ---

namespace {

// True when the text had to be cut.
bool WriteSavedString(ByteCursor& cursor, const std::string& text) {
  // The length is a signed 16-bit count that includes the terminating NUL: longer texts are cut at the
  // last whole character that fits, so that the section stays readable.
  std::string_view stored(text.data(), text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  // A string of exactly MaxSavedStringLength bytes is kept whole and stores a length of 32767, the
  // int16 maximum. Only longer strings are cut.
  const bool cut = stored.size() > MaxSavedStringLength;
  if (cut) {
    // Advances by whole Shift JIS characters, so a two-byte character is never split; end stops at
    // the last boundary that is at or below the limit.
    size_t end = 0;
    while (end < stored.size()) {
      const size_t next = end + SjisCharLength(stored, end);
      if (next > MaxSavedStringLength) break;
      end = next;
    }
    stored = stored.substr(0, end);
  }
  // The stored length counts the NUL written after the bytes.
  cursor.WriteI16(static_cast<int16_t>(stored.size() + 1));
  cursor.WriteBytes(stored.data(), static_cast<int64_t>(stored.size()));
  cursor.WriteU8(0);
  return cut;
}

// Reads of the section: every item is checked against the bytes left before it is read or allocated.
struct SectionReader {
  ByteCursor& cursor;

  // Marks the cursor as failed, so every later read also fails, and gives false so that callers
  // can return at once.
  bool Fail() {
    cursor.Fail();
    return false;
  }
  bool Byte(uint8_t& value) { return cursor.ReadU8(value); }
  bool Int(int32_t& value) { return cursor.ReadI32(value); }
  bool UInt(uint32_t& value) { return cursor.ReadU32(value); }
  // A count of elements that take at least minBytes each. Negative: false without marking the cursor.
  // More than the bytes left can hold: the cursor is marked, as a read past the end would.
  bool Count(int32_t& count, int64_t minBytes) {
    if (!cursor.ReadI32(count)) return false;
    if (count < 0) return false;
    // The product is formed in 64 bits: a count of 100000 with minBytes 4 needs at least 400000
    // bytes left, so a corrupt count fails before any allocation.
    if (static_cast<int64_t>(count) * minBytes > cursor.Remaining()) return Fail();
    return true;
  }
  // The byte-sized variant, used for slot counts; it cannot be negative.
  bool SmallCount(uint8_t& count, int64_t minBytes) {
    if (!cursor.ReadU8(count)) return false;
    if (static_cast<int64_t>(count) * minBytes > cursor.Remaining()) return Fail();
    return true;
  }
  bool String(std::string& value) {
    int16_t length = 0;
    if (!cursor.ReadI16(length)) return false;
    // A negative length is rejected without marking the cursor; a length of 0 goes to ReadText
    // unchanged.
    if (length < 0) return false;
    return cursor.ReadText(length, value);
  }
};

}  // namespace

int32_t VariableStore::WriteState() const {
  ByteCursor& cursor = SaveCursor;
  int32_t cut = 0;
  // Mode 1 reads without stepping, but it seeds the generator first if nothing has used it yet.
  cursor.WriteU32(NextRandom(1, 0));
  cursor.WriteI32(static_cast<int32_t>(selfVariables.size()));
  for (const auto& events : selfVariables) {
    cursor.WriteI32(static_cast<int32_t>(events.size()));
    for (const auto& slots : events) {
      // Slot counts are written as single bytes. Filled through SetInt, a map-event slot list
      // holds at most 10 entries, a common integer list at most 100 and a common string list at
      // most 5.
      cursor.WriteU8(static_cast<uint8_t>(slots.size()));
      for (int32_t value : slots) cursor.WriteI32(value);
    }
  }
  cursor.WriteI32(static_cast<int32_t>(variables.size()));
  for (const auto& set : variables) {
    cursor.WriteI32(static_cast<int32_t>(set.size()));
    for (int32_t value : set) cursor.WriteI32(value);
  }
  cursor.WriteI32(static_cast<int32_t>(strings.size()));
  for (const auto& text : strings) cut += WriteSavedString(cursor, text) ? 1 : 0;
  cursor.WriteI32(static_cast<int32_t>(commonSelfInts.size()));
  for (const auto& slots : commonSelfInts) {
    cursor.WriteU8(static_cast<uint8_t>(slots.size()));
    for (int32_t value : slots) cursor.WriteI32(value);
  }
  cursor.WriteI32(static_cast<int32_t>(commonSelfStrings.size()));
  for (const auto& slots : commonSelfStrings) {
    cursor.WriteU8(static_cast<uint8_t>(slots.size()));
    for (const auto& text : slots) cut += WriteSavedString(cursor, text) ? 1 : 0;
  }
  return cut;
}

bool VariableStore::ReadState(bool restoreSeed) {
  // Every read goes through SectionReader, so each count is checked against the bytes left before
  // anything is allocated.
  SectionReader in{SaveCursor};
  // Read into fresh lists and take them over only when the whole section was read.
  struct {
    std::vector<std::vector<std::vector<int32_t>>> selfVariables;
    std::vector<std::vector<int32_t>> variables;
    std::vector<std::string> strings;
    std::vector<std::vector<int32_t>> commonSelfInts;
    std::vector<std::vector<std::string>> commonSelfStrings;
  } read;
  uint32_t seed = 0;
  if (!in.UInt(seed)) return false;

  int32_t mapCount = 0;
  // A map entry takes at least its 4-byte event count, an event at least its 1-byte slot count, a
  // string at least its 2-byte length. These minimums bound each assign by the bytes left.
  if (!in.Count(mapCount, 4)) return false;
  read.selfVariables.assign(static_cast<size_t>(mapCount), {});
  for (auto& events : read.selfVariables) {
    int32_t eventCount = 0;
    if (!in.Count(eventCount, 1)) return false;
    events.assign(static_cast<size_t>(eventCount), {});
    for (auto& slots : events) {
      uint8_t slotCount = 0;
      if (!in.SmallCount(slotCount, 4)) return false;
      slots.assign(slotCount, 0);
      for (int32_t& value : slots)
        if (!in.Int(value)) return false;
    }
  }

  int32_t setCount = 0;
  if (!in.Count(setCount, 4)) return false;
  read.variables.assign(static_cast<size_t>(setCount), {});
  for (auto& set : read.variables) {
    int32_t count = 0;
    if (!in.Count(count, 4)) return false;
    set.assign(static_cast<size_t>(count), 0);
    for (int32_t& value : set)
      if (!in.Int(value)) return false;
  }

  int32_t stringCount = 0;
  if (!in.Count(stringCount, 2)) return false;
  read.strings.assign(static_cast<size_t>(stringCount), {});
  for (auto& text : read.strings)
    if (!in.String(text)) return false;

  int32_t commonCount = 0;
  if (!in.Count(commonCount, 1)) return false;
  read.commonSelfInts.assign(static_cast<size_t>(commonCount), {});
  for (auto& slots : read.commonSelfInts) {
    uint8_t count = 0;
    if (!in.SmallCount(count, 4)) return false;
    slots.assign(count, 0);
    for (int32_t& value : slots)
      if (!in.Int(value)) return false;
  }

  // commonCount is reused for the count of the string lists.
  if (!in.Count(commonCount, 1)) return false;
  read.commonSelfStrings.assign(static_cast<size_t>(commonCount), {});
  for (auto& slots : read.commonSelfStrings) {
    uint8_t count = 0;
    if (!in.SmallCount(count, 2)) return false;
    slots.assign(count, {});
    for (auto& text : slots)
      if (!in.String(text)) return false;
  }

  // The lists are replaced only here, after every read succeeded, so an early return leaves the
  // store untouched.
  selfVariables = std::move(read.selfVariables);
  variables = std::move(read.variables);
  strings = std::move(read.strings);
  commonSelfInts = std::move(read.commonSelfInts);
  commonSelfStrings = std::move(read.commonSelfStrings);
  // Mode 2 sets the generator to the saved state.
  if (restoreSeed) NextRandom(2, seed);
  return true;
}
