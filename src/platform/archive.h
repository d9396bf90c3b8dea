#pragma once
// Packed archives: a data folder shipped as one file ("Data.tarv" in place of "Data\\") that holds the
// folder's files and subfolders, compressed and scrambled. While archives are enabled (files.h), every
// data-file open goes through ArchiveAwareOpen, so loaders read a packed file exactly like a loose one.
//
// The format pieces here (key, search names, the compressed code) are shared by the reader and the packer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Format

namespace archive_format {

inline constexpr uint16_t kMagic = 0x5844;  // "DX"
inline constexpr uint16_t kMaxVersion = 3;
inline constexpr size_t kHeaderSize = 24;
inline constexpr size_t kDirectorySize = 16;
inline constexpr uint32_t kDirectoryAttribute = 0x10;
inline constexpr uint32_t kNoParent = 0xFFFFFFFFu;
inline constexpr uint32_t kStoredPlain = 0xFFFFFFFFu;
inline constexpr size_t kLzHeaderSize = 9;
inline constexpr size_t kKeySize = 12;
inline constexpr size_t kMaxKeyString = 12;

// 40 bytes in versions 0 and 1, 44 in versions 2 and 3 (the stored size of compressed contents).
constexpr size_t FileEntrySize(uint16_t version) { return version >= 2 ? 44 : 40; }

using Key = std::array<uint8_t, kKeySize>;

// The key derived from a key string (its first 12 bytes). An empty or absent string uses the filler.
Key DeriveArchiveKey(std::string_view keyString);
// The key tried when the derived one does not show the magic.
const Key& ArchiveFallbackKey();
// XORs bytes that sit at `fileOffset` in the archive file with the key.
void ApplyArchiveKey(uint8_t* bytes, size_t size, uint64_t fileOffset, const Key& key);

// A name component as the archive compares it: upper-cased outside Shift-JIS pairs, zero-padded to a
// multiple of 4 bytes (always at least one zero), with the byte sum of the copied characters.
struct SearchName {
  std::string padded;  // units * 4 bytes
  uint16_t units = 0;
  uint16_t sum = 0;
};
SearchName MakeArchiveSearchName(std::string_view component);

// Decodes compressed contents (the 9-byte header and its codes). False when the stream is damaged: its
// sizes disagree with `size` or `decodedSize`, a code is cut short, a copy reaches before the start of the
// output or past its declared size, or the output comes out short.
bool DecodeArchiveLz(const uint8_t* stored, size_t size, uint32_t decodedSize, std::vector<uint8_t>* out);

// The longest copy one code can describe.
inline constexpr uint32_t kLzMaxCopy = 31 + (255u << 5) + 4;

}  // namespace archive_format

// ---------------------------------------------------------------------------------------------------------
// One open archive: the header block in memory, looked up by path.

class ArchiveImage {
 public:
  // Reads and checks the header, the header block and every folder table of the archive open on `fd`
  // (which the image then owns and closes). Nothing when the file is not an archive or is damaged anywhere
  // in its tables; `why` then says what is wrong.
  static std::unique_ptr<ArchiveImage> Open(int fd, std::string_view keyString, std::string* why = nullptr);
  ~ArchiveImage();
  ArchiveImage(const ArchiveImage&) = delete;
  ArchiveImage& operator=(const ArchiveImage&) = delete;

  struct Entry {
    uint32_t attributes = 0;
    uint32_t dataAddress = 0;
    uint32_t size = 0;
    uint32_t storedSize = archive_format::kStoredPlain;
  };
  enum class Find { Found, Missing, Damaged };
  // Finds a file by its components inside the archive (already split, "." and ".." applied). Every
  // component but the last must be a subfolder; the last must be a file.
  Find FindFile(const std::vector<std::string>& components, Entry* entry) const;
  // Reads `size` bytes of the data area at `offset` into `out`, unscrambled. False when they lie outside
  // the file or cannot be read.
  bool ReadData(uint64_t offset, void* out, size_t size) const;
  // Where a file's contents start in the archive file, checked against its size; false when they do not fit.
  bool ContentsFit(const Entry& entry) const;
  // Every file's path inside the archive (Shift-JIS, backslashes), in table order; for tools and tests.
  std::vector<std::string> ListFiles() const;
  uint16_t version() const { return version_; }

