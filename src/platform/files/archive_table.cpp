// The archive table: which archive stands in for which folder, the open files inside archives (and the loose
// files opened while archives are enabled), and the data-file streams over them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "common/sjis.h"
#include "platform/archive.h"
#include "platform/files.h"
#include "platform/files/path_internal.h"

using namespace archive_format;

namespace {

// Written to the kit's log.
constexpr char kTooManyOpenFiles[] =
    "\x93\xAF\x8E\x9E\x82\xC9\x8A\x4A\x82\xAF\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x90\x94\x82\xAA"
    "\x8C\xC0\x8A\x45\x82\xF0\x92\xB4\x82\xA6\x82\xDC\x82\xB5\x82\xBD\n";  // 同時に開けるファイルの数が限界を超えました
// Written to the log by WriteLog when a new open-file record cannot be allocated, either for the
// record itself or while a file inside an archive is being read in.
constexpr char kNoMemoryForFile[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8F\xEE\x95\xF1\x82\xF0\x8A\x69\x94\x5B\x82\xB7\x82\xE9\x83\x81"
    "\x83\x82\x83\x8A\x82\xCC\x8A\x6D\x95\xDB\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";  // ファイルの情報を格納するメモリの確保に失敗しました

// One loaded archive, shared by the table and by every open file inside it; references counts
// AcquireArchive calls not yet matched by Release, and at zero ReleaseUnusedLocked may drop the
// slot from the table while open files still hold the shared pointer.
struct ArchiveSlot {
  int references = 0;
  std::string path;  // the archive's game path, upper-cased ("DATA.TARV")
  std::unique_ptr<ArchiveImage> image;
};

// One open handle: either a loose file in plain (inArchive false) or an entry inside archive; for
// compressed entries the whole contents sit in decoded and reads copy from there, otherwise reads
// go to the image at the entry's data address plus position.
struct OpenFile {
  bool inArchive = false;
  std::unique_ptr<DataFileStream> plain;
  std::shared_ptr<ArchiveSlot> archive;  // keeps the archive readable even after the table let it go
  ArchiveImage::Entry entry;
  bool compressed = false;
  std::vector<uint8_t> decoded;
  // Set only by a read that starts at or past the entry's end, and cleared by any seek or
  // successful read.
  bool end = false;
  int64_t position = 0;
};

// The single table behind lock; archiveCount and fileCount must equal the number of non-empty
// slots, since the free-slot searches rely on them to stop.
struct Table {
  std::mutex lock;
  std::array<std::shared_ptr<ArchiveSlot>, kArchiveSlots> archives;
  int archiveCount = 0;
  std::array<std::shared_ptr<OpenFile>, kArchiveOpenFileSlots> files;
  int fileCount = 0;
  // The last successful lookup: the folder components the archive stands for, and its slot.
  std::vector<std::string> cachePrefix;
  std::string cachePath;
  // -1 switches the cache off; cachePrefix and cachePath may still hold old values then.
  int cacheSlot = -1;
  std::set<std::string> reported;  // archives already reported as damaged
  std::vector<std::string> reports;
};

// A function-local static, built on first use.
Table& Archives() {
  static Table table;
  return table;
}

// Logs each damaged item once: sjisWhat (an archive path, or archive path plus inner path) stays
// in reported until CloseAllArchives, and only the first 64 lines are also kept for TakeReports.
void Report(Table& table, const std::string& sjisWhat, const std::string& why) {
  if (!table.reported.insert(sjisWhat).second) return;
  const std::string line = "damaged archive: " + sjisWhat + ": " + why;
  if (table.reports.size() < 64) table.reports.push_back(line);
  SayLine(line);
}

// Upper-cases single-byte a-z only; bytes that SjisCharLength groups into a longer character are
// kept as they are, so a trailing byte in the a-z range is not altered. "data.dxa" becomes
// "DATA.DXA".
std::string UpperOutsidePairs(const std::string& component) {
  std::string out = component;
  for (size_t i = 0; i < out.size();) {
    const size_t n = SjisCharLength(out, i);
    if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
    i += n;
  }
  return out;
}

// Joins the first count components with backslashes: {"DATA","BGM","A.WAV"} with count 2 gives
// "DATA\BGM".
std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

// Caller holds table.lock. Drops every archive with no references; open files that still own its
// shared pointer keep reading it, and a cache pointing at a dropped slot is switched off.
void ReleaseUnusedLocked(Table& table) {
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (!table.archives[i] || table.archives[i]->references > 0) continue;
    table.archives[i].reset();
    --table.archiveCount;
    if (table.cacheSlot == i) table.cacheSlot = -1;
  }
}

// Opens the archive file below the game folder's descriptor, so that it stays inside the game folder
// (also through links); a folder of that name is no archive.
std::unique_ptr<ArchiveImage> OpenArchiveFile(Table& table, const std::string& path) {
  const int fd = OpenGameFileDescriptor(path);
  if (fd < 0) return nullptr;
  std::string why;
  auto image = ArchiveImage::Open(fd, HasArchiveKeyString() ? GetArchiveKeyString() : std::string(), &why);
  // Reported under its table path, and only once.
  if (!image) Report(table, path, why);
  return image;
}

// The slot of the archive at `path` with one more reference, or -1.
int AcquireArchive(Table& table, int hint, const std::string& path) {
  // The hint (the cached slot) is tried first to skip the search; it must still match by path
  // because that slot may have been dropped and reused.
  if (hint >= 0 && table.archives[hint] && table.archives[hint]->path == path) {
    ++table.archives[hint]->references;
    return hint;
  }
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (table.archives[i] && table.archives[i]->path == path) {
      ++table.archives[i]->references;
      return i;
    }
  }
  // With every slot taken, unreferenced archives are dropped to make room; if all are still
  // referenced the lookup gives -1 as if no archive existed.
  if (table.archiveCount == kArchiveSlots) ReleaseUnusedLocked(table);
  if (table.archiveCount == kArchiveSlots) return -1;
  // A missing file and a damaged archive both give -1, and misses are not remembered, so each
  // lookup tries the disk again.
  auto image = OpenArchiveFile(table, path);
  if (!image) return -1;
  int slot = 0;
  while (table.archives[slot]) ++slot;
  auto record = std::make_shared<ArchiveSlot>();
  record->references = 1;
  record->path = path;
  record->image = std::move(image);
  table.archives[slot] = std::move(record);
  ++table.archiveCount;
  return slot;
}

