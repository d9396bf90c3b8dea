#pragma once
// Image names that come from saves.
#include <string>

// False for a game path that would leave the game folder: an absolute path, a leading separator, a drive
// letter, or ".." components that climb above the folder. Separators are backslashes or slashes, found
// character by character (a Shift-JIS trail byte may equal a backslash).
bool StaysInsideGameFolder(const std::string& sjisPath);
