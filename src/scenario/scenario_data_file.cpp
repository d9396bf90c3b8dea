// Data files: character, school, circle, home, event-position and training files. Each kind knows one
// block line, which names a block and is shown in a message box; every other line is reported.
#include "common/error_report.h"
#include "platform/services.h"
#include "scenario/scenario_files.h"
#include "scenario/scenario_lines.h"
#include "scenario/scenario_module.h"
#include "scenario/scenario_texts.h"

namespace {

struct DataKind {
  int32_t dbType;
  const char* keyword;
  const char* caption;
  const char* firstLineError;
  const char* noSuchError;
};

// By kind 0-5; schools are read with the character reader.
constexpr DataKind kKinds[6] = {
    {0, kKeyCharaName, kCaptionCharaName, kErrCharaFirst, kErrCharaNoSuch},
    {11, kKeyCharaName, kCaptionCharaName, kErrCharaFirst, kErrCharaNoSuch},
    {12, kKeyCircleName, kCaptionCharaName, kErrCircleFirst, kErrCircleNoSuch},
    {13, kKeyHomeName, kCaptionCharaName, kErrHomeFirst, kErrHomeNoSuch},
    {19, kKeyPositionName, kCaptionEvPosition, kErrPositionFirst, kErrPositionNoSuch},
    {8, kKeyCommandName, kCaptionTraining, kErrTrainingFirst, kErrTrainingNoSuch},
};

const DataKind& KindOf(int32_t kind) { return kKinds[kind >= 0 && kind < 6 ? kind : 0]; }

}  // namespace

bool ScenarioDataFile::Parse() {
  dbType = KindOf(kind).dbType;
  auto bytes = ReadScenarioFile(path);
  if (!bytes) {
    ReportError(kErrMissingDataFile, kDataFolder + path, "");
    return true;
  }
  ParseText(*bytes);
  return true;
}

void ScenarioDataFile::ParseText(std::string_view bytes) {
  dbType = KindOf(kind).dbType;
  for (const std::string& line : SplitScenarioLines(bytes)) {
    const ScenarioTokens tokens = TokenizeScenarioLine(line);
    if (tokens[0].empty() || tokens[0] == kEmptyField) continue;
    if (!ReadBlockLine(tokens)) break;
  }
}

bool ScenarioDataFile::ReadBlockLine(const ScenarioTokens& tokens) {
  const DataKind& k = KindOf(kind);
  if (tokens[0] == k.keyword) {
    ShowMessageBox(tokens[1], k.caption, MB_KIND_OK);
    blockState = 1;
    return true;
  }
  if (blockState == -1) ReportError(path, k.firstLineError, tokens[0]);
  if (tokens[0] == kPlaceholderLine) return false;
  // The line is reported and reading goes on with the next one.
  ReportError(path, k.noSuchError, tokens[0]);
  return true;
}
