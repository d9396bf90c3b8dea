/*
 * Turns variable IDs and database references into readable descriptions. PlaceOf sorts an ID into
 * a Place by its range. Each describer then splits the ID into numbers such as an event, slot, set
 * or database cell, looks up names through IdNameSource and fills a message format with them.
 * DescribeVariableId gives the long form. DescribeVariableIdShort gives the short form, and first
 * checks whether the ID holds the expected integer or string. NameDatabaseReferences uses the same
 * name lookups to rewrite the database escapes in a text.
 */
#include "interpreter/variable_descriptions.h"

#include <algorithm>

#include "data/database.h"
#include "interpreter/description_messages.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/text_expansion.h"

// Only the user and variable range bases are told apart; any other base, including one that
// matches no range, reads the system database.
const Database& IdNameSource::DatabaseOf(int32_t rangeBase) const {
  if (rangeBase == IdRange::UserDb) return UserDb;
  if (rangeBase == IdRange::VariableDb) return VariableDb;
  return SystemDb;
}

namespace {

// None is for IDs that fall in no range; Literal is for every ID below the map event self range,
// negative ones included.
enum class Place {
  None,
  Literal,
  MapEventSelf,
  ThisEventSelf,
  ThisCommonSelf,
  NormalVariable,
  SpareVariable,
  StringVariable,
  Random,
  SystemVariable,
  EventPosition,
  HeroPosition,
  ThisEventPosition,
  SystemString,
  CommonSelf,
  Database,
};

// Half-open: from is inside the range, to is not.
bool InRange(int32_t id, int32_t from, int32_t to) { return id >= from && id < to; }

// Which place an ID names, as an editor reads it (the relative ranges unrebased).
Place PlaceOf(int32_t id) {
  // The tests run in order and the first match wins, so where two ranges overlap, the earlier test
  // decides the place.
  if (id < IdRange::MapEventSelf) return Place::Literal;
  if (InRange(id, IdRange::ThisEventSelf, 1200000)) return Place::ThisEventSelf;
  if (InRange(id, IdRange::MapEventSelf, IdRange::OldCommonSelf)) return Place::MapEventSelf;
  if (InRange(id, IdRange::ThisCommonSelf, 1700000)) return Place::ThisCommonSelf;
  if (InRange(id, IdRange::NormalVariable, IdRange::SpareVariable)) return Place::NormalVariable;
  if (InRange(id, IdRange::SpareVariable, IdRange::StringVariable)) return Place::SpareVariable;
  if (InRange(id, IdRange::StringVariable, 4000000)) return Place::StringVariable;
  if (InRange(id, IdRange::Random, IdRange::SystemVariable)) return Place::Random;
  if (InRange(id, IdRange::SystemVariable, IdRange::EventPosition)) return Place::SystemVariable;
  if (InRange(id, IdRange::EventPosition, IdRange::HeroPosition)) return Place::EventPosition;
  if (InRange(id, IdRange::HeroPosition, IdRange::ThisEventPosition)) return Place::HeroPosition;
  if (InRange(id, IdRange::ThisEventPosition, 9200000)) return Place::ThisEventPosition;
  if (InRange(id, IdRange::SystemString, 10000000)) return Place::SystemString;
  if (InRange(id, IdRange::CommonSelf, 16000000)) return Place::CommonSelf;
  // An ID between the two database ranges that neither test covers falls through to None.
  if (InRange(id, IdRange::UserDb, 1200000000) || InRange(id, IdRange::SystemDb, 1400000000)) return Place::Database;
  return Place::None;
}

// Self slots 5 to 9 hold strings, and 0 to 4 hold integers.
bool IsStringSlot(int32_t slot) { return slot >= 5 && slot <= 9; }

// A database cell named by an ID of one of the three database ranges.
struct Cell {
  int32_t base;
  int32_t type;
  int32_t data;
  int32_t content;
};

// Callers pass only IDs at or above IdRange::UserDb; the base is the highest range start that is
// not above the ID.
Cell CellOf(int32_t id) {
  const int32_t base = id >= IdRange::SystemDb ? IdRange::SystemDb
                       : id >= IdRange::VariableDb ? IdRange::VariableDb
                                                   : IdRange::UserDb;
  const int32_t rest = id - base;
  // A remainder of 2034512 above the base gives type 2, data 345 (34512 / 100) and content 12.
  return Cell{base, rest / 1000000, (rest % 1000000) / 100, rest % 100};
}

// Whether the ID names a string: string variables, system strings, common self slots 5-9 and string
// contents of the databases.
bool NamesString(int32_t id, Place place, const IdNameSource& names) {
  switch (place) {
    case Place::StringVariable:
    case Place::SystemString:
      return true;
    case Place::ThisCommonSelf:
    case Place::CommonSelf:
      return IsStringSlot(id % 100);
    case Place::Database: {
      const Cell cell = CellOf(id);
      // Content kind 2 is the one that DescribeVariableId labels with the string-content text.
      return names.DatabaseOf(cell.base).GetContentKind(cell.type, cell.content) == 2;
    }
    default:
      return false;
  }
}

// Slots 0-1 count tiles, 2-3 half tiles, 4 is the height; 5-9 name nothing.
struct CoordinateTexts {
  const char* tiles;
  const char* halfTiles;
};

constexpr CoordinateTexts kLongCoordinates{kDescMapCoordinates, kDescPreciseCoordinates};
constexpr CoordinateTexts kShortCoordinates{kShortMapCoordinates, kShortPreciseCoordinates};

// The position or height text of a slot, with the event number first when the format takes one.
std::string PositionText(int32_t slot, const char* position, const char* height, const CoordinateTexts& kinds,
                         const int32_t* event) {
  // A non-null event puts the event number ahead of the other format arguments, for the height
  // text as well as the position text.
  if (slot == 4) return event ? FormatInterpreterText(height, *event) : std::string(height);
  if (slot > 4) return kDescNoRange;
  // Even slots are X and odd slots are Y, so slot 3 gives "Y" in half tiles.
  const char* axis = slot % 2 == 0 ? "X" : "Y";
  const char* kind = slot < 2 ? kinds.tiles : kinds.halfTiles;
  return event ? FormatInterpreterText(position, *event, axis, kind) : FormatInterpreterText(position, axis, kind);
}

const char* LongDbFormat(int32_t base) {
  return base == IdRange::UserDb ? kDescUserDb : base == IdRange::VariableDb ? kDescVariableDb : kDescSystemDb;
}
const char* ShortDbFormat(int32_t base) {
  return base == IdRange::UserDb ? kShortUserDb : base == IdRange::VariableDb ? kShortVariableDb : kShortSystemDb;
}

}  // namespace

