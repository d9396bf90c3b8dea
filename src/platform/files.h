#pragma once
// Reading the game's data files and turning game paths into host paths.
//
// A game path uses backslashes (forward slashes count the same), Shift-JIS names and any letter case. It is
// relative to the game folder; "." components are skipped and ".." goes up one folder. Absolute paths, a
// leading separator, drive letters ("C:") and ".." that climb out of the game folder are refused: a read
// sees a missing file, a write fails.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The host folder game paths are relative to. Until set it is the current directory at first use, made
// absolute. Setting it forgets the cached folder listings.
void SetGameRoot(const std::string& hostFolder);
const std::string& GetGameRoot();

// The host path of an existing file or folder named by a game path, or nothing when it does not exist or
// leaves the game folder. An empty path names the game folder itself. Host paths are for showing and for
// tests only: open, list and write through the operations below, which hold to the game folder also when
// a link or a rename changes what a path leads to.
std::optional<std::string> ResolveGamePath(const std::string& sjisPath);
// The host path at which a file named by a game path would be written: existing components are matched
// case-insensitively, the first missing one and all after it are converted to UTF-8. Nothing when the path
// leaves the game folder or names the game folder itself.
std::optional<std::string> ResolveGamePathForWrite(const std::string& sjisPath);
// ---------------------------------------------------------------------------------------------------------
// Confined file operations. The game folder is opened once as a descriptor; every path below is looked
// up relative to it and never leaves it: a symbolic link is followed only while it stays inside the game
// folder. A link that leads out counts as a missing file for reads and listings, and a write through it
// fails. Creating, replacing and deleting happen relative to the confined parent folder and never follow a
// link in the last component out of the game folder.

enum class GameEntryKind { Missing, File, Folder };
// What a game path names (anything that is neither a file nor a folder counts as a file).
GameEntryKind GetGameEntryKind(const std::string& sjisPath);

// Opens an existing regular file for reading: a descriptor (close-on-exec) that the caller closes, or -1.
int OpenGameFileDescriptor(const std::string& sjisPath);
// The whole of a loose file (archives are not asked), or nothing when it is missing, is not a regular
// file or cannot be read.
std::optional<std::vector<uint8_t>> ReadLooseGameFile(const std::string& sjisPath);

// The entries of a folder, "." and ".." and the temporary files of replacements left out, in no particular
// order. A link is listed as what it leads to, and left out when that is outside the game folder. Nothing
// when the folder does not exist.
struct GameFolderEntry {
  std::string hostName;  // as the host spells it
  bool isFolder = false;
};
std::optional<std::vector<GameFolderEntry>> ListGameFolderEntries(const std::string& sjisFolder);

// Appends bytes to a file, creating it when missing; false when it cannot be written.
bool AppendToGameFile(const std::string& sjisPath, const void* bytes, size_t size);

// Replaces a file as one step: the bytes go to a temporary file in the same folder, every write is
// checked, then the file is flushed to disk and renamed over the target (and the folder flushed). Until
// Commit succeeds the old file is untouched; a replacement that is dropped, or fails at any step, removes
// its temporary file and leaves the target as it was. A target that is a link inside the game folder is
// replaced where the link leads; a link leading out, or a folder, makes the replacement fail.
//
// The temporary file has one fixed name per target (IsReplacementTempName): only one player runs in a
// game folder (the instance lock), so a file of that name is what a killed replacement left, and the next
// replacement of the same target replaces it. While one replacement of a target is being written, a second
// one of the same target fails. The first replacement in a folder in this process deletes every leftover
// of a killed player there; start-up does so for the folders written most (SweepReplacementLeftovers).
class GameFileReplacement {
 public:
  explicit GameFileReplacement(const std::string& sjisPath);
  ~GameFileReplacement();
  GameFileReplacement(const GameFileReplacement&) = delete;
  GameFileReplacement& operator=(const GameFileReplacement&) = delete;
  // False when the temporary file could not be made.
  bool IsOpen() const { return file_ >= 0; }
  // False when a write failed; every later Write and Commit then fail too.
  bool Write(const void* bytes, size_t size);
  // Flushes, syncs and renames over the target; true when the new contents are in place.
  bool Commit();

 private:
  void Discard();
  void Release();  // lets the temporary file's name go and closes the folder
  int folder_ = -1;
  int file_ = -1;
  std::string folderPath_;  // relative to the game folder
  std::string name_;
  std::string temp_;  // its name, while this replacement holds it
  uint64_t folderDevice_ = 0;
  uint64_t folderInode_ = 0;
  bool failed_ = false;
  int fault_ = 0;  // a fault injected by a test
};

