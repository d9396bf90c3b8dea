// Feeds arbitrary bytes to the save reader as a slot's file, in every section. A file that reads is
// written again from its record and must read back to the same record.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/error_report.h"
#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/variable_store.h"
#include "platform/files.h"
#include "platform/services.h"
#include "save/save_slots.h"
#include "support/fuzz_setup.h"
#include "writers/database_writer.h"

namespace {

std::filesystem::path game;

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SetUpGame() {
  game = fuzz_support::ScratchFolder("save");
  Database db;
  DbTypeData type;
  type.contentCodes = {1000, 2000};
  db.types = {type};
  db.definitions.resize(1);
  WriteFile(game / "Data" / "BasicData" / "CDataBase.project", BuildDatabaseProject(db));
  SetGameRoot(game.string());
  DataFolder = "Data\\";
  GameSettings.strings.assign(8, std::string());
  GameSettings.strings[0] = "Fuzz";
  VariableDb = db;
  error_report_testing::SetRecording(true);
}

std::vector<uint8_t> RecordBytes(SaveSlotRecord& record) {
  CurrentReplay.codes = {250};
  CurrentReplay.values = {0};
  CrtSeed(1);
  return BuildSaveImage(record.Parts(), {0, 0, 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  if (game.empty()) SetUpGame();
  NextRandom(2, 1);
  std::vector<uint8_t> image(data, data + size);
  // Even first bytes make a plain file, so that mutations reach the sections.
  if (size >= 20 && (data[0] & 1) == 0) image[0] = image[3] = image[9] = 0;
  WriteFile(game / "Save" / "SaveData01.sav", image);

  SaveSlotManager slots;
  const bool loaded = slots.Load(1, false, false, kDefaultSaveBaseName);
  error_report_testing::TakeReports();
  if (!loaded) return 0;
  // What reads is written again, read again and written the same.
  const std::vector<uint8_t> first = RecordBytes(slots.Record(1));
  WriteFile(game / "Save" / "SaveData02.sav", first);
  if (!slots.Load(2, false, false, kDefaultSaveBaseName)) std::abort();
  error_report_testing::TakeReports();
  const std::vector<uint8_t> second = RecordBytes(slots.Record(2));
  if (second != first) std::abort();
  return 0;
}
