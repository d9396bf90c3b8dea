#pragma once
// The common last step of the data-file writers: header key bytes, check byte and scramble.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// How a writer protects a data file. By default it is scrambled under fresh key bytes drawn from the
// C runtime generator seeded from the clock; a seed makes the bytes repeatable; plain stores key bytes
// 0, 0, 0 (no scramble, no check).
struct DataFileScramble {
  bool plain = false;
  std::optional<uint32_t> seed;
};

// Seeds the generator, draws the three key bytes, fills the header with further generator values (each
// (r >> 8) & 0xFF), computes the check byte and scrambles [headerSize, end of image), then stores the key
// bytes at header bytes 0, 3 and 9 and the check slots at 2, 6 and 8. name is only used in messages.
void FinishKeyedDataFile(std::vector<uint8_t>& image, int headerSize, const std::string& name,
                         const DataFileScramble& scramble);

// Writes bytes to a host file (created or truncated), creating its folders.
bool WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
