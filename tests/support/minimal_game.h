#pragma once
// The data folder of a small game for the tests that run the whole player.
#include <filesystem>

class Database;

namespace testsupport {

// Writes "Data" below `root`: the system database given (MinimalSystemDatabase, or one made from it, for a
// game that starts without a message), empty user and changeable databases and common events, a tile set
// and a map "MapData\Map000.mps" of plain ground.
void WriteMinimalDataFolder(const std::filesystem::path& root, const Database& system);

}  // namespace testsupport
