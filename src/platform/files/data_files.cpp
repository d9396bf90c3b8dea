// The data-file operations: handles over streams that come from the archive reader or from loose files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/archive.h"
#include "platform/files.h"
#include "platform/files/path_internal.h"

namespace {

// A loose file on disk, read through its descriptor.
class LooseFileStream final : public DataFileStream {
 public:
  // The size is fixed at open; the position lives in the object and reads use pread, so the
  // descriptor's own offset is never moved.
  LooseFileStream(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~LooseFileStream() override { close(fd_); }
  int64_t Size() const override { return size_; }
  int64_t Tell() const override { return position_; }
  void Seek(int64_t position) override { position_ = std::clamp<int64_t>(position, 0, size_); }
  int64_t Read(void* buffer, int64_t size) override {
    if (size <= 0 || position_ >= size_) return 0;
    int64_t want = std::min(size, size_ - position_);
    int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < want) {
      ssize_t n = pread(fd_, out + done, static_cast<size_t>(want - done), position_ + done);
      if (n < 0 && errno == EINTR) continue;
      // An error after some bytes were read returns those bytes; the error shows on the next call.
      if (n < 0) return done > 0 ? Advance(done) : -1;
      if (n == 0) break;  // the file shrank under us
      done += n;
    }
    return Advance(done);
  }

