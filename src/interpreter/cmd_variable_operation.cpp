// The variable operation command: a value computed from two operands, stored into one variable or a run of
// variables with an assignment kind; a real-number mode; string concatenation when the target holds text.
#include <cmath>
#include <limits>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "interpreter/command_messages.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/map_queries.h"
#include "interpreter/text_expansion.h"
#include "interpreter/value_clamps.h"
#include "interpreter/variable_store.h"

namespace {

// Option word bits.
constexpr int32_t kSixDigits = 0x1;
constexpr int32_t kRealMode = 0x2;
constexpr int32_t kPlainA = 0x4;
constexpr int32_t kPlainB = 0x8;
constexpr int32_t kIndirectTarget = 0x10;
constexpr int32_t kIndirectA = 0x20;
constexpr int32_t kIndirectB = 0x40;
constexpr int32_t kTargetRun = 0x10000;

// Operand 1 of the form that addresses a cell of the variable database through operands 5-7.
constexpr int32_t kDbCellTarget = IdRange::VariableDb;

// A variable value used as an ID: below 1000000 it names a normal variable.
int32_t AsVariableId(int32_t value) {
  return value < IdRange::MapEventSelf ? value + IdRange::NormalVariable : value;
}

// True when the ID may hold a string. The ranges that the store never reads as text (literals, map-event
// self variables, normal and spare variables) are answered here, so that the common integer case does not
// build a string.
bool MayHoldString(int32_t id) {
  if (id < IdRange::OldCommonSelf) return false;
  if (id >= IdRange::NormalVariable && id < IdRange::StringVariable) return false;
  return true;
}

// The first ID past the stretch of IDs that a run of targets starting at `first` may cover: the end of the
// ID range that holds it, and for database cells the end of its data record, so that a run never spills
// into another kind of variable, another record or past the 32-bit IDs.
int64_t RunLimit(int32_t first) {
  if ((first >= IdRange::UserDb && first < 1200000000) || (first >= IdRange::SystemDb && first < 1400000000))
    return int64_t{first} - first % 100 + 100;
  static constexpr int32_t kBounds[] = {
      IdRange::MapEventSelf,   IdRange::ThisEventSelf, 1200000,
      IdRange::OldCommonSelf,  IdRange::ThisCommonSelf, 1700000,
      IdRange::NormalVariable, IdRange::SpareVariable, IdRange::StringVariable,
      4000000,                 IdRange::Random,        IdRange::SystemVariable,
      IdRange::EventPosition,  IdRange::HeroPosition,  IdRange::ThisEventPosition,
      9200000,                 IdRange::SystemString,  10000000,
      IdRange::CommonSelf,     16000000,               IdRange::UserDb,
      1200000000,              IdRange::SystemDb,      1400000000,
  };
  for (int32_t bound : kBounds)
    if (first < bound) return bound;
  return int64_t{std::numeric_limits<int32_t>::max()} + 1;
}

// Truncation toward zero of a real value, saturated to the 64-bit range (NaN gives 0).
int64_t TruncSaturated(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.0e18;
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::trunc(value));
}

// A real-mode result stored without the variable clamp: kept when it fits an int, else clamped to the
// variable limits.
int32_t RealResult(double value) {
  const int64_t truncated = TruncSaturated(value);
  if (truncated > std::numeric_limits<int32_t>::max() || truncated < std::numeric_limits<int32_t>::min())
    return ClampVariableValue(truncated);
  return static_cast<int32_t>(truncated);
}

int64_t SaturatedProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

int32_t NonZero(int32_t value) { return value == 0 ? 1 : value; }

int32_t IntegerCalculation(int32_t kind, int32_t a, int32_t b) {
  switch (kind) {
    case 0: return ClampVariableValue(int64_t{a} + b);
    case 1: return ClampVariableValue(int64_t{a} - b);
    case 2: return ClampVariableValue(int64_t{a} * b);
    case 3: return CheckedDiv(a, NonZero(b));
    case 4: return CheckedMod(a, NonZero(b));
    case 5: return a & b;
    case 6: {
      const int64_t low = a < b ? a : b;
      const uint64_t span = static_cast<uint64_t>(a < b ? int64_t{b} - a : int64_t{a} - b) + 1;
      return static_cast<int32_t>(low + static_cast<int64_t>(NextRandom(0, 0) % span));
    }
    default: return 0;  // kinds 7-15 compute nothing: 0
  }
}


double RealCalculation(int32_t kind, int32_t a, int32_t b) {
  switch (kind) {
    case 0: return static_cast<double>(a) + b;
    case 1: return static_cast<double>(a) - b;
    case 2: {
      const int32_t clamped = ClampVariableValue(int64_t{a} * b);
      if (clamped == kVariableValueLimit || clamped == -kVariableValueLimit) return clamped;
      return static_cast<double>(a) * b;
    }
    case 3: return static_cast<double>(a) / NonZero(b);
    case 4: return CheckedMod(a, NonZero(b));
    case 5: return a & b;
    default: return 0.0;
  }
}

