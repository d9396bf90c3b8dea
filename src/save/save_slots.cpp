#include "save/save_slots.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "common/format.h"
#include "data/byte_cursor.h"
#include "data/game_settings.h"
#include "data/scramble.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_cache.h"
#include "graphics/text_resources.h"
#include "interpreter/id_range.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/services.h"
#include "save/save_messages.h"
#include "common/error_report.h"
#include "core/globals.h"

SaveSlotManager SaveSlots{SaveSlotManager::BeforeKitStart{}};

namespace {

constexpr uint8_t kSaveTag = 25;
// The capacity a save image is built in (a larger one still grows).
constexpr size_t kSaveImageReserve = 5'120'000;
constexpr char kSaveFolder[] = "Save";

// The self variables of the running event and common event mean nothing inside a save.
bool IsRunningEventSelfId(int32_t id) {
  return (id >= 1100000 && id < 1200000) || (id >= 1600000 && id < 1700000);
}
bool IsCommonSelfId(int32_t id) { return id >= 1600000 && id < 1700000; }

// A save that could not be written, with what is true of the file it was to replace: kept where there is
// one, and otherwise that nothing was saved.
void ReportSaveNotWritten(const std::string& fileName) {
  const bool earlierFile = GetGameEntryKind(fileName) == GameEntryKind::File;
  ReportError(kSaveNotWritten, fileName, earlierFile ? kPreviousSaveKept : kNothingSaved);
}

void ReportOutOfRangeSlot(int32_t slot) {
  if (!TestPlayFlag) return;
  ReportError(FormatText(kSlotOutOfRangeFormat, slot), FormatErrorLocation(), std::string());
}

// The game title as the title block carries it (up to its first NUL).
std::string GameTitle() {
  if (GameSettings.strings.empty()) return std::string();
  const std::string& title = GameSettings.strings[0];
  return title.substr(0, title.find('\0'));
}

void CopySnapshot(const SnapshotParts& from, const SnapshotParts& to) {
  *to.map = *from.map;
  *to.system = *from.system;
  *to.music = *from.music;
  *to.variables = *from.variables;
  to.variables->systemState = to.system;
  *to.hero = *from.hero;
  *to.pictures = *from.pictures;
  *to.variableDb = *from.variableDb;
}

SnapshotParts LiveParts() {
  return {&CurrentMap, &MainInterpreter, &CurrentMusic, &Variables, &Hero, &Pictures, &VariableDb};
}

// Moves the live game's records into `aside` and leaves fresh ones in their place. The records are moved,
// not copied: every interpreter of the live game (the main one, the parallel pages' and the common-event
// runners', and the called children of each) stays the same object with the same identity, so that a
// window or a wait that names one finds it again once the records are moved back.
void SetLiveGameAside(GameSnapshot& aside) {
  aside.map = std::move(CurrentMap);
  CurrentMap = MapState();
  aside.system = std::move(MainInterpreter);
  MainInterpreter = SystemState();
  aside.music = CurrentMusic;
  CurrentMusic = MusicNumbers();
  aside.variables = std::move(Variables);
  aside.variables.systemState = &aside.system;
  Variables = VariableStore();
  Variables.systemState = &MainInterpreter;
  aside.hero = std::move(Hero);
  Hero = HeroCharacter();
  aside.pictures = std::move(Pictures);
  Pictures = PictureList();
  const int32_t dbVersion = VariableDb.formatVersion;
  aside.variableDb = std::move(VariableDb);
  VariableDb = Database();
  VariableDb.formatVersion = dbVersion;
}

// The records set aside become the live game again, interpreters and all.
void TakeLiveGameBack(GameSnapshot& aside) {
  CurrentMap = std::move(aside.map);
  MainInterpreter = std::move(aside.system);
  CurrentMusic = aside.music;
  Variables = std::move(aside.variables);
  Variables.systemState = &MainInterpreter;
  Hero = std::move(aside.hero);
  Pictures = std::move(aside.pictures);
  VariableDb = std::move(aside.variableDb);
}

// Releases the save cursor's hold on an image that is about to go away.
struct SaveCursorRelease {
  ~SaveCursorRelease() {
    SaveCursor.Clear();
    SaveCursor.ClearOverrun();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Records

int32_t WriteSnapshotSections(const SnapshotParts& p) {
  p.map->WriteState();
  p.system->WriteState(*p.music);
  const int32_t stringsCut = p.variables->WriteState();
  p.hero->WriteState();
  p.pictures->WriteState();
  p.variableDb->WriteValuesSection();
  return stringsCut;
}

GameSnapshot::GameSnapshot() { variables.systemState = &system; }

GameSnapshot::GameSnapshot(const GameSnapshot& other)
    : map(other.map),
      system(other.system),
      music(other.music),
      variables(other.variables),
      hero(other.hero),
      pictures(other.pictures),
      variableDb(other.variableDb) {
  variables.systemState = &system;
}

GameSnapshot& GameSnapshot::operator=(const GameSnapshot& other) {
  if (this == &other) return *this;
  map = other.map;
  system = other.system;
  music = other.music;
  variables = other.variables;
  variables.systemState = &system;
  hero = other.hero;
  pictures = other.pictures;
  variableDb = other.variableDb;
  return *this;
}

SnapshotParts GameSnapshot::Parts() { return {&map, &system, &music, &variables, &hero, &pictures, &variableDb}; }

SaveSlotRecord::SaveSlotRecord() { system.recordValid = 0; }

void SaveSlotRecord::ResetSnapshot() {
  map.Reset();
  variables = VariableStore();
  hero = HeroCharacter();
  system = SystemState();
  music = MusicNumbers();
  pictures.Clear(false);
  variableDb = Database();
  variables.systemState = &system;
  system.recordValid = 0;
}

std::string SaveFileName(int32_t slot, const std::string& baseName) {
  if (slot == 0) return baseName;
  char number[16];
  std::snprintf(number, sizeof number, "%.2i", static_cast<int>(slot));
  return baseName + number + ".sav";
}

std::vector<uint8_t> BuildSaveImage(const SnapshotParts& parts, const std::array<uint8_t, 3>& keys,
                                    int32_t* stringsCut) {
  std::vector<uint8_t> image;
  // Room for a large game's image from the start: growing the buffer write by write costs more than the
  // sections themselves. Only the pages written are ever touched.
  image.reserve(kSaveImageReserve);
  image.resize(kSaveHeaderBytes, 0);
  SaveCursor.SetBuffer(&image);
  SaveCursor.Skip(kSaveHeaderBytes);
  ByteCursor& c = SaveCursor;
  c.WriteU8(kSaveTag);
  const std::string title = GameTitle();
  const size_t titleLength = std::min<size_t>(title.size(), 0xFFFE);
  c.WriteU16(static_cast<uint16_t>(titleLength + 1));
  c.WriteBytes(title.data(), static_cast<int64_t>(titleLength));
  c.WriteU8(0);
  c.WriteU16(static_cast<uint16_t>(kSaveVersion));
  const int32_t cut = WriteSnapshotSections(parts);
  if (stringsCut) *stringsCut = cut;
  CurrentReplay.WriteSection();
  c.WriteU8(kSaveTag);
  SaveCursor.Clear();

  uint8_t checks[3] = {0, 0, 0};
  ScrambleDataBuffer(std::string(), image, kSaveHeaderBytes, static_cast<int64_t>(image.size()), 3, keys.data(),
                     kScrambleWrite, checks);
  for (size_t i = 0; i < static_cast<size_t>(kSaveHeaderBytes); ++i)
    image[i] = static_cast<uint8_t>((CrtRand() >> 8) & 0xFF);
  for (size_t i = 0; i < 3; ++i) {
    image[kKeyedHeaderKeyPositions[i]] = keys[i];
    image[kKeyedHeaderCheckPositions[i]] = checks[i];
  }
  return image;
}

// ---------------------------------------------------------------------------------------------------------
// The manager

SaveSlotManager::SaveSlotManager() : cached_(kSaveSlotLimit, 0), broken_(kSaveSlotLimit, 0) {
  records_.reserve(kInitialSaveSlots);
  for (int32_t i = 0; i < kInitialSaveSlots; ++i) records_.push_back(std::make_unique<SaveSlotRecord>());
}

SaveSlotManager::SaveSlotManager(BeforeKitStart) : cached_(kSaveSlotLimit, 0), broken_(kSaveSlotLimit, 0) {}
SaveSlotManager::SaveSlotManager(SaveSlotManager&&) noexcept = default;
SaveSlotManager& SaveSlotManager::operator=(SaveSlotManager&&) noexcept = default;
SaveSlotManager::~SaveSlotManager() = default;

SaveSlotRecord& SaveSlotManager::Record(int32_t slot) {
  while (static_cast<int32_t>(records_.size()) <= slot) records_.push_back(std::make_unique<SaveSlotRecord>());
  return *records_[static_cast<size_t>(slot)];
}

void SaveSlotManager::SetFlag(std::vector<uint8_t>& flags, int32_t slot, uint8_t value) {
  if (ValidSlot(slot)) flags[static_cast<size_t>(slot)] = value;
}

bool SaveSlotManager::RefuseSlot(int32_t slot) const {
  if (ValidSlot(slot)) return false;
  ReportOutOfRangeSlot(slot);
  return true;
}

bool SaveSlotManager::BackupLiveState(bool toBackup) {
  if (!backup_) backup_ = std::make_unique<GameSnapshot>();
  if (toBackup)
    CopySnapshot(LiveParts(), backup_->Parts());
  else
    CopySnapshot(backup_->Parts(), LiveParts());
  return true;
}

bool SaveSlotManager::WriteSlotFile(int32_t slot, const SnapshotParts& parts, const std::string& baseName) {
  std::array<uint8_t, 3> keys{};
  CrtSeed(static_cast<uint32_t>(std::time(nullptr)));
  DrawScrambleKeys(keys.data());
  int32_t stringsCut = 0;
  const std::vector<uint8_t> image = BuildSaveImage(parts, keys, &stringsCut);
  // Strings longer than a save can hold were cut after their last whole character that fits: a test play
  // says so, once for the save.
  if (stringsCut > 0 && TestPlayFlag)
    ReportError(FormatText(kStringCutFormat, static_cast<int>(MaxSavedStringLength)), FormatErrorLocation(),
                FormatText(kStringCutCountFormat, static_cast<int>(stringsCut)));

  CreateFolder(kSaveFolder);
  const int64_t free = GetFreeDiskSpace();
  if (free >= 0 && free < static_cast<int64_t>(image.size())) {
    // Too little room: the previous file is worth more than a save that may not fit.
    ReportError(kDiskFull, kDiskFullHint, std::string());
    return false;
  }
  // The confined replacement: nothing outside the game folder, and the previous file stays whole until the
  // new one is on disk.
  const std::string fileName = SaveFileName(slot, baseName);
  if (ReplaceFileContents(fileName, image.data(), image.size())) return true;
  // The file could not be made or written (a folder the player may not write to, a disk that filled up, a
  // name that leads out of the game folder): the player is told, once for this save, so that a lost save is
  // never taken for a saved game. The previous file, if there was one, is as it was, and the report says
  // which of the two it is.
  ReportSaveNotWritten(fileName);
  return false;
}

bool SaveSlotManager::RefuseFolder(int32_t slot, const std::string& baseName) const {
  const std::string fileName = SaveFileName(slot, baseName);
  if (GetGameEntryKind(fileName) != GameEntryKind::Folder) return false;
  ReportSaveNotWritten(fileName);
  return true;
}

bool SaveSlotManager::Save(int32_t slot, bool copyLive, const std::string& baseName) {
  if (ReplayPlaying) return true;
  if (RefuseSlot(slot)) return false;
  SaveSlotRecord& record = Record(slot);
  const SnapshotParts parts = copyLive ? LiveParts() : record.Parts();
  if (!WriteSlotFile(slot, parts, baseName)) return false;
  if (copyLive) CopySnapshot(parts, record.Parts());
  record.system.recordValid = 1;
  if (slot > 0) {
    SetFlag(cached_, slot, 1);
    SetFlag(broken_, slot, 0);
  }
  return true;
}

SaveSlotManager::LoadResult SaveSlotManager::ReadSlotFile(int32_t slot, const std::string& baseName,
                                                          Pending* pending) {
  const std::string fileName = SaveFileName(slot, baseName);
  std::optional<std::vector<uint8_t>> file = ReadWholeDataFile(fileName);
  if (!file) {
    // A file that is there but cannot be read (no permission, an I/O error) is not a missing one: it must
    // never be replaced as if there were no save.
    const bool there = GetGameEntryKind(fileName) != GameEntryKind::Missing && !ReadLooseGameFile(fileName);
    return there ? LoadResult::Unreadable : LoadResult::Missing;
  }
  std::vector<uint8_t>& image = *file;
  SaveSlotRecord& record = Record(slot);
  record.ResetSnapshot();
  // Too short for the header and the opening tag: refused before the key bytes are read.
  if (image.size() <= static_cast<size_t>(kSaveHeaderBytes)) {
    SaveCursor.Fail();
    return LoadResult::TooShort;
  }
  const uint8_t keys[3] = {image[kKeyedHeaderKeyPositions[0]], image[kKeyedHeaderKeyPositions[1]],
                           image[kKeyedHeaderKeyPositions[2]]};
  ScrambleDataBuffer(std::string(), image, kSaveHeaderBytes, static_cast<int64_t>(image.size()), 3, keys,
                     kScramblePassOnly, nullptr);

  SaveCursorRelease release;
  SaveCursor.SetImage(image);
  ByteCursor& c = SaveCursor;
  c.Skip(kSaveHeaderBytes);
  auto broken = [&] {
    record.ResetSnapshot();
    SetFlag(broken_, slot, 1);
    ReportError(FormatText(kBrokenFormat, static_cast<int>(slot), 0), std::string(), std::string());
    return LoadResult::Broken;
  };
  uint8_t tag = 0;
  if (!c.ReadU8(tag) || tag != kSaveTag) return broken();

  // The title block.
  uint16_t titleLength = 0;
  std::string title;
  uint16_t version = 0;
  if (!c.ReadU16(titleLength) || !c.ReadText(titleLength, title) || !c.ReadU16(version)) return broken();
  if (title != GameTitle()) {
    ReportError(kSaveErrorTitle, FormatText(kOtherGameFormat, title.c_str()), std::string());
    return LoadResult::OtherGame;
  }
  const int32_t sectionsStart = c.Offset();

  record.map.Reset();
  record.pictures.Clear(false);
  record.variableDb.formatVersion = VariableDb.formatVersion;
  record.map.ReadState(false, version);
  record.system.ReadState(version, record.music);
  record.variables.ReadState(false);
  record.hero.ReadState();
  record.pictures.ReadState(false);
  record.variableDb.ReadValuesSection();
  record.replay.ReadSection();

  uint8_t closing = 0;
  if (c.Overrun() || c.Remaining() > kSaveTrailingAllowance || !c.ReadU8(closing) || closing != kSaveTag)
    return broken();
  // The check byte of the plain data (when the file was scrambled at all).
  if ((keys[0] | keys[1] | keys[2]) != 0 && ComputeCheckByte(image, kSaveHeaderBytes, c.Offset()) != image[2])
    return broken();

  record.variables.systemState = &record.system;
  record.system.recordValid = 1;
  if (pending) {
    pending->slot = slot;
    pending->version = version;
    pending->sectionsStart = sectionsStart;
    pending->image.assign(image.begin(), image.begin() + c.Offset());
  }
  return LoadResult::Ok;
}

SaveSlotManager::LoadResult SaveSlotManager::LoadSlot(int32_t slot, bool intoGame, bool forReplay,
                                                      const std::string& baseName, bool defer) {
  SaveCursor.ClearOverrun();
  if (RefuseSlot(slot)) return LoadResult::BadSlot;
  if (slot != 0 && !forReplay && !intoGame) {
    if (Broken(slot) || Cached(slot)) return LoadResult::Skipped;
  }
  if (slot == 0) SetFlag(cached_, 0, 1);
  if (intoGame) {
    std::fill(cached_.begin(), cached_.end(), 0);
    std::fill(broken_.begin(), broken_.end(), 0);
  }
  Pending read;
  const LoadResult result = ReadSlotFile(slot, baseName, intoGame ? &read : nullptr);
  if (result != LoadResult::Ok) return result;
  SaveSlotRecord& record = Record(slot);
  if (slot != 0) SetFlag(cached_, slot, 1);

  if (forReplay) {
    GameState.RunState = 0;
    ReplayPlaying = 1;
    ReplayEndRequest = 0;
    CurrentReplay = record.replay;
  }
  if (intoGame) {
    // A snapshot without a map or without the changeable database (a slot made only by writing a variable
    // into it) cannot become the game: refused before anything of the live game is touched.
    if (record.map.mapId < 0 || record.variableDb.TypeCount() == 0) {
      ReportError(kNoVariableDb, FormatErrorLocation(), std::string());
      return LoadResult::NoGame;
    }
    // The save's map must load as well: its files are read aside now, and a map that cannot be loaded (its
    // file, or the tile set it names, missing) fails the load here, as a missing save does, after the map's
    // own report.
    std::optional<MapFiles> map = MapState::ReadFiles(record.map.mapId);
    if (!map || !map->tileSetFound) return LoadResult::NoMap;
    read.map = std::move(*map);
    SetFlag(cached_, slot, 0);
    if (defer) {
      pending_ = std::move(read);
      return LoadResult::Ok;
    }
    if (!ApplyLoad(read)) return LoadResult::Broken;
  }
  return LoadResult::Ok;
}

bool SaveSlotManager::Load(int32_t slot, bool intoGame, bool forReplay, const std::string& baseName) {
  lastLoad_ = LoadSlot(slot, intoGame, forReplay, baseName, false);
  return lastLoad_ == LoadResult::Ok || lastLoad_ == LoadResult::Skipped;
}

bool SaveSlotManager::RequestLoadIntoGame(int32_t slot, const std::string& baseName) {
  pending_ = Pending();
  lastLoad_ = LoadSlot(slot, true, false, baseName, true);
  return lastLoad_ == LoadResult::Ok;
}

bool SaveSlotManager::ApplyPendingLoad() {
  if (pending_.empty()) return false;
  Pending pending = std::move(pending_);
  pending_ = Pending();
  return ApplyLoad(pending);
}

std::vector<uint8_t>& save_slots_testing::PendingImage(SaveSlotManager& slots) { return slots.pending_.image; }

bool SaveSlotManager::ApplyLoad(Pending& pending) {
  const uint32_t randomState = RandomState;
  const bool randomSeeded = RandomSeeded;
  // The live records are set aside, fresh ones take their place and are read again from the checked
  // image. The graphics are left alone until every read has gone through, so that a read that fails puts
  // the records back and the screen stays as it was. A load that goes through lets the old game go with
  // `aside` when it returns: its interpreters end there, and a window still waiting on one finds nothing.
  GameSnapshot aside;
  SetLiveGameAside(aside);

  ReplayLog replay = CurrentReplay;
  {
    SaveCursorRelease release;
    SaveCursor.SetImage(pending.image);
    SaveCursor.Skip(pending.sectionsStart);
    // The map read aside by the check, then the saved values over it.
    CurrentMap.Adopt(std::move(pending.map));
    CurrentMap.ReadState(false, pending.version);
    MainInterpreter.ReadState(pending.version, CurrentMusic);
    Variables.ReadState(true);
    Variables.systemState = &MainInterpreter;
    Hero.ReadState();
    Pictures.ReadState(false);
    VariableDb.ReadValuesSection();
    replay.ReadSection();
    if (SaveCursor.Overrun()) {
      TakeLiveGameBack(aside);
      RandomState = randomState;
      RandomSeeded = randomSeeded;
      return false;
    }
  }

  // Every read went through: the old game's graphics go, and the loaded game's are made. The next frame
  // rebuilds the map view and the windows (reloadGraphics).
  FreeAllGraphics();
  DeleteAllImages();
  ReleaseAllPictureFiles();
  GameState.reloadGraphics = 1;
  TextResources.ResetFonts();
  TextResources.LoadIcons();
  Pictures.ShowAfterRead();
  CurrentReplay.codes = std::move(replay.codes);
  CurrentReplay.values = std::move(replay.values);
  CurrentReplay.lastState = 0;
  CurrentReplay.runCount = 0;
  CurrentMap.refreshPages = 1;
  if (Hero.options.empty()) Hero.options.resize(1);
  Hero.options[0] = static_cast<uint8_t>(MainInterpreter.partyOptionValue & 0xFF);
  GameState.SetTransition(MainInterpreter.transitionImage, MainInterpreter.transitionFrames,
                          MainInterpreter.transitionWait);
  GameState.RecreateScreenBuffers();
  MainInterpreter.lastLoadedSlot = pending.slot;
  CopySnapshot(LiveParts(), Record(pending.slot).Parts());
  Record(pending.slot).system.recordValid = 1;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Variables inside saves

bool SaveSlotManager::BringIntoRecord(int32_t slot, const std::string& baseName, bool forWrite) {
  LoadResult result = LoadResult::Skipped;
  if (slot > 0) {
    if (!Cached(slot)) result = LoadSlot(slot, false, false, kDefaultSaveBaseName, false);
  } else if (RefuseFolder(0, baseName)) {
    // A name that names a folder (an empty one names the game folder itself) holds no save and can take
    // none: told as a save that cannot be written, then refused like a file that cannot be read.
    SetFlag(cached_, 0, 0);
    result = LoadResult::Unreadable;
  } else {
    if (forWrite) SetFlag(cached_, 0, 0);
    result = LoadSlot(0, false, false, baseName, false);
  }
  lastLoad_ = result;
  if (result == LoadResult::Missing) {
    // No file: the slot reads as a default snapshot, and a write starts from one.
    Record(slot).ResetSnapshot();
    SetFlag(cached_, slot, 0);
    return true;
  }
  // A file that exists but cannot be read, or whose contents are not a save of this game, is never
  // replaced by a default snapshot. What this read found decides; a numbered slot found broken earlier is
  // not read again, so its flag stands for the read. The named slot's flag does not: its record serves
  // every named file in turn, and the flag tells of whichever one was found broken, not of this one.
  if (forWrite && ((slot > 0 && Broken(slot)) || result == LoadResult::Unreadable ||
                   result == LoadResult::OtherGame || result == LoadResult::TooShort || result == LoadResult::Broken))
    return false;
  if (result != LoadResult::Ok && result != LoadResult::Skipped) SetFlag(cached_, slot, 0);
  return true;
}

int32_t SaveSlotManager::ReadSlotVariable(int32_t slot, int32_t id, const std::string& baseName) {
  if (slot < 0) return 0;
  if (RefuseSlot(slot)) return 0;
  BringIntoRecord(slot, baseName, false);
  if (!Cached(slot)) return 0;
  if (IsRunningEventSelfId(id)) return 0;
  SaveSlotRecord& record = Record(slot);
  if (record.system.recordValid == 0) return 0;
  if (slot == 0) SetFlag(cached_, 0, 0);
  return record.variables.GetInt(id, &record.variableDb);
}

std::string SaveSlotManager::ReadSlotString(int32_t slot, int32_t id, const std::string& baseName) {
  if (slot < 0) return kReadBelowZero;
  if (RefuseSlot(slot)) return std::string();
  BringIntoRecord(slot, baseName, false);
  if (!Cached(slot)) return std::string();
  if (IsCommonSelfId(id)) return std::string();
  SaveSlotRecord& record = Record(slot);
  if (record.system.recordValid == 0) return std::string();
  if (slot == 0) SetFlag(cached_, 0, 0);
  return record.variables.GetString(id, &record.variableDb);
}

template <class Change>
bool SaveSlotManager::WriteSlotValue(int32_t slot, int32_t id, const std::string& baseName, Change change) {
  if (RefuseSlot(slot)) return false;
  if (!BringIntoRecord(slot, baseName, true)) return false;
  SaveSlotRecord& record = Record(slot);
  if (!Cached(slot) && record.system.recordValid == 0) record.ResetSnapshot();
  // The change goes into a copy, which becomes the record once its file is written.
  SaveSlotRecord changed = record;
  change(changed);
  const std::string base = slot > 0 ? std::string(kDefaultSaveBaseName) : baseName;
  // While a replay plays the record changes and no file is written.
  const bool ok = ReplayPlaying || WriteSlotFile(slot, changed.Parts(), base);
  if (ok) {
    record = changed;
    if (!ReplayPlaying) {
      record.system.recordValid = 1;
      if (slot > 0) {
        SetFlag(cached_, slot, 1);
        SetFlag(broken_, slot, 0);
      }
    }
  }
  if (slot == 0) SetFlag(cached_, 0, 0);
  return ok;
}

bool SaveSlotManager::WriteSlotVariable(int32_t slot, int32_t id, int32_t value, const std::string& baseName) {
  if (IsRunningEventSelfId(id)) return false;
  return WriteSlotValue(slot, id, baseName,
                        [&](SaveSlotRecord& r) { r.variables.SetInt(id, value, &r.variableDb); });
}

bool SaveSlotManager::WriteSlotString(int32_t slot, int32_t id, const std::string& text, const std::string& baseName) {
  if (IsCommonSelfId(id)) return false;
  return WriteSlotValue(slot, id, baseName,
                        [&](SaveSlotRecord& r) { r.variables.SetString(id, text, &r.variableDb); });
}