// Saturates at zero so an unmatched release cannot drive the count negative.
void Release(ArchiveSlot& slot) { slot.references = std::max(0, slot.references - 1); }

// Finds the archive a path lies in: the slot (referenced) and the components inside it, or -1.
int LocateInArchive(Table& table, const std::vector<std::string>& full, std::vector<std::string>* inner) {
  const std::vector<std::string>& cached = table.cachePrefix;
  // The cached prefix must be strictly shorter than the path so that at least one component lies
  // inside the archive; AcquireArchive rechecks the cached path in case the slot was dropped.
  if (table.cacheSlot >= 0 && cached.size() < full.size() && std::equal(cached.begin(), cached.end(), full.begin())) {
    const int slot = AcquireArchive(table, table.cacheSlot, table.cachePath);
    if (slot >= 0) {
      inner->assign(full.begin() + static_cast<std::ptrdiff_t>(cached.size()), full.end());
      return slot;
    }
  }
  // With the default extension this is ".DXA".
  std::string extension = ".";
  extension += UpperOutsidePairs(GetArchiveExtension());
  // Shortest prefix first, never the whole path: for DATA\BGM\A.WAV it tries DATA.DXA, then
  // DATA\BGM.DXA; the first archive that opens wins, whether or not it holds the file.
  for (size_t count = 1; count < full.size(); ++count) {
    const std::string path = Join(full, count) + extension;
    const int slot = AcquireArchive(table, -1, path);
    if (slot < 0) continue;
    table.cachePrefix.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(count));
    table.cachePath = path;
    table.cacheSlot = slot;
    inner->assign(full.begin() + static_cast<std::ptrdiff_t>(count), full.end());
    return slot;
  }
  return -1;
}

// Opens a file inside the archive of `slot`; false when the archive lacks it or it is damaged.
bool OpenFileInArchive(Table& table, const std::shared_ptr<ArchiveSlot>& slot, const std::vector<std::string>& inner,
                       OpenFile* file) {
  // The caller passes a referenced slot and releases that reference when this returns false.
  const ArchiveImage& image = *slot->image;
  const std::string name = slot->path + ": " + Join(inner, inner.size());
  switch (image.FindFile(inner, &file->entry)) {
    case ArchiveImage::Find::Missing:
      return false;
    case ArchiveImage::Find::Damaged:
      Report(table, name, "folder table damaged");
      return false;
    case ArchiveImage::Find::Found:
      break;
  }
  if (!image.ContentsFit(file->entry)) {
    Report(table, name, "contents outside the file");
    return false;
  }
  file->inArchive = true;
  file->archive = slot;
  // Only version 2 and later images hold compressed entries; kStoredPlain in storedSize marks an
  // entry stored as is.
  file->compressed = image.version() >= 2 && file->entry.storedSize != kStoredPlain;
  if (!file->compressed) return true;
  // Compressed contents are read and decoded whole at open, so memory grows with the entry's
  // sizes; a bad_alloc here is caught in ArchiveAwareOpen.
  std::vector<uint8_t> stored(file->entry.storedSize);
  if (!image.ReadData(file->entry.dataAddress, stored.data(), stored.size()) ||
      !DecodeArchiveLz(stored.data(), stored.size(), file->entry.size, &file->decoded)) {
    Report(table, name, "compressed contents damaged");
    return false;
  }
  return true;
}

