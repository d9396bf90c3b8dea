#include "support/fuzz_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/error_report.h"
#include "platform/testing.h"
#include "shell/scene_object.h"
#include "shell/wiring.h"

namespace fuzz_support {

namespace {

void IgnoreReport(const std::string&, const std::string&, const std::string&) {}
void KeepRunning(int) {}

void CheckEveryEntryConnected() {
  ForEachLinkTable([](auto& table) {
    ForEachLinkEntry(table, [](const auto& entry) {
      if (entry) return;
      std::fprintf(stderr, "fuzz set-up: %s is not connected\n", entry.name());
      std::abort();
    });
  });
  for (CommandCode code : ModuleCommandCodes()) {
    if (InstalledModuleCommand(code)) continue;
    std::fprintf(stderr, "fuzz set-up: module command %d is not installed\n", static_cast<int>(ToInt(code)));
    std::abort();
  }
}

}  // namespace

void SetUpLikeThePlayer() {
  static const bool done = [] {
    // Lives as long as the process: the wiring's entries hold it.
    static SceneObject scene;
    ConnectGameSubsystems(scene);
    CheckEveryEntryConnected();
    platform_testing::EchoMessageBoxes(false);
    return true;
  }();
  (void)done;
  SetErrorSink(IgnoreReport);
  SetErrorExitHandler(KeepRunning);
}

}  // namespace fuzz_support
