#pragma once
// The data numbers of the BGM and the BGS that play (system-database types 1 and 2; -1 none). The sound
// manager keeps them as it starts and stops the two channels; the game-value command and system reads see
// them; a save carries them in the system state's section, so that a load can start the same music again.
// The live game's pair is the global CurrentMusic, which the title/reset loop and a load set anew; a save
// slot holds its own copy beside its system state.
#include <cstdint>

struct MusicNumbers {
  int32_t bgmNumber = -1;
  int32_t bgsNumber = -1;
};

extern MusicNumbers CurrentMusic;
