#pragma once
// System variables (IDs 9000000 + n, integers) and system strings (9900000 + n): numbered settings and
// status values of the running system that event commands read and write like variables. The variable
// store reaches them through its four system hooks (VariableStore::SetSystemVariable and friends); most
// are fields of the SystemState the store points at, the rest are live values of the input state, the
// sound manager, the download job, the map-transfer request, the clock and the settings.
//
// The download job is reached through ModuleValueLink (interpreter/module_links.h); the sound manager and
// the map's PartyMember directly.
#include <cstdint>
#include <string>

// The highest system variable index; higher ones read -1 and ignore writes.
inline constexpr int32_t kLastSystemVariable = 98;

// Download values, in the order of system variables 43-48.
enum DownloadValue : int32_t {
  DownloadReceived = 0,
  DownloadTotal = 1,
  DownloadRate = 2,
  DownloadElapsed = 3,
  DownloadRemaining = 4,
  DownloadState = 5,  // -1 idle or aborted, -2 size query failed, 0 running, 1 finished
};
