/*
 * Prepares a process for fuzz inputs. SetUpLikeThePlayer wires the game subsystems over one
 * process-long scene object, aborts if any link entry or module command was left unconnected, and
 * reinstalls do-nothing error handlers. ScratchFolder gives out a per-process folder under the
 * temporary folder after clearing leftovers whose process no longer runs, and records each folder
 * for one exit handler to remove.
 */
#include "support/fuzz_setup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "common/error_report.h"
#include "platform/testing.h"
#include "shell/scene_object.h"
#include "shell/wiring.h"

namespace fuzz_support {

namespace {

// These handlers are reinstalled on every setup call: reports are dropped, and the error exit
// returns instead of ending the process.
void IgnoreReport(const std::string&, const std::string&, const std::string&) {}
void KeepRunning(int) {}

std::vector<std::filesystem::path>& ScratchFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

void RemoveScratchFolders() {
  std::error_code error;
  for (const std::filesystem::path& folder : ScratchFolders()) std::filesystem::remove_all(folder, error);
}

// Whether the process of a leftover folder's number still runs.
bool ProcessRuns(const std::string& pid) {
  char* end = nullptr;
  const long number = std::strtol(pid.c_str(), &end, 10);
  if (pid.empty() || *end != '\0' || number <= 0) return false;
  // Signal 0 only probes the process. Success or EPERM (the process exists but may not be
  // signalled) both count as running.
  return kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM;
}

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

std::filesystem::path ScratchFolder(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  const std::string prefix = "tarv-fuzz-" + name + "-";
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
    const std::string leftover = entry.path().filename().string();
    if (leftover.rfind(prefix, 0) == 0 && !ProcessRuns(leftover.substr(prefix.size())))
      fs::remove_all(entry.path(), error);
  }
  const fs::path folder = temp / (prefix + std::to_string(getpid()));
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  // The handler is registered only with the first folder, so it runs once however many folders are
  // made.
  if (ScratchFolders().empty()) std::atexit(RemoveScratchFolders);
  ScratchFolders().push_back(folder);
  return folder;
}

void SetUpLikeThePlayer() {
  // A static initialiser runs the lambda once per process, so the wiring and its check happen on
  // the first call only. The handler resets below run on every call.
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
