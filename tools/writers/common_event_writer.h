#pragma once
// Writes CommonEvent.dat.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "data/common_event.h"
#include "writers/keyed_data_file.h"

// The file image: the 10-byte header, the marker 0x8F, the number of events, every event (lead byte 0,
// fields, the middle marker 0x8F, the extended part, the end marker 0x8F) and the end marker 0x8F. Counts
// are the real list sizes. Nothing when a command does not fit its stored form.
std::optional<std::vector<uint8_t>> BuildCommonEventFile(const CommonEventList& list,
                                                         const DataFileScramble& scramble = {});
bool WriteCommonEventFile(const std::filesystem::path& path, const CommonEventList& list,
                          const DataFileScramble& scramble = {});
