// Reading, listing, creating, replacing and deleting files below the game folder's descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "platform/files.h"
#include "platform/files/path_internal.h"
#include "platform/services.h"
#include "platform/testing.h"

using namespace files_internal;

namespace {

constexpr int kMaxLinks = 40;

struct FaultState {
  std::mutex lock;
  platform_testing::FileFault stage = platform_testing::FileFault::None;
  int count = 0;
};

FaultState& Faults() {
  static FaultState faults;
  return faults;
}

// Takes one injected fault for a replacement that is starting: the stage it fails at, or None.
platform_testing::FileFault TakeFault() {
  FaultState& f = Faults();
  std::lock_guard<std::mutex> guard(f.lock);
  if (f.stage == platform_testing::FileFault::None || f.count <= 0) return platform_testing::FileFault::None;
  platform_testing::FileFault stage = f.stage;
  if (--f.count == 0) f.stage = platform_testing::FileFault::None;
  return stage;
}

bool FaultAt(int taken, platform_testing::FileFault stage) { return taken == static_cast<int>(stage); }

GameEntryKind KindOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return GameEntryKind::Missing;
  return S_ISDIR(st.st_mode) ? GameEntryKind::Folder : GameEntryKind::File;
}

std::pair<std::string, std::string> SplitLast(const std::string& relative) {
  size_t slash = relative.rfind('/');
  if (slash == std::string::npos) return {std::string(), relative};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

// The folder a write lands in, opened below the game folder, and the name in it. A last component that is
// a link is followed to where it leads while that stays inside the game folder; a link leading out or
// dangling gives nothing.
struct WriteTarget {
  int folder = -1;
  std::string folderPath;
  std::string name;
};

std::optional<WriteTarget> OpenWriteTarget(const std::string& sjisPath) {
  auto relative = ResolveRelativeForWrite(sjisPath);
  if (!relative) return std::nullopt;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    auto [folderPath, name] = SplitLast(*relative);
    if (name.empty()) return std::nullopt;
    int folder = OpenInGame(folderPath, O_PATH | O_DIRECTORY);
    if (folder < 0) return std::nullopt;
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
      return WriteTarget{folder, folderPath, name};
    close(folder);
    int fd = OpenInGame(*relative, O_PATH);
    if (fd < 0) return std::nullopt;
    relative = RelativeOfDescriptor(fd);
    close(fd);
    if (!relative || relative->empty()) return std::nullopt;
  }
  return std::nullopt;
}

// --- the temporary files of replacements ---

constexpr char kTempSuffix[] = ".tarv-tmp";
// Earlier players named them with the process and a counter after the suffix: "<name>.tarv-tmp-<pid>-<n>".
constexpr char kOldTempMark[] = ".tarv-tmp-";

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The temporary files that replacements in this process are writing, by folder (device and inode) and
// name, so that a sweep never takes one and a second replacement of the same target does not write into
// the first one's file; and the folders swept in this process.
using FolderId = std::pair<uint64_t, uint64_t>;
struct TempRegistry {
  std::mutex lock;
  std::set<std::pair<FolderId, std::string>> writing;
  std::set<FolderId> swept;
};

TempRegistry& Temps() {
  static TempRegistry* registry = new TempRegistry;  // never destroyed: a writer may outlive statics
  return *registry;
}

std::optional<FolderId> IdOfFolder(int folder) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return std::nullopt;
  return FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Deletes the leftovers in an open folder (any descriptor of it) that no replacement of this process
// writes; with the registry's lock held. The number deleted.
int SweepLocked(TempRegistry& registry, int folder, FolderId id) {
  registry.swept.insert(id);
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return 0;
  }
  std::vector<std::string> leftovers;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (IsReplacementTempName(name) && !registry.writing.count({id, name})) leftovers.push_back(name);
  }
  int deleted = 0;
  for (const std::string& name : leftovers) {
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) ++deleted;
  }
  closedir(dir);
  return deleted;
}

