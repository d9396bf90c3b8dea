/*
 * Builds a complete small game folder whose common events drive a scenario set through scenario
 * commands (code 10001) and log what the set's events do. Command lists come from helpers: Line
 * makes one command, JumpIf makes a conditional jump back to a label, and Log adds to a string and
 * saves it to the log file. Driver, SpeakerEvent and ChoiceEvent become common events 0, 45 and
 * 46. ScenarioVariableDatabase supplies the names and numbers that the set's texts refer to, and
 * WriteSet writes the set's Shift-JIS text files. WriteScenarioGame writes everything and returns
 * false if any write failed.
 */
#include "writers/scenario_game.h"

#include <fstream>

#include "common/sjis.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "data/tile_set.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/event_command_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace {

// Short alias for MakeEventCommand, which keeps the lists below compact.
EventCommand Line(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  return MakeEventCommand(indent, std::move(operands), std::move(strings));
}

// Event command lines used here.
constexpr int32_t kVariableOperation = 121;
constexpr int32_t kStringOperation = 122;
constexpr int32_t kBranch = 111;
constexpr int32_t kCase = 401;
constexpr int32_t kBranchEnd = 499;
constexpr int32_t kLabel = 212;
constexpr int32_t kJump = 213;
constexpr int32_t kScenario = 10001;
// Branch flags: the right operand taken as written, and the comparisons.
constexpr int32_t kLiteralRight = 0x10;
constexpr int32_t kEqual = 2;
constexpr int32_t kNotEqual = 5;
// String operation options: append a literal, write the string to a file.
constexpr int32_t kAppendLiteral = 1 << 8;
constexpr int32_t kWriteFile = 6 << 8;
constexpr int32_t kLogString = 3000000;
constexpr int32_t kThisCommonSelf0 = 1600000;

// Always carries exactly one string, which is empty when no text is given.
EventCommand Scenario(int indent, int32_t operation, const std::string& text = std::string()) {
  return Line(indent, {kScenario, operation}, {text});
}

// "if left op right: jump to label" as a one-case branch.
std::vector<EventCommand> JumpIf(int32_t left, int32_t right, int32_t flags, const std::string& label) {
  // A branch with one condition: case 1 holds the jump and a closing Line(1, {0}), then comes the
  // branch end. The lines are fixed at indents 0 and 1, and JumpIf is used only at top level here.
  return {Line(0, {kBranch, 1, left, right, flags}), Line(0, {kCase, 1}), Line(1, {kJump}, {label}), Line(1, {0}),
          Line(0, {kBranchEnd})};
}

void Append(std::vector<EventCommand>& list, const std::vector<EventCommand>& more) {
  list.insert(list.end(), more.begin(), more.end());
}

// Appends a text to the log string and writes the string to the log file.
std::vector<EventCommand> Log(int indent, const std::string& text) {
  // Both lines work on the same string, kLogString: the text is added first, then the whole string
  // is written to kScenarioLogFile.
  return {Line(indent, {kStringOperation, kLogString, kAppendLiteral, 0}, {text}),
          Line(indent, {kStringOperation, kLogString, kWriteFile, 0}, {kScenarioLogFile})};
}

std::vector<EventCommand> Driver() {
  std::vector<EventCommand> list = {Scenario(0, 5), Scenario(0, 1, "DataOfficial"), Line(0, {kLabel}, {"parse"}),
                                    Scenario(0, 2)};
  // Repeats operation 2 while the two operands differ; without kLiteralRight, the right operand is
  // not taken as written.
  Append(list, JumpIf(2800000, 2800001, kNotEqual, "parse"));
  list.push_back(Scenario(0, 3));
  list.push_back(Scenario(0, 4));
  list.push_back(Line(0, {kLabel}, {"auto"}));
  list.push_back(Scenario(0, 0));
  // Repeats operation 0 until 2800002 equals the literal 0.
  Append(list, JumpIf(2800002, 0, kLiteralRight | kNotEqual, "auto"));
  // Free events are named with "/" as well as "\".
  list.push_back(Scenario(0, 0, "DataOfficial/Event_Free/f1.txt"));
  list.push_back(Line(0, {kLabel}, {"free"}));
  list.push_back(Scenario(0, 0));
  Append(list, JumpIf(2800002, 0, kLiteralRight | kNotEqual, "free"));
  // Normal variable 0 = 1 ends the autorun.
  list.push_back(Line(0, {kVariableOperation, 2000000, 1, 0, 0}));
  // Every list here closes with a code-0 line at indent 0.
  list.push_back(Line(0, {0}));
  return list;
}