// Handles are a slot index with kArchiveHandleBits set; the returned shared pointer keeps the
// record alive after the lock is released, even if the handle is closed meanwhile.
std::shared_ptr<OpenFile> Find(uint32_t handle) {
  if ((handle & kArchiveHandleBits) != kArchiveHandleBits) return nullptr;
  const uint32_t index = handle & ~kArchiveHandleBits;
  if (index >= static_cast<uint32_t>(kArchiveOpenFileSlots)) return nullptr;
  Table& table = Archives();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.files[index];
}

// For archive entries this is entry.size, the unpacked size, also for compressed ones.
int64_t Size(const OpenFile& file) { return file.inArchive ? file.entry.size : file.plain->Size(); }

// A data-file stream over an archive-table handle.
class ArchiveHandleStream final : public DataFileStream {
 public:
  explicit ArchiveHandleStream(uint32_t handle) : handle_(handle) {}
  // The stream owns its handle: destroying it closes the handle and returns the archive reference.
  ~ArchiveHandleStream() override { ArchiveClose(handle_); }
  int64_t Size() const override { return ArchiveFileSize(handle_); }
  int64_t Tell() const override { return ArchiveTell(handle_); }
  void Seek(int64_t position) override { ArchiveSeek(handle_, position, 0); }
  // Element size 1, so the element count and the byte count agree.
  int64_t Read(void* buffer, int64_t size) override { return ArchiveRead(buffer, 1, size, handle_); }

 private:
  uint32_t handle_;
};

}  // namespace

// Holds the table lock for the whole open, including archive lookup and decoding. Returns 0 on
// every failure, otherwise the slot index combined with kArchiveHandleBits.
uint32_t ArchiveAwareOpen(const std::string& sjisPath) {
  Table& table = Archives();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.fileCount >= kArchiveOpenFileSlots) {
    WriteLog(kTooManyOpenFiles);
    return 0;
  }
  int index = 0;
  while (table.files[index]) ++index;
  std::shared_ptr<OpenFile> file;
  try {
    file = std::make_shared<OpenFile>();
  } catch (const std::bad_alloc&) {
    WriteLog(kNoMemoryForFile);
    return 0;
  }
  // A path that leaves the game folder is neither in an archive nor a loose file.
  auto parts = files_internal::SplitGamePath(sjisPath);
  if (!parts || parts->empty()) return 0;
  // Upper-cased to match the upper-cased slot paths and the cache prefix.
  for (std::string& part : *parts) part = UpperOutsidePairs(part);
  std::vector<std::string> inner;
  const int slot = LocateInArchive(table, *parts, &inner);
  if (slot < 0) {
    // Under no archive: opened as a loose file, yet still given an archive-table handle.
    file->plain = OpenLooseDataFile(sjisPath);
    if (!file->plain) return 0;
  } else {
    const std::shared_ptr<ArchiveSlot> archive = table.archives[slot];
    bool opened = false;
    try {
      opened = OpenFileInArchive(table, archive, inner, file.get());
    } catch (const std::bad_alloc&) {
      WriteLog(kNoMemoryForFile);
    }
    if (!opened) {
      // Returns the reference LocateInArchive took.
      Release(*archive);
      return 0;
    }
  }
  table.files[index] = std::move(file);
  ++table.fileCount;
  return static_cast<uint32_t>(index) | kArchiveHandleBits;
}

// The record is taken out under the lock and destroyed only when file goes out of scope, after the
// lock is released. The archive reference is returned, but the archive stays loaded until
// ReleaseUnusedLocked runs.
int ArchiveClose(uint32_t handle) {
  if ((handle & kArchiveHandleBits) != kArchiveHandleBits) return -1;
  const uint32_t index = handle & ~kArchiveHandleBits;
  if (index >= static_cast<uint32_t>(kArchiveOpenFileSlots)) return -1;
  std::shared_ptr<OpenFile> file;
  {
    Table& table = Archives();
    std::lock_guard<std::mutex> guard(table.lock);
    file = std::move(table.files[index]);
    if (!file) return -1;
    --table.fileCount;
    if (file->archive) Release(*file->archive);
  }
  return 0;
}

int64_t ArchiveTell(uint32_t handle) {
  const auto file = Find(handle);
  if (!file) return -1;
  return file->inArchive ? file->position : file->plain->Tell();
}

