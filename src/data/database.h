#pragma once
// The three databases (system, user and changeable) and their records.
//
// A database is a list of types; each type has contents (columns) and data records (rows). It is stored as
// two files:
//
// "<stem>.dat" (scrambled), little-endian, forms of byte_cursor.h:
//   0   header, 10 bytes: key bytes at 0, 3 and 9 (pass order); check slots at 2, 6 and 8 (only 2 is used)
//   10  byte: version marker, 0xC0 (older) or 0xC1
//   11  int32 T; T type-value blocks
//       byte: end marker, 0xC0 or 0xC1 (either, whatever the first marker was)
// Type-value block:
//   int32 h: h >= 0: h is the content count N (the older form);
//            h == -1: format marker -1, then int32 N;
//            h <= -2: int32 naming mode, format marker h, then int32 N;
//   N int32 content codes (1000 + j: integer slot j; 2000 + j: string slot j);
//   int32 D; D records: as many int32 as integer codes, then as many string32 as string codes.
// The check byte covers offset 10 up to and including the end marker.
//
// "<stem>.project" (plain, no header, no markers):
//   int32 T; T type definitions:
//     string32 type name; int32 N, N string32 content names; int32 Dn, Dn string32 data names;
//     string32 note;
//     (from here only when the .dat's version marker is 0xC1)
//     int32 C (<= 100), C bytes: content settings;
//     int32 C (<= N), C string32: content strings;
//     int32 C (<= N), C times: int32 L, L string32: content string list i;
//     int32 C (<= N), C times: int32 L, L int32: content integer list i;
//     int32 C (<= N), C int32: default values.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/byte_cursor.h"

inline constexpr uint8_t kDbVersionOld = 0xC0;
inline constexpr uint8_t kDbVersionCurrent = 0xC1;

// The version marker of the .dat file read last (informational: each Database keeps its own and the
// readers are handed the version they need).
extern int32_t DbFormatVersion;
// Set to 1 by Database::GetInt and Database::GetString after each error they report; the interpreter
// tests it after each command, reports the command's position and clears it.
extern int32_t DbReadErrorFlag;

// The kind of a content code: 1 integer, 2 string (the code divided by 1000); the slot is code % 1000.
constexpr int32_t DbCodeKind(int32_t code) { return code / 1000; }
constexpr int32_t DbCodeSlot(int32_t code) { return code % 1000; }

// One record's cells, seen in its type's store: valid until the type's records are shaped again. Its type
// makes the lists as long as its codes give before the record is read.
struct DbRecord {
  std::span<int32_t> integers;
  std::span<std::string> strings;

  // The integers, then the strings. False (and the cursor marked) when the record runs past the image.
  bool Read(ByteCursor& cursor) const;
};
// The same cells, read only.
struct DbConstRecord {
  std::span<const int32_t> integers;
  std::span<const std::string> strings;
};

// The values of one type. Its records are one store: every record holds the same number of integers and of
// strings, and record d's integers stand at [d * RecordIntegerCount(), (d + 1) * RecordIntegerCount()) of
// one list, its strings likewise in another. A new type has one record of one empty string.
struct DbTypeData {
  std::vector<int32_t> contentCodes{2000};
  int32_t formatMarker = -2;
  int32_t namingMode = 0;

  // Counts of integer codes (kind 1) and string codes (kind 2).
  int32_t IntegerCount() const;
  int32_t StringCount() const;

  int32_t RecordCount() const { return recordCount_; }
  // The integers each record holds: the integer codes' count once the records were read or shaped; codes
  // changed later do not change it. A type without records holds no cells.
  int32_t RecordIntegerCount() const { return recordIntegers_; }
  // Record data, 0 <= data < RecordCount().
  DbRecord Record(int32_t data);
  DbConstRecord Record(int32_t data) const;
  // Makes count records of integerCount integers and stringCount strings each. A record keeps the cells
  // that still fit; new cells are 0 and "".
  void ShapeRecords(int32_t count, int32_t integerCount, int32_t stringCount);
  // Makes count records of the present shape.
  void ResizeRecords(int32_t count) { ShapeRecords(count, recordIntegers_, recordStrings_); }

  // One type-value block. False when the block is damaged or runs past the image (the fields read so far
  // stay; the records are shaped before they are read).
  bool Read(ByteCursor& cursor);
  // The block in its full form: the format word (set to -2 first), the naming mode, the codes and the
  // records. This is the form saves carry.
  bool Write(ByteCursor& cursor);
  // The record count, then every record as IntegerCount() integers and StringCount() strings: cells the
  // records lack are written as 0 and "", cells beyond those counts are left out.
  bool WriteRecords(ByteCursor& cursor) const;

  bool operator==(const DbTypeData&) const = default;

 private:
  int32_t recordCount_ = 1;
  int32_t recordIntegers_ = 0;
  int32_t recordStrings_ = 1;
  std::vector<int32_t> integerCells_;
  std::vector<std::string> stringCells_{std::string()};
};

// The definition of one type (names, per-content settings and default values).
struct DbTypeDefinition {
  static constexpr int kContentSettingCount = 100;

  std::string typeName;
  std::string note;
  std::vector<std::string> dataNames{std::string()};
  std::vector<std::string> contentNames{std::string()};
  std::vector<uint8_t> contentSettings = std::vector<uint8_t>(kContentSettingCount, 0);
  std::vector<std::string> contentStrings{std::string()};
  std::vector<std::vector<std::string>> contentStringLists{std::vector<std::string>()};
  std::vector<std::vector<int32_t>> contentIntegerLists{std::vector<int32_t>()};
  std::vector<int32_t> defaultValues{0};

