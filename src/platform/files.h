#pragma once
// Reading the game's data files and turning game paths into host paths.
//
// A game path uses backslashes, Shift-JIS names and any letter case. It is relative to the current game
// folder; absolute paths, drive letters and ".." that climb out of the game folder are refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The folder game paths are relative to (the current directory at start).
void SetGameRoot(const std::string& hostFolder);
const std::string& GetGameRoot();

// The host path of an existing file or folder named by a game path, or nothing when it does not exist or
// leaves the game folder.
std::optional<std::string> ResolveGamePath(const std::string& sjisPath);
// The host path at which a new file named by a game path would be written (existing folders matched
// case-insensitively, new components converted to UTF-8), or nothing when it leaves the game folder.
std::optional<std::string> ResolveGamePathForWrite(const std::string& sjisPath);
// Forgets cached folder listings (after the game writes files).
void ForgetPathCache();

// Data files: a handle (positive) or 0 when the file cannot be opened.
int OpenDataFile(const std::string& sjisPath, int mode = 0);
// Size of a file named by a game path, or -1.
int64_t GetDataFileSize(const std::string& sjisPath);
// Reads up to `size` bytes; the number read, or -1.
int64_t ReadDataFile(void* buffer, int64_t size, int handle);
// Reads one line without its line end into buffer (at most bufferSize - 1 bytes, NUL-terminated). The
// number of bytes, or -1 at the end of the file.
int ReadDataFileLine(char* buffer, int bufferSize, int handle);
bool IsDataFileAtEnd(int handle);
int CloseDataFile(int handle);
// Reads a whole data file, or nothing.
std::optional<std::vector<uint8_t>> ReadWholeDataFile(const std::string& sjisPath);

// Packed archives: stored here for the archive reader.
void EnableArchives(bool on);
void SetArchiveExtension(const std::string& extension);
void SetArchiveKeyString(const std::string& key);
bool ArchivesEnabled();
const std::string& GetArchiveExtension();
const std::string& GetArchiveKeyString();