bool RealAssignment(int32_t kind, int32_t current, double result, int32_t* stored) {
  switch (kind) {
    case 0: *stored = RealResult(result); return true;
    case 1: *stored = ClampVariableValue(TruncSaturated(current + result)); return true;
    case 2: *stored = ClampVariableValue(TruncSaturated(current - result)); return true;
    case 3: {
      const int32_t exact = ClampVariableValue(SaturatedProduct(current, TruncSaturated(result)));
      *stored = exact == kVariableValueLimit || exact == -kVariableValueLimit
                    ? exact
                    : ClampVariableValue(TruncSaturated(current * result));
      return true;
    }
    case 4: *stored = RealResult(current / (result == 0.0 ? 1.0 : result)); return true;
    case 5: {
      int64_t divisor = TruncSaturated(result == 0.0 ? 1.0 : result);
      if (divisor == 0) divisor = 1;
      *stored = static_cast<int32_t>(CheckedMod64(current, divisor));
      return true;
    }
    case 6: *stored = current < result ? RealResult(result) : current; return true;
    case 7: *stored = current > result ? RealResult(result) : current; return true;
    case 8: *stored = RealResult(result < 0 ? -result : result); return true;
    default: return false;
  }
}

}  // namespace

bool EventInterpreter::VariableOperation() {
  const int32_t first = Arg(1);
  const int32_t options = Arg(4);
  const int32_t assignKind = (options >> 8) & 0xF;
  const int32_t calcKind = (options >> 12) & 0xF;
  const bool databaseForm = first == kDbCellTarget;
  const int32_t count = (options & kTargetRun) ? (Arg(5) > 0 ? Arg(5) : 0) : 0;
  const int64_t limit = RunLimit(first);

  // The variable-database cell of operands 5-7, resolved now; false (reported) when a number lies outside
  // its field, so that the cell would fall into another record or type.
  auto databaseCell = [this](int32_t* id) {
    const int32_t type = GetValue(Arg(5));
    const int32_t data = GetValue(Arg(6));
    const int32_t content = GetValue(Arg(7));
    if (type < 0 || type > 99 || data < 0 || data > 9999 || content < 0 || content > 99) {
      ReportError(kVarOpDbCellOutOfRange, FormatErrorLocation(),
                  FormatInterpreterText(kDbCellDetail, type, data, content));
      return false;
    }
    *id = IdRange::VariableDb + type * 1000000 + data * 100 + content;
    return true;
  };

  for (int64_t i = 0; i <= count; ++i) {
    // Operand 1 + i: the target, or in the database form (whose every turn addresses the same cell) the
    // count of turns, bounded the same way.
    const int64_t id = int64_t{first} + i;
    if (id >= limit) {
      ReportError(kVarOpTargetOutOfRange, FormatErrorLocation(),
                  FormatInterpreterText(kVarOpTargetDetail, static_cast<long long>(id)));
      return true;
    }
    const int32_t named = static_cast<int32_t>(id);
    int32_t target = named;
    if (databaseForm && !databaseCell(&target)) return true;

    const int32_t probe = (options & kIndirectTarget) ? GetValue(named) : target;
    if (MayHoldString(probe) && GetString(probe) != kNoStringText) {
      // String path: concatenation into the text the target holds.
      const int32_t receiver = (options & kIndirectTarget) ? GetValue(named) : target;
      const std::string base = assignKind == 1 ? GetString(receiver) : std::string();
      int32_t a = Arg(2);
      int32_t b = Arg(3);
      if (options & kIndirectA) a = GetValue(a);
      if (options & kIndirectB) b = GetValue(b);
      std::string text;
      if (a != 0) {
        text = GetString(a);
        if (text == kNoStringText || (options & kPlainA)) {
          ReportError(kVarOpStringTarget1, kVarOpStringTarget2, std::string());
          return true;
        }
      }
      if (calcKind == 0 && b != 0) {
        const std::string appended = GetString(b);
        if (appended != kNoStringText) text += appended;
      }
      SetString(receiver, base + ExpandMessageText(text, eventId, commonEventId, originMapId, false));
      return true;
    }

    int32_t current;
    if (databaseForm) {
      int32_t again = 0;
      if (!databaseCell(&again)) return true;
      current = GetValue(again);
    } else {
      current = GetValue(target);
    }
    int32_t a = (options & kPlainA) ? Arg(2) : GetValue(Arg(2));
    int32_t b = (options & kPlainB) ? Arg(3) : GetValue(Arg(3));
    if (options & kIndirectA) a = GetValue(AsVariableId(a));
    if (options & kIndirectB) b = GetValue(AsVariableId(b));
    int32_t receiver = target;
    if (options & kIndirectTarget) {
      receiver = AsVariableId(current);
      current = GetValue(receiver);
    }
    MapLink.requestPageRefresh();

    int32_t stored = 0;
    const bool store = (options & kRealMode)
                           ? RealAssignment(assignKind, current, RealCalculation(calcKind, a, b), &stored)
                           : IntegerAssignment(assignKind, current, IntegerCalculation(calcKind, a, b), &stored);
    if (store) SetVariable(receiver, ClampSixDigits((options & kSixDigits) != 0, stored));
  }
  return true;
}
