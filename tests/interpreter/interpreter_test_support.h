#pragma once
// Helpers of the interpreter tests: command lines, a small map double behind MapLink, and a fixture that
// gives every test fresh global records and records the error reports.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/map_queries.h"
#include "interpreter/message_requests.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "support/fresh_game_state.h"

namespace interp_test {

inline EventCommand Line(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.operands = std::move(operands);
  command.indent = static_cast<int8_t>(indent);
  command.strings = std::move(strings);
  return command;
}

using Report = std::array<std::string, 3>;

// The map double: events by index, each with pages, a place and a start request; the hero's place.
struct FakeEvent {
  int32_t id = 0;
  std::vector<std::vector<EventCommand>> pages{std::vector<EventCommand>{}};
  int32_t currentPage = 0;
  bool startRequested = false;
  int32_t triggerKind = 0;
  CharacterPlace place;
  int faceHeroCount = 0;
  int unlockCount = 0;
};

struct FakeMap {
  int32_t mapId = 1;
  std::vector<FakeEvent> events;
  CharacterPlace heroPlace;
  bool refreshPending = false;
  int refreshCount = 0;
  bool scrolling = false;
  bool movesRunning = false;
  // Start requests of the probe events (ids from ProbeBase on), in order: a test's list marks its path
  // with Probe lines.
  std::vector<int32_t> probeLog;
  static constexpr int32_t ProbeBase = 1000;
  // Adds the probe events 0 to count - 1.
  void AddProbes(int count);

  // Installs this double as MapLink (the fixture puts the stand-ins back).
  void Install();
  static FakeMap* current;
};

// Fresh records for every test: the variable store, the system state, the game state (running), the
// databases and common events; the map double installed; reports recorded.
class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<Report> TakeReports() { return error_report_testing::TakeReports(); }
  // The common events: count entries, each with the given list (entries not given stay empty).
  void SetCommonEvent(int32_t number, std::vector<EventCommand> lines, uint8_t trigger = 0,
                      int32_t conditionVariable = 2000000, int32_t compareValue = 0);

  EventInterpreter& Main() { return MainInterpreter.interpreter; }

  FakeMap map;
  std::optional<testsupport::FreshGameState> game;
};

// A line that logs k in the map double's probeLog (a reservation of probe event k).
inline EventCommand Probe(int indent, int k) { return Line(indent, {211, FakeMap::ProbeBase + k, 0}); }

// A database with `types` types, each with the given content codes and `records` records.
Database MakeDatabase(int types, const std::vector<int32_t>& codes, int records);

}  // namespace interp_test
