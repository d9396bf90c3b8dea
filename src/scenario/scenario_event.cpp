// Event files: the header (name, appearance and start conditions) and the body (speaker lines, choices,
// labels, jumps and branches) compiled into condition lines and commands, and the commands run a step at a
// time.
#include <algorithm>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "common/format.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "data/database.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "scenario/scenario_files.h"
#include "scenario/scenario_ids.h"
#include "scenario/scenario_lines.h"
#include "scenario/scenario_module.h"
#include "scenario/scenario_texts.h"

using namespace scenario_ids;

namespace {

// Condition codes.
constexpr int32_t kPeriod = 100;
// ConditionsHold tests for these three codes first and reads any other condition code as a
// variable ID to compare.
constexpr int32_t kOccurrence = 101;
constexpr int32_t kOccurrenceLimit = 102;
// Period forms.
constexpr int32_t kSingleDate = 0;
// A single date must match; a range takes two condition lines, the first holding the lower bound
// (-1) and the second the upper bound (1).
constexpr int32_t kRangeFirst = -1;
constexpr int32_t kRangeSecond = 1;

// Command codes.
constexpr int32_t kSpeaker = 1;
// Each compiled command starts with one of these codes; RunStep switches on it and SkipToNext
// searches for it.
constexpr int32_t kChoiceClear = 10;
constexpr int32_t kChoiceAdd = 11;
constexpr int32_t kChoiceShow = 12;
constexpr int32_t kChoiceRun = 13;
constexpr int32_t kBranch = 30;
constexpr int32_t kElse = 31;
constexpr int32_t kBranchEnd = 32;
constexpr int32_t kLabel = 90;
constexpr int32_t kJump = 91;
// These joiners sit in a branch command after each condition's comparison, so they never mix with
// the condition codes of the header lists.
constexpr int32_t kJoinAndCode = 100;
constexpr int32_t kJoinOrCode = 200;

// Common events that show what an event says and asks.
constexpr int32_t kSpeakerCommonEvent = 45;
// The choice common event gets -1 to clear, 0 (with the lock code) to add, and -2 to show.
constexpr int32_t kChoiceCommonEvent = 46;

// A cell whose string reads as this text is treated as a number cell by both the header compile
// and EvaluateBranch.
constexpr char kNoStringText[] = "<<ERROR>>";

// Past the end a static empty string is returned, so the reference stays valid after the call and
// a short line reads as empty fields.
const std::string& Token(const ScenarioTokens& tokens, size_t index) {
  static const std::string kEmpty;
  return index < tokens.size() ? tokens[index] : kEmpty;
}

// An argument as written; an empty field between commas (read as "<>") is empty.
std::string Field(const std::string& token) { return token == kEmptyField ? std::string() : token; }

// The comparison of a comparison word: true when the word is one of the four or empty (equality).
bool CompareCode(const std::string& word, int32_t* code) {
  // The codes match Compare: -5 not equal, 1 at least, -1 at most, 0 equal. An unknown word leaves
  // *code as it was.
  if (word == kCompareNotEqual) *code = -5;
  else if (word == kCompareAtLeast) *code = 1;
  else if (word == kCompareAtMost) *code = -1;
  else if (word == kCompareEqual || word.empty()) *code = 0;
  else return false;
  return true;
}

// Any form outside the four makes the comparison hold.
bool Compare(int32_t form, int64_t a, int64_t b) {
  switch (form) {
    case -5: return a != b;
    case 1: return a >= b;
    case -1: return a <= b;
    case 0: return a == b;
    default: return true;
  }
}

// 19, 20 and 21 compare the other event's run count (at most, exactly, at least); 9, 10 and 11
// compare the days since its last run. An empty unit means a count of at least; an unknown unit
// falls back to exactly that many days.
int32_t OccurrenceForm(const std::string& unit) {
  if (unit == kUnitDaysAfterOrLater) return 11;
  if (unit == kUnitDaysOrEarlier) return 9;
  if (unit == kUnitDaysAfter) return 10;
  if (unit == kUnitTimesOrMore || unit.empty()) return 21;
  if (unit == kUnitTimes) return 20;
  if (unit == kUnitTimesOrFewer) return 19;
  return 10;
}

// The code becomes the second int of a choice-add command and is passed on to the choice common
// event; any other word gives 0.
int32_t LockCode(const std::string& word) {
  if (word == kLock) return 1;
  if (word == kUnlock) return 2;
  if (word == kWill) return 4;
  return 0;
}

// The parameter number of a parameter word, or -1.
int32_t ParameterNumber(const std::string& word) {
  // The position in this list is the parameter number 0 to 5, used as the column of a character's
  // parameter record.
  static const char* const kWords[] = {kParamStrength, kParamAgility, kParamVitality,
                                      kParamIntellect, kParamWill,    kParamCharm};
  for (int32_t i = 0; i < 6; ++i)
    if (word == kWords[i]) return i;
  return -1;
}

// "y/m/d" as y x 10000 + m x 100 + d. A leading "/" stands for an empty first number; other empty numbers
// are skipped, so the later ones move forward; missing numbers count 0.
int32_t DateNumber(std::string_view text) {
  // Example: "7/3/12" gives 70312; "/4/9" gives 409; "7//9" skips the empty middle, so 9 moves up
  // and the result is 70900.
  int64_t numbers[3] = {0, 0, 0};
  size_t count = 0;
  size_t i = 0;
  // The leading slash fills the first number with 0 and starts the scan after it.
  if (!text.empty() && text[0] == '/') {
    count = 1;
    i = 1;
  }
  while (i < text.size() && count < 3) {
    size_t slash = text.find('/', i);
    if (slash == std::string_view::npos) slash = text.size();
    // An empty piece between two slashes does not advance count, which is what moves later numbers
    // forward.
    if (slash > i) numbers[count++] = ScenarioAtoi(text.substr(i, slash - i));
    i = slash + 1;
  }
  // The sum is formed in 64 bits and then saturated, so oversized parts clamp to the int range
  // instead of wrapping.
  return SaturateToInt(numbers[0] * 10000 + numbers[1] * 100 + numbers[2]);
}

// A reference's character name and parameter word: the part between "${" and the next "}" (or the end),
// its first ":" read as a separator.
void SplitReference(const std::string& text, size_t open, size_t close, std::string* name, std::string* word) {
  // The inner text excludes "${" and the closing "}", so "Name:word" and "Name word" split into
  // the same two words.
  std::string inner = text.substr(open + 2, close - open - 2);
  size_t colon = inner.find(':');
  // Only the first colon becomes a space; a second one stays inside the word.
  if (colon != std::string::npos) inner[colon] = ' ';
  auto words = SplitScenarioWords(inner);
  *name = words.size() > 0 ? words[0] : std::string();
  *word = words.size() > 1 ? words[1] : std::string();
}

// The index of a character for a parameter reference; a name without an entry gets index 0.
int32_t ReferenceCharaIndex(const std::string& name) {
  int32_t index = 0;
  // An unknown name is added to the map with index 0, so it resolves to character 0 here and on
  // every later lookup.
  if (!FindScenarioName(CharaNameMap, name, &index)) {
    index = 0;
    CharaNameMap.Set(name, 0);
  }
  return index;
}

// A character or column without a cell gives ID 0.
int32_t CellOrZero(std::optional<int32_t> cell) { return cell ? *cell : 0; }

// A missing cell reads as 0 without touching any variable.
int32_t ReadCell(std::optional<int32_t> cell) { return cell ? Variables.GetInt(*cell) : 0; }

}  // namespace

