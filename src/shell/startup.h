#pragma once
// The player's life: start-up, the title/reset loop with the frame loop inside it, and shutdown.
#include <string>

// The text of the command line: the arguments after the program name, joined by single blanks.
std::string CommandLineText(int argc, const char* const* argv);

// Runs the game in `gameFolder` (a host path: the current directory at start, which is never changed).
// Returns the process exit code: 0 after a normal end or when Game.dat cannot be read, -1 when the kit does
// not start or another player already runs this game.
int WinMain(const std::string& commandLine, const std::string& gameFolder);

// The frame rate of the game settings turned into 1/60-second ticks per frame. A rate that does not divide
// 60 (0, 45, 120, a negative value) counts as 60 frames per second.
int TicksPerFrameForRate(int framesPerSecond);
