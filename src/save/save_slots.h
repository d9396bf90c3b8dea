#pragma once
// Save slots: one snapshot record per slot, the save files they are written to and read from, and the
// commands' access to single variables inside saves.
//
// A save file (all numbers little-endian):
//   0-19   header, not scrambled: key bytes at 0, 3 and 9, check bytes at 2, 6 and 8, noise elsewhere
//   20     25 (opening tag)
//   21-    uint16 L (the game title's length + 1), the title and its NUL, uint16 save version (102)
//          then seven sections back to back: the map object, the system state, the variables with the
//          random state, the hero and the followers, the numbered pictures, the changeable database's
//          values and the replay log of the play since the title start
//   last   25 (closing tag)
// Bytes 20 to the end are scrambled as one range with the data-file scramble.
//
// Slot n is the file "Save\SaveDataNN.sav" (the base name followed by the slot with at least two digits
// and ".sav"); slot 0 is the file named by its base name alone. Slots 0 to 999 exist; any other number is
// refused.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "graphics/pictures.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "save/replay_log.h"

// The version written into the title block.
constexpr int32_t kSaveVersion = 102;
// Slot numbers 0 to kSaveSlotLimit - 1.
constexpr int32_t kSaveSlotLimit = 1000;
constexpr int32_t kInitialSaveSlots = 20;
// The file of every slot above 0 (and the default of the save command).
inline constexpr char kDefaultSaveBaseName[] = "Save\\SaveData";
// Bytes that may follow the sections before the file counts as damaged (the closing tag among them).
constexpr int32_t kSaveTrailingAllowance = 200;
// The header (not scrambled) and the opening tag.
constexpr int32_t kSaveHeaderBytes = 20;

// The live objects, or a record's, that make one snapshot.
struct SnapshotParts {
  MapState* map;
  SystemState* system;
  MusicNumbers* music;
  VariableStore* variables;
  HeroCharacter* hero;
  PictureList* pictures;
  Database* variableDb;
};

// The live game's records that a save holds (all but the replay log). Copies keep the variable store
// pointed at the copy's own system state.
struct GameSnapshot {
  MapState map;
  SystemState system;
  MusicNumbers music;
  VariableStore variables;
  HeroCharacter hero;
  PictureList pictures;
  Database variableDb;

  GameSnapshot();
  GameSnapshot(const GameSnapshot& other);
  GameSnapshot& operator=(const GameSnapshot& other);
  SnapshotParts Parts();
};

// One save slot: a full snapshot in the live game's own records, and the replay log of its file.
struct SaveSlotRecord : GameSnapshot {
  ReplayLog replay;

  // A default snapshot: fresh members, recordValid 0.
  SaveSlotRecord();

  // Fresh map object, system state, variables, hero, pictures (the picture cache kept) and database; the
  // replay log stays.
  void ResetSnapshot();
};

// Writes sections 1 to 6 of a snapshot (all but the replay log) at SaveCursor. Gives the number of string
// variables that were longer than a save can hold and were cut.
int32_t WriteSnapshotSections(const SnapshotParts& parts);

// Builds a whole save file of the given snapshot with the given key bytes (all 0: a plain file) and the
// live replay log (which gains a comparison seed). The noise bytes of the header come from the C runtime
// generator. `stringsCut`, when given, receives the number of string variables that were cut.
std::vector<uint8_t> BuildSaveImage(const SnapshotParts& parts, const std::array<uint8_t, 3>& keys,
                                    int32_t* stringsCut = nullptr);

// The game path of a slot's file.
std::string SaveFileName(int32_t slot, const std::string& baseName);

class SaveSlotManager;
namespace save_slots_testing {
// The checked image of the pending load (empty when none), so that a test can make it fail between the
// check and the apply.
std::vector<uint8_t>& PendingImage(SaveSlotManager& slots);
}  // namespace save_slots_testing

class SaveSlotManager {
 public:
  // Why a load ended. Unreadable: the file is there but cannot be read (no permission, an I/O error).
  // NoMap: a load into the game whose map cannot be loaded (its map file, or the tile set it names).
  enum class LoadResult { Ok, Skipped, Missing, Unreadable, TooShort, OtherGame, Broken, NoGame, NoMap, BadSlot };

  // kInitialSaveSlots default records, every flag clear.
  SaveSlotManager();
  // No records: the global object built before the kit starts (the title/reset loop replaces it).
  struct BeforeKitStart {};
  explicit SaveSlotManager(BeforeKitStart);
  SaveSlotManager(SaveSlotManager&&) noexcept;
  SaveSlotManager& operator=(SaveSlotManager&&) noexcept;
  ~SaveSlotManager();

