// One open archive: the header and header block read once, every offset checked against the block or the
// file before use, and each folder's entries indexed by search name the first time it is entered.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "common/sjis.h"
#include "platform/archive.h"

using namespace archive_format;

namespace {

// Reads the archive's little-endian fields byte by byte, so the result does not depend on the
// host's byte order or on alignment.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Keeps calling pread until all `size` bytes have arrived, since one call may return fewer. EINTR
// is retried. An error, or a zero read at the end of the file, makes it return false, so a file
// shorter than offset + size fails instead of giving a partial buffer.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  auto* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, dst + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A search name that a path component can never produce: empty, "." or "..", or holding a separator or a
// drive colon outside a Shift-JIS pair. Entries with such names are left out of the index, so that nothing
// inside an archive is reached through a name that climbs out of its folder.
bool IsReachableName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size();) {
    // Steps one whole Shift-JIS character at a time. A trail byte that equals '\\' or '/' is
    // therefore not mistaken for a separator.
    const size_t n = SjisCharLength(name, i);
    if (n == 1 && (name[i] == '\\' || name[i] == '/' || name[i] == ':')) return false;
    i += n;
  }
  return true;
}

}  // namespace

// One folder's table, parsed by FolderAt. Folders and files are indexed in separate maps, so a
// folder and a file may share a name. Within one map only the first entry of a name is kept.
struct ArchiveImage::Folder {
  bool damaged = false;
  uint32_t entries = 0;  // the entry count of its table
  // Search name (padded) -> file-table offset of the first entry of that name.
  std::unordered_map<std::string, uint32_t> folders;
  std::unordered_map<std::string, uint32_t> files;
  std::vector<uint32_t> order;  // every reachable entry, in table order
};

// Caches each parsed folder, damaged ones included, by its directory-table offset. The mutex lets
// the const lookups fill the cache from several threads.
struct ArchiveImage::FolderIndex {
  std::mutex lock;
  std::unordered_map<uint32_t, std::unique_ptr<Folder>> byOffset;
};

ArchiveImage::ArchiveImage() = default;

