// Feeds arbitrary bytes to the database readers: as a .dat image (as stored and with the key bytes
// cleared), as a .project image in both versions, and as the save form of a type. Whatever reads is
// written back and must read the same; a few accesses run on what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "data/database.h"
#include "support/fuzz_setup.h"
#include "writers/database_writer.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void Touch(Database& db, std::span<const uint8_t> data) {
  int32_t n = data.empty() ? 0 : data[0];
  for (int32_t t = -1; t <= db.TypeCount(); ++t) {
    db.GetTypeName(t);
    db.GetDataCount(t);
    db.GetContentCount(t);
    for (int32_t i = -1; i < 3; ++i) {
      db.GetDataName(t, i);
      db.GetContentName(t, i);
      db.GetContentKind(t, i);
      DbIntCell cell;
      db.GetInt(t, i, n % 4, &cell);
      db.GetString(t, i, (n / 4) % 4);
      cell.Set(7);
    }
    if (n & 1) db.SetDataCount(t, n % 7);
    db.ResetData(t, 0);
  }
  DbReadErrorFlag = 0;
}

void CheckDat(std::vector<uint8_t> image, std::span<const uint8_t> data) {
  Database db;
  if (db.ReadDatImage(image, "fuzz.dat") != Database::DatResult::Ok) return;
  std::vector<uint8_t> written = BuildDatabaseDat(db, {.seed = 2, .version = static_cast<uint8_t>(db.formatVersion)});
  Database again;
  Require(again.ReadDatImage(written, "again.dat") == Database::DatResult::Ok);
  Require(again.types == db.types);
  Touch(db, data);
}

void CheckProject(std::span<const uint8_t> image, uint8_t version, std::span<const uint8_t> data) {
  Database db;
  db.formatVersion = version;
  if (!db.ReadProjectImage(image)) return;
  std::vector<uint8_t> written = BuildDatabaseProject(db, version);
  Database again;
  again.formatVersion = version;
  Require(again.ReadProjectImage(written));
  Require(again.definitions == db.definitions);
  Touch(db, data);
}

void CheckSaveForm(std::span<const uint8_t> image) {
  ByteCursor cursor(image);
  std::vector<DbTypeData> types;
  while (!cursor.AtEnd() && types.size() < 64) {
    DbTypeData type;
    if (!type.Read(cursor)) break;
    types.push_back(std::move(type));
  }
  std::vector<uint8_t> buffer;
  ByteCursor out(&buffer);
  for (DbTypeData& type : types) Require(type.Write(out));
  ByteCursor back(buffer);
  for (const DbTypeData& type : types) {
    DbTypeData again;
    Require(again.Read(back));
    Require(again == type);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  std::span<const uint8_t> input(data, size);
  std::vector<uint8_t> image(data, data + size);
  CheckDat(image, input);
  if (image.size() >= 10) {
    image[0] = image[3] = image[9] = 0;
    CheckDat(image, input);
  }
  CheckProject(input, kDbVersionCurrent, input);
  CheckProject(input, kDbVersionOld, input);
  CheckSaveForm(input);
  return 0;
}
