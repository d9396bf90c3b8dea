/*
 * Turns variable IDs into editor text. PlaceOf classifies an ID by range, and Decode splits it
 * into the numbers its texts show plus, for variables, a name. Describe then uses special formats
 * for literals, common selfs, positions and database cells, and the kPlaceTexts table through
 * FormatShape for the rest. Names come from an IdNameSource, whose default reads SystemDb data
 * names and picks a database by range base. The short form first checks the ID against the
 * expected integer or string kind.
 */
#include "authoring/variable_descriptions.h"

#include <algorithm>

#include "authoring/description_messages.h"
#include "data/database.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/text_expansion.h"

std::string IdNameSource::VariableName(int32_t set, int32_t index) const {
  // Normal and spare variable sets use consecutive SystemDb types starting at
  // kNormalVariableNamesType.
  return SystemDb.GetDataName(kNormalVariableNamesType + set, index);
}

std::string IdNameSource::StringVariableName(int32_t index) const {
  return SystemDb.GetDataName(kStringVariableNamesType, index);
}

std::string IdNameSource::SystemVariableName(int32_t index) const {
  return SystemDb.GetDataName(kSystemVariableNamesType, index);
}

std::string IdNameSource::SystemStringName(int32_t index) const {
  return SystemDb.GetDataName(kSystemStringNamesType, index);
}

const Database& IdNameSource::DatabaseOf(int32_t rangeBase) const {
  if (rangeBase == IdRange::UserDb) return UserDb;
  if (rangeBase == IdRange::VariableDb) return VariableDb;
  // Any base other than UserDb and VariableDb falls back to SystemDb.
  return SystemDb;
}

namespace {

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

// The range is half-open: from is included and to is not.
bool InRange(int32_t id, int32_t from, int32_t to) { return id >= from && id < to; }

// Which place an ID names, as an editor reads it (the relative ranges unrebased).
Place PlaceOf(int32_t id) {
  // The tests run in order and the first range that holds the ID wins, so ThisEventSelf is tried
  // before MapEventSelf. Anything below MapEventSelf, negative values included, is a literal.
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
  // IDs in no listed range, including gaps between the ranges, become None and are described as
  // out of range.
  if (InRange(id, IdRange::UserDb, 1200000000) || InRange(id, IdRange::SystemDb, 1400000000)) return Place::Database;
  return Place::None;
}

// Slots 5 to 9 hold strings; every other slot counts as an integer here.
bool IsStringSlot(int32_t slot) { return slot >= 5 && slot <= 9; }

// A database cell named by an ID of one of the three database ranges.
struct Cell {
  int32_t base;
  int32_t type;
  int32_t data;
  int32_t content;
};

Cell CellOf(int32_t id) {
  // Bases are tried from SystemDb down, and the first one not above the ID wins.
  const int32_t base = id >= IdRange::SystemDb ? IdRange::SystemDb
                       : id >= IdRange::VariableDb ? IdRange::VariableDb
                                                   : IdRange::UserDb;
  const int32_t rest = id - base;
  // The rest packs the type in millions, the data in hundreds and the content in the last two
  // digits. A rest of 2030405 gives type 2, data 304 and content 5.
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
      // A content kind of 2 counts as a string, matching the choice of kDescStringContent in
      // DatabaseText.
      return names.DatabaseOf(cell.base).GetContentKind(cell.type, cell.content) == 2;
    }
    default:
      return false;
  }
}

// An ID taken apart: the numbers its texts show and the name of the place (variables only).
struct Decoded {
  Place place = Place::None;
  int32_t first = 0;
  int32_t second = 0;
  std::string name;
};

Decoded Decode(int32_t id, Place place, const IdNameSource& names) {
  Decoded d;
  d.place = place;
  switch (place) {
    case Place::ThisEventSelf:
    case Place::HeroPosition:
    case Place::ThisEventPosition:
      // Only the last digit is kept for these places.
      d.first = id % 10;
      break;
    case Place::MapEventSelf:
      // For example, an ID whose last five digits are 00123 gives first 12 and second 3; higher
      // digits are dropped.
      d.first = (id % 100000) / 10;
      d.second = id % 10;
      break;
    case Place::EventPosition:
      d.first = (id % 9100000) / 10;
      d.second = id % 10;
      break;
    case Place::ThisCommonSelf:
      d.first = id % 100;
      break;
    case Place::CommonSelf:
      d.first = (id % 1000000) / 100;
      d.second = id % 100;
      break;
    case Place::NormalVariable:
      d.first = id % 100000;
      d.name = names.VariableName(0, d.first);
      break;
    case Place::SpareVariable:
      // The set comes from the distance to NormalVariable in steps of 100000, and the index from
      // the last five digits; both go to VariableName.
      d.first = (id - IdRange::NormalVariable) / 100000;
      d.second = id % 100000;
      d.name = names.VariableName(d.first, d.second);
      break;
    case Place::StringVariable:
      d.first = id % 1000000;
      d.name = names.StringVariableName(d.first);
      break;
    case Place::Random:
      d.first = id % 8000000;
      break;
    case Place::SystemVariable:
      d.first = id % 1000000;
      d.name = names.SystemVariableName(d.first);
      break;
    case Place::SystemString:
      d.first = id % 100000;
      d.name = names.SystemStringName(d.first);
      break;
    default:
      // Literals and database cells keep the whole ID; Describe reads the ID directly for them.
      d.first = id;
      break;
  }
  return d;
}

