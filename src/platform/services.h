#pragma once
// Operating-system services the game code calls directly.
#include <cstdint>
#include <string>
#include <vector>

// Message boxes. Every box is also written to standard error as one line "tarv-player: message: <caption>:
// <text>" (UTF-8) and recorded for tests; headless runs, and runs whose window found no display, show
// nothing and answer OK (YES for yes/no). A box about a failure may carry the reason behind it, which its
// text does not give: the box shows the text alone, the line on standard error ends with " (<reason>)",
// and the same line goes into a test play's log.
enum MessageBoxKind { MB_KIND_OK = 0, MB_KIND_OK_CANCEL = 1, MB_KIND_YES_NO = 4 };
enum MessageBoxAnswer { MB_ANSWER_OK = 1, MB_ANSWER_CANCEL = 2, MB_ANSWER_YES = 6, MB_ANSWER_NO = 7 };
int ShowMessageBox(const std::string& sjisText, const std::string& sjisCaption, int kind = MB_KIND_OK,
                   const std::string& sjisReason = "");

// Files and folders named by game paths (see files.h). Listings follow Windows rules: "?" and "*",
// case-insensitive, "." and ".." skipped, sorted; names come back in Shift-JIS.
// The pattern is the last component ("Data\\Sub\\*.tx?"); the folder before it is resolved like any path.
std::vector<std::string> ListFolder(const std::string& sjisPattern, bool includeFolders = true);
// Creates one folder; true when it exists as a folder afterwards.
bool CreateFolder(const std::string& sjisPath);
// Copies a loose file over (or to) another, through ReplaceFileContents.
bool CopyGameFile(const std::string& sjisFrom, const std::string& sjisTo);
// Deletes a file (not a folder).
bool DeleteGameFile(const std::string& sjisPath);
// Writes `bytes` to a temporary file beside the target, flushes it and renames it over the target, so a
// failure never destroys what was there.
bool ReplaceFileContents(const std::string& sjisPath, const void* bytes, size_t size);
// Free bytes on the disk that holds the game folder, for this user; -1 when it cannot be asked.
int64_t GetFreeDiskSpace();
// Sets the process heap up for a game: large blocks (decoded images, screen buffers, sounds) come from
// the heap and stay with the process when freed, so that loading the next map reuses memory the process
// already has instead of asking the kernel for fresh pages; and the heap is backed by huge pages where the
// kernel offers them on request, so that first touching it costs one fault per 2 MiB instead of one per
// page. Called first thing at start-up; later calls do nothing.
void PrepareProcessMemory();
// Always 32 (the frame buffer is 32-bit).
int GetDesktopColorDepth();
// Reports the NT family: platform id 2, major 6, minor 1.
struct OsVersionInfo { int size = 148; int major = 6; int minor = 1; int build = 7601; int platformId = 2; };
OsVersionInfo GetOsVersion();

// The system's tick count: milliseconds since the machine booted (suspended time included), truncated to
// 32 bits, so that it wraps about every 49.7 days. Unlike GetClockMilliseconds it is not relative to this
// process. platform_testing::SetTickCount replaces it.
uint32_t GetSystemTickCount();

// The C runtime's generator: state = state * 214013 + 2531011, value = (state >> 16) & 0x7FFF.
// One shared object for the whole process.
void CrtSeed(uint32_t seed);
int CrtRand();
uint32_t CrtGetState();
void CrtSetState(uint32_t state);
