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

// One record as a row of a table: its integers and its strings, each in slot order.
struct DbRow {
  std::vector<int32_t> integers;
  std::vector<std::string> strings;

  bool operator==(const DbRow&) const = default;
};

// Gives the type one record per row, shaped to its content codes: a short row is filled up with 0 and "",
// cells beyond the codes' counts are dropped.
void SetDbRows(DbTypeData& type, const std::vector<DbRow>& rows);
// The type's records as rows, each as long as the records are.
std::vector<DbRow> DbRows(const DbTypeData& type);
// A type with the given content codes and records (see SetDbRows).
DbTypeData MakeDbType(std::vector<int32_t> codes, const std::vector<DbRow>& rows);
// Gives every type a definition with empty names and zero defaults, sized to its contents and records.
void AddBlankDefinitions(Database& database);
// A system database with which a game starts without a message: one map "MapData\Map000.mps" (no music,
// no panorama), the start position (2, 2) on it and three window graphics that name no file.
Database MinimalSystemDatabase();