// The texts of the places whose descriptions are one format over the decoded numbers and name.
enum class Shape { Number, TwoNumbers, NumberName, TwoNumbersName };
struct PlaceTexts {
  Place place;
  Shape shape;
  const char* longFormat;
  const char* shortFormat;
};

// Only these places go through the table. Describe handles the other places before reaching it,
// and a place in neither gets the out-of-range text.
constexpr PlaceTexts kPlaceTexts[] = {
    {Place::ThisEventSelf, Shape::Number, kDescThisEventSelf, kShortThisEventSelf},
    {Place::MapEventSelf, Shape::TwoNumbers, kDescMapEventSelf, kShortMapEventSelf},
    {Place::NormalVariable, Shape::NumberName, kDescNormalVariable, kShortNormalVariable},
    {Place::SpareVariable, Shape::TwoNumbersName, kDescSpareVariable, kShortSpareVariable},
    {Place::StringVariable, Shape::NumberName, kDescStringVariable, kShortStringVariable},
    {Place::Random, Shape::Number, kDescRandom, kShortRandom},
    {Place::SystemVariable, Shape::NumberName, kDescSystemVariable, kShortSystemVariable},
    {Place::SystemString, Shape::NumberName, kDescSystemString, kShortSystemString},
};

// The shape fixes the argument list each format receives, with the name passed last as a C string.
std::string FormatShape(const char* format, Shape shape, const Decoded& d) {
  switch (shape) {
    case Shape::Number:
      return FormatInterpreterText(format, d.first);
    case Shape::TwoNumbers:
      return FormatInterpreterText(format, d.first, d.second);
    case Shape::NumberName:
      return FormatInterpreterText(format, d.first, d.name.c_str());
    case Shape::TwoNumbersName:
      return FormatInterpreterText(format, d.first, d.second, d.name.c_str());
  }
  // This is reached only for a shape value outside the enum.
  return {};
}

// The texts of the three character positions: slots 0-1 count tiles, 2-3 half tiles, 4 is the height;
// 5-9 name nothing.
struct PositionTexts {
  const char* event;
  const char* eventHeight;
  const char* hero;
  const char* heroHeight;
  const char* self;
  const char* selfHeight;
  const char* tiles;
  const char* halfTiles;
};

constexpr PositionTexts kLongPositions{kDescEventPosition,         kDescEventHeight,         kDescHeroPosition,
                                       kDescHeroHeight,            kDescThisCharacterPosition, kDescThisCharacterHeight,
                                       kDescMapCoordinates,        kDescPreciseCoordinates};
constexpr PositionTexts kShortPositions{kShortEventPosition,     kShortEventHeight,     kShortHeroPosition,
                                        kShortHeroHeight,        kShortThisEventPosition, kShortThisEventHeight,
                                        kShortMapCoordinates,    kShortPreciseCoordinates};

std::string PositionText(const Decoded& d, const PositionTexts& texts) {
  const bool event = d.place == Place::EventPosition;
  const int32_t slot = event ? d.second : d.first;
  // Slots 5 to 9 get the out-of-range text in both the long and short forms.
  if (slot > 4) return kDescNoRange;
  if (slot == 4) {
    // Only the event position shows an event number; the hero and self heights are fixed texts.
    if (event) return FormatInterpreterText(texts.eventHeight, d.first);
    return d.place == Place::HeroPosition ? texts.heroHeight : texts.selfHeight;
  }
  // Even slots are X and odd slots Y. Slots 0 and 1 use the tile text and 2 and 3 the half-tile
  // text, so slot 3 is Y in half tiles.
  const char* axis = slot % 2 == 0 ? "X" : "Y";
  const char* kind = slot < 2 ? texts.tiles : texts.halfTiles;
  if (event) return FormatInterpreterText(texts.event, d.first, axis, kind);
  return FormatInterpreterText(d.place == Place::HeroPosition ? texts.hero : texts.self, axis, kind);
}

