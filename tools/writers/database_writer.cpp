/*
 * Builds a database's .dat and .project images and fills types from plain rows. BuildDatabaseDat
 * seeds the C runtime generator and writes header noise, the version, every type block and the
 * version again. It then scrambles everything past the header and stores the key and check bytes
 * in fixed header slots. BuildDatabaseProject writes the definitions unscrambled. SetDbRows,
 * MakeDbType and AddBlankDefinitions shape types and definitions to their content codes, and
 * MinimalSystemDatabase builds a small system database with them.
 */
#include "writers/database_writer.h"

#include <algorithm>
#include <fstream>

#include "data/byte_cursor.h"
#include "data/scramble.h"
#include "platform/services.h"

namespace {

constexpr int kHeader = 10;

// The first word is the marker for negative markers and the content count otherwise; the content
// codes and the records follow in every form.
void WriteTypeBlock(ByteCursor& out, const DbTypeData& type) {
  if (type.formatMarker <= -2) {
    out.WriteI32(type.formatMarker);
    out.WriteI32(type.namingMode);
    out.WriteI32(static_cast<int32_t>(type.contentCodes.size()));
  } else if (type.formatMarker == -1) {
    out.WriteI32(-1);
    out.WriteI32(static_cast<int32_t>(type.contentCodes.size()));
  } else {
    out.WriteI32(static_cast<int32_t>(type.contentCodes.size()));
  }
  for (int32_t code : type.contentCodes) out.WriteI32(code);
  type.WriteRecords(out);
}

void WriteStrings(ByteCursor& out, const std::vector<std::string>& list) {
  out.WriteI32(static_cast<int32_t>(list.size()));
  for (const std::string& s : list) out.WriteString32(s);
}

bool WriteHostBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

std::vector<uint8_t> BuildDatabaseDat(const Database& database, const DatabaseWriteOptions& options) {
  // The same seed and options give the same bytes. Keys are drawn before the noise, so turning
  // scrambling off also changes the noise.
  CrtSeed(options.seed);
  uint8_t keys[3] = {0, 0, 0};
  if (options.scramble) DrawScrambleKeys(keys);
  std::vector<uint8_t> image;
  ByteCursor out(&image);
  // Each noise byte is bits 8 to 15 of one draw; the key and check slots among them are
  // overwritten after scrambling.
  for (int i = 0; i < kHeader; ++i) out.WriteU8(static_cast<uint8_t>((CrtRand() >> 8) & 0xFF));
  out.WriteU8(options.version);
  out.WriteI32(static_cast<int32_t>(database.types.size()));
  for (const DbTypeData& type : database.types) WriteTypeBlock(out, type);
  out.WriteU8(options.version);

  uint8_t checkSlots[3] = {0, 0, 0};
  // Scrambling runs from the end of the header to the end of the image, both version bytes
  // included.
  ScrambleDataBuffer("", image, kHeader, static_cast<int64_t>(image.size()), 3, keys, kScrambleWrite, checkSlots);
  for (int i = 0; i < 3; ++i) {
    image[kKeyedHeaderKeyPositions[i]] = keys[i];
    // Without scrambling the key slots get 0 and the check slots keep their noise.
    if (options.scramble) image[kKeyedHeaderCheckPositions[i]] = checkSlots[i];
  }
  return image;
}

std::vector<uint8_t> BuildDatabaseProject(const Database& database, uint8_t version) {
  std::vector<uint8_t> image;
  ByteCursor out(&image);
  out.WriteI32(static_cast<int32_t>(database.definitions.size()));
  for (const DbTypeDefinition& d : database.definitions) {
    out.WriteString32(d.typeName);
    WriteStrings(out, d.contentNames);
    WriteStrings(out, d.dataNames);
    out.WriteString32(d.note);
    if (version == kDbVersionOld) continue;
    out.WriteI32(static_cast<int32_t>(d.contentSettings.size()));
    for (uint8_t b : d.contentSettings) out.WriteU8(b);
    WriteStrings(out, d.contentStrings);
    out.WriteI32(static_cast<int32_t>(d.contentStringLists.size()));
    for (const auto& list : d.contentStringLists) WriteStrings(out, list);
    out.WriteI32(static_cast<int32_t>(d.contentIntegerLists.size()));
    for (const auto& list : d.contentIntegerLists) {
      out.WriteI32(static_cast<int32_t>(list.size()));
      for (int32_t v : list) out.WriteI32(v);
    }
    out.WriteI32(static_cast<int32_t>(d.defaultValues.size()));
    for (int32_t v : d.defaultValues) out.WriteI32(v);
  }
  return image;
}

bool WriteDatabaseFiles(const std::filesystem::path& hostFolder, const std::string& stem, const Database& database,
                        const DatabaseWriteOptions& options) {
  // The .project is written only when the .dat succeeded.
  return WriteHostBytes(hostFolder / (stem + ".dat"), BuildDatabaseDat(database, options)) &&
         WriteHostBytes(hostFolder / (stem + ".project"), BuildDatabaseProject(database, options.version));
}

void SetDbRows(DbTypeData& type, const std::vector<DbRow>& rows) {
  // Made anew, so that the cells a short row leaves are 0 and "" whatever the type held.
  type.ShapeRecords(0, 0, 0);
  // Shaping to zero first drops the old cells, so the new shape starts blank; its widths come from
  // IntegerCount and StringCount.
  type.ShapeRecords(static_cast<int32_t>(rows.size()), type.IntegerCount(), type.StringCount());
  for (size_t d = 0; d < rows.size(); ++d) {
    const DbRecord record = type.Record(static_cast<int32_t>(d));
    const DbRow& row = rows[d];
    // Only the overlap is copied: a longer row loses its tail, and a shorter one leaves the rest 0
    // or empty.
    std::copy_n(row.integers.begin(), std::min(row.integers.size(), record.integers.size()), record.integers.begin());
    std::copy_n(row.strings.begin(), std::min(row.strings.size(), record.strings.size()), record.strings.begin());
  }
}

std::vector<DbRow> DbRows(const DbTypeData& type) {
  std::vector<DbRow> rows;
  for (int32_t d = 0; d < type.RecordCount(); ++d) {
    const DbConstRecord record = type.Record(d);
    rows.push_back({{record.integers.begin(), record.integers.end()}, {record.strings.begin(), record.strings.end()}});
  }
  return rows;
}

DbTypeData MakeDbType(std::vector<int32_t> codes, const std::vector<DbRow>& rows) {
  DbTypeData type;
  type.contentCodes = std::move(codes);
  SetDbRows(type, rows);
  return type;
}

void AddBlankDefinitions(Database& database) {
  // Extra definitions are dropped and missing ones added. Type names, notes and the other lists
  // already present are kept; only the content names, data names and defaults are replaced.
  database.definitions.resize(database.types.size());
  for (size_t t = 0; t < database.types.size(); ++t) {
    DbTypeDefinition& definition = database.definitions[t];
    definition.contentNames.assign(database.types[t].contentCodes.size(), std::string());
    definition.defaultValues.assign(database.types[t].contentCodes.size(), 0);
    definition.dataNames.assign(static_cast<size_t>(database.types[t].RecordCount()), std::string());
  }
}

Database MinimalSystemDatabase() {
  Database system;
  system.types.resize(11);
  // Types not set here stay default-constructed, and SetDbRows makes any cell a row leaves out 0
  // or empty.
  system.types[0] = MakeDbType({2000, 1000, 1001, 1002, 1003}, {{{-2, -2, 0, -1}, {"MapData\\Map000.mps"}}});
  system.types[7] = MakeDbType({1000, 1001, 1002}, {{{0, 2, 2}, {}}});
  const DbRow window{{1}, {""}};
  system.types[10] = MakeDbType({2000, 1000}, {window, window, window});
  AddBlankDefinitions(system);
  return system;
}