 private:
  int64_t Advance(int64_t n) {
    position_ += n;
    return n;
  }
  int fd_;
  int64_t size_;
  int64_t position_ = 0;
};

// Process-wide settings, read by OpenStream and through the getters by the archive table.
struct ArchiveSettings {
  bool enabled = false;
  std::string extension;  // empty: the default
  std::string key;
  bool hasKey = false;
  ArchiveOpenHook hook;
};

ArchiveSettings& Archive() {
  static ArchiveSettings settings;
  return settings;
}

struct HandleTable {
  std::mutex lock;
  int next = 1;
  std::map<int, std::unique_ptr<DataFileStream>> open;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// Archives on without a hook go through the archive table; with a hook, Found returns its stream,
// Missing returns nothing with no loose fallback, and NotInArchive falls through; archives off
// opens loose files only.
std::unique_ptr<DataFileStream> OpenStream(const std::string& sjisPath) {
  ArchiveSettings& archive = Archive();
  if (archive.enabled && !archive.hook) return OpenThroughArchives(sjisPath);
  if (archive.enabled) {
    std::unique_ptr<DataFileStream> stream;
    switch (archive.hook(sjisPath, &stream)) {
      case ArchiveLookup::Found:
        return stream;
      case ArchiveLookup::Missing:
        return nullptr;
      case ArchiveLookup::NotInArchive:
        break;
    }
  }
  return OpenLooseDataFile(sjisPath);
}

// Runs `fn` on the stream of an open handle with the table locked; `fallback` for a bad handle.
template <typename Fn, typename R>
R WithStream(int handle, R fallback, Fn fn) {
  // The lock stays held while fn runs, so all operations on handles run one at a time.
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.open.find(handle);
  if (it == table.open.end()) return fallback;
  return fn(*it->second);
}

}  // namespace

// The size comes from fstat at open and does not follow later changes to the file.
std::unique_ptr<DataFileStream> OpenLooseDataFile(const std::string& sjisPath) {
  int fd = OpenGameFileDescriptor(sjisPath);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<LooseFileStream>(fd, static_cast<int64_t>(st.st_size));
}

// The mode is ignored. 0 means failure; handles start at 1 and wrap back to 1, so 0 never names a
// file.
int OpenDataFile(const std::string& sjisPath, int /*mode*/) {
  auto stream = OpenStream(sjisPath);
  if (!stream) return 0;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  // Handles count up and are not reused while the count lasts; after wrapping, skip any still open.
  int handle = table.next;
  while (table.open.count(handle)) handle = handle == INT32_MAX ? 1 : handle + 1;
  // With next at INT32_MAX and that handle free, the handle is INT32_MAX and next becomes 1.
  table.next = handle == INT32_MAX ? 1 : handle + 1;
  table.open.emplace(handle, std::move(stream));
  return handle;
}

int64_t GetDataFileSize(const std::string& sjisPath) {
  // Opens and drops a whole stream just for the size.
  auto stream = OpenStream(sjisPath);
  return stream ? stream->Size() : -1;
}

int64_t ReadDataFile(void* buffer, int64_t size, int handle) {
  if (!buffer && size > 0) return -1;
  return WithStream(handle, int64_t{-1}, [&](DataFileStream& s) { return s.Read(buffer, size); });
}

// Returns the line's length without its line end, or -1 at end of file with an empty buffer.
int ReadDataFileLine(char* buffer, int bufferSize, int handle) {
  if (!buffer || bufferSize < 1) return -1;
  return WithStream(handle, -1, [&](DataFileStream& s) -> int {
    int64_t start = s.Tell();
    if (start >= s.Size()) {
      buffer[0] = '\0';
      return -1;
    }
    int capacity = bufferSize - 1;
    // Read the line's bytes plus up to two more, to see its line end.
    std::string chunk(static_cast<size_t>(capacity) + 2, '\0');
    int64_t got = s.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
    if (got <= 0) {
      buffer[0] = '\0';
      s.Seek(start);
      return -1;
    }
    chunk.resize(static_cast<size_t>(got));
    const size_t cap = static_cast<size_t>(capacity);
    size_t length = std::min(chunk.size(), cap);
    // "abcdefgh\n" with capacity 4 returns "abcd" and leaves "efgh" for the next call.
    size_t consumed = length;  // a line longer than the buffer continues as the next line
    size_t lf = chunk.find('\n');
    if (lf != std::string::npos) {
      // A CR right before the LF is dropped from the line.
      size_t end = lf > 0 && chunk[lf - 1] == '\r' ? lf - 1 : lf;
      // A line end beyond the capacity is ignored, so the line is cut at the capacity.
      if (end <= cap) {
        length = end;
        consumed = lf + 1;
      }
    }
    std::memcpy(buffer, chunk.data(), length);
    buffer[length] = '\0';
    s.Seek(start + static_cast<int64_t>(consumed));
    return static_cast<int>(length);
  });
}

bool IsDataFileAtEnd(int handle) {
  // An unknown handle counts as at end.
  return WithStream(handle, true, [](DataFileStream& s) { return s.Tell() >= s.Size(); });
}

int CloseDataFile(int handle) {
  std::unique_ptr<DataFileStream> stream;
  {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.open.find(handle);
    if (it == table.open.end()) return -1;
    // The stream is destroyed after the lock is released, when stream goes out of scope.
    stream = std::move(it->second);
    table.open.erase(it);
  }
  return 0;
}

std::optional<std::vector<uint8_t>> ReadWholeDataFile(const std::string& sjisPath) {
  auto stream = OpenStream(sjisPath);
  if (!stream) return std::nullopt;
  int64_t size = stream->Size();
  if (size < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  try {
    // A size too large to allocate gives nullopt instead of throwing.
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  int64_t done = 0;
  while (done < size) {
    int64_t n = stream->Read(bytes.data() + done, size - done);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += n;
  }
  // Trimmed when the stream returned fewer bytes than its size.
  bytes.resize(static_cast<size_t>(done));
  return bytes;
}

void EnableArchives(bool on) { Archive().enabled = on; }

void SetArchiveExtension(const std::string& extension) {
  // An extension of 64 or more bytes is dropped, and the default is used.
  Archive().extension = extension.size() >= 64 ? std::string() : extension;
}

void SetArchiveKeyString(const std::string& key) {
  // Keeps at most 12 bytes; hasKey is set even for an empty key, and the archive table then passes
  // that key.
  Archive().key = key.substr(0, 12);
  Archive().hasKey = true;
}

bool ArchivesEnabled() { return Archive().enabled; }

const std::string& GetArchiveExtension() {
  static const std::string kDefault = "DXA";
  const std::string& ext = Archive().extension;
  return ext.empty() ? kDefault : ext;
}

const std::string& GetArchiveKeyString() { return Archive().key; }

bool HasArchiveKeyString() { return Archive().hasKey; }

void SetArchiveOpenHook(ArchiveOpenHook hook) { Archive().hook = std::move(hook); }