// On a miss *index is left unchanged, so callers set their default before the call.
bool FindScenarioName(const NameIndexMap& table, const std::string& name, int32_t* index) {
  auto it = table.Entries().find(name);
  if (it == table.Entries().end()) return false;
  *index = it->second;
  return true;
}

// The event name is left to ParseText, which starts it as the path until a header line names it.
ScenarioEvent::ScenarioEvent(std::string eventPath, int32_t free)
    : path(std::move(eventPath)),
      appearanceName(kDefaultAppearanceName),
      appearancePlace(kDefaultAppearancePlace),
      isFree(free) {}

// A missing file is reported and leaves the event NotStarted with its earlier compile still in
// place; the result is true in both cases.
bool ScenarioEvent::Parse() {
  auto bytes = ReadScenarioFile(path);
  if (!bytes) {
    ReportError(kErrMissingEventFile, kDataFolder + path, "");
    commandIndex = NotStarted;
    return true;
  }
  ParseText(*bytes);
  return true;
}

void ScenarioEvent::ParseText(std::string_view bytes) {
  // Each record is compiled once; whatever an earlier compile left is dropped.
  conditionCodes.clear();
  conditionValues.clear();
  conditionForms.clear();
  conditionTexts.clear();
  commandInts.clear();
  commandTexts.clear();
  labels.Clear();
  choiceLabels.clear();
  lineNumber = 0;
  lastCondition = -1;
  // Starting at -1 lets the first body command's increment give index 0, which is what labels
  // record.
  commandIndex = -1;
  name = path;
  bool headerDone = false;
  for (const std::string& line : SplitScenarioLines(bytes)) {
    // Blank lines are skipped below but still counted, so FileLineText names the line as it stands
    // in the file.
    ++lineNumber;
    const ScenarioTokens tokens = TokenizeScenarioLine(line);
    if (tokens[0].empty()) continue;
    if (headerDone) ParseBodyLine(tokens);
    else ParseHeaderLine(tokens, &headerDone);
  }
  // Reset after compiling so that RunStep's first call does the run-count bookkeeping before any
  // command.
  commandIndex = NotStarted;
}

