// Writes the bundled sample game into a folder: make_sample_game <folder>.
#include <cstdio>
#include <string>

#include "sample/sample_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_game <game folder>\n");
    return 2;
  }
  std::string error;
  if (!sample::WriteSampleGame(argv[1], &error)) {
    std::fprintf(stderr, "make_sample_game: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