std::string DatabaseText(int32_t id, bool shortForm, const IdNameSource& names) {
  const Cell cell = CellOf(id);
  const Database& db = names.DatabaseOf(cell.base);
  const std::string dataName = db.GetDataName(cell.type, cell.data);
  std::string content = db.GetContentName(cell.type, cell.content);
  // The short form shows the raw numbers with the data and content names, but no type name or
  // content kind.
  if (shortForm) {
    const char* format = cell.base == IdRange::UserDb       ? kShortUserDb
                         : cell.base == IdRange::VariableDb ? kShortVariableDb
                                                            : kShortSystemDb;
    return FormatInterpreterText(format, cell.type, cell.data, cell.content, dataName.c_str(), content.c_str());
  }
  const int32_t kind = db.GetContentKind(cell.type, cell.content);
  // Kinds other than 1 and 2 leave the content name bare.
  if (kind == 1 || kind == 2) {
    content = FormatInterpreterText(kind == 1 ? kDescIntegerContent : kDescStringContent, content.c_str());
  }
  const char* format = cell.base == IdRange::UserDb       ? kDescUserDb
                       : cell.base == IdRange::VariableDb ? kDescVariableDb
                                                          : kDescSystemDb;
  return FormatInterpreterText(format, cell.type, db.GetTypeName(cell.type).c_str(), cell.data, dataName.c_str(),
                               cell.content, content.c_str());
}

std::string Describe(int32_t id, Place place, bool shortForm, const IdNameSource& names) {
  const Decoded d = Decode(id, place, names);
  switch (place) {
    case Place::None:
      return kDescNoRange;
    case Place::Literal:
      if (shortForm) return FormatInterpreterText(kShortLiteral, id);
      // Large literals are clamped to 2000000000 in the long text, while the short text shows the
      // ID as it is.
      return FormatInterpreterText(kDescLiteral, std::to_string(std::min(id, 2000000000)).c_str());
    case Place::ThisCommonSelf:
    case Place::CommonSelf: {
      const bool self = place == Place::ThisCommonSelf;
      // A ThisCommonSelf ID carries only the slot; a CommonSelf ID also carries the number shown
      // first.
      const int32_t slot = self ? d.first : d.second;
      if (shortForm) {
        return self ? FormatInterpreterText(kShortThisCommonSelf, slot)
                    : FormatInterpreterText(kShortCommonSelf, d.first, slot);
      }
      const char* kind = IsStringSlot(slot) ? kDescStringSlot : kDescIntegerSlot;
      return self ? FormatInterpreterText(kDescThisCommonSelf, slot, kind)
                  : FormatInterpreterText(kDescCommonSelf, d.first, slot, kind);
    }
    case Place::EventPosition:
    case Place::HeroPosition:
    case Place::ThisEventPosition:
      return PositionText(d, shortForm ? kShortPositions : kLongPositions);
    case Place::Database:
      return DatabaseText(id, shortForm, names);
    default:
      break;
  }
  for (const PlaceTexts& texts : kPlaceTexts) {
    if (texts.place == place) return FormatShape(shortForm ? texts.shortFormat : texts.longFormat, texts.shape, d);
  }
  return kDescNoRange;
}

}  // namespace

std::string DescribeVariableId(int32_t id, const IdNameSource& names) {
  return Describe(id, PlaceOf(id), false, names);
}

std::string DescribeVariableIdShort(int32_t id, ExpectedValue expected, const IdNameSource& names) {
  const Place place = PlaceOf(id);
  // The kind check is skipped for IDs in no range and when any kind is accepted. For example, a
  // string variable ID expected as an integer yields the not-integer text instead of a
  // description.
  if (place != Place::None && expected != ExpectedValue::Any) {
    const bool isString = NamesString(id, place, names);
    if (expected == ExpectedValue::Integer && isString) return FormatInterpreterText(kShortNotInteger, id);
    if (expected == ExpectedValue::String && !isString) return FormatInterpreterText(kShortNotString, id);
  }
  return Describe(id, place, true, names);
}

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
      // Apart from the listed codes, only 400 to 499 report no settings.
      return code < 400 || code > 499;
  }
}

std::string NameDatabaseReferences(const std::string& text, const IdNameSource& names) {
  std::string result = text;
  DatabaseReference reference;
  size_t from = 0;
  // The search resumes after each inserted text, so a name that contains a reference is not
  // expanded again.
  while (FindDatabaseReference(result, from, reference, true)) {
    const Database& db = names.DatabaseOf(reference.base);
    const std::string replacement = db.GetTypeName(reference.type) + ":" +
                                    db.GetDataName(reference.type, reference.data) + ":" +
                                    db.GetContentName(reference.type, reference.content);
    // reference.end is the index of the reference's last character, and the length is clamped to
    // what the text still holds.
    const size_t length = std::min(reference.end - reference.begin + 1, result.size() - reference.begin);
    result.replace(reference.begin, length, replacement);
    from = reference.begin + replacement.size();
  }
  return result;
}