bool WriteAll(int fd, const void* bytes, size_t size) {
  const auto* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

GameEntryKind GetGameEntryKind(const std::string& sjisPath) {
  auto relative = ResolveRelative(sjisPath);
  if (!relative) return GameEntryKind::Missing;
  int fd = OpenInGame(*relative, O_PATH);
  if (fd < 0) return GameEntryKind::Missing;
  GameEntryKind kind = KindOf(fd);
  close(fd);
  return kind;
}

int OpenGameFileDescriptor(const std::string& sjisPath) {
  auto relative = ResolveRelative(sjisPath);
  if (!relative) return -1;
  // O_NONBLOCK: a fifo planted in the game folder must not hang the open.
  int fd = OpenInGame(*relative, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::optional<std::vector<uint8_t>> ReadLooseGameFile(const std::string& sjisPath) {
  int fd = OpenGameFileDescriptor(sjisPath);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    try {
      bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::exception&) {
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;  // a file that shrank keeps what was read
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok) return std::nullopt;
  bytes.resize(done);
  return bytes;
}

std::optional<std::vector<GameFolderEntry>> ListGameFolderEntries(const std::string& sjisFolder) {
  auto relative = ResolveRelative(sjisFolder);
  if (!relative) return std::nullopt;
  int fd = OpenInGame(*relative, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return std::nullopt;
  }
  std::vector<GameFolderEntry> entries;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || IsReplacementTempName(name)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool isFolder = S_ISDIR(st.st_mode);
    if (S_ISLNK(st.st_mode)) {
      int target = OpenInGame(JoinRelative(*relative, name), O_PATH);
      if (target < 0) continue;  // it leads out of the game folder, or nowhere
      isFolder = KindOf(target) == GameEntryKind::Folder;
      close(target);
    }
    entries.push_back({std::move(name), isFolder});
  }
  closedir(dir);
  return entries;
}

bool AppendToGameFile(const std::string& sjisPath, const void* bytes, size_t size) {
  if (!bytes && size > 0) return false;
  auto target = OpenWriteTarget(sjisPath);
  if (!target) return false;
  int fd = openat(target->folder, target->name.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  close(target->folder);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, bytes, size);
  ok = close(fd) == 0 && ok;
  ForgetFolder(target->folderPath);
  return ok;
}

GameFileReplacement::GameFileReplacement(const std::string& sjisPath) {
  auto target = OpenWriteTarget(sjisPath);
  if (!target) return;
  folder_ = target->folder;
  folderPath_ = target->folderPath;
  name_ = target->name;
  struct stat old {};
  bool exists = fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    Discard();
    return;
  }
  const std::optional<FolderId> id = IdOfFolder(folder_);
  if (!id) {
    Discard();
    return;
  }
  // The first write into a folder in this process clears what a killed player left there; and the
  // temporary file of a killed replacement of this same target is replaced.
  temp_ = name_ + kTempSuffix;
  {
    TempRegistry& registry = Temps();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (!registry.swept.count(*id)) SweepLocked(registry, folder_, *id);
    if (!registry.writing.insert({*id, temp_}).second) {
      temp_.clear();  // another replacement of this target is being written: this one fails
      Discard();
      return;
    }
    folderDevice_ = id->first;
    folderInode_ = id->second;
  }
  unlinkat(folder_, temp_.c_str(), 0);
  file_ = openat(folder_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file_ < 0) {
    Discard();
    return;
  }
  if (exists) fchmod(file_, old.st_mode & 07777);
  fault_ = static_cast<int>(TakeFault());
}

GameFileReplacement::~GameFileReplacement() { Discard(); }

void GameFileReplacement::Discard() {
  if (file_ >= 0) {
    close(file_);
    file_ = -1;
    unlinkat(folder_, temp_.c_str(), 0);
  }
  Release();
  failed_ = true;
}

void GameFileReplacement::Release() {
  if (!temp_.empty() && folder_ >= 0) {
    TempRegistry& registry = Temps();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.writing.erase({FolderId{folderDevice_, folderInode_}, temp_});
  }
  temp_.clear();
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

bool GameFileReplacement::Write(const void* bytes, size_t size) {
  if (file_ < 0 || failed_ || (!bytes && size > 0)) {
    failed_ = true;
    return false;
  }
  if (FaultAt(fault_, platform_testing::FileFault::Write) || !WriteAll(file_, bytes, size)) failed_ = true;
  return !failed_;
}

bool GameFileReplacement::Commit() {
  if (file_ < 0 || failed_) {
    Discard();
    return false;
  }
  bool ok = !FaultAt(fault_, platform_testing::FileFault::Sync) && fsync(file_) == 0;
  ok = close(file_) == 0 && ok;
  file_ = -1;
  ok = ok && !FaultAt(fault_, platform_testing::FileFault::Rename) &&
       renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0;
  if (!ok) {
    unlinkat(folder_, temp_.c_str(), 0);
    Discard();
    return false;
  }
  int sync = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync >= 0) {
    fsync(sync);
    close(sync);
  }
  ForgetFolder(folderPath_);
  Release();
  return true;
}

bool ReplaceFileContents(const std::string& sjisPath, const void* bytes, size_t size) {
  if (!bytes && size > 0) return false;
  GameFileReplacement replacement(sjisPath);
  return replacement.IsOpen() && replacement.Write(bytes, size) && replacement.Commit();
}

bool CreateFolder(const std::string& sjisPath) {
  auto target = OpenWriteTarget(sjisPath);
  if (!target) return GetGameEntryKind(sjisPath) == GameEntryKind::Folder;
  bool made = mkdirat(target->folder, target->name.c_str(), 0777) == 0;
  close(target->folder);
  if (made) ForgetFolder(target->folderPath);
  return GetGameEntryKind(sjisPath) == GameEntryKind::Folder;
}

bool DeleteGameFile(const std::string& sjisPath) {
  if (GetGameEntryKind(sjisPath) != GameEntryKind::File) return false;
  auto relative = ResolveRelative(sjisPath);
  if (!relative) return false;
  auto [folderPath, name] = SplitLast(*relative);
  int folder = OpenInGame(folderPath, O_PATH | O_DIRECTORY);
  if (folder < 0) return false;
  // The name itself goes (a link inside the game folder, not what it leads to); never a folder.
  bool ok = unlinkat(folder, name.c_str(), 0) == 0;
  close(folder);
  if (ok) ForgetFolder(folderPath);
  return ok;
}

bool IsReplacementTempName(const std::string& hostName) {
  const std::string_view name = hostName;
  const size_t suffix = sizeof kTempSuffix - 1;
  if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kTempSuffix) == 0) return true;
  // "<name>.tarv-tmp-<pid>-<n>"
  const size_t mark = name.rfind(kOldTempMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::string_view numbers = name.substr(mark + sizeof kOldTempMark - 1);
  const size_t dash = numbers.find('-');
  return dash != std::string_view::npos && AllDigits(numbers.substr(0, dash)) && AllDigits(numbers.substr(dash + 1));
}

std::string ReplacementTempPath(const std::string& sjisPath) { return sjisPath + kTempSuffix; }

int SweepReplacementLeftovers(const std::string& sjisFolder) {
  auto relative = ResolveRelative(sjisFolder);
  if (!relative) return 0;
  const int folder = OpenInGame(*relative, O_PATH | O_DIRECTORY);
  if (folder < 0) return 0;
  int deleted = 0;
  if (const std::optional<FolderId> id = IdOfFolder(folder)) {
    TempRegistry& registry = Temps();
    std::lock_guard<std::mutex> hold(registry.lock);
    deleted = SweepLocked(registry, folder, *id);
  }
  close(folder);
  if (deleted > 0) ForgetFolder(*relative);
  return deleted;
}

namespace files_internal {

void ForgetSweptFolders() {
  TempRegistry& registry = Temps();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.swept.clear();
}

}  // namespace files_internal

namespace platform_testing {

void InjectFileFault(FileFault stage, int count) {
  FaultState& f = Faults();
  std::lock_guard<std::mutex> guard(f.lock);
  f.stage = stage;
  f.count = stage == FileFault::None ? 0 : count;
}

}  // namespace platform_testing
