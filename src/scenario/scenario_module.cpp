// The scenario module: registering a set's files, parsing them in slices, queuing and publishing events by
// their start conditions, running the queue a step at a time, and the name tables.
#include "scenario/scenario_module.h"

#include <algorithm>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/globals.h"
#include "data/database.h"
#include "interpreter/variable_store.h"
#include "platform/window.h"
#include "scenario/scenario_files.h"
#include "scenario/scenario_ids.h"
#include "scenario/scenario_lines.h"
#include "scenario/scenario_texts.h"

using namespace scenario_ids;

ScenarioModule Scenario;

namespace {

// The data folders of a set, by kind.
constexpr const char* kDataFolders[6] = {"CharaData", "School", "Circle", "Home", "EvPosition", "Training"};

// The first word of each line of a list file, up to the first empty line.
std::vector<std::string> ListWords(const std::string& bytes) {
  std::vector<std::string> words;
  for (const std::string& line : SplitScenarioLines(bytes)) {
    if (line.empty()) break;
    auto lineWords = SplitScenarioWords(line);
    if (!lineWords.empty()) words.push_back(lineWords[0]);
  }
  return words;
}

}  // namespace

std::vector<ScenarioEvent>& ScenarioModule::EventList(List list) {
  switch (list) {
    case AutoOfficial: return autoOfficialEvents;
    case FreeOfficial: return freeOfficialEvents;
    case AutoOther: return autoOtherEvents;
    case FreeOther: return freeOtherEvents;
  }
  return autoOfficialEvents;
}

void ScenarioModule::ResetList(List list) {
  // A new registration replaces the list's earlier one, so nothing registered before is parsed again.
  EventList(list).clear();
  parsePositions[list] = 0;
  registeredCounts[list] = 0;
}

void ScenarioModule::AddEvent(List list, std::string path) {
  if (!IsConfinedScenarioPath(path)) return;
  const int32_t free = list == FreeOfficial || list == FreeOther ? 1 : 0;
  EventList(list).emplace_back(std::move(path), free);
  ++registeredCounts[list];
}

void ScenarioModule::AddDataFile(std::string path, int32_t kind) {
  if (!IsConfinedScenarioPath(path)) return;
  // A file registered before (by an earlier registration of the set) is not read again.
  for (const ScenarioDataFile& file : dataFiles)
    if (file.path == path) return;
  dataFiles.emplace_back(std::move(path), kind);
}

bool ScenarioModule::RegisterFromList(const std::string& set, const char* folder, List list) {
  const std::string base = set + "\\" + folder + "\\";
  auto bytes = ReadScenarioFile(base + kListFile);
  if (!bytes) return false;
  for (std::string& word : ListWords(*bytes)) AddEvent(list, base + word);
  return true;
}

void ScenarioModule::RegisterFromScan(const std::string& set, const char* folder, List list) {
  const std::string base = set + "\\" + folder;
  for (std::string& name : ListScenarioFolder(base, kFilePattern)) AddEvent(list, base + "\\" + name);
}

void ScenarioModule::LoadSet(std::string set) {
  foundFlags.fill(0);
  if (!IsConfinedScenarioPath(set)) return;
  const bool official = set == kOfficialSet;
  const List autoList = official ? AutoOfficial : AutoOther;
  const List freeList = official ? FreeOfficial : FreeOther;
  ResetList(autoList);
  ResetList(freeList);
  if (official) {
    if (RegisterFromList(set, kEventAutoFolder, AutoOfficial)) foundFlags[0] = 1;
    if (RegisterFromList(set, kEventFreeFolder, FreeOfficial)) foundFlags[1] = 1;
    for (int32_t kind = 0; kind < 6; ++kind) AddDataFolder(set, kDataFolders[kind], kind, 1);
  }
  if (!foundFlags[0]) RegisterFromScan(set, kEventAutoFolder, autoList);
  if (!foundFlags[1]) RegisterFromScan(set, kEventFreeFolder, freeList);
  for (int32_t kind = 0; kind < 6; ++kind) AddDataFolder(set, kDataFolders[kind], kind, 0);
  // The data files' parse position stays: files registered before are not read again.
}

void ScenarioModule::AddDataFolder(std::string set, std::string folder, int32_t kind, int32_t listMode) {
  if (kind < 0 || kind > 5) return;
  const std::string base = set + "\\" + folder;
  if (listMode == 0) {
    if (foundFlags[2 + kind]) return;
    if (!IsScenarioFolder(base)) return;
    foundFlags[2 + kind] = 1;
    for (std::string& name : ListScenarioFolder(base, kFilePattern)) AddDataFile(base + "\\" + name, kind);
    return;
  }
  auto bytes = ReadScenarioFile(base + "\\" + kListFile);
  if (!bytes) return;
  foundFlags[2 + kind] = 1;
  for (std::string& word : ListWords(*bytes)) AddDataFile(base + "\\" + word, kind);
}

