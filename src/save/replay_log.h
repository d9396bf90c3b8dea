#pragma once
// The replay log: the eight play keys of every frame since a title start, run-length coded, with the
// random state at the start (initial seed) and at every save (comparison seed). The global CurrentReplay
// records while the game is played and feeds the input poll while a replay plays; every save slot and
// every save file carries one.
//
// Entries are (code, value) pairs:
//   1-240  value = key state: that many consecutive frames with this key state
//   250    value = the random state when the log was created
//   251    value = the random state when a save was written
//   252    value = key state: these play keys count as held in the frame before the next run's frame (a
//          wait for any key ended there with them down; see HoldKeysAfterWait). Written only then, so a log
//          without such waits is as it always was; a player that does not know the code passes over it.
//   0      a run the player has used up (the player counts run entries down in place)
// Key state bits: 0 up, 1 down, 2 left, 3 right, 4 confirm, 5 cancel, 6 sub, 7 the fourth key.
#include <cstdint>
#include <vector>

#include "core/input_state.h"  // ReplayPlaying, ReplayEndRequest

class ReplayLog {
 public:
  static constexpr int32_t kMaxRun = 240;
  static constexpr uint8_t kInitialSeedCode = 250;
  static constexpr uint8_t kComparisonSeedCode = 251;
  static constexpr uint8_t kHeldKeysCode = 252;
  // The comparison seeds before this entry index are passed over by the player.
  static constexpr uint32_t kFirstComparedEntry = 10;

  // Marks the log built with the global objects, before the kit runs: no initial seed is taken (the
  // title/reset loop assigns a fresh log before anything is recorded).
  struct BeforeKitStart {};

  // Empty, then the initial seed: the current random state (which seeds the generator on its first use).
  ReplayLog();
  explicit ReplayLog(BeforeKitStart) {}

  // Appends the pending run, if any, and forgets it.
  void FlushRun();
  void PushInitialSeed(uint32_t seed);
  void PushComparisonSeed(uint32_t seed);
  // One recorded frame; each argument 0 or 1.
  void RecordFrame(int up, int down, int left, int right, int confirm, int cancel, int sub, int fourth);
  // The play keys of a key state count as held before the next recorded frame: the pending run is appended
  // and a held-keys entry follows it. A state of 0 records nothing.
  void RecordHeldKeys(int32_t state);
  // One played frame: the outputs from the next run entry. At the end of the entries the end is reported
  // and ReplayEndRequest set; the outputs are then 0. `heldBefore`, when given, receives the key state of
  // the held-keys entries passed over on the way to the run (0 when there were none).
  void PlayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& confirm, uint8_t& cancel,
                 uint8_t& sub, uint8_t& fourth, uint8_t* heldBefore = nullptr);

  // The log's section of a save, on SaveCursor: byte 1, the entry count, then each entry's code byte and
  // its value (one byte below code 250, else an int32). WriteSection first pushes a comparison seed with
  // the current random state onto this log. ReadSection replaces the entries only when they were all read;
  // a first byte other than 1 keeps the log as it is. False on a short section (the cursor is marked).
  bool WriteSection();
  bool ReadSection();

  int32_t lastState = 0;  // key state of the run being counted
  int32_t runCount = 0;   // frames counted for that run (0 = none pending)
  std::vector<uint8_t> codes;
  std::vector<int32_t> values;
  uint32_t readPosition = 0;  // entry the player is at
  int32_t frameCounter = 0;   // frames played
};

// The live log.
extern ReplayLog CurrentReplay;

// The input poll's recorder and player (InputLink's recordFrame, recordHeldKeys and playFrame):
// RecordFrame, RecordHeldKeys and PlayFrame on CurrentReplay.
void RecordReplayFrame(int up, int down, int left, int right, int confirm, int cancel, int sub, int fourth);
void RecordReplayHeldKeys(int32_t state);
void PlayReplayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& confirm, uint8_t& cancel,
                     uint8_t& sub, uint8_t& fourth, uint8_t& heldBefore);
