#pragma once
// Writes map files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/map_file.h"
#include "writers/keyed_data_file.h"

// The file image: the 20-byte header, the format version 100, the marker 0x65, the map header, the three
// layers (x outer, y inner), every event and the end byte 0x66. The width, height, event count, page
// count, command counts and byte counts stored are the real sizes of the lists, not the count fields.
// The image grows as it is written. A map that does not fit the stored form gives nothing, and *error (when
// given) says why: layers that are not all width x height, a command or route the stored form would cut,
// or a file that would pass the 2 GiB that int32 offsets address.
std::optional<std::vector<uint8_t>> BuildMapFile(const MapData& map, const DataFileScramble& scramble = {},
                                                 std::string* error = nullptr);
bool WriteMapFile(const std::filesystem::path& path, const MapData& map, const DataFileScramble& scramble = {},
                  std::string* error = nullptr);
