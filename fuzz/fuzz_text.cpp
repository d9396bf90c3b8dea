// Feeds arbitrary text to the message text expansion (control codes, variables, nested codes) and to the
// string operation command's text kinds (set, append, first line, cutting the first line or character).
#include <cstdint>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "interpreter/text_expansion.h"
#include "interpreter/variable_store.h"
#include "support/fuzz_setup.h"

namespace {

EventCommand Line(std::vector<int32_t> operands, std::vector<std::string> strings) {
  EventCommand command;
  command.operands = std::move(operands);
  command.strings = std::move(strings);
  return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  // The stores are built once (they are large); each input sets the few cells it uses.
  static const bool ready = [] {
    error_report_testing::SetRecording(true);
    GameState = GameStateRecord(GameStateRecord::BeforeKitStart{});
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  GameState.RunState = 1;
  const uint8_t kind = data[0] % 5;  // the kinds that touch no file and no keyboard
  const uint8_t source = data[1] % 3;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  // The text also stands in string variables 0 and 1, and in a few numbers, for the codes that name them.
  // Variable 2, which the string operations write, starts empty, so that an input does the same whatever
  // ran before it.
  Variables.SetString(3000000, text);
  Variables.SetString(3000001, text.substr(0, text.size() / 2));
  Variables.SetString(3000002, std::string());
  Variables.SetInt(2000000, static_cast<int32_t>(size));
  Variables.SetInt(2000001, 3000000);

  ExpandMessageText(text, -1, -1, 0, false);
  ExpandMessageText(text, -1, -1, 0, true);

  EventInterpreter& main = MainInterpreter.interpreter;
  const int32_t operand3 = source == 0 ? 0 : 3000000 + (data[1] >> 7);
  main.Start(std::vector<EventCommand>{Line({122, 3000002, (kind << 8) | source, operand3}, {text}),
                                       Line({122, 3000002, (2 << 8) | 1, 3000002}, {}),
                                       Line({122, 3000002, (3 << 8) | 1, 3000000}, {}),
                                       Line({122, 3000002, (4 << 8) | 1, 3000001}, {})},
             1, -1);
  main.Run();
  error_report_testing::TakeReports();
  return 0;
}
