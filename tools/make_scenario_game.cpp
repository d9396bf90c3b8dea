// Writes the scenario demonstration game into a folder: make_scenario_game <folder>
#include <cstdio>

#include "writers/scenario_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scenario_game <folder>\n");
    return 2;
  }
  if (!WriteScenarioGame(argv[1])) {
    std::fprintf(stderr, "make_scenario_game: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