int32_t ScenarioModule::ParseStep() {
  int64_t total = static_cast<int64_t>(dataFiles.size());
  for (int32_t count : registeredCounts) total += count;
  totalFiles = SaturateToInt(total);
  const int64_t start = GetClockMilliseconds();
  // Files are started while the slice lasts; when nothing is left to parse the frame is given back at once.
  while (GetClockMilliseconds() - start < ParseSliceMs) {
    bool parsed = false;
    for (List list : {AutoOfficial, FreeOfficial, AutoOther, FreeOther}) {
      std::vector<ScenarioEvent>& events = EventList(list);
      int32_t& position = parsePositions[list];
      if (position < registeredCounts[list] && static_cast<size_t>(position) < events.size()) {
        events[static_cast<size_t>(position++)].Parse();
        parsed = true;
        break;
      }
    }
    if (!parsed && static_cast<size_t>(parsePositions[4]) < dataFiles.size()) {
      dataFiles[static_cast<size_t>(parsePositions[4]++)].Parse();
      parsed = true;
    }
    if (!parsed) break;
  }
  int64_t done = 0;
  for (int32_t position : parsePositions) done += position;
  return SaturateToInt(done);
}

void ScenarioModule::QueueAutoEvents() {
  for (List list : {AutoOfficial, AutoOther}) {
    for (ScenarioEvent& event : EventList(list))
      if (event.ConditionsHold()) runQueue.push_back({event});
  }
}

void ScenarioModule::PublishFreeEvents() {
  for (List list : {FreeOfficial, FreeOther}) {
    for (ScenarioEvent& event : EventList(list))
      if (event.ConditionsHold()) PublishFreeEvent(event.appearanceName, event.appearancePlace, event.path);
  }
}

void ScenarioModule::PublishFreeEvent(std::string name, std::string place, std::string path) {
  int32_t p = 0;
  if (!FindScenarioName(PositionNameMap, place, &p) || !VariableDbCell(PlaceType, p, 0)) {
    ReportError(kErrNoSuchPlace, place, path);
    return;
  }
  const int32_t base = *VariableDbCell(PlaceType, p, 0);
  int32_t n = std::max(Variables.GetInt(base), 0);
  // Contents 2 to 99 hold the published events: a full place takes no more.
  if (n >= MaxPublishedPerPlace) {
    ReportError(kErrPlaceFull, place, path);
    return;
  }
  Variables.SetInt(base, n + 1);
  Variables.SetString(base + 1, Variables.GetString(base + 1) + "\n" + name);
  Variables.SetString(base + 2 + 2 * n, name);
  Variables.SetString(base + 3 + 2 * n, path);
}

void ScenarioModule::StartFreeEvent(std::string text) {
  runQueue.clear();
  for (char& c : text)
    if (c == '/') c = '\\';
  for (List list : {FreeOfficial, FreeOther}) {
    for (ScenarioEvent& event : EventList(list))
      if (event.path == text) runQueue.push_back({event});
  }
}

bool ScenarioModule::RunStep() {
  if (runQueue.empty()) return false;
  std::vector<ScenarioEvent>& stack = runQueue.front();
  if (stack.empty() || stack.back().RunStep()) {
    if (!stack.empty()) stack.pop_back();
    if (stack.empty()) runQueue.erase(runQueue.begin());
  }
  return true;
}

void ScenarioModule::BuildNameMaps() {
  for (List list : {AutoOfficial, FreeOfficial, AutoOther, FreeOther}) ResetList(list);
  dataFiles.clear();
  parsePositions.fill(0);
  RebuildNameTables();
}

void ScenarioModule::RebuildNameTables() {
  struct Table {
    NameIndexMap* map;
    int32_t type;
  };
  const Table tables[] = {{&CharaNameMap, 0},  {&SchoolNameMap, 11}, {&CircleNameMap, 12}, {&HomeNameMap, 13},
                          {&FlagNameMap, 18},  {&EventNameMap, 17},  {&PositionNameMap, 19}};
  for (const Table& table : tables) table.map->Clear();
  // The fixed entries; the hero is character 0 whatever type 0 holds, and that record's own name does not
  // name it.
  CharaNameMap.Set(kCharaNone, -1);
  CharaNameMap.Set(kCharaCentre, -2);
  CharaNameMap.Set(kCharaHero, 0);
  for (const Table& table : tables) {
    // A type without contents has no names (and reading them would report every record).
    const int32_t count = VariableDb.GetContentCount(table.type) > 0 ? VariableDb.GetDataCount(table.type) : 0;
    for (int32_t i = table.type == CharaType ? 1 : 0; i < count; ++i) {
      const std::string name = VariableDb.GetString(table.type, i, 0);
      int32_t existing = 0;
      if (!FindScenarioName(*table.map, name, &existing)) table.map->Set(name, i);
    }
  }
}
