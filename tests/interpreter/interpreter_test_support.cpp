/*
 * Backs the interpreter tests with a fake map and shared setup. FakeMap::Install fills the global
 * MapLink with capture-free lambdas, which reach the map through the static current pointer and
 * answer from its events, hero place and counters. Probe events turn a start request into an entry
 * in probeLog, so tests can see how far a command list ran. InterpreterTest::SetUp resets the
 * globals, databases and report recording before installing the map, and TearDown undoes these
 * steps in reverse. MakeDatabase builds databases of uniform shape for the command tests.
 */
#include "interpreter/interpreter_test_support.h"

namespace interp_test {

// Set by Install and cleared by TearDown; every MapLink lambda reads the map through it.
FakeMap* FakeMap::current = nullptr;

namespace {

FakeMap& M() { return *FakeMap::current; }
// Guards every indexed query. An index outside the event list gives -1, 0, an empty list, nullptr,
// or no change.
bool ValidIndex(int32_t i) { return i >= 0 && static_cast<size_t>(i) < M().events.size(); }
// The Character pointers handed out are addresses of a FakeEvent or of heroPlace, and PlaceOf maps
// them back by comparing addresses.
Character* AsCharacter(void* p) { return reinterpret_cast<Character*>(p); }

// Any other pointer yields null, so getPlace returns a default place and setPlace does nothing.
CharacterPlace* PlaceOf(const Character* character) {
  FakeMap& map = M();
  if (reinterpret_cast<const void*>(character) == &map.heroPlace) return &map.heroPlace;
  for (FakeEvent& event : map.events)
    if (reinterpret_cast<const void*>(character) == &event) return &event.place;
  return nullptr;
}

}  // namespace

void FakeMap::Install() {
  current = this;
  MapQueries q = NoMapQueries();
  q.currentMapId = [] { return M().mapId; };
  // Returns the first event with the id, so duplicate ids resolve to the lower index, and -1 when
  // none matches.
  q.findEventIndex = [](int32_t id) {
    for (size_t i = 0; i < M().events.size(); ++i)
      if (M().events[i].id == id) return static_cast<int32_t>(i);
    return int32_t{-1};
  };
  q.eventCount = [] { return static_cast<int32_t>(M().events.size()); };
  q.eventIdAt = [](int32_t i) { return ValidIndex(i) ? M().events[i].id : -1; };
  q.pageCountAt = [](int32_t i) { return ValidIndex(i) ? static_cast<int32_t>(M().events[i].pages.size()) : 0; };
  q.pageCommandsAt = [](int32_t i, int32_t page) {
    if (!ValidIndex(i) || page < 0 || static_cast<size_t>(page) >= M().events[i].pages.size()) return CommandList();
    return CommandList(M().events[i].pages[page]);
  };
  q.currentPageCommandsAt = [](int32_t i) {
    if (!ValidIndex(i)) return CommandList();
    return CommandList(M().events[i].pages[M().events[i].currentPage]);
  };
  q.startRequestedAt = [](int32_t i) { return ValidIndex(i) && M().events[i].startRequested; };
  q.triggerKindAt = [](int32_t i) { return ValidIndex(i) ? M().events[i].triggerKind : 0; };
  q.clearStartRequestAt = [](int32_t i) {
    if (ValidIndex(i)) M().events[i].startRequested = false;
  };
  q.faceHeroAndLockAt = [](int32_t i) {
    if (ValidIndex(i)) ++M().events[i].faceHeroCount;
  };
  q.unlockFacingAt = [](int32_t i) {
    if (ValidIndex(i)) ++M().events[i].unlockCount;
  };
  // Events from ProbeBase up log their number, counted from ProbeBase, instead of being flagged to
  // start.
  q.requestStartAt = [](int32_t i) {
    if (!ValidIndex(i)) return;
    if (M().events[i].id >= ProbeBase) {
      M().probeLog.push_back(M().events[i].id - ProbeBase);
    } else {
      M().events[i].startRequested = true;
    }
  };
  q.eventCharacterAt = [](int32_t i) { return ValidIndex(i) ? AsCharacter(&M().events[i]) : nullptr; };
  q.hero = [] { return AsCharacter(&M().heroPlace); };
  q.getPlace = [](const Character* c) {
    CharacterPlace* place = PlaceOf(c);
    return place ? *place : CharacterPlace{};
  };
  q.setPlace = [](Character* c, const CharacterPlace& value) {
    if (CharacterPlace* place = PlaceOf(c)) *place = value;
  };
  q.refreshPending = [] { return M().refreshPending; };
  // Clears the pending flag and counts the refresh, so tests can check both.
  q.refreshEventPages = [] {
    M().refreshPending = false;
    ++M().refreshCount;
  };
  q.isScrolling = [] { return M().scrolling; };
  q.forcedMoveRouteRunning = [] { return M().movesRunning; };
  MapLink = q;
}

// Probes are appended after the existing events with ids ProbeBase + 0, + 1 and so on, so probe
// k's number in probeLog is k.
void FakeMap::AddProbes(int count) {
  for (int k = 0; k < count; ++k) {
    FakeEvent probe;
    probe.id = ProbeBase + k;
    events.push_back(probe);
  }
}

void InterpreterTest::SetUp() {
  // Leftover reports are drained before any test line runs, so TakeReports sees only the test's
  // own reports.
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  CommonEvents = CommonEventList();
  SystemDb = Database();
  UserDb = Database();
  VariableDb = Database();
  TestPlayFlag = 0;
  TicksPerFrame = 1;
  TileSize = 32;
  game.emplace();
  DbReadErrorFlag = 0;
  MessageWaiterId = 0;
  ChoiceWaiterId = 0;
  // Installed last, so MapLink points at this test's map.
  map.Install();
}

void InterpreterTest::TearDown() {
  game.reset();
  MapLink = MapQueries();
  FakeMap::current = nullptr;
  error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
}

void InterpreterTest::SetCommonEvent(int32_t number, std::vector<EventCommand> lines, uint8_t trigger,
                                     int32_t conditionVariable, int32_t compareValue) {
  // Grows the list only when needed; a lower number overwrites the event already there.
  if (CommonEvents.Count() <= number) CommonEvents.Resize(number + 1);
  CommonEvent& event = CommonEvents.events[static_cast<size_t>(number)];
  event.commands = std::move(lines);
  event.trigger = trigger;
  event.conditionVariable = conditionVariable;
  event.compareValue = compareValue;
}

// Every type gets the same content codes, empty names, zero defaults and the same record count.
// For example, MakeDatabase(2, {1000, 1001, 2000}, 3) gives two types with three contents and
// three records each.
Database MakeDatabase(int types, const std::vector<int32_t>& codes, int records) {
  Database db;
  db.types.resize(static_cast<size_t>(types));
  db.definitions.resize(static_cast<size_t>(types));
  for (int t = 0; t < types; ++t) {
    DbTypeData& type = db.types[static_cast<size_t>(t)];
    type.contentCodes = codes;
    type.ResizeRecords(0);
    DbTypeDefinition& definition = db.definitions[static_cast<size_t>(t)];
    definition.contentNames.assign(codes.size(), std::string());
    definition.dataNames.clear();
    definition.defaultValues.assign(codes.size(), 0);
  }
  // Records are set only after every type and definition exists.
  for (int t = 0; t < types; ++t) db.SetDataCount(t, records);
  return db;
}

}  // namespace interp_test