// The four condition lists grow together and lastCondition tracks the newest index; callers fill
// the new line through back().
void ScenarioEvent::AddLine() {
  conditionCodes.push_back(0);
  conditionValues.push_back(0);
  conditionForms.push_back(0);
  conditionTexts.emplace_back();
  ++lastCondition;
}

void ScenarioEvent::ParseHeaderLine(const ScenarioTokens& t, bool* headerDone) {
  const std::string& key = t[0];
  if (key == kKeyEventName) {
    name = t[1];
  } else if (key == kKeyAppearanceName) {
    appearanceName = t[1];
  } else if (key == kKeyAppearancePlace) {
    appearancePlace = t[1];
  } else if (key == kEmptyField) {
  } else if (key == kKeyConditionEnd) {
    *headerDone = true;
  } else if (key == kKeyPeriod) {
    AddLine();
    // Example: "1/4/1" and "1/6/30" give two lines, 10401 with form -1 and 10630 with form 1; an
    // empty second date gives 0 and a single line with form 0.
    const int32_t second = DateNumber(t[2]);
    conditionCodes.back() = kPeriod;
    conditionValues.back() = DateNumber(t[1]);
    conditionForms.back() = second == 0 ? kSingleDate : kRangeFirst;
    if (second != 0) {
      AddLine();
      conditionCodes.back() = kPeriod;
      conditionValues.back() = second;
      conditionForms.back() = kRangeSecond;
    }
  } else if (key == kKeyEvent) {
    AddLine();
    conditionCodes.back() = kOccurrence;
    conditionTexts.back() = t[1];
    // A missing count means one run.
    conditionValues.back() = Field(t[2]).empty() ? 1 : ScenarioAtoi(t[2]);
    conditionForms.back() = OccurrenceForm(Field(t[3]));
  } else if (key == kKeyOccurrenceLimit) {
    AddLine();
    conditionCodes.back() = kOccurrenceLimit;
    // The limit holds while this event's own run count stays below the value; the form is not read
    // by the check.
    conditionValues.back() = ScenarioAtoi(t[1]);
    conditionForms.back() = -1;
  } else if (key == kKeyVariableCompare) {
    // The line is added before the check, so a rejected reference still leaves a line with every
    // field 0.
    AddLine();
    const std::string& reference = t[1];
    const std::string& value = t[2];
    if (SjisFind(reference, "$") == std::string_view::npos) {
      ReportError(kErrCompareNeedsReference, reference, "");
      return;
    }
    const int32_t code = ParameterId(reference);
    // An ID below the variable ranges is a plain number, never a text cell.
    const bool valueIsReference = SjisFind(value, "$") != std::string_view::npos;
    // A text cell keeps the value as text, with 1 in the value field when that text holds a
    // reference; a number cell keeps an ID or a plain number.
    if (code >= 1000000 && Variables.GetString(code) != kNoStringText) {
      conditionTexts.back() = value;
      conditionValues.back() = valueIsReference ? 1 : 0;
    } else {
      conditionValues.back() = valueIsReference ? ParameterId(value) : ScenarioAtoi(value);
    }
    conditionCodes.back() = code;
    conditionForms.back() = CompileComparison(t[3]);
  } else {
    // Unknown header keys are reported with the file path and add no line.
    ReportError(kDataFolder + path, kErrNoSuchCondition, key);
  }
}