 private:
  struct Folder;
  struct FolderIndex;
  ArchiveImage();
  const Folder* FolderAt(uint32_t directoryOffset) const;
  // Indexes every folder reachable from the root and checks that every file's contents lie inside the
  // archive file; false with `why` set at the first damage.
  bool CheckFolders(std::string* why) const;
  bool ReadFileEntry(uint32_t entryOffset, Entry* entry, std::string_view* storedName,
                     std::string_view* searchName) const;
  void ListFrom(uint32_t directoryOffset, const std::string& prefix, std::unordered_set<uint32_t>* seen,
                std::vector<std::string>* out) const;

  int fd_ = -1;
  uint64_t fileSize_ = 0;
  uint16_t version_ = 0;
  uint32_t dataOffset_ = 0;
  uint64_t blockOffset_ = 0;
  uint32_t fileTable_ = 0;
  uint32_t directoryTable_ = 0;
  archive_format::Key key_{};
  std::vector<uint8_t> block_;
  std::unique_ptr<FolderIndex> folders_;
};

// ---------------------------------------------------------------------------------------------------------
// The archive table: archive slots and open-file slots, both bounded.

inline constexpr int kArchiveSlots = 512;
inline constexpr int kArchiveOpenFileSlots = 512;
// Handle values carry the open-file slot index with the top four bits set.
inline constexpr uint32_t kArchiveHandleBits = 0xF0000000u;

// Opens a file named by a game path: inside the archive that stands in for one of its folders, or else
// loose. A handle, or 0 (no such file, no free slot, a damaged archive).
uint32_t ArchiveAwareOpen(const std::string& sjisPath);
// 0, or -1 for a handle that is not open.
int ArchiveClose(uint32_t handle);
// The position, or -1.
int64_t ArchiveTell(uint32_t handle);
// origin 0 from the start, 1 from the position, 2 from the end; the position is clamped to 0 .. size and
// the end flag cleared. 0, or -1.
int ArchiveSeek(uint32_t handle, int64_t offset, int origin);
// Reads elementSize x count bytes at the position; the number of bytes read, or -1.
int64_t ArchiveRead(void* buffer, int64_t elementSize, int64_t count, uint32_t handle);
// -1 once a read found the position at the end, else 0; -1 for a handle that is not open.
int ArchiveEndTest(uint32_t handle);
// 1: no read of the file is pending (reads complete before they return); -1 for a handle that is not open.
int ArchiveIdleTest(uint32_t handle);
// The file's size, or -1.
int64_t ArchiveFileSize(uint32_t handle);

// Closes every archive with no file open in it; true when a slot came free.
bool ReleaseUnusedArchives();
// Closes every archive and forgets the last lookup (the kit's shutdown). Files still open keep reading
// their archive until they are closed.
void CloseAllArchives();

struct ArchiveTableCounts {
  int archives = 0;
  int openFiles = 0;
};
ArchiveTableCounts CountArchiveTable();
// The reference count of the archive opened for a game path ("Data.tarv"), or -1 when none is open.
int ArchiveReferenceCount(const std::string& sjisArchivePath);

class DataFileStream;
// A data-file stream over ArchiveAwareOpen, or nothing; the data-file operations use it while archives are
// enabled.
std::unique_ptr<DataFileStream> OpenThroughArchives(const std::string& sjisPath);

namespace archive_testing {
// The damaged-archive reports since the last call (each archive or file is reported once until
// CloseAllArchives), as "damaged archive: <path>: <why>" in Shift-JIS.
std::vector<std::string> TakeReports();
}  // namespace archive_testing