std::vector<EventCommand> SpeakerEvent() {
  // The doubled backslashes leave single ones in the string, so the text holds \cself[0],
  // \cself[1] and \cself[5] as written.
  std::vector<EventCommand> list = Log(0, "45:\\cself[0]:\\cself[1]:\\cself[5]\n");
  list.push_back(Line(0, {0}));
  return list;
}

std::vector<EventCommand> ChoiceEvent() {
  // A three-condition branch comparing kThisCommonSelf0 with the literals -1, 0 and -2; cases 1 to
  // 3 follow the conditions in that order.
  std::vector<EventCommand> list = {Line(0, {kBranch, 3, kThisCommonSelf0, -1, kLiteralRight | kEqual, kThisCommonSelf0,
                                             0, kLiteralRight | kEqual, kThisCommonSelf0, -2, kLiteralRight | kEqual}),
                                    Line(0, {kCase, 1})};
  Append(list, Log(1, "46:clear\n"));
  list.push_back(Line(1, {0}));
  list.push_back(Line(0, {kCase, 2}));
  Append(list, Log(1, "46:add:\\cself[1]:\\cself[5]:\\cself[6]\n"));
  list.push_back(Line(1, {0}));
  list.push_back(Line(0, {kCase, 3}));
  Append(list, Log(1, "46:show\n"));
  // The player "chooses" the second choice.
  list.push_back(Line(1, {kVariableOperation, 2800003, 1, 0, 0}));
  list.push_back(Line(1, {0}));
  list.push_back(Line(0, {kBranchEnd}));
  list.push_back(Line(0, {0}));
  return list;
}

// A row with no integers and one text, converted to Shift-JIS.
DbRow Named(const char* utf8) { return {{}, {Utf8ToSjis(utf8)}}; }

}  // namespace

Database ScenarioVariableDatabase() {
  Database db;
  // 21 types, so indexes 0 to 20 exist; types not set here keep their defaults.
  db.types.resize(21);
  db.types[0] = MakeDbType({2000}, {Named("主人公"), Named("太郎"), Named("花子")});
  const DbRow parameters{{0, 0, 0, 0, 0, 0}, {}};
  DbRow taro = parameters;
  taro.integers[0] = 7;  // 筋力
  DbRow hanako = parameters;
  hanako.integers[5] = 4;  // 魅力
  db.types[2] = MakeDbType({1000, 1001, 1002, 1003, 1004, 1005}, {parameters, taro, hanako});
  // Type 17 has three fields and no records.
  db.types[17] = MakeDbType({2000, 1000, 1001}, {});
  db.types[19] = MakeDbType({2000}, {Named("校庭"), Named("教室")});
  std::vector<int32_t> published = {1000};
  // Type 20 gets 100 fields: 1000, then 2000 to 2098.
  for (int32_t i = 0; i < 99; ++i) published.push_back(2000 + i);
  // Each record matches that layout: one integer and 99 empty texts.
  const DbRow place{{0}, std::vector<std::string>(99)};
  db.types[20] = MakeDbType(published, {place, place});
  AddBlankDefinitions(db);
  return db;
}