// Every key but the empty field adds one command (a choice run adds two); an unknown key adds a
// command with no ints, which RunStep reports when it gets there.
void ScenarioEvent::ParseBodyLine(const ScenarioTokens& t) {
  const std::string& key = t[0];
  if (key == kEmptyField) return;
  commandInts.emplace_back();
  commandTexts.emplace_back();
  // Here commandIndex counts compiled commands, so it is the index of the command being built.
  ++commandIndex;
  std::vector<int32_t>& ints = commandInts.back();
  std::vector<std::string>& texts = commandTexts.back();
  if (key == kKeySpeaker) {
    std::string speaker = t[1];
    size_t at = SjisFind(speaker, kKeySpeaker);
    // The speaker keyword inside the name and the first "@" become spaces, so a "name@face" field
    // splits into character and face.
    if (at != std::string::npos) speaker.replace(at, sizeof kKeySpeaker - 1, 1, ' ');
    at = SjisFind(speaker, "@");
    if (at != std::string::npos) speaker[at] = ' ';
    const auto words = SplitScenarioWords(speaker);
    const std::string chara = words.empty() ? std::string() : words[0];
    const std::string face = words.size() > 1 ? words[1] : std::string();
    int32_t index = 0;
    if (!FindScenarioName(CharaNameMap, chara, &index)) {
      ReportError(FileLineText(), kErrNoSuchFace, kErrNoSuchFaceDetail);
      // The runner always finds a character, a face and a text.
      ints = {kSpeaker, -1, 0};
      texts = {std::string()};
      return;
    }
    // The face flag is 1 only for the amazed face; a written backslash-n in the text becomes a
    // real line break.
    ints = {kSpeaker, index, face == kFaceAmazed ? 1 : 0};
    texts = {SjisReplaceAll(Field(t[2]), "\\n", "\n")};
  } else if (key == kKeyChoiceRun) {
    // A choice run compiles to two commands, show and then run, so the run reads the chosen index
    // only after the show has finished.
    ints = {kChoiceShow};
    commandInts.push_back({kChoiceRun});
    commandTexts.emplace_back();
    ++commandIndex;
  } else if (key == kKeyChoiceClear) {
    ints = {kChoiceClear};
    // The labels are cleared at compile time, so the chosen index maps onto the adds written since
    // the latest clear.
    choiceLabels.clear();
  } else if (key == kKeyChoiceAdd) {
    ints = {kChoiceAdd, LockCode(t[3])};
    const int32_t n = Variables.GetInt(AlternativeChoiceText);
    // A variable from 0 to 10 picks the alternative text at token n + 4, so 2 reads token 6; any
    // other value gives no alternative.
    const std::string alternative = n >= 0 && n <= 10 ? Field(Token(t, static_cast<size_t>(n) + 4)) : std::string();
    texts = {t[1], alternative};
    choiceLabels.push_back(t[2]);
  } else if (key == kKeyLabel) {
    ints = {kLabel};
    // The label maps to its own command; a jump lands on it and the next step moves past it.
    labels.Set(t[1], commandIndex);
  } else if (key == kKeyJump) {
    ints = {kJump};
    texts = {t[1]};
  } else if (key == kKeyBranch) {
    // Layout: ints hold 30, 1, then id, comparison and joiner for each condition, with one value
    // text per condition. The last condition, lacking and/or, stores no joiner.
    ints = {kBranch, 1};
    // Four tokens per condition: reference, value, comparison and joiner.
    for (size_t i = 1; i < t.size(); i += 4) {
      ints.push_back(ParameterId(t[i]));
      texts.push_back(Token(t, i + 1));
      ints.push_back(CompileComparison(Token(t, i + 2)));
      const std::string& joiner = Token(t, i + 3);
      if (joiner == kJoinAnd) ints.push_back(kJoinAndCode);
      else if (joiner == kJoinOr) ints.push_back(kJoinOrCode);
      else break;
    }
  } else if (key == kKeyElse) {
    ints = {kElse};
  } else if (key == kKeyConditionEnd) {
    ints = {kBranchEnd};
  }
}

