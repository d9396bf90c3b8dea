/*
 * Builds an in-memory Database for the data benchmarks. For each of `types` types it sets sixteen
 * content codes (twelve from 1000, four from 2000), shapes and fills `records` records, and adds a
 * definition with names, empty string lists and default values. Callers choose the size, so
 * MakeDatabase(25, 1000) yields 25,000 records.
 */
#pragma once
// Test data shared by the data benchmarks.
#include <string>

#include "data/database.h"

// types x records records of 12 integer and 4 string contents, with names and default values.
inline Database MakeDatabase(int types, int records) {
  Database db;
  db.types.resize(static_cast<size_t>(types));
  db.definitions.resize(static_cast<size_t>(types));
  for (int t = 0; t < types; ++t) {
    DbTypeData& type = db.types[t];
    type.contentCodes.clear();
    // The codes are set before ShapeRecords, which is passed the counts that IntegerCount and
    // StringCount report for them.
    for (int j = 0; j < 12; ++j) type.contentCodes.push_back(1000 + j);
    for (int j = 0; j < 4; ++j) type.contentCodes.push_back(2000 + j);
    type.ShapeRecords(records, type.IntegerCount(), type.StringCount());
    for (int d = 0; d < records; ++d) {
      const DbRecord record = type.Record(d);
      // Integer cells are numbered across the whole type, so record 2 holds 24 to 35.
      for (int j = 0; j < 12; ++j) record.integers[j] = d * 12 + j;
      record.strings[0] = "\x83\x66\x81[\x83^" + std::to_string(d);
      record.strings[1] = "";
      record.strings[2] = "\x90\xE0\x96\xBE\x95\xB6";
      record.strings[3] = "Picture\\a.png";
    }
    DbTypeDefinition& def = db.definitions[t];
    def.typeName = "type" + std::to_string(t);
    def.contentNames.assign(16, "content");
    def.dataNames.assign(static_cast<size_t>(records), "data");
    def.contentStrings.assign(16, "");
    def.contentStringLists.assign(16, {});
    def.contentIntegerLists.assign(16, {});
    def.defaultValues.assign(16, 3);
  }
  return db;
}