namespace {

bool WriteSet(const std::filesystem::path& data) {
  const std::filesystem::path set = data / "DataOfficial";
  bool ok = true;
  // ok is updated as write && ok, so every file is still written after a failure, and the result
  // is false if any write failed.
  auto file = [&](const char* relative, const std::vector<std::string>& lines) {
    ok = WriteScenarioTextFile(set / relative, lines) && ok;
  };
  // Three automatic events named by the list (the third's period never holds).
  file("Event_Auto/list.txt", {"a1.txt", "a2.txt", "a3.txt  (never starts)"});
  // The branch reads 太郎's 筋力, set to 7 in ScenarioVariableDatabase; a2 below reads 花子's 魅力, set to
  // 4.
  file("Event_Auto/a1.txt", {"イベント名,始まり", ",the header ends here", "条件終了",
                             "＠,太郎,おはよう", "＠,花子＠あきれ,遅刻よ\\nまったく", "選択肢初期化",
                             "選択肢追加,走る,RUN", "選択肢追加,歩く,WALK,ロック", "選択肢実行", "ラベル,RUN",
                             "＠,太郎,走った", "ジャンプ,END", "ラベル,WALK", "＠,太郎,歩いた", "ラベル,END",
                             "条件分岐,${太郎:筋力},5,以上", "＠,太郎,強い", "条件以外", "＠,太郎,弱い", "条件終了"});
  file("Event_Auto/a2.txt", {"イベント名,二番", "変数比較,${花子:魅力},3,以上", "条件終了", "＠,主人公,二番目"});
  file("Event_Auto/a3.txt", {"イベント名,三番", "期間,12", "条件終了", "＠,太郎,出ない"});
  // Two free events, found by a scan of the folder (it has no list).
  file("Event_Free/f1.txt", {"出現名,散歩", "出現位置,校庭", "条件終了", "＠,太郎,散歩中"});
  file("Event_Free/f2.txt", {"出現名,昼寝", "出現位置,教室", "条件終了", "＠,花子,昼寝中"});
  // One data file of each kind; the character folder has a list.
  file("CharaData/list.txt", {"chara.txt"});
  file("CharaData/chara.txt", {"キャラ名,太郎"});
  file("School/school.txt", {"キャラ名,学園"});
  file("Circle/circle.txt", {"サークル名,部活"});
  file("Home/home.txt", {"ホーム名,自宅"});
  file("EvPosition/position.txt", {"位置名,校庭"});
  file("Training/training.txt", {"コマンド名,走り込み"});
  return ok;
}

}  // namespace

bool WriteScenarioTextFile(const std::filesystem::path& path, const std::vector<std::string>& utf8Lines) {
  std::error_code error;
  // Folder errors are ignored here; a failed open shows in the stream state that is returned.
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  // Every line, the last one included, ends in CR LF.
  for (const std::string& line : utf8Lines) out << Utf8ToSjis(line) << "\r\n";
  return static_cast<bool>(out);
}

bool WriteScenarioGame(const std::filesystem::path& folder) {
  const std::filesystem::path data = folder / "Data";
  const std::filesystem::path basic = data / "BasicData";
  std::error_code error;
  // Folder errors are ignored; the writes below fail instead and report it.
  std::filesystem::create_directories(basic, error);
  std::filesystem::create_directories(data / "MapData", error);
  GameSettingsRecord settings;
  settings.title() = "Scenario";
  settings.tileSize() = 32;
  settings.framesPerSecond() = 60;
  // Game.dat uses the default options, seed 1 and scrambled, so its bytes are the same on every
  // run.
  bool ok = WriteGameDat(folder / "Game.dat", settings);
  {
    // The inner scope closes Game.ini before the other files are written, and its last entry has
    // no line end.
    std::ofstream ini(folder / "Game.ini", std::ios::binary);
    ini << "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=\r\nProxyPort=\r\n"
           "ScreenShotFlag=1";
    ok = ok && static_cast<bool>(ini);
  }
  // Each write is evaluated before && ok, so one failure does not skip the files after it.
  ok = WriteDatabaseFiles(basic, "SysDataBase", MinimalSystemDatabase()) && ok;
  ok = WriteDatabaseFiles(basic, "DataBase", Database()) && ok;
  ok = WriteDatabaseFiles(basic, "CDataBase", ScenarioVariableDatabase()) && ok;
  CommonEventList events;
  // 47 events, so indexes 45 and 46 exist.
  events.Resize(47);
  events.events[0].commands = Driver();
  events.events[0].trigger = 0x21;  // autorun while normal variable 0 == 0
  events.events[0].conditionVariable = 2000000;
  events.events[0].compareValue = 0;
  events.events[45].commands = SpeakerEvent();
  events.events[46].commands = ChoiceEvent();
  ok = WriteCommonEventFile(basic / "CommonEvent.dat", events) && ok;
  TileSetList sets;
  // Tile set 0 gets 16 flags and 16 tags, all zero.
  sets.sets[0].flags.assign(16, 0);
  sets.sets[0].tags.assign(16, 0);
  ok = WriteTileSetFile(basic / "TileSetData.dat", sets) && ok;
  MapData map;
  map.AllocateLayers(true, 0, 0);
  // The map uses the default DataFileScramble, which seeds from the clock, so unlike Game.dat its
  // bytes differ between runs.
  ok = WriteMapFile(data / "MapData" / "Map000.mps", map) && ok;
  // WriteSet is evaluated first in this expression, so the set is written even after an earlier
  // failure.
  return WriteSet(data) && ok;
}
