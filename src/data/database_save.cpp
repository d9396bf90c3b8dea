// The changeable database's values in a save.
#include "data/byte_cursor.h"
#include "data/database.h"

namespace {

constexpr uint8_t kValuesTag = 111;
// The smallest type block: format word, naming mode, code count and record count.
constexpr int64_t kMinTypeBytes = 16;
constexpr char kVariableDbStem[] = "BasicData\\CDataBase";

}  // namespace

bool Database::WriteValuesSection() {
  DbSaveCursorScope useSave;
  ByteCursor& c = DbRecordCursor();
  bool ok = c.WriteU8(kValuesTag) && c.WriteU32(static_cast<uint32_t>(types.size()));
  for (DbTypeData& type : types) ok = ok && type.Write(c);
  return ok;
}

bool Database::ReadValuesSection() {
  {
    DbSaveCursorScope useSave;
    ByteCursor& c = DbRecordCursor();
    uint8_t tag = 0;
    uint32_t count = 0;
    if (!c.ReadU8(tag) || !c.ReadU32(count)) return false;
    if (!c.CheckCount(count, kMinTypeBytes)) return false;
    std::vector<DbTypeData> read(count);
    for (DbTypeData& type : read)
      if (!type.Read(c)) return false;
    types = std::move(read);
  }
  return LoadProjectFile(kVariableDbStem);
}
