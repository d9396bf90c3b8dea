#pragma once
// The data folder of a small game for the tests that run the whole player.
#include <filesystem>

#include "data/common_event.h"
#include "data/database.h"

namespace testsupport {

// Writes "Data" below `root`: the system database given (MinimalSystemDatabase, or one made from it, for a
// game that starts without a message), an empty user database, the changeable database and common events
// given (empty ones by default), a tile set and a map "MapData\Map000.mps" of plain ground.
void WriteMinimalDataFolder(const std::filesystem::path& root, const Database& system,
                            const Database& variables = Database(), const CommonEventList& events = CommonEventList());

}  // namespace testsupport