  // One definition; formatVersion is the version marker of the database's .dat (0xC0 stops after the
  // note). False when damaged.
  bool Read(ByteCursor& cursor, int32_t formatVersion, bool readDataNames = true);

  bool operator==(const DbTypeDefinition&) const = default;
};

// A handle to one stored integer of a database, for callers that change a cell in place. It names the
// cell by position and checks it at every use, so it never dangles when the database is resized.
struct DbIntCell {
  class Database* database = nullptr;
  int32_t type = -1;
  int32_t data = -1;
  int32_t slot = -1;

  bool Valid() const;
  // The stored integer; 0 when the cell is gone.
  int32_t Get() const;
  // False when the cell is gone.
  bool Set(int32_t value) const;
};

class Database {
 public:
  Database() = default;

  // 1: changing a type's data count keeps its data names in step.
  uint8_t keepNames = 1;
  // Used only by the data-naming modes from 10000 up; this system never sets them.
  Database* links[3] = {nullptr, nullptr, nullptr};
  std::vector<DbTypeData> types;
  std::vector<DbTypeDefinition> definitions;
  // The version marker of the .dat this database was read from; steers its .project reader.
  int32_t formatVersion = kDbVersionCurrent;

  // --- files ---

  // Reads "Data\\" + stem + ".dat", then "Data\\" + stem + ".project" (game paths). A missing file shows a
  // message box, shuts the kit down and ends the process with code 1. False when the .dat has a wrong
  // first marker (no message) or either file is damaged (a message box naming the stem).
  bool Load(const std::string& stem);
  // Reads only "Data\\" + stem + ".project" (the definitions), with this database's formatVersion, in the
  // same way: a missing file ends the process, a damaged one shows the message box and gives false. A load
  // of a save uses it to read the changeable database's definitions again; set formatVersion first to
  // the version of that database's .dat (a copy of the database that was loaded carries it).
  bool LoadProjectFile(const std::string& stem);

  enum class DatResult { Ok, WrongVersion, Damaged, CheckFailed };
  // Parses a whole .dat image, unscrambling it in place and verifying its check byte (a mismatch is
  // reported with fileName and ends the process, see scramble.h). Shows no message box.
  DatResult ReadDatImage(std::span<uint8_t> image, const std::string& fileName);
  // Parses a whole .project image with this database's formatVersion. False when damaged.
  bool ReadProjectImage(std::span<const uint8_t> image);

  // The values' section of a save, on SaveCursor: a tag byte (111), the type count and every type's values
  // in their full form. ReadValuesSection replaces the types only when the whole section was read, then
  // reads the definitions again from the changeable database's .project with this database's
  // formatVersion (a missing file ends the process, as for every database file).
  bool WriteValuesSection();
  bool ReadValuesSection();

  // --- access by type, data and content ---

  int32_t TypeCount() const { return static_cast<int32_t>(types.size()); }
  std::string GetTypeName(int32_t type) const;
  std::string GetDataName(int32_t type, int32_t data) const;
  std::string GetContentName(int32_t type, int32_t content) const;
  // 1 integer, 2 string; -1 for an absent type or content.
  int32_t GetContentKind(int32_t type, int32_t content) const;
  // The number of records; -1 for an absent type and for a type without records.
  int32_t GetDataCount(int32_t type) const;
  // The number of content codes; -1 for an absent type.
  int32_t GetContentCount(int32_t type) const;

  // Reads an integer cell. Absent type or data: reported, DbReadErrorFlag = 1, result 0 (type) or the
  // content's default value (data). Negative numbers or an absent content: -1. Not an integer content: 0.
  // When cell is given it is made to name the stored integer.
  int32_t GetInt(int32_t type, int32_t data, int32_t content, DbIntCell* cell = nullptr);
  // Reads a string cell. Absent type, data or content: reported, DbReadErrorFlag = 1, "<<ERROR>>".
  // Negative numbers or not a string content: "<<ERROR>>". When out is given it receives a copy too.
  std::string GetString(int32_t type, int32_t data, int32_t content, std::string* out = nullptr);
  // Store into an existing cell of the right kind; false (nothing changes) otherwise.
  bool SetInt(int32_t type, int32_t data, int32_t content, int32_t value);
  bool SetString(int32_t type, int32_t data, int32_t content, const std::string& value);
  // Makes the type hold count records; new records get the default values. An absent type is reported; a
  // negative count is refused. False when nothing was done.
  bool SetDataCount(int32_t type, int32_t count);
  // Gives one record its default values. An absent type is reported.
  void ResetData(int32_t type, int32_t data);

 private:
  // The definition's default value of a content (0 when there is none).
  int32_t DefaultValue(int32_t type, int32_t content) const;
  bool HasType(int32_t type) const { return type >= 0 && type < TypeCount(); }
  bool HasDefinition(int32_t type) const { return type >= 0 && type < static_cast<int32_t>(definitions.size()); }
  int32_t NamingMode(int32_t type) const { return HasType(type) ? types[type].namingMode : 0; }
};

extern Database SystemDb;

// The types of SystemDb whose data names name the variables: the normal set s at kNormalVariableNamesType
// + s, then the string variables, the system variables and the system strings.
constexpr int32_t kNormalVariableNamesType = 14;
constexpr int32_t kStringVariableNamesType = 4;
constexpr int32_t kSystemVariableNamesType = 6;
constexpr int32_t kSystemStringNamesType = 5;
extern Database UserDb;
extern Database VariableDb;

// Replaces SystemDb, UserDb, VariableDb and CommonEvents by fresh ones and loads them from
// "BasicData\\SysDataBase", "BasicData\\DataBase", "BasicData\\CDataBase" and "BasicData\\CommonEvent.dat"
// (the results are not tested: a missing file ends the process, a damaged one was reported).
void LoadAllDatabases();