std::string DescribeVariableId(int32_t id, const IdNameSource& names) {
  // In the self and position ranges, the last digit is the slot.
  const int32_t slot10 = id % 10;
  switch (PlaceOf(id)) {
    case Place::Literal:
      // Large IDs are shown capped at the variable value limit, and negative IDs unchanged; the
      // short form prints the ID without this cap.
      return FormatInterpreterText(kDescLiteral, std::to_string(std::min(id, 2000000000)).c_str());
    case Place::ThisEventSelf:
      return FormatInterpreterText(kDescThisEventSelf, slot10);
    case Place::MapEventSelf:
      // Only the last five digits matter: 01234 gives event 123, slot 4.
      return FormatInterpreterText(kDescMapEventSelf, (id % 100000) / 10, slot10);
    case Place::ThisCommonSelf:
    case Place::CommonSelf: {
      const int32_t slot = id % 100;
      const char* kind = IsStringSlot(slot) ? kDescStringSlot : kDescIntegerSlot;
      // Both common self places share this branch, so the split between them is the
      // IdRange::CommonSelf bound and not the Place.
      if (id < IdRange::CommonSelf) return FormatInterpreterText(kDescThisCommonSelf, slot, kind);
      return FormatInterpreterText(kDescCommonSelf, (id % 1000000) / 100, slot, kind);
    }
    case Place::NormalVariable:
      return FormatInterpreterText(kDescNormalVariable, id % 100000, names.VariableName(0, id % 100000).c_str());
    case Place::SpareVariable: {
      // Set numbers count in steps of 100000 from the normal variable base, the same numbering
      // that VariableName takes, where the normal variables are set 0.
      const int32_t set = (id - IdRange::NormalVariable) / 100000;
      return FormatInterpreterText(kDescSpareVariable, set, id % 100000, names.VariableName(set, id % 100000).c_str());
    }
    case Place::StringVariable:
      return FormatInterpreterText(kDescStringVariable, id % 1000000, names.StringVariableName(id % 1000000).c_str());
    case Place::Random:
      return FormatInterpreterText(kDescRandom, id % 8000000);
    case Place::SystemVariable:
      return FormatInterpreterText(kDescSystemVariable, id % 1000000, names.SystemVariableName(id % 1000000).c_str());
    case Place::EventPosition: {
      // The event number is the ID modulo 9100000 divided by ten; the dropped last digit is the
      // slot that PositionText reads.
      const int32_t event = (id % 9100000) / 10;
      return PositionText(slot10, kDescEventPosition, kDescEventHeight, kLongCoordinates, &event);
    }
    case Place::HeroPosition:
      return PositionText(slot10, kDescHeroPosition, kDescHeroHeight, kLongCoordinates, nullptr);
    case Place::ThisEventPosition:
      return PositionText(slot10, kDescThisCharacterPosition, kDescThisCharacterHeight, kLongCoordinates, nullptr);
    case Place::SystemString:
      return FormatInterpreterText(kDescSystemString, id % 100000, names.SystemStringName(id % 100000).c_str());
    case Place::Database: {
      const Cell cell = CellOf(id);
      const Database& db = names.DatabaseOf(cell.base);
      std::string content = db.GetContentName(cell.type, cell.content);
      const int32_t kind = db.GetContentKind(cell.type, cell.content);
      // Kinds 1 and 2 wrap the content name in the integer or string text; any other kind shows
      // the bare name.
      if (kind == 1 || kind == 2) {
        content = FormatInterpreterText(kind == 1 ? kDescIntegerContent : kDescStringContent, content.c_str());
      }
      return FormatInterpreterText(LongDbFormat(cell.base), cell.type, db.GetTypeName(cell.type).c_str(), cell.data,
                                   db.GetDataName(cell.type, cell.data).c_str(), cell.content, content.c_str());
    }
    case Place::None:
      break;
  }
  // Reached only for Place::None.
  return kDescNoRange;
}

