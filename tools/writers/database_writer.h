#pragma once
// Writes a database's two files: "<stem>.dat" (values, scrambled, with its check byte) and
// "<stem>.project" (definitions, plain). Every count written is the size of the list it counts.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/database.h"

struct DatabaseWriteOptions {
  // Seeds the C runtime generator for the key bytes and the header noise.
  uint32_t seed = 1;
  // false: key bytes 0, 0, 0 (a plain file without a check).
  bool scramble = true;
  // The version marker (0xC0 or 0xC1), written first and last; 0xC0 makes the .project stop after each
  // note.
  uint8_t version = kDbVersionCurrent;
};

// The .dat image. Each type is written in the form its format marker names: -1 the short negative form
// (no naming mode), -2 and below the full form, 0 and above the older form (the content count first).
std::vector<uint8_t> BuildDatabaseDat(const Database& database, const DatabaseWriteOptions& options = {});
// The .project image.
std::vector<uint8_t> BuildDatabaseProject(const Database& database, uint8_t version = kDbVersionCurrent);
// Writes both files as hostFolder / (stem + ".dat") and (stem + ".project"); false when either fails.
bool WriteDatabaseFiles(const std::filesystem::path& hostFolder, const std::string& stem, const Database& database,
                        const DatabaseWriteOptions& options = {});

// A type with the given content codes and records (integers, then strings, in code order).
DbTypeData MakeDbType(std::vector<int32_t> codes, std::vector<DbRecord> records);
// Gives every type a definition with empty names and zero defaults, sized to its contents and records.
void AddBlankDefinitions(Database& database);
// A system database with which a game starts without a message: one map "MapData\Map000.mps" (no music,
// no panorama), the start position (2, 2) on it and three window graphics that name no file.
Database MinimalSystemDatabase();