  // Writes a slot's file: from the live game (copyLive; the record takes the live state once the file is
  // written) or from the record. True when written, and while a replay plays (nothing is written). False,
  // with the record and the flags as they were, when the slot is refused or the file cannot be written; a
  // file that cannot be written (or a disk without room for it) is reported once, the previous file kept.
  bool Save(int32_t slot, bool copyLive, const std::string& baseName);
  // Reads a slot's file into its record, and on into the live game (intoGame) or into a replay
  // (forReplay). A load into the game is checked whole before anything live is touched: the file, and the
  // save's map, whose files are read aside. Every failure leaves the live game exactly as it was.
  bool Load(int32_t slot, bool intoGame, bool forReplay, const std::string& baseName);
  LoadResult LastLoadResult() const { return lastLoad_; }

  // The load command's form of a load into the game: the file is read and checked into the slot's record
  // now, and the live game is replaced later, by ApplyPendingLoad, when no interpreter runs. False (and
  // nothing pending) when the file cannot be loaded.
  bool RequestLoadIntoGame(int32_t slot, const std::string& baseName);
  bool HasPendingLoad() const { return !pending_.empty(); }
  // Replaces the live game by the pending load; false when there was none or it failed (the live game is
  // then as it was, its graphics included, and every interpreter of it is the same one, so that a window
  // or wait that names one still finds it). The replay recorder's pending run is dropped: frames counted
  // before the load are not part of the loaded game's play.
  bool ApplyPendingLoad();

  // One variable of a save, without loading it into the game.
  int32_t ReadSlotVariable(int32_t slot, int32_t id, const std::string& baseName);
  std::string ReadSlotString(int32_t slot, int32_t id, const std::string& baseName);
  bool WriteSlotVariable(int32_t slot, int32_t id, int32_t value, const std::string& baseName);
  bool WriteSlotString(int32_t slot, int32_t id, const std::string& text, const std::string& baseName);

  // toBackup: copies the live game into the backup; otherwise copies the backup back into the live game.
  bool BackupLiveState(bool toBackup);

  int32_t RecordCount() const { return static_cast<int32_t>(records_.size()); }
  // The record of a slot (0-999), growing the list to it.
  SaveSlotRecord& Record(int32_t slot);
  bool Cached(int32_t slot) const { return ValidSlot(slot) && cached_[static_cast<size_t>(slot)] != 0; }
  bool Broken(int32_t slot) const { return ValidSlot(slot) && broken_[static_cast<size_t>(slot)] != 0; }
  static bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSaveSlotLimit; }

 private:
  friend std::vector<uint8_t>& save_slots_testing::PendingImage(SaveSlotManager& slots);

  struct Pending {
    int32_t slot = -1;
    int32_t version = 0;
    int32_t sectionsStart = 0;
    std::vector<uint8_t> image;
    MapFiles map;  // the save's map, read aside by the check
    bool empty() const { return image.empty(); }
  };

  bool RefuseSlot(int32_t slot) const;
  // True, after the report of a save that cannot be written, when the slot's file names a folder.
  bool RefuseFolder(int32_t slot, const std::string& baseName) const;
  // Writes an image of the given parts to the slot's file; a failure is reported (once) before false.
  bool WriteSlotFile(int32_t slot, const SnapshotParts& parts, const std::string& baseName);
  // Reads, unscrambles and checks a slot's file into its record; on success `pending` holds the plain
  // image for a load into the game.
  LoadResult ReadSlotFile(int32_t slot, const std::string& baseName, Pending* pending);
  LoadResult LoadSlot(int32_t slot, bool intoGame, bool forReplay, const std::string& baseName, bool defer);
  bool ApplyLoad(Pending& pending);
  void SetFlag(std::vector<uint8_t>& flags, int32_t slot, uint8_t value);
  // Brings a slot's file into its record for the variable commands; false when a write must be refused.
  bool BringIntoRecord(int32_t slot, const std::string& baseName, bool forWrite);
  template <class Change>
  bool WriteSlotValue(int32_t slot, int32_t id, const std::string& baseName, Change change);

  std::vector<std::unique_ptr<SaveSlotRecord>> records_;
  std::vector<uint8_t> cached_;
  std::vector<uint8_t> broken_;
  std::unique_ptr<GameSnapshot> backup_;
  Pending pending_;
  LoadResult lastLoad_ = LoadResult::Ok;
};

extern SaveSlotManager SaveSlots;

