// Feeds arbitrary bytes to the scenario parsers: the first byte picks an event file or a data file of one
// kind. A compiled event has its conditions tested and is run to its end (the common events it would call
// do not exist, so the calls are skipped), with its branch and parameter texts evaluated on the way.
#include <cstdint>
#include <string>

#include "common/error_report.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/testing.h"
#include "scenario/scenario_module.h"
#include "support/fuzz_setup.h"
#include "writers/scenario_game.h"

namespace {

void Setup() {
  fuzz_support::SetUpLikeThePlayer();
  static bool done = false;
  if (done) return;
  done = true;
  error_report_testing::SetRecording(true);
  CommonEvents = CommonEventList();  // fewer than 45 common events: the calls are skipped
  VariableDb = ScenarioVariableDatabase();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) return 0;
  const Database pristine = VariableDb;
  Variables = VariableStore();
  ScenarioModule::RebuildNameTables();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int selector = data[0] % 8;
  if (selector < 6) {
    ScenarioDataFile file("S\\F\\d.txt", selector);
    file.ParseText(bytes);
  } else {
    ScenarioEvent event("S\\Event_Auto\\e.txt", selector - 6);
    event.ParseText(bytes);
    event.ConditionsHold();
    Variables.SetInt(2800003, data[0] >> 4);
    for (int step = 0; step < 2000 && !event.RunStep(); ++step) {
    }
    for (const auto& texts : event.commandTexts)
      for (const std::string& text : texts) event.ParameterValue(text);
  }
  error_report_testing::TakeReports();
  platform_testing::TakeMessageBoxes();
  VariableDb = pristine;
  return 0;
}