// Gives the variable ID of a "${name:word}" reference: -1 (reported) without "${", and 0 for an
// unclosed reference, an unknown word or a missing cell.
int32_t ScenarioEvent::ParameterId(std::string reference) {
  const size_t open = SjisFind(reference, "${");
  if (open == std::string::npos) {
    ReportError(kErrNoStoreTarget, reference, LocationText());
    return -1;
  }
  // An unclosed reference runs to the end of the text and names nothing, as in ParameterValue.
  const size_t close = SjisFind(reference, "}", open + 2);
  // An unclosed reference is not reported here.
  if (close == std::string::npos) return 0;
  std::string chara, word;
  SplitReference(reference, open, close, &chara, &word);
  const int32_t index = ReferenceCharaIndex(chara);
  if (index < 0) {
    ReportError(kErrNoSuchChara, chara, LocationText());
    return 0;
  }
  const int32_t parameter = ParameterNumber(word);
  if (parameter < 0) return 0;
  return CellOrZero(VariableDbCell(ParameterType, index, parameter));
}

// An unknown word is reported and compiles as equality, because code starts at 0.
int32_t ScenarioEvent::CompileComparison(const std::string& token) {
  const std::string word = Field(token);
  int32_t code = 0;
  if (!CompareCode(word, &code))
    ReportError(FileLineText(), kErrNoSuchComparison, word);
  return code;
}

std::string ScenarioEvent::LocationText() const { return FormatText(kLocationFormat, path.c_str(), commandIndex); }

std::string ScenarioEvent::FileLineText() const {
  return FormatText(kFileLineFormat, (kDataFolder + path).c_str(), lineNumber);
}

// The count is the smallest of lastCondition + 1 and the four list sizes, so unequal lists never
// read past an end. Every line must hold; the first failing one returns false.
bool ScenarioEvent::ConditionsHold() {
  const size_t count = std::min({static_cast<size_t>(std::max(lastCondition + 1, 0)), conditionCodes.size(),
                                 conditionValues.size(), conditionForms.size(), conditionTexts.size()});
  for (size_t i = 0; i < count; ++i) {
    const int32_t code = conditionCodes[i];
    const int32_t value = conditionValues[i];
    const int32_t form = conditionForms[i];
    bool holds = true;
    if (code == kPeriod) {
      // Each part is compared on its own, not the date as a whole: lower bound 10630 against
      // current 2, 1, 1 passes the first two parts and fails on 30 <= 1. A zero part is skipped.
      const int32_t bound[3] = {value / 10000, (value % 10000) / 100, value % 100};
      const int32_t current[3] = {Variables.GetInt(DateFirst), Variables.GetInt(DateSecond),
                                  Variables.GetInt(DateThird)};
      if (form != kSingleDate && form != kRangeFirst && form != kRangeSecond) {
        ReportError(kErrPeriodForm, path, "");
        return false;
      }
      for (int k = 0; k < 3 && holds; ++k) {
        if (bound[k] == 0) continue;
        if (form == kSingleDate) holds = bound[k] == current[k];
        else if (form == kRangeFirst) holds = bound[k] <= current[k];
        else holds = bound[k] >= current[k];
      }
    } else if (code == kOccurrence) {
      int32_t other = 0;
      const bool known = FindScenarioName(EventNameMap, conditionTexts[i], &other);
      // Count forms read column 1 of the other event's record; an event with no record counts 0
      // runs.
      if (form == 19 || form == 20 || form == 21) {
        const int64_t c = known ? ReadCell(VariableDbCell(EventRecordType, other, 1)) : 0;
        holds = form == 19 ? c <= value : form == 20 ? c == value : c >= value;
      } else if (form == 9 || form == 10 || form == 11) {
        // Day forms need a record: without one the whole check fails. The days are Today minus
        // column 2, the day of its last run.
        if (!known) return false;
        const int64_t d = static_cast<int64_t>(Variables.GetInt(Today)) -
                          ReadCell(VariableDbCell(EventRecordType, other, 2));
        holds = form == 9 ? d <= value : form == 10 ? d == value : d >= value;
      } else {
        holds = false;
      }
    } else if (code == kOccurrenceLimit) {
      int32_t own = 0;
      // The limit looks up this event's own record by its name; without one the count is 0.
      const int64_t c = FindScenarioName(EventNameMap, name, &own) ? ReadCell(VariableDbCell(EventRecordType, own, 1)) : 0;
      holds = c < value;
    } else {
      // Any other code is a variable ID, and the stored value is read as a variable ID as well.
      holds = Compare(form, Variables.GetInt(code), Variables.GetInt(value));
    }
    if (!holds) return false;
  }
  return true;
}