// Origin 0 counts from the start, 1 from the current position, 2 from the end; the result is
// clamped into 0..size, so with size 100, origin 2 and offset 10 it lands at 100.
int ArchiveSeek(uint32_t handle, int64_t offset, int origin) {
  const auto file = Find(handle);
  if (!file || origin < 0 || origin > 2) return -1;
  const int64_t size = Size(*file);
  const int64_t base = origin == 0 ? 0 : origin == 1 ? ArchiveTell(handle) : size;
  // A positive offset that would overflow past INT64_MAX goes to the end instead.
  const int64_t target = offset > 0 && base > INT64_MAX - offset ? size : base + offset;
  const int64_t position = std::clamp<int64_t>(target, 0, size);
  if (file->inArchive) {
    file->position = position;
    // Any seek clears the end flag, even one to the end.
    file->end = false;
  } else {
    file->plain->Seek(position);
  }
  return 0;
}

// Returns a byte count, not an element count; a product elementSize*count that would overflow is
// refused.
int64_t ArchiveRead(void* buffer, int64_t elementSize, int64_t count, uint32_t handle) {
  const auto file = Find(handle);
  if (!file) return -1;
  if (elementSize <= 0 || count <= 0) return 0;
  if (!buffer || elementSize > INT64_MAX / count) return -1;
  int64_t n = elementSize * count;
  if (!file->inArchive) return file->plain->Read(buffer, n);
  // With size 10, reading 10 bytes returns 10 with end still false; only the next read returns 0
  // and sets end.
  if (file->end) return 0;
  const int64_t size = file->entry.size;
  if (file->position >= size) {
    file->end = true;
    return 0;
  }
  n = std::min(n, size - file->position);
  if (file->compressed) {
    std::copy_n(file->decoded.data() + file->position, n, static_cast<uint8_t*>(buffer));
  } else if (!file->archive->image->ReadData(static_cast<uint64_t>(file->entry.dataAddress) + file->position, buffer,
                                             static_cast<size_t>(n))) {
    return -1;
  }
  file->position += n;
  file->end = false;
  return n;
}

// -1 means at end. Loose files compare position with size, while archive entries use the end flag,
// so an entry read exactly to its end gives 0 until one more read.
int ArchiveEndTest(uint32_t handle) {
  const auto file = Find(handle);
  if (!file) return -1;
  if (!file->inArchive) return file->plain->Tell() >= file->plain->Size() ? -1 : 0;
  return file->end ? -1 : 0;
}

// 1 for an open handle, -1 otherwise.
int ArchiveIdleTest(uint32_t handle) { return Find(handle) ? 1 : -1; }

int64_t ArchiveFileSize(uint32_t handle) {
  const auto file = Find(handle);
  return file ? Size(*file) : -1;
}

// True when at least one archive was dropped.
bool ReleaseUnusedArchives() {
  Table& table = Archives();
  std::lock_guard<std::mutex> guard(table.lock);
  const int before = table.archiveCount;
  ReleaseUnusedLocked(table);
  return table.archiveCount < before;
}

// Empties the archive slots and lets damaged archives be reported again; open file records are
// left alone and keep reading through their own shared pointers.
void CloseAllArchives() {
  Table& table = Archives();
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto& slot : table.archives) slot.reset();
  table.archiveCount = 0;
  table.cacheSlot = -1;
  table.cachePrefix.clear();
  table.reported.clear();
}

ArchiveTableCounts CountArchiveTable() {
  Table& table = Archives();
  std::lock_guard<std::mutex> guard(table.lock);
  return {table.archiveCount, table.fileCount};
}

// Names the archive the way slots are named (upper-cased, backslash-joined), so the caller passes
// the archive file itself with its extension; -1 when it is not loaded or the path does not split.
int ArchiveReferenceCount(const std::string& sjisArchivePath) {
  auto parts = files_internal::SplitGamePath(sjisArchivePath);
  if (!parts) return -1;
  for (std::string& part : *parts) part = UpperOutsidePairs(part);
  const std::string path = Join(*parts, parts->size());
  Table& table = Archives();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const auto& slot : table.archives)
    if (slot && slot->path == path) return slot->references;
  return -1;
}

std::unique_ptr<DataFileStream> OpenThroughArchives(const std::string& sjisPath) {
  const uint32_t handle = ArchiveAwareOpen(sjisPath);
  if (handle == 0) return nullptr;
  return std::make_unique<ArchiveHandleStream>(handle);
}

namespace archive_testing {

std::vector<std::string> TakeReports() {
  Table& table = Archives();
  std::lock_guard<std::mutex> guard(table.lock);
  std::vector<std::string> out = std::move(table.reports);
  // Clears so the table is surely empty after the move.
  table.reports.clear();
  return out;
}

}  // namespace archive_testing
