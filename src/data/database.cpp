/*
 * Parses a database's scrambled .dat file into its types and its plain .project file into its
 * definitions, and gives checked access to their cells. Load reads the .dat first because
 * ReadDatImage sets formatVersion, which the .project reader then uses. Each DbTypeData keeps its
 * records in two flat vectors, and Record hands out spans into them that ShapeRecords invalidates.
 * Counts read from the files are checked against the smallest encoding of their items before any
 * list is sized. The getters report absent types, data or contents and set DbReadErrorFlag; the
 * setters refuse quietly.
 */
#include "data/database.h"

#include <algorithm>

#include "common/error_report.h"
#include "data/data_messages.h"
#include "data/scramble.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/window.h"

// Starts at the current marker and is overwritten by every ReadDatImage that passes the
// version-marker check.
int32_t DbFormatVersion = kDbVersionCurrent;
int32_t DbReadErrorFlag = 0;

namespace {

// The scrambled header that ReadDatImage unscrambles and then seeks past before the version
// marker.
constexpr int kDatHeaderSize = 10;
// Smallest encodings, for checking counts against the bytes that remain.
constexpr int64_t kMinString32 = 5;
constexpr int64_t kMinInt32 = 4;
constexpr int64_t kMinTypeBlock = 8;   // h >= 0 with no codes, then D = 0
constexpr int64_t kMinDefinition = 17; // type name, N = 0, Dn = 0, note

// Both markers are accepted at the start and at the end, and the end marker need not equal the
// start marker.
bool IsVersionMarker(uint8_t b) { return b == kDbVersionOld || b == kDbVersionCurrent; }

// The list is resized before its strings are read, so after a failure it keeps its new length and
// the entries not yet read are not filled from the file.
bool ReadStringList(ByteCursor& cursor, std::vector<std::string>& list) {
  int32_t count;
  if (!cursor.ReadCount(count, kMinString32)) return false;
  list.resize(count);
  for (std::string& s : list) {
    if (!cursor.ReadString32(s)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Records

bool DbRecord::Read(ByteCursor& cursor) const {
  // The method is const because only the spans are const; the cells they point into are written.
  // Integers come first, then strings, as in the file.
  for (int32_t& v : integers) {
    if (!cursor.ReadI32(v)) return false;
  }
  for (std::string& s : strings) {
    if (!cursor.ReadString32(s)) return false;
  }
  return true;
}

// For record d the integers are [d * recordIntegers_, (d + 1) * recordIntegers_); for example,
// with 3 integers per record, record 2 gets cells 6 to 8. Callers keep 0 <= data < RecordCount();
// the offset is not checked here.
DbRecord DbTypeData::Record(int32_t data) {
  const size_t d = static_cast<size_t>(data);
  return {std::span<int32_t>(integerCells_).subspan(d * recordIntegers_, recordIntegers_),
          std::span<std::string>(stringCells_).subspan(d * recordStrings_, recordStrings_)};
}

DbConstRecord DbTypeData::Record(int32_t data) const {
  const size_t d = static_cast<size_t>(data);
  return {std::span<const int32_t>(integerCells_).subspan(d * recordIntegers_, recordIntegers_),
          std::span<const std::string>(stringCells_).subspan(d * recordStrings_, recordStrings_)};
}

// A count of 0 forces a width of 0 and 0, so a type with no records holds no cells.
void DbTypeData::ShapeRecords(int32_t count, int32_t integerCount, int32_t stringCount) {
  if (count == 0) integerCount = stringCount = 0;
  const size_t n = static_cast<size_t>(count);
  // With an unchanged width, cell d * width keeps its meaning, so resizing alone keeps every
  // record in place and appends zeroed or empty ones.
  if (integerCount == recordIntegers_ && stringCount == recordStrings_) {
    integerCells_.resize(n * integerCount);
    stringCells_.resize(n * stringCount);
  } else {
    // With a new width, the cells are copied into new stores. For example, going from 2 records of
    // 3 integers to 4 records of 2, records 0 and 1 keep integers 0 and 1, and records 2 and 3 are
    // zero.
    std::vector<int32_t> integers(n * integerCount);
    std::vector<std::string> strings(n * stringCount);
    const int32_t keptIntegers = std::min(integerCount, recordIntegers_);
    const int32_t keptStrings = std::min(stringCount, recordStrings_);
    // Record(d) still uses the old width here, because the width fields are updated only after the
    // copy; strings are moved because the old store is dropped.
    for (int32_t d = 0; d < std::min(count, recordCount_); ++d) {
      const DbRecord from = Record(d);
      const ptrdiff_t to = d;
      std::copy_n(from.integers.begin(), keptIntegers, integers.begin() + to * integerCount);
      std::move(from.strings.begin(), from.strings.begin() + keptStrings, strings.begin() + to * stringCount);
    }
    integerCells_ = std::move(integers);
    stringCells_ = std::move(strings);
  }
  recordCount_ = count;
  recordIntegers_ = integerCount;
  recordStrings_ = stringCount;
}

// Counts codes whose kind (code / 1000) is 1; for example, codes {1000, 2000, 1001} give 2
// integers and 1 string. This can differ from RecordIntegerCount once the codes change.
int32_t DbTypeData::IntegerCount() const {
  int32_t n = 0;
  for (int32_t code : contentCodes) n += DbCodeKind(code) == 1;
  return n;
}

int32_t DbTypeData::StringCount() const {
  int32_t n = 0;
  for (int32_t code : contentCodes) n += DbCodeKind(code) == 2;
  return n;
}

bool DbTypeData::Read(ByteCursor& cursor) {
  int32_t h;
  if (!cursor.ReadI32(h)) return false;
  int32_t contentCount;
  // In the older form h itself is the count, so it is only checked. formatMarker and namingMode
  // keep their previous values in this form, and namingMode also keeps its value when h is -1.
  if (h >= 0) {
    contentCount = h;
    if (!cursor.CheckCount(contentCount, kMinInt32)) return false;
  } else if (h == -1) {
    formatMarker = -1;
    if (!cursor.ReadCount(contentCount, kMinInt32)) return false;
  } else {
    int32_t mode;
    if (!cursor.ReadI32(mode)) return false;
    namingMode = mode;
    formatMarker = h;
    if (!cursor.ReadCount(contentCount, kMinInt32)) return false;
  }
  // The codes must be read before the records are shaped, since the width comes from their kinds.
  contentCodes.resize(contentCount);
  for (int32_t& code : contentCodes) {
    if (!cursor.ReadI32(code)) return false;
  }
  const int32_t integerCount = IntegerCount();
  const int32_t stringCount = StringCount();
  // The smallest size of one record; for example, 3 integers and 2 strings give 12 + 10 = 22
  // bytes. The int32 counts are multiplied as int64.
  const int64_t recordBytes = integerCount * kMinInt32 + stringCount * kMinString32;
  int32_t dataCount;
  if (!cursor.ReadCount(dataCount, recordBytes)) return false;
  ShapeRecords(dataCount, integerCount, stringCount);
  for (int32_t d = 0; d < dataCount; ++d) {
    // Checks before each record that at least recordBytes bytes remain.
    if (!cursor.CheckCount(recordBytes, 1)) return false;
    if (!Record(d).Read(cursor)) return false;
  }
  return true;
}

bool DbTypeData::Write(ByteCursor& cursor) {
  // The object's own marker becomes -2, so the full form (with the naming mode) is always written,
  // which is why the method is not const.
  formatMarker = -2;
  bool ok = cursor.WriteI32(formatMarker) && cursor.WriteI32(namingMode) &&
            cursor.WriteI32(static_cast<int32_t>(contentCodes.size()));
  // The && chain stops writing after the first failed write, and ok stays false.
  for (int32_t code : contentCodes) ok = ok && cursor.WriteI32(code);
  return ok && WriteRecords(cursor);
}

// Widths come from the current codes, not the stored shape. For example, if a record holds 2
// integers but the codes give 3, the third is written as 0, so Read, which shapes from the codes,
// reads the block back.
bool DbTypeData::WriteRecords(ByteCursor& cursor) const {
  bool ok = cursor.WriteI32(recordCount_);
  const int32_t integerCount = IntegerCount();
  const int32_t stringCount = StringCount();
  for (int32_t d = 0; d < recordCount_; ++d) {
    const DbConstRecord record = Record(d);
    for (int32_t i = 0; i < integerCount; ++i) {
      ok = ok && cursor.WriteI32(static_cast<size_t>(i) < record.integers.size() ? record.integers[i] : 0);
    }
    for (int32_t i = 0; i < stringCount; ++i) {
      ok = ok && cursor.WriteString32(static_cast<size_t>(i) < record.strings.size()
                                          ? std::string_view(record.strings[i])
                                          : std::string_view());
    }
  }
  return ok;
}

bool DbTypeDefinition::Read(ByteCursor& cursor, int32_t version, bool readDataNames) {
  if (!cursor.ReadString32(typeName)) return false;
  if (!ReadStringList(cursor, contentNames)) return false;
  // Every caller reads the data names; the flag only says whether to keep them.
  std::vector<std::string> names;
  if (!ReadStringList(cursor, names)) return false;
  if (readDataNames) dataNames = std::move(names);
  const int32_t contentCount = static_cast<int32_t>(contentNames.size());
  // The per-content lists get one entry per content name here, so the indexed reads below, kept
  // within the content count by readCount, stay inside them.
  contentStrings.resize(contentCount);
  contentStringLists.resize(contentCount);
  contentIntegerLists.resize(contentCount);
  defaultValues.resize(contentCount);
  if (!cursor.ReadString32(note)) return false;
  // The older form ends after the note; the per-content lists keep the values they had, and
  // entries added by the resizes above are empty or zero.
  if (version == kDbVersionOld) return true;

  // Each of the following lists holds at most as many entries as the record keeps.
  auto readCount = [&](int32_t limit, int64_t minBytes, int32_t& count) {
    if (!cursor.ReadCount(count, minBytes)) return false;
    if (count > limit) {
      cursor.Fail();
      return false;
    }
    return true;
  };
  int32_t count;
  if (!readCount(static_cast<int32_t>(contentSettings.size()), 1, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!cursor.ReadU8(contentSettings[i])) return false;
  }
  if (!readCount(contentCount, kMinString32, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!cursor.ReadString32(contentStrings[i])) return false;
  }
  if (!readCount(contentCount, kMinInt32, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!ReadStringList(cursor, contentStringLists[i])) return false;
  }
  if (!readCount(contentCount, kMinInt32, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t length;
    if (!cursor.ReadCount(length, kMinInt32)) return false;
    contentIntegerLists[i].resize(length);
    for (int32_t& v : contentIntegerLists[i]) {
      if (!cursor.ReadI32(v)) return false;
    }
  }
  if (!readCount(contentCount, kMinInt32, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!cursor.ReadI32(defaultValues[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Files

Database::DatResult Database::ReadDatImage(std::span<uint8_t> image, const std::string& fileName) {
  // The image is unscrambled in place before parsing; the header information returned here is
  // needed again for the check at the end.
  std::optional<KeyedHeader> keyed = UnscrambleKeyedDataFile(fileName, image, kDatHeaderSize);
  if (!keyed) return DatResult::Damaged;

  ByteCursor cursor(image);
  cursor.Seek(kDatHeaderSize);
  uint8_t marker;
  if (!cursor.ReadU8(marker)) return DatResult::Damaged;
  // WrongVersion is kept apart from Damaged so that Load gives false without a message box.
  if (!IsVersionMarker(marker)) return DatResult::WrongVersion;
  // Both markers are set before the types are read, so they stay even when the rest of the image
  // turns out damaged.
  formatVersion = marker;
  DbFormatVersion = marker;

  int32_t typeCount;
  if (!cursor.ReadCount(typeCount, kMinTypeBlock)) return DatResult::Damaged;
  types.resize(typeCount);
  for (DbTypeData& type : types) {
    if (!type.Read(cursor)) return DatResult::Damaged;
  }
  uint8_t endMarker;
  if (!cursor.ReadU8(endMarker) || !IsVersionMarker(endMarker)) return DatResult::Damaged;

  // The check covers everything up to the cursor, which now stands just past the end marker. A
  // mismatch is reported by the verifier, so CheckFailed is returned only when the process was not
  // ended there.
  if (!VerifyKeyedDataFile(fileName, image, *keyed, cursor.Offset())) return DatResult::CheckFailed;
  return DatResult::Ok;
}

// The project image has no header. formatVersion must already be that of the matching .dat, and
// the definitions are resized to T even when a later definition fails.
bool Database::ReadProjectImage(std::span<const uint8_t> image) {
  ByteCursor cursor(image);
  int32_t typeCount;
  if (!cursor.ReadCount(typeCount, kMinDefinition)) return false;
  definitions.resize(typeCount);
  for (DbTypeDefinition& definition : definitions) {
    if (!definition.Read(cursor, formatVersion, true)) return false;
  }
  return true;
}

namespace {

// Reads a database file whole; a missing file ends the process.
std::optional<std::vector<uint8_t>> ReadDatabaseFile(const std::string& path) {
  // A missing file shows a box, shuts the kit down and exits with code 1; if ExitForError returns,
  // the empty optional is passed on and callers give false.
  std::optional<std::vector<uint8_t>> file = ReadWholeDataFile(path);
  if (!file) {
    ShowMessageBox(FormatText(kDatabaseMissingFormat, path.c_str()), kReadErrorCaption, MB_KIND_OK);
    ShutDownKit();
    ExitForError(1);
  }
  return file;
}

void ShowDamaged(const std::string& stem) {
  ShowMessageBox(FormatText(kDatabaseDamagedFormat, stem.c_str()), kMsgBoxCaption, MB_KIND_OK);
}

}  // namespace

bool Database::Load(const std::string& stem) {
  const std::string datPath = "Data\\" + stem + ".dat";
  std::optional<std::vector<uint8_t>> dat = ReadDatabaseFile(datPath);
  if (!dat) return false;
  // A failed check shows no box here, because the verifier has already reported it.
  switch (ReadDatImage(*dat, datPath)) {
    case DatResult::Ok:
      break;
    case DatResult::WrongVersion:
    case DatResult::CheckFailed:
      return false;
    case DatResult::Damaged:
      ShowDamaged(stem);
      return false;
  }
  // The .dat image is freed before the .project is read, so the two are not held at once.
  dat.reset();

  return LoadProjectFile(stem);
}

bool Database::LoadProjectFile(const std::string& stem) {
  const std::string projectPath = "Data\\" + stem + ".project";
  std::optional<std::vector<uint8_t>> project = ReadDatabaseFile(projectPath);
  if (!project) return false;
  if (!ReadProjectImage(*project)) {
    ShowDamaged(stem);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Access by type, data and content

bool DbIntCell::Valid() const {
  // The position is checked against the current shape at each use. For example, after SetDataCount
  // shrinks a type to 3 records, a cell with data 5 is invalid and Get gives 0.
  if (!database || !(type >= 0 && type < database->TypeCount())) return false;
  const DbTypeData& t = database->types[type];
  if (data < 0 || data >= t.RecordCount()) return false;
  // The record's actual width is used, not IntegerCount, because codes may have changed since the
  // records were shaped.
  return slot >= 0 && slot < t.RecordIntegerCount();
}

int32_t DbIntCell::Get() const { return Valid() ? database->types[type].Record(data).integers[slot] : 0; }

bool DbIntCell::Set(int32_t value) const {
  if (!Valid()) return false;
  database->types[type].Record(data).integers[slot] = value;
  return true;
}

int32_t Database::DefaultValue(int32_t type, int32_t content) const {
  if (!HasDefinition(type) || content < 0) return 0;
  const std::vector<int32_t>& defaults = definitions[type].defaultValues;
  return static_cast<size_t>(content) < defaults.size() ? defaults[content] : 0;
}

std::string Database::GetTypeName(int32_t type) const {
  return HasDefinition(type) ? definitions[type].typeName : kNoDataName;
}

std::string Database::GetDataName(int32_t type, int32_t data) const {
  // The data number is checked against this type's data names whatever the naming mode is.
  if (!HasDefinition(type) || data < 0 || static_cast<size_t>(data) >= definitions[type].dataNames.size()) {
    return kNoDataName;
  }
  const int32_t mode = NamingMode(type);
  if (mode == 0) return definitions[type].dataNames[data];
  // Mode 1 names a record by its first string cell, and gives "" when the record or its strings
  // are absent.
  if (mode == 1) {
    if (HasType(type) && data < types[type].RecordCount()) {
      const DbConstRecord record = types[type].Record(data);
      if (!record.strings.empty()) return record.strings[0];
    }
    return "";
  }
  auto nameIn = [data](const Database* db, int32_t t) -> std::string {
    if (!db || !db->HasDefinition(t) || static_cast<size_t>(data) >= db->definitions[t].dataNames.size()) {
      return kNoDataName;
    }
    return db->definitions[t].dataNames[data];
  };
  // Walks back to the nearest earlier type whose mode is not 2 and takes its data name at the same
  // index. If the walk passes type 0, t is -1 and nameIn gives kNoDataName.
  if (mode == 2) {
    int32_t t = type - 1;
    while (t >= 0 && NamingMode(t) == 2) --t;
    return nameIn(this, t);
  }
  // For example, 20005 uses links[1] and type 5 there; a null link gives kNoDataName.
  if (mode >= 10000 && mode < 40000) return nameIn(links[mode / 10000 - 1], mode % 10000);
  return "";
}

std::string Database::GetContentName(int32_t type, int32_t content) const {
  if (!HasDefinition(type) || content < 0 || static_cast<size_t>(content) >= definitions[type].contentNames.size()) {
    return kNoDataName;
  }
  return definitions[type].contentNames[content];
}

// -1 unless the content has both a name in the definition and a code in the type.
int32_t Database::GetContentKind(int32_t type, int32_t content) const {
  if (!HasDefinition(type) || !HasType(type) || content < 0 ||
      static_cast<size_t>(content) >= definitions[type].contentNames.size() ||
      static_cast<size_t>(content) >= types[type].contentCodes.size()) {
    return -1;
  }
  return DbCodeKind(types[type].contentCodes[content]);
}

int32_t Database::GetDataCount(int32_t type) const {
  // A type with no records is reported as -1, like an absent type.
  if (!HasType(type) || types[type].RecordCount() == 0) return -1;
  return types[type].RecordCount();
}

int32_t Database::GetContentCount(int32_t type) const {
  return HasType(type) ? static_cast<int32_t>(types[type].contentCodes.size()) : -1;
}

int32_t Database::GetInt(int32_t type, int32_t data, int32_t content, DbIntCell* cell) {
  // A type that is too large is checked before a negative type, so only the large one is reported;
  // a negative type gives -1 without a report.
  if (type >= TypeCount()) {
    ReportError(FormatText(kNoSuchTypeIntFormat, type), FormatErrorLocation(), "");
    DbReadErrorFlag = 1;
    return 0;
  }
  if (type < 0) return -1;
  DbTypeData& t = types[type];
  // Too-large data is reported and gives the content's default value, while negative data falls
  // through to the -1 case below.
  if (data >= t.RecordCount()) {
    ReportError(FormatText(kNoSuchDataIntFormat, type, data), "", "");
    DbReadErrorFlag = 1;
    return DefaultValue(type, content);
  }
  if (data < 0 || content < 0 || static_cast<size_t>(content) >= t.contentCodes.size()) return -1;
  const int32_t code = t.contentCodes[content];
  if (DbCodeKind(code) != 1) return 0;
  const int32_t slot = DbCodeSlot(code);
  const std::span<int32_t> integers = t.Record(data).integers;
  // A code may name a slot beyond the record's width once the codes change, and such a slot gives
  // 0; cell is set only when a stored integer is found.
  if (slot < 0 || static_cast<size_t>(slot) >= integers.size()) return 0;
  if (cell) *cell = DbIntCell{this, type, data, slot};
  return integers[slot];
}

std::string Database::GetString(int32_t type, int32_t data, int32_t content, std::string* out) {
  if (type >= TypeCount()) {
    ReportError(kNoSuchTypeString, "", "");
    DbReadErrorFlag = 1;
    return kErrorText;
  }
  if (type < 0) return kErrorText;
  DbTypeData& t = types[type];
  if (data >= t.RecordCount()) {
    ReportError(kNoSuchDataString, FormatErrorLocation(), "");
    DbReadErrorFlag = 1;
    return kErrorText;
  }
  const int32_t codeCount = static_cast<int32_t>(t.contentCodes.size());
  // The too-large-content check comes before the negative checks, so only an overlarge content is
  // reported. out is filled only when a string is found.
  if (content >= codeCount) {
    ReportError(kNoSuchContentString, FormatText(kNoSuchContentDetailFormat, type, data, content, codeCount),
                    FormatErrorLocation());
    DbReadErrorFlag = 1;
    return kErrorText;
  }
  if (data < 0 || content < 0) return kErrorText;
  const int32_t code = t.contentCodes[content];
  if (DbCodeKind(code) != 2) return kErrorText;
  const int32_t slot = DbCodeSlot(code);
  const std::span<std::string> strings = t.Record(data).strings;
  if (slot < 0 || static_cast<size_t>(slot) >= strings.size()) return kErrorText;
  if (out) *out = strings[slot];
  return strings[slot];
}

bool Database::SetInt(int32_t type, int32_t data, int32_t content, int32_t value) {
  if (!HasType(type)) return false;
  DbTypeData& t = types[type];
  if (data < 0 || data >= t.RecordCount() || content < 0 ||
      static_cast<size_t>(content) >= t.contentCodes.size()) {
    return false;
  }
  const int32_t code = t.contentCodes[content];
  if (DbCodeKind(code) != 1) return false;
  // The handle's Set checks the slot against the record's actual width, so a slot beyond it gives
  // false.
  return DbIntCell{this, type, data, DbCodeSlot(code)}.Set(value);
}

bool Database::SetString(int32_t type, int32_t data, int32_t content, const std::string& value) {
  if (!HasType(type)) return false;
  DbTypeData& t = types[type];
  if (data < 0 || data >= t.RecordCount() || content < 0 ||
      static_cast<size_t>(content) >= t.contentCodes.size()) {
    return false;
  }
  const int32_t code = t.contentCodes[content];
  if (DbCodeKind(code) != 2) return false;
  const int32_t slot = DbCodeSlot(code);
  const std::span<std::string> strings = t.Record(data).strings;
  if (slot < 0 || static_cast<size_t>(slot) >= strings.size()) return false;
  strings[slot] = value;
  return true;
}

bool Database::SetDataCount(int32_t type, int32_t count) {
  if (!HasType(type)) {
    ReportError(FormatText(kSetDataCountNoTypeFormat, type), FormatErrorLocation(), "");
    return false;
  }
  if (count < 0) return false;
  DbTypeData& t = types[type];
  std::vector<std::string>* names = keepNames == 1 && HasDefinition(type) ? &definitions[type].dataNames : nullptr;
  const int32_t old = t.RecordCount();
  // The names follow the records: growing adds count - old names to the current length, and
  // shrinking cuts to count. For example, with 5 records and 6 names, growing to 8 gives 9 names
  // and shrinking to 3 gives 3.
  if (names) names->resize(old < count ? names->size() + (count - old) : count);
  const int32_t integerCount = t.IntegerCount();
  const int32_t stringCount = t.StringCount();
  // The width comes from the current codes, so a change of codes reshapes every record, not only
  // the new ones.
  t.ShapeRecords(count, integerCount, stringCount);
  // Only the new records get defaults. e stays below contentCodes.size() because the two counts
  // are taken from those codes.
  for (int32_t d = old; d < count; ++d) {
    for (int32_t e = 0; e < integerCount + stringCount; ++e) {
      if (DbCodeKind(t.contentCodes[e]) == 1) SetInt(type, d, e, DefaultValue(type, e));
    }
  }
  return true;
}

void Database::ResetData(int32_t type, int32_t data) {
  if (!HasType(type)) {
    ReportError(FormatText(kResetDataNoTypeFormat, type), "", "");
    return;
  }
  DbTypeData& t = types[type];
  // Data out of range is ignored without a report, unlike an absent type.
  if (data < 0 || data >= t.RecordCount()) return;
  const DbRecord record = t.Record(data);
  for (int32_t& v : record.integers) v = 0;
  for (std::string& s : record.strings) s.clear();
  const size_t contents = record.integers.size() + record.strings.size();
  // Contents are limited to the record's width and the code count; defaults go through SetInt,
  // which finds each content's slot from its code.
  for (size_t e = 0; e < contents && e < t.contentCodes.size(); ++e) {
    if (DbCodeKind(t.contentCodes[e]) != 1) continue;
    if (!HasDefinition(type) || e >= definitions[type].defaultValues.size()) continue;
    SetInt(type, data, static_cast<int32_t>(e), definitions[type].defaultValues[e]);
  }
}
