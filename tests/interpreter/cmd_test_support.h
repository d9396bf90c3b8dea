#pragma once
// Helpers of the command tests: a fixture that records what the commands hand the map's characters, and
// runs a list on a fresh interpreter.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "interpreter/map_queries.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/interpreter_test_support.h"

namespace interp_test {

// What the commands ask of the map double's characters, as text ("place 2 6 8", "erase 1 30", ...).
inline std::vector<std::string>& LinkCalls() {
  static std::vector<std::string> calls;
  return calls;
}
inline int& PageRefreshCount() {
  static int count = 0;
  return count;
}
// The character and route of the last forced route.
inline const Character*& RoutedCharacter() {
  static const Character* character = nullptr;
  return character;
}
inline MoveRoute& LastRoute() {
  static MoveRoute route;
  return route;
}

inline std::string Printed(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Fills the map double's entries for the characters with recorders (after FakeMap::Install).
inline void InstallRecordingLinks() {
  LinkCalls().clear();
  PageRefreshCount() = 0;
  RoutedCharacter() = nullptr;
  LastRoute() = MoveRoute();
  MapQueries& ops = MapLink;
  ops.requestPageRefresh = [] { ++PageRefreshCount(); };
  ops.placeEventAt = [](int32_t i, int32_t x, int32_t y) { LinkCalls().push_back(Printed("place %d %d %d", i, x, y)); };
  ops.startEraseAt = [](int32_t i, int32_t fade) { LinkCalls().push_back(Printed("erase %d %d", i, fade)); };
  ops.startForcedRoute = [](Character* c, const MoveRoute& route) {
    RoutedCharacter() = c;
    LastRoute() = route;
    LinkCalls().push_back("route");
  };
}

class CommandTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    InstallRecordingLinks();
  }
  void TearDown() override { InterpreterTest::TearDown(); }
  // Starts the list on the test's own interpreter (as map event eventId) and runs it once.
  EventInterpreter& Run(std::vector<EventCommand> lines, int32_t eventId = 1, int32_t commonEventId = -1) {
    runner.Start(std::move(lines), eventId, commonEventId);
    runner.Run();
    return runner;
  }
  // One more frame of the same list.
  void Frame() { runner.Run(); }

  int32_t Var(int32_t index) { return Variables.GetInt(2000000 + index); }
  void SetVar(int32_t index, int32_t value) { Variables.SetInt(2000000 + index, value); }
  std::string Str(int32_t index) { return Variables.GetString(3000000 + index); }
  void SetStr(int32_t index, const std::string& text) { Variables.SetString(3000000 + index, text); }

  EventInterpreter runner;
};

}  // namespace interp_test
