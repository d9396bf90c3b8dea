#pragma once
// The player's life: start-up, the title/reset loop with the frame loop inside it, and shutdown.
#include <string>
#include <vector>

// The text of the command line: the arguments after the program name, joined by single blanks.
std::string CommandLineText(int argc, const char* const* argv);

// Runs the game in `gameFolder` (a host path: the current directory at start, which is never changed).
// Returns the process exit code: 0 after a normal end or when Game.dat cannot be read, -1 when the kit does
// not start or another player already runs this game.
int WinMain(const std::string& commandLine, const std::string& gameFolder);

// The font files of the game folder ("*.ttf", then "*.ttc") and of the data folder (the same), added for
// this process only, and removed again in the order added.
class GameFonts {
 public:
  void AddAll();
  void RemoveAll();
  // Host paths, in the order added.
  const std::vector<std::string>& Added() const { return added_; }

 private:
  void AddMatching(const std::string& folder, const char* pattern);
  std::vector<std::string> added_;
};

// A 24-bit desktop cannot show the game in a window: a chosen window mode becomes full screen, with a
// message. (The desktop's depth is reported as 32 bits.)
void AdjustWindowModeForDesktop(int desktopDepth);

// The frame rate of the game settings turned into 1/60-second ticks per frame. A rate that does not divide
// 60 (0, 45, 120, a negative value) counts as 60 frames per second.
int TicksPerFrameForRate(int framesPerSecond);
