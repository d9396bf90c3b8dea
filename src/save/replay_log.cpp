/*
 * Records, plays back and saves the run-length coded key log in CurrentReplay. Recording keeps one
 * pending run (lastState, runCount) and appends it when the key state changes, when it reaches
 * kMaxRun, or before a seed or held-keys entry, so entries stay in frame order. Playback moves
 * readPosition forward and counts each run's code down in place, so playing a log uses it up.
 * Writing a section first appends a comparison seed, so each save changes the live log.
 */
#include "save/replay_log.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/error_report.h"
#include "core/globals.h"
#include "data/byte_cursor.h"
#include "interpreter/variable_store.h"
#include "save/save_messages.h"

// Built with the global objects, so no seed is drawn; the title/reset loop assigns a seeded log
// before recording.
ReplayLog CurrentReplay TARV_GLOBAL_ORDER(2){ReplayLog::BeforeKitStart{}};

void RecordReplayFrame(int up, int down, int left, int right, int confirm, int cancel, int sub, int fourth) {
  CurrentReplay.RecordFrame(up, down, left, right, confirm, cancel, sub, fourth);
}

void RecordReplayHeldKeys(int32_t state) { CurrentReplay.RecordHeldKeys(state); }

void PlayReplayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& confirm, uint8_t& cancel,
                     uint8_t& sub, uint8_t& fourth, uint8_t& heldBefore) {
  CurrentReplay.PlayFrame(up, down, left, right, confirm, cancel, sub, fourth, &heldBefore);
}

// The first entry is an initial seed holding what NextRandom(1) returns here.
ReplayLog::ReplayLog() { PushInitialSeed(NextRandom(1)); }

void ReplayLog::FlushRun() {
  if (runCount != 0) {
    codes.push_back(static_cast<uint8_t>(runCount));
    values.push_back(lastState);
  }
  lastState = 0;
  runCount = 0;
}

void ReplayLog::PushInitialSeed(uint32_t seed) {
  FlushRun();
  codes.push_back(kInitialSeedCode);
  values.push_back(static_cast<int32_t>(seed));
}

void ReplayLog::PushComparisonSeed(uint32_t seed) {
  FlushRun();
  codes.push_back(kComparisonSeedCode);
  values.push_back(static_cast<int32_t>(seed));
}

void ReplayLog::RecordFrame(int up, int down, int left, int right, int confirm, int cancel, int sub, int fourth) {
  const int32_t state = PlayKeyState(up, down, left, right, confirm, cancel, sub, fourth);
  if (state == lastState) {
    runCount += 1;
    // A long run is split at 240 frames and counting restarts with the same state: 500 equal
    // frames become entries 240 and 240, with 20 still pending.
    if (runCount >= kMaxRun) {
      codes.push_back(static_cast<uint8_t>(kMaxRun));
      values.push_back(lastState);
      runCount = 0;
    }
    return;
  }
  // A new key state appends the finished run and starts a fresh one counted at 1.
  if (runCount != 0) {
    codes.push_back(static_cast<uint8_t>(runCount));
    values.push_back(lastState);
  }
  lastState = state;
  runCount = 1;
}

void ReplayLog::RecordHeldKeys(int32_t state) {
  if (state == 0) return;
  FlushRun();
  codes.push_back(kHeldKeysCode);
  // Only the low eight bits are kept, one per play key.
  values.push_back(state & 0xFF);
}

void ReplayLog::PlayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& confirm,
                          uint8_t& cancel, uint8_t& sub, uint8_t& fourth, uint8_t* heldBefore) {
  up = down = left = right = confirm = cancel = sub = fourth = 0;
  if (heldBefore) *heldBefore = 0;
  for (;;) {
    if (readPosition >= codes.size() || readPosition >= values.size()) {
      ReportError(kReplayEnded, std::string(), std::string());
      ReplayEndRequest = 1;
      break;
    }
    const uint8_t code = codes[readPosition];
    const int32_t value = values[readPosition];
    // Codes 1 to 249 are runs. Decrementing in place lets a run of 3 serve three calls (3, 2, 1);
    // the next call finds 0 and moves past it.
    if (code != 0 && code < kInitialSeedCode) {
      up = value & 1 ? 1 : 0;
      down = value & 2 ? 1 : 0;
      left = value & 4 ? 1 : 0;
      right = value & 8 ? 1 : 0;
      confirm = value & 16 ? 1 : 0;
      cancel = value & 32 ? 1 : 0;
      sub = value & 64 ? 1 : 0;
      fourth = value & 128 ? 1 : 0;
      codes[readPosition] = static_cast<uint8_t>(code - 1);
      break;
    }
    if (code == kHeldKeysCode && heldBefore) *heldBefore |= static_cast<uint8_t>(value);
    // Seeds before entry 10 are passed over unchecked; later ones are compared with a fresh
    // NextRandom(1), and a mismatch is only reported.
    if (code == kComparisonSeedCode && readPosition >= kFirstComparedEntry) {
      const int32_t now = static_cast<int32_t>(NextRandom(1));
      if (value != now) {
        char text[128];
        std::snprintf(text, sizeof text, kSeedMismatchFormat, value, now);
        ReportError(text, std::string(), std::string());
      }
    }
    readPosition += 1;
  }
  // Counted even when the entries have ended.
  frameCounter += 1;
}

bool ReplayLog::WriteSection() {
  ByteCursor& c = SaveCursor;
  c.WriteU8(1);
  PushComparisonSeed(NextRandom(1));
  // Only entries present in both vectors are written.
  const size_t count = std::min(codes.size(), values.size());
  c.WriteU32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    c.WriteU8(codes[i]);
    // Run codes carry a one-byte value; seed and held-keys codes (250 and up) carry an int32.
    if (codes[i] < kInitialSeedCode)
      c.WriteU8(static_cast<uint8_t>(values[i]));
    else
      c.WriteI32(values[i]);
  }
  return !c.Overrun();
}

bool ReplayLog::ReadSection() {
  ByteCursor& c = SaveCursor;
  uint8_t tag = 0;
  if (!c.ReadU8(tag)) return false;
  // Any other first byte means no log: the section counts as read and the log stays as it is.
  if (tag != 1) return true;
  uint32_t count = 0;
  if (!c.ReadU32(count) || !c.CheckCount(count, 2)) return false;
  std::vector<uint8_t> readCodes(count);
  std::vector<int32_t> readValues(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!c.ReadU8(readCodes[i])) return false;
    if (readCodes[i] < kInitialSeedCode) {
      uint8_t value = 0;
      if (!c.ReadU8(value)) return false;
      readValues[i] = value;
    } else if (!c.ReadI32(readValues[i])) {
      return false;
    }
  }
  // The entries are replaced only after every one was read.
  codes = std::move(readCodes);
  values = std::move(readValues);
  return true;
}