ArchiveImage::~ArchiveImage() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<ArchiveImage> ArchiveImage::Open(int fd, std::string_view keyString, std::string* why) {
  std::unique_ptr<ArchiveImage> image(new ArchiveImage());
  // The image owns the descriptor from here on. Every failure path below drops the image, and its
  // destructor closes fd.
  image->fd_ = fd;
  auto fail = [&](const char* reason) -> std::unique_ptr<ArchiveImage> {
    if (why) *why = reason;
    return nullptr;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  image->fileSize_ = static_cast<uint64_t>(st.st_size);
  uint8_t raw[kHeaderSize];
  if (image->fileSize_ < kHeaderSize || !ReadAt(fd, 0, raw, kHeaderSize)) return fail("shorter than its header");
  uint8_t header[kHeaderSize];
  // Decrypts a fresh copy of the raw header with the given key, records that key, and accepts it
  // when the first 16-bit field is kMagic. The derived key is tried first. The fallback key is
  // tried only when the derived key fails, so key_ ends up as whichever key matched.
  auto unscramble = [&](const Key& key) {
    std::memcpy(header, raw, kHeaderSize);
    ApplyArchiveKey(header, kHeaderSize, 0, key);
    image->key_ = key;
    return Get16(header) == kMagic;
  };
  if (!unscramble(DeriveArchiveKey(keyString)) && !unscramble(ArchiveFallbackKey()))
    return fail("not an archive for this game's key");
  image->version_ = Get16(header + 2);
  if (image->version_ > kMaxVersion) return fail("unknown format version");
  const uint32_t blockSize = Get32(header + 4);
  image->dataOffset_ = Get32(header + 8);
  image->blockOffset_ = Get32(header + 12);
  image->fileTable_ = Get32(header + 16);
  image->directoryTable_ = Get32(header + 20);
  if (image->blockOffset_ + blockSize > image->fileSize_) return fail("header block outside the file");
  if (image->dataOffset_ > image->fileSize_) return fail("data area outside the file");
  if (image->fileTable_ > blockSize) return fail("file table outside the header block");
  if (static_cast<uint64_t>(image->directoryTable_) + kDirectorySize > blockSize)
    return fail("directory table outside the header block");
  image->block_.resize(blockSize);
  if (!ReadAt(fd, image->blockOffset_, image->block_.data(), blockSize)) return fail("header block unreadable");
  // The block is decrypted with its own file offset as the key phase, matching how ApplyArchiveKey
  // lines the 12-byte key up with file positions.
  ApplyArchiveKey(image->block_.data(), blockSize, image->blockOffset_, image->key_);
  image->folders_ = std::make_unique<FolderIndex>();
  // Every folder is checked now, so that an archive is used whole or not at all.
  std::string damage;
  if (!image->CheckFolders(&damage)) {
    if (why) *why = damage;
    return nullptr;
  }
  return image;
}

bool ArchiveImage::CheckFolders(std::string* why) const {
  // Each entry of the file table belongs to one folder, so the folders together hold no more entries than
  // the table has room for; more means that their tables overlap (and indexing them could take long).
  const uint64_t room = (block_.size() - fileTable_) / FileEntrySize(version_);
  uint64_t entries = 0;
  std::unordered_set<uint32_t> seen;
  // Walks the folder tree depth-first from the root, which is directory offset 0. Each pending
  // folder carries its backslash-joined path, used only in the failure messages.
  std::vector<std::pair<uint32_t, std::string>> pending = {{0, std::string()}};
  while (!pending.empty()) {
    const auto [offset, path] = std::move(pending.back());
    pending.pop_back();
    if (!seen.insert(offset).second) continue;  // a folder reached twice (a loop) is checked once
    const Folder* folder = FolderAt(offset);
    if (folder->damaged) {
      *why = path.empty() ? "root folder damaged" : "folder " + path + " damaged";
      return false;
    }
    entries += folder->entries;
    if (entries > room) {
      *why = "folder tables overlap";
      return false;
    }
    for (uint32_t entryOffset : folder->order) {
      Entry entry;
      std::string_view stored, search;
      ReadFileEntry(entryOffset, &entry, &stored, &search);  // read once already by FolderAt
      const std::string name = path.empty() ? std::string(stored) : path + "\\" + std::string(stored);
      // Subfolders are queued to be checked later. Only files have their data range checked
      // against the file.
      if (entry.attributes & kDirectoryAttribute) {
        pending.emplace_back(entry.dataAddress, name);
      } else if (!ContentsFit(entry)) {
        *why = "contents of " + name + " outside the file";
        return false;
      }
    }
  }
  return true;
}

bool ArchiveImage::ReadFileEntry(uint32_t entryOffset, Entry* entry, std::string_view* storedName,
                                 std::string_view* searchName) const {
  // The entry layout is: name offset at 0, attributes at 4, data address at 32 and size at 36,
  // plus stored size at 40 from version 2. Older versions count as stored plain.
  const uint64_t at = static_cast<uint64_t>(fileTable_) + entryOffset;
  const size_t entrySize = FileEntrySize(version_);
  if (at + entrySize > block_.size()) return false;
  const uint8_t* p = block_.data() + at;
  const uint32_t nameOffset = Get32(p);
  entry->attributes = Get32(p + 4);
  entry->dataAddress = Get32(p + 32);
  entry->size = Get32(p + 36);
  entry->storedSize = version_ >= 2 ? Get32(p + 40) : kStoredPlain;
  if (static_cast<uint64_t>(nameOffset) + 4 > block_.size()) return false;
  const uint8_t* n = block_.data() + nameOffset;
  // The name record is a 16-bit count of 4-byte units, then a 16-bit checksum, then the padded
  // search name, then the stored name of the same length. For example, 2 units give an 8-byte
  // search name, and the whole record is 4 + 16 = 20 bytes.
  const uint64_t bytes = static_cast<uint64_t>(Get16(n)) * 4;
  if (bytes == 0 || nameOffset + 4 + 2 * bytes > block_.size()) return false;
  const auto* search = reinterpret_cast<const char*>(n + 4);
  uint32_t sum = 0;
  for (uint64_t i = 0; i < bytes; ++i) sum += static_cast<uint8_t>(search[i]);
  // The low 16 bits of the byte sum of the search name must match the stored checksum. Zero
  // padding adds nothing to the sum.
  if (static_cast<uint16_t>(sum) != Get16(n + 2)) return false;
  *searchName = std::string_view(search, bytes);
  std::string_view stored(search + bytes, bytes);
  *storedName = stored.substr(0, stored.find('\0'));
  return true;
}

const ArchiveImage::Folder* ArchiveImage::FolderAt(uint32_t directoryOffset) const {
  std::lock_guard<std::mutex> guard(folders_->lock);
  // The slot is created before parsing, so a folder found damaged stays cached as damaged and is
  // not parsed again.
  auto& slot = folders_->byOffset[directoryOffset];
  if (slot) return slot.get();
  slot = std::make_unique<Folder>();
  Folder& folder = *slot;
  const uint64_t at = static_cast<uint64_t>(directoryTable_) + directoryOffset;
  if (at + kDirectorySize > block_.size()) {
    folder.damaged = true;
    return &folder;
  }
  const uint8_t* p = block_.data() + at;
  const uint32_t count = Get32(p + 8);
  const uint32_t first = Get32(p + 12);
  folder.entries = count;
  const size_t entrySize = FileEntrySize(version_);
  // Checks the whole run of `count` entries at once. This keeps the 32-bit offsets computed in the
  // loop below inside the block.
  if (static_cast<uint64_t>(fileTable_) + first + static_cast<uint64_t>(count) * entrySize > block_.size()) {
    folder.damaged = true;
    return &folder;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = first + i * static_cast<uint32_t>(entrySize);
    Entry entry;
    std::string_view stored, search;
    if (!ReadFileEntry(offset, &entry, &stored, &search)) {
      folder.damaged = true;
      return &folder;
    }
    // Entries with unreachable names are skipped quietly; they do not mark the folder as damaged.
    // The full padded search name is the key, as MakeArchiveSearchName(...).padded produces it.
    if (!IsReachableName(search.substr(0, search.find('\0')))) continue;
    auto& names = (entry.attributes & kDirectoryAttribute) ? folder.folders : folder.files;
    if (names.emplace(std::string(search), offset).second) folder.order.push_back(offset);
  }
  return &folder;
}

ArchiveImage::Find ArchiveImage::FindFile(const std::vector<std::string>& components, Entry* entry) const {
  // Every component but the last is looked up among the folders, and the last among the files. So
  // a path that names a folder is reported Missing.
  if (components.empty()) return Find::Missing;
  uint32_t directory = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    const Folder* folder = FolderAt(directory);
    if (folder->damaged) return Find::Damaged;
    const bool last = i + 1 == components.size();
    const auto& names = last ? folder->files : folder->folders;
    auto it = names.find(MakeArchiveSearchName(components[i]).padded);
    if (it == names.end()) return Find::Missing;
    std::string_view stored, search;
    if (!ReadFileEntry(it->second, entry, &stored, &search)) return Find::Damaged;
    if (last) return Find::Found;
    directory = entry->dataAddress;
  }
  return Find::Missing;
}