// Stops at the first later command whose code is listed, with no regard to nesting.
void ScenarioEvent::SkipToNext(std::initializer_list<int32_t> codes) {
  const int32_t n = CommandCount();
  int32_t j = commandIndex + 1;
  for (; j < n; ++j) {
    const auto& ints = commandInts[static_cast<size_t>(j)];
    if (!ints.empty() && std::find(codes.begin(), codes.end(), ints[0]) != codes.end()) break;
  }
  // Stopping one short lets RunStep's increment land on the found command; with none found the
  // index reaches the end and the event is finished.
  commandIndex = j < n ? j - 1 : n;
}

// A known label puts the index on the label command itself; an unknown label or one out of range
// is reported and ends the event.
void ScenarioEvent::JumpToLabel(const std::string& label) {
  int32_t target = 0;
  if (!FindScenarioName(labels, label, &target) || target < 0 || target >= CommandCount()) {
    ReportError(kErrNoSuchLabel, label, LocationText());
    commandIndex = CommandCount();
    return;
  }
  commandIndex = target;
}

// True once the last command has run, false after any other step.
bool ScenarioEvent::RunStep() {
  const int32_t n = CommandCount();
  // This also catches an index set to the count by SkipToNext or JumpToLabel.
  if (commandIndex >= n - 1) return true;
  commandIndex = std::max(commandIndex, NotStarted) + 1;
  // The step that reaches Started only records the run: the count goes up by one and the last-run
  // day becomes Today.
  if (commandIndex == Started) {
    branchTaken = 0;
    const int32_t today = Variables.GetInt(Today);
    int32_t record = 0;
    if (FindScenarioName(EventNameMap, name, &record)) {
      if (auto count = VariableDbCell(EventRecordType, record, 1))
        Variables.SetInt(*count, WrapAdd(Variables.GetInt(*count), 1));
      if (auto last = VariableDbCell(EventRecordType, record, 2)) Variables.SetInt(*last, today);
    } else {
      // A new event takes the next record after the existing data count; without a column-2 cell
      // nothing is recorded and the step ends.
      record = std::max(VariableDb.GetDataCount(EventRecordType), 0);
      if (!VariableDbCell(EventRecordType, record, 2)) return false;  // no room for another record
      EventNameMap.Set(name, record);
      Variables.SetString(*VariableDbCell(EventRecordType, record, 0), name);
      Variables.SetInt(*VariableDbCell(EventRecordType, record, 1), 1);
      Variables.SetInt(*VariableDbCell(EventRecordType, record, 2), today);
    }
    return false;
  }
  const std::vector<int32_t>& ints = commandInts[static_cast<size_t>(commandIndex)];
  const std::vector<std::string>& texts = commandTexts[static_cast<size_t>(commandIndex)];
  if (ints.empty()) {
    ReportError(kErrNoCodeList, path, "");
    return false;
  }
  auto text = [&](size_t i) { return i < texts.size() ? texts[i] : std::string(); };
  auto integer = [&](size_t i) { return i < ints.size() ? ints[i] : 0; };
  EventInterpreter& main = MainInterpreter.interpreter;
  switch (ints[0]) {
    case kSpeaker:
      main.CallCommonEventFromScript(kSpeakerCommonEvent, {integer(1), integer(2)}, {text(0)});
      break;
    case kChoiceClear:
      main.CallCommonEventFromScript(kChoiceCommonEvent, {-1}, {});
      break;
    case kChoiceAdd:
      main.CallCommonEventFromScript(kChoiceCommonEvent, {0, integer(1)}, {text(0), text(1)});
      break;
    case kChoiceShow:
      main.CallCommonEventFromScript(kChoiceCommonEvent, {-2}, {});
      break;
    case kChoiceRun: {
      // An out-of-range choice jumps nowhere, and the event goes on with the next command.
      const int32_t chosen = Variables.GetInt(ChosenChoice);
      if (chosen >= 0 && static_cast<size_t>(chosen) < choiceLabels.size())
        JumpToLabel(choiceLabels[static_cast<size_t>(chosen)]);
      break;
    }
    case kJump:
      JumpToLabel(text(0));
      break;
    case kBranch:
      // branchTaken 1 means an earlier part of this chain already ran, so later branches and the
      // else skip to the end; a branch end resets it.
      if (branchTaken == 1) {
        SkipToNext({kBranchEnd});
      } else if (EvaluateBranch(ints, texts)) {
        branchTaken = 1;
      } else {
        SkipToNext({kBranch, kElse, kBranchEnd});
      }
      break;
    case kElse:
      if (branchTaken == 1) SkipToNext({kBranchEnd});
      else branchTaken = 1;
      break;
    case kBranchEnd:
      branchTaken = 0;
      break;
    default:
      break;
  }
  return false;
}

