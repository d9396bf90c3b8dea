#pragma once
// A fresh game for the length of a test. On entry it makes what a start from the title makes up to the
// map's level: the game state record (run state 1, status mode 1 in a test play; its two screen buffers at
// the current TileSize and DrawScale while the kit runs, none before, like the record made before
// start-up), the variables, the main interpreter fetching its own work with the variables linked to it,
// the input state, a fresh sound manager with no music playing, a fresh hero (with the game settings' hero
// graphic and movement settings) and a map with none loaded. No replay plays or is asked to end, and no
// save was loaded. The pictures and the save slots sit above it: tests that use them make them afresh.
//
// On leaving it deletes the record's screen buffers and transition graphic and puts every object back as the
// process has it before start-up, so that nothing of this game is left for the next test.
//
// It loads no database, sets up no font, fills no link table and leaves the kit's draw target alone; the
// settings and other process-wide values (TileSize, TestPlayFlag, the game settings, the databases) stay
// the test's to set, before the scope is made when the record or the hero depends on them.
namespace testsupport {

class FreshGameState {
 public:
  FreshGameState();
  ~FreshGameState();
  FreshGameState(const FreshGameState&) = delete;
  FreshGameState& operator=(const FreshGameState&) = delete;
};

}  // namespace testsupport