bool ArchiveImage::ContentsFit(const Entry& entry) const {
  // For a compressed entry, what lies in the file is its stored size, not its decoded size.
  const bool compressed = version_ >= 2 && entry.storedSize != kStoredPlain;
  const uint64_t bytes = compressed ? entry.storedSize : entry.size;
  return static_cast<uint64_t>(dataOffset_) + entry.dataAddress + bytes <= fileSize_;
}

bool ArchiveImage::ReadData(uint64_t offset, void* out, size_t size) const {
  // The offset is relative to the data area. The second test catches a sum that wraps past 64
  // bits.
  const uint64_t at = dataOffset_ + offset;
  if (at + size > fileSize_ || at + size < at) return false;
  if (!ReadAt(fd_, at, out, size)) return false;
  // Decrypts with the absolute file position, so the key phase matches however the read is split.
  ApplyArchiveKey(static_cast<uint8_t*>(out), size, at, key_);
  return true;
}

void ArchiveImage::ListFrom(uint32_t directoryOffset, const std::string& prefix, std::unordered_set<uint32_t>* seen,
                            std::vector<std::string>* out) const {
  if (!seen->insert(directoryOffset).second) return;  // each folder once, also where a damaged table loops
  const Folder* folder = FolderAt(directoryOffset);
  if (folder->damaged) return;
  for (uint32_t offset : folder->order) {
    Entry entry;
    std::string_view stored, search;
    if (!ReadFileEntry(offset, &entry, &stored, &search)) continue;
    // Listed paths are built from the stored names, as the archive spells them, joined with
    // backslashes. Damaged folders and unreadable entries are left out rather than reported.
    const std::string path = prefix + std::string(stored);
    if (entry.attributes & kDirectoryAttribute) {
      ListFrom(entry.dataAddress, path + "\\", seen, out);
    } else {
      out->push_back(path);
    }
  }
}

std::vector<std::string> ArchiveImage::ListFiles() const {
  std::vector<std::string> out;
  std::unordered_set<uint32_t> seen;
  ListFrom(0, "", &seen, &out);
  return out;
}
