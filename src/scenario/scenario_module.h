#pragma once
// The scenario module: sets of text event files and data files below the data folder, registered, parsed a
// slice at a time, started by their conditions and run one compiled command per step through two common
// events of the game. The interpreter reaches it only through the scenario command.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_index_map.h"

// One event file, compiled.
struct ScenarioEvent {
  // Values of commandIndex outside the command list.
  static constexpr int32_t NotStarted = -2;
  static constexpr int32_t Started = -1;

  std::string path;  // relative to the data folder
  std::string name;
  // One entry per condition line, the same index in all four.
  std::vector<int32_t> conditionCodes;
  std::vector<int32_t> conditionValues;
  std::vector<int32_t> conditionForms;
  std::vector<std::string> conditionTexts;
  int32_t lastCondition = -1;
  int32_t lineNumber = 0;
  // While parsing: the last compiled command. After parsing: NotStarted. While running: the command run last.
  int32_t commandIndex = NotStarted;
  // Per command its integer operands (operand 0 is the code) and its texts.
  std::vector<std::vector<int32_t>> commandInts;
  std::vector<std::vector<std::string>> commandTexts;
  NameIndexMap labels;
  std::vector<std::string> choiceLabels;
  std::string appearanceName;
  std::string appearancePlace;
  int32_t isFree = 0;
  int32_t branchTaken = 0;

  ScenarioEvent(std::string path, int32_t isFree);

  // Compiles the file "Data\\" + path; a missing file is reported and compiles nothing.
  bool Parse();
  // Compiles the bytes of an event file.
  void ParseText(std::string_view bytes);
  // Appends an empty condition line.
  void AddLine();
  // The variable ID of a character parameter named by a reference "${name:parameter}"; -1 when the text
  // holds no reference, 0 for an unknown parameter, a character that is no real character or a reference
  // without its closing "}".
  int32_t ParameterId(std::string reference);
  // The error location line: the file and the command.
  std::string LocationText() const;

  bool ConditionsHold();
  // One step; true when the event has finished.
  bool RunStep();
  bool EvaluateBranch(const std::vector<int32_t>& ints, const std::vector<std::string>& texts);
  // The text with every character-parameter reference replaced by the parameter's value.
  std::string ParameterValue(std::string text);

 private:
  void ParseHeaderLine(const std::array<std::string, 15>& tokens, bool* headerDone);
  void ParseBodyLine(const std::array<std::string, 15>& tokens);
  // The comparison of a comparison word; a word outside the four is reported and compares for equality,
  // as a missing word does.
  int32_t CompileComparison(const std::string& token);
  // The file and line being compiled, for reports.
  std::string FileLineText() const;
  // Moves commandIndex to the label's command; a label that does not exist is reported and ends the event.
  void JumpToLabel(const std::string& label);
  // Moves commandIndex to just before the next command with one of the codes (to the end when none).
  void SkipToNext(std::initializer_list<int32_t> codes);
  int32_t CommandCount() const { return static_cast<int32_t>(commandInts.size()); }
};

// One data file of a set.
struct ScenarioDataFile {
  std::string path;
  int32_t kind = 0;
  int32_t dbType = -1;
  int32_t blockState = -1;

  ScenarioDataFile(std::string path, int32_t kind) : path(std::move(path)), kind(kind) {}

  // Reads the file "Data\\" + path; a missing file is reported.
  bool Parse();
  // Reads the bytes of a data file.
  void ParseText(std::string_view bytes);

 private:
  // The block reader of the kind; false ends the reading of the file.
  bool ReadBlockLine(const std::array<std::string, 15>& tokens);
};

class ScenarioModule {
 public:
  // The lists, in the order of their parse positions.
  enum List { AutoOfficial = 0, FreeOfficial = 1, AutoOther = 2, FreeOther = 3 };
  // How long one parse step may go on starting files, in milliseconds.
  static constexpr int64_t ParseSliceMs = 20;
  // A place's record holds the count, the name list and this many published events.
  static constexpr int32_t MaxPublishedPerPlace = 49;

  std::vector<ScenarioEvent> autoOfficialEvents;
  std::vector<ScenarioEvent> autoOtherEvents;
  std::vector<ScenarioEvent> freeOfficialEvents;
  std::vector<ScenarioEvent> freeOtherEvents;
  std::vector<ScenarioDataFile> dataFiles;
  // Parse positions of autoOfficial, freeOfficial, autoOther, freeOther and the data files.
  std::array<int32_t, 5> parsePositions{};
  // Entries the last registration of each event list added.
  std::array<int32_t, 4> registeredCounts{};
  std::array<uint8_t, 20> foundFlags{};
  int32_t totalFiles = 0;
  std::vector<std::vector<ScenarioEvent>> runQueue;

  bool RunStep();
  void StartFreeEvent(std::string text);
  void LoadSet(std::string setName);
  void AddDataFolder(std::string setName, std::string folderName, int32_t kind, int32_t listMode);
  int32_t ParseStep();
  void QueueAutoEvents();
  void PublishFreeEvents();
  void PublishFreeEvent(std::string appearanceName, std::string appearancePlace, std::string path);
  // Rebuilds the name tables and empties the registered files.
  void BuildNameMaps();
  // Rebuilds the seven name tables from the variable database (also after every reload of it).
  static void RebuildNameTables();

 private:
  std::vector<ScenarioEvent>& EventList(List list);
  // Registers the event files named by a folder's list file; false when there is none.
  bool RegisterFromList(const std::string& set, const char* folder, List list);
  void RegisterFromScan(const std::string& set, const char* folder, List list);
  void AddEvent(List list, std::string path);
  void AddDataFile(std::string path, int32_t kind);
  // Empties one event list for a new registration.
  void ResetList(List list);
};

extern ScenarioModule Scenario;

class EventInterpreter;
// The scenario command (10001), the interpreter's one way into Scenario: operand 1 picks the operation
// (run a step or a free event, load a set, parse, queue the automatic events, publish the free events,
// build the name maps). Start-up installs it as the interpreter's handler of the command.
bool ScenarioCommand(EventInterpreter& in);

// Reads a name table: true and the index when the name has an entry.
bool FindScenarioName(const NameIndexMap& table, const std::string& name, int32_t* index);
