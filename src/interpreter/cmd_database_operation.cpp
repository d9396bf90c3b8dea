// The database operation command: writes into a cell of the changeable database, resets its records,
// reads a cell of any of the three databases into a variable, or reads a type's record or content count.
// Cells are reached through their variable IDs, so the variable store's ranges and checks apply.
#include <limits>
#include <string>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "data/database.h"
#include "interpreter/command_messages.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/text_expansion.h"

namespace {

// Operand values that ask for a reset (writes) and for a count (reads), as stored, before resolving.
constexpr int32_t kResetMarker = -2;
constexpr int32_t kCountMarker = -1;

// The largest numbers a cell ID can hold in its fields: 100 types, 10000 records, 100 contents.
constexpr int32_t kMaxType = 99;
constexpr int32_t kMaxData = 9999;
constexpr int32_t kMaxContent = 99;

void Report(const char* message) { ReportError(message, FormatErrorLocation(), std::string()); }

// Reports each number that cannot address a cell; true when all can. Negative numbers are the command's
// own errors; numbers too large for their field would make the ID name a cell of another record or type.
bool CheckCellNumbers(int32_t type, int32_t data, int32_t content, bool typeBounded) {
  bool ok = true;
  if (type < 0) ok = false, Report(kDbTypeNegative);
  if (data < 0) ok = false, Report(kDbDataNegative);
  if (content < 0) ok = false, Report(kDbContentNegative);
  if (!ok) return false;
  if (typeBounded && type > kMaxType) ok = false, Report(kDbTypeTooLarge);
  if (data > kMaxData) ok = false, Report(kDbDataTooLarge);
  if (content > kMaxContent) ok = false, Report(kDbContentTooLarge);
  return ok;
}

// The value stored by an assignment kind (0-7), or false for kinds that store nothing. Sums, differences
// and products wrap around as 32-bit two's-complement values; division by 0 divides by 1.
bool Assign(int32_t kind, int32_t old, int32_t value, int32_t* result) {
  switch (kind) {
    case 0: *result = value; return true;
    case 1: *result = WrapAdd(old, value); return true;
    case 2: *result = WrapSub(old, value); return true;
    case 3: *result = WrapMul(old, value); return true;
    case 4: *result = CheckedDiv(old, value == 0 ? 1 : value); return true;
    case 5: *result = CheckedMod(old, value == 0 ? 1 : value); return true;
    case 6: *result = old > value ? old : value; return true;
    case 7: *result = old < value ? old : value; return true;
    default: return false;
  }
}

Database* DatabaseOf(int32_t which) {
  switch (which) {
    case 0: return &VariableDb;
    case 1: return &SystemDb;
    case 2: return &UserDb;
    default: return nullptr;
  }
}

int64_t CellBase(int32_t which) {
  switch (which) {
    case 0: return IdRange::VariableDb;
    case 1: return IdRange::SystemDb;
    case 2: return IdRange::UserDb;
    default: return 0;
  }
}

}  // namespace

bool EventInterpreter::DatabaseOperation() {
  const int32_t options = Arg(4);
  const int32_t operandKind = options & 0xF;
  const int32_t assignKind = (options >> 4) & 0xF;
  const int32_t which = (options >> 8) & 0xF;
  const int32_t direction = (options >> 12) & 0xF;
  const int32_t type = GetValue(Arg(1));
  const int32_t data = GetValue(Arg(2));
  const int32_t content = GetValue(Arg(3));
  auto namesString = [this](int32_t id) { return GetString(id) != kNoStringText; };

  if (direction == 0) {
    if (Arg(2) == kResetMarker) {
      const int32_t count = VariableDb.GetDataCount(type);
      for (int32_t record = 0; record < count; ++record) VariableDb.ResetData(type, record);
      return true;
    }
    if (Arg(3) == kResetMarker) {
      VariableDb.ResetData(type, data);
      return true;
    }
    if (!CheckCellNumbers(type, data, content, true)) return true;
    const int32_t cell = IdRange::VariableDb + type * 1000000 + data * 100 + content;
    const int32_t old = GetValue(cell);
    const std::string oldText = GetString(cell);

    if (oldText == kNoStringText) {
      int32_t value = 0;
      switch (operandKind) {
        case 0:
          if (namesString(Arg(5))) return Report(kDbWriteError1), true;
          value = GetValue(Arg(5));
          break;
        case 1: {
          const int32_t source = GetValue(Arg(5));
          if (namesString(source)) return Report(kDbWriteError3), true;
          value = GetValue(source);
          break;
        }
        case 2:
          Report(kDbWriteError5);
          return true;
        default:
          return true;
      }
      int32_t result = 0;
      if (Assign(assignKind, old, value, &result)) SetVariable(cell, result);
      return true;
    }

    std::string text;
    switch (operandKind) {
      case 0:
        if (!namesString(Arg(5))) return Report(kDbWriteError2), true;
        text = GetString(Arg(5));
        break;
      case 1: {
        const int32_t source = GetValue(Arg(5));
        if (!namesString(source)) return Report(kDbWriteError4), true;
        text = GetString(source);
        break;
      }
      case 2:
        text = ExpandMessageText(StringArg(0), eventId, commonEventId, originMapId, false);
        break;
      default:
        return true;
    }
    if (assignKind == 0) SetString(cell, text);
    if (assignKind == 1) SetString(cell, oldText + text);
    return true;
  }

  if (direction != 1) return true;

  const int32_t target = operandKind == 0 ? Arg(5) : GetValue(Arg(5));
  int32_t value = 0;
  if (Arg(2) == kCountMarker || Arg(3) == kCountMarker) {
    Database* db = DatabaseOf(which);
    if (!db) {
      value = -1;
    } else if (Arg(3) == kCountMarker) {
      value = db->GetContentCount(type);
    } else {
      value = db->GetDataCount(type);
    }
  } else {
    const bool based = which <= 2;
    if (!CheckCellNumbers(type, data, content, based)) return true;
    const int64_t cellId = CellBase(which) + int64_t{type} * 1000000 + int64_t{data} * 100 + content;
    if (cellId > std::numeric_limits<int32_t>::max()) return Report(kDbTypeTooLarge), true;
    const int32_t cell = static_cast<int32_t>(cellId);
    const std::string cellText = GetString(cell);
    if (cellText != kNoStringText) {
      const std::string targetText = GetString(target);
      if (targetText == kNoStringText) return Report(kDbReadError4), true;
      if (assignKind == 0) SetString(target, cellText);
      if (assignKind == 1) SetString(target, targetText + cellText);
      return true;
    }
    if (namesString(target)) return Report(kDbReadError3), true;
    value = GetValue(cell);
  }
  const int32_t old = GetValue(target);
  int32_t result = 0;
  if (Assign(assignKind, old, value, &result)) SetVariable(target, result);
  return true;
}
