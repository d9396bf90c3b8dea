#pragma once
// What every fuzz target makes before its first input, once per process.
namespace fuzz_support {

// The player's start-up wiring (the link tables and the module commands, as ConnectGameSubsystems fills them
// at start-up) over a scene object whose parts are not built, checked: an entry the wiring left empty
// aborts here, naming it, before any input runs. Errors are reported to nobody, the error exit returns (the
// reading code then refuses the input) and message boxes are only recorded, so that a rejected input prints
// nothing. Crashes, sanitizer reports and faults of empty link entries still print. Called at the start of
// every input: it also puts back the error handlers, should the code under test have changed them.
void SetUpLikeThePlayer();

}  // namespace fuzz_support
