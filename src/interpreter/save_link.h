#pragma once
// Where the save commands reach the save slots. The save module's operations are installed when the game
// starts; until then (and in tests that install none) nothing is saved or loaded.
#include <cstdint>
#include <string>

struct SaveCommandOperations {
  // Writes the live game into a slot; false when nothing was written.
  bool (*save)(int32_t slot, const std::string& baseName);
  // Reads and checks a slot for a load into the game; the live game is replaced once no interpreter runs
  // (the frame driver applies it). False when the slot cannot be loaded (nothing changed).
  bool (*requestLoad)(int32_t slot, const std::string& baseName);
  // Loads a slot's replay log and sends the game back to the title to play it.
  bool (*startReplay)(int32_t slot, const std::string& baseName);
  // One variable inside a save.
  int32_t (*readVariable)(int32_t slot, int32_t id, const std::string& baseName);
  std::string (*readString)(int32_t slot, int32_t id, const std::string& baseName);
  bool (*writeVariable)(int32_t slot, int32_t id, int32_t value, const std::string& baseName);
  bool (*writeString)(int32_t slot, int32_t id, const std::string& text, const std::string& baseName);
};

extern SaveCommandOperations SaveLink;
// Stand-ins: nothing is written, nothing loads, every read gives 0 or "".
SaveCommandOperations NoSaveOperations();