// True for the name of a replacement's temporary file: "<name>.tarv-tmp", and "<name>.tarv-tmp-<pid>-<n>" as
// earlier players named them. Folder listings leave such files out.
bool IsReplacementTempName(const std::string& hostName);
// The game path of the temporary file that a replacement of the file named by a game path makes: the
// same path with ".tarv-tmp" after the name. (For a target that is a link, the file is made beside where
// the link leads.)
std::string ReplacementTempPath(const std::string& sjisPath);
// Deletes the temporary files that replacements killed half-way left in a folder named by a game path
// (not in its subfolders), except those this process is writing; the number deleted. Call it only while
// this process holds the game folder's instance lock.
int SweepReplacementLeftovers(const std::string& sjisFolder);

// Forgets cached folder listings. Listings are also read again when a folder changed on disk, so this is
// needed only by code that must see a removal at once.
void ForgetPathCache();

// Data files: a handle (positive) or 0 when the file cannot be opened.
int OpenDataFile(const std::string& sjisPath, int mode = 0);
// Size of a file named by a game path, or -1.
int64_t GetDataFileSize(const std::string& sjisPath);
// Reads up to `size` bytes; the number read (0 at the end), or -1 for a bad handle.
int64_t ReadDataFile(void* buffer, int64_t size, int handle);
// Reads one line without its line end ("\n" or "\r\n") into buffer: at most bufferSize - 1 bytes,
// NUL-terminated; a longer line continues as the next line. The number of bytes (0 for an empty line), or
// -1 at the end of the file or for a bad handle.
int ReadDataFileLine(char* buffer, int bufferSize, int handle);
// True when the whole file has been read (or the handle is bad).
bool IsDataFileAtEnd(int handle);
// 0, or -1 for a handle that is not open.
int CloseDataFile(int handle);
// Reads a whole data file (loose or from an archive), or nothing.
std::optional<std::vector<uint8_t>> ReadWholeDataFile(const std::string& sjisPath);

// Packed archives: the switches are stored here for the archive reader.
void EnableArchives(bool on);
// A text of 1 to 63 bytes becomes the extension; an empty text or one of 64 bytes or more clears it.
void SetArchiveExtension(const std::string& extension);
// Stores the first 12 bytes of the key string.
void SetArchiveKeyString(const std::string& key);
bool ArchivesEnabled();
// The extension in use: the one set, or "DXA" when none is.
const std::string& GetArchiveExtension();
const std::string& GetArchiveKeyString();
bool HasArchiveKeyString();

// An open data file, loose or inside an archive. The data-file operations above work on these.
class DataFileStream {
 public:
  virtual ~DataFileStream() = default;
  virtual int64_t Size() const = 0;
  virtual int64_t Tell() const = 0;
  // Moves to an absolute position, clamped to 0 .. Size().
  virtual void Seek(int64_t position) = 0;
  // Reads up to `size` bytes at the position; the number read (0 at the end), or -1 on a read error.
  virtual int64_t Read(void* buffer, int64_t size) = 0;
};

// A loose file named by a game path, or nothing.
std::unique_ptr<DataFileStream> OpenLooseDataFile(const std::string& sjisPath);

// While archives are enabled, every data-file open goes through the archive reader (archive.h). A hook set
// here takes its place (tests); nullptr restores the reader. The hook is asked first:
// NotInArchive lets the loose file be opened; Found hands over the stream; Missing means the path lies in
// an archive that lacks the file, and the open fails without looking for a loose file.
enum class ArchiveLookup { NotInArchive, Found, Missing };
using ArchiveOpenHook = std::function<ArchiveLookup(const std::string& sjisPath, std::unique_ptr<DataFileStream>* out)>;
void SetArchiveOpenHook(ArchiveOpenHook hook);

// "Log.txt" in the game folder (through AppendToGameFile); lines are appended as given, at once, and only
// while the log is on. The log starts off.
void EnableLog(bool on);
void WriteLog(const std::string& sjisLine);
// Says one line of the player's own where a player running it from a terminal and a test play's log both
// see it: on standard error as "tarv-player: ", `stderrTag` and the line in UTF-8, and in the log as given.
void SayLine(const std::string& sjisLine, const std::string& stderrTag = "");