std::string DescribeVariableIdShort(int32_t id, ExpectedValue expected, const IdNameSource& names) {
  const Place place = PlaceOf(id);
  // The type check comes before the place text, so a mismatch hides the description and reports
  // the raw ID; IDs in no range, and requests that accept any value, skip the check.
  if (place != Place::None && expected != ExpectedValue::Any) {
    const bool isString = NamesString(id, place, names);
    if (expected == ExpectedValue::Integer && isString) return FormatInterpreterText(kShortNotInteger, id);
    if (expected == ExpectedValue::String && !isString) return FormatInterpreterText(kShortNotString, id);
  }
  const int32_t slot10 = id % 10;
  switch (place) {
    case Place::Literal:
      return FormatInterpreterText(kShortLiteral, id);
    case Place::ThisEventSelf:
      return FormatInterpreterText(kShortThisEventSelf, slot10);
    case Place::MapEventSelf:
      return FormatInterpreterText(kShortMapEventSelf, (id % 100000) / 10, slot10);
    case Place::ThisCommonSelf:
      // Unlike the long form, this form splits the two common self places by PlaceOf and leaves
      // out the integer or string kind of the slot.
      return FormatInterpreterText(kShortThisCommonSelf, id % 100);
    case Place::CommonSelf:
      return FormatInterpreterText(kShortCommonSelf, (id % 1000000) / 100, id % 100);
    case Place::NormalVariable:
      return FormatInterpreterText(kShortNormalVariable, id % 100000, names.VariableName(0, id % 100000).c_str());
    case Place::SpareVariable: {
      const int32_t set = (id - IdRange::NormalVariable) / 100000;
      return FormatInterpreterText(kShortSpareVariable, set, id % 100000, names.VariableName(set, id % 100000).c_str());
    }
    case Place::StringVariable:
      return FormatInterpreterText(kShortStringVariable, id % 1000000, names.StringVariableName(id % 1000000).c_str());
    case Place::Random:
      return FormatInterpreterText(kShortRandom, id % 8000000);
    case Place::SystemVariable:
      return FormatInterpreterText(kShortSystemVariable, id % 1000000, names.SystemVariableName(id % 1000000).c_str());
    case Place::EventPosition: {
      const int32_t event = (id % 9100000) / 10;
      return PositionText(slot10, kShortEventPosition, kShortEventHeight, kShortCoordinates, &event);
    }
    case Place::HeroPosition:
      return PositionText(slot10, kShortHeroPosition, kShortHeroHeight, kShortCoordinates, nullptr);
    case Place::ThisEventPosition:
      return PositionText(slot10, kShortThisEventPosition, kShortThisEventHeight, kShortCoordinates, nullptr);
    case Place::SystemString:
      return FormatInterpreterText(kShortSystemString, id % 100000, names.SystemStringName(id % 100000).c_str());
    case Place::Database: {
      const Cell cell = CellOf(id);
      const Database& db = names.DatabaseOf(cell.base);
      // The short database text has no type name, only the three numbers and the data and content
      // names.
      return FormatInterpreterText(ShortDbFormat(cell.base), cell.type, cell.data, cell.content,
                                   db.GetDataName(cell.type, cell.data).c_str(),
                                   db.GetContentName(cell.type, cell.content).c_str());
    }
    case Place::None:
      break;
  }
  return kDescNoRange;
}

// The listed codes have no settings. Every other code has them unless it lies in 400 to 499, so
// 399 and 500 do.
bool CommandCodeHasSettings(int32_t code) {
  switch (code) {
    case 0:
    case 104:
    case 161:
    case 162:
    case 170:
    case 171:
    case 172:
    case 174:
    case 202:
      return false;
    default:
      return code < 400 || code > 499;
  }
}

// Works on a copy and rewrites each database reference, leftmost first, as its type, data and
// content names joined by ":".
std::string NameDatabaseReferences(const std::string& text, const IdNameSource& names) {
  std::string result = text;
  DatabaseReference reference;
  size_t from = 0;
  while (FindDatabaseReference(result, from, reference, true)) {
    const Database& db = names.DatabaseOf(reference.base);
    const std::string replacement = db.GetTypeName(reference.type) + ":" +
                                    db.GetDataName(reference.type, reference.data) + ":" +
                                    db.GetContentName(reference.type, reference.content);
    // A reference whose "]" is missing can have an end at or past the text's end, so the length is
    // capped at what remains after the backslash.
    const size_t length = std::min(reference.end - reference.begin + 1, result.size() - reference.begin);
    result.replace(reference.begin, length, replacement);
    // The search goes on after the inserted names, so a name that holds an escape is not read
    // again and cannot start an endless loop.
    from = reference.begin + replacement.size();
  }
  return result;
}