// Condition k has its ID at 3k + 2, comparison at 3k + 3, joiner at 3k + 4 and value in texts[k].
// With A-and-B-or-C, a false A returns false without looking at C; true A and B return true at B's
// "or".
bool ScenarioEvent::EvaluateBranch(const std::vector<int32_t>& ints, const std::vector<std::string>& texts) {
  // Conditions are read left to right; the first that settles the result ends the test.
  for (size_t k = 0;; ++k) {
    const size_t at = 3 * k + 2;
    if (at >= ints.size()) return false;  // no condition here
    const int32_t id = ints[at];
    const int32_t compare = at + 1 < ints.size() ? ints[at + 1] : 0;
    const std::string value = k < texts.size() ? texts[k] : std::string();
    bool holds = false;
    // IDs from 1000000 whose string is not the marker are text cells: only equal and not equal
    // apply, against the value as written. Number cells compare against the value with references
    // expanded and then converted.
    const std::string cell = id >= 1000000 ? Variables.GetString(id) : std::string(kNoStringText);
    if (cell == kNoStringText) {
      holds = Compare(compare, Variables.GetInt(id), ScenarioAtoi(ParameterValue(value)));
    } else if (compare == 0 || compare == -5) {
      holds = (cell == value) == (compare == 0);
    } else {
      ReportError(kErrTextOrdering, LocationText(), "");
      holds = false;
    }
    // A condition with no joiner, or the last one present, settles the result.
    const int32_t joiner = at + 2 < ints.size() ? ints[at + 2] : 0;
    const bool more = 3 * (k + 1) + 2 < ints.size();
    if (joiner == kJoinAndCode) {
      if (!holds || !more) return holds;
    } else if (joiner == kJoinOrCode) {
      if (holds || !more) return holds;
    } else {
      return holds;
    }
  }
}

// Each "${name:word}" becomes the parameter's value in decimal, so "x${A:word}y" with value 12
// gives "x12y". An unknown word is reported and replaced by nothing, and an unclosed reference
// cuts the text there.
std::string ScenarioEvent::ParameterValue(std::string text) {
  size_t from = 0;
  for (;;) {
    const size_t open = SjisFind(text, "${", from);
    if (open == std::string::npos) return text;
    const size_t close = SjisFind(text, "}", open + 2);
    if (close == std::string::npos) return text.substr(0, open);  // an unclosed reference ends the text
    std::string chara, word;
    SplitReference(text, open, close, &chara, &word);
    const int32_t index = ReferenceCharaIndex(chara);
    std::string value;
    if (index < 0) ReportError(kErrNoSuchChara, chara, LocationText());
    const int32_t parameter = ParameterNumber(word);
    if (parameter < 0) {
      ReportError(kErrNoSuchParameter, text.substr(open + 2, close - open - 2), LocationText());
    } else if (index >= 0) {
      if (auto id = VariableDbCell(ParameterType, index, parameter)) value = std::to_string(Variables.GetInt(*id));
    }
    text.replace(open, close + 1 - open, value);
    // The search resumes after the inserted value, so an inserted value is never scanned again.
    from = open + value.size();
  }
}
