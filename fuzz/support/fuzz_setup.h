#pragma once
#include <filesystem>
#include <string>

// What every fuzz target makes before its first input, once per process.
namespace fuzz_support {

// The player's start-up wiring (the link tables and the module commands, as ConnectGameSubsystems fills them
// at start-up) over a scene object whose parts are not built, checked: an entry the wiring left empty
// aborts here, naming it, before any input runs. Errors are reported to nobody, the error exit returns (the
// reading code then refuses the input) and message boxes are only recorded, so that a rejected input prints
// nothing. Crashes, sanitizer reports and faults of empty link entries still print. Called at the start of
// every input: it also puts back the error handlers, should the code under test have changed them.
void SetUpLikeThePlayer();

// A folder of this process in the system's temporary folder ("tarv-fuzz-<name>-<pid>"), made empty and
// removed with everything in it when the process exits. Folders that earlier runs of the same target left
// behind (a run killed before its exit) are removed first, unless their process still runs.
std::filesystem::path ScratchFolder(const std::string& name);

}  // namespace fuzz_support
