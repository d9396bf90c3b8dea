// Opening below the game folder's descriptor, so that no path and no symbolic link leads out of it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "platform/files/path_internal.h"
#include "platform/testing.h"

namespace files_internal {

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup

std::atomic<bool> forceWalk{false};
std::atomic<bool> noOpenat2{false};

std::deque<std::string> SplitRelative(const std::string& relative) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > start) parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The kernel's own confined lookup: -1 with errno ENOSYS when it is not there (or a filter refuses it).
int OpenWithOpenat2(int root, const std::string& relative, int flags) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  for (int attempt = 0; attempt < 8; ++attempt) {
    long fd = syscall(SYS_openat2, root, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EAGAIN || errno == EINTR) continue;  // a rename raced the lookup
    if (errno == ENOSYS || errno == EPERM) {
      noOpenat2 = true;
      errno = ENOSYS;
    }
    return -1;
  }
  return -1;
}

// The same lookup by hand, one component at a time, never letting the kernel follow a link: a link is
// read and its target walked in its place, and ".." never climbs above the game folder.
int OpenByWalking(int root, const std::string& relative, int flags) {
  std::deque<std::string> todo = SplitRelative(relative);
  std::vector<int> entered;  // descriptors of the folders walked into, below the root
  auto current = [&] { return entered.empty() ? root : entered.back(); };
  int links = 0;
  int result = -1;
  int error = ENOENT;
  while (true) {
    if (todo.empty()) {
      result = openat(current(), ".", (flags & ~O_NOFOLLOW) | O_CLOEXEC);
      error = errno;
      break;
    }
    std::string name = std::move(todo.front());
    todo.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (entered.empty()) {
        error = EXDEV;
        break;
      }
      close(entered.back());
      entered.pop_back();
      continue;
    }
    const bool last = todo.empty();
    char target[PATH_MAX];
    ssize_t length = readlinkat(current(), name.c_str(), target, sizeof target - 1);
    if (length >= 0) {
      if ((last && (flags & O_NOFOLLOW)) || ++links > kMaxLinks) {
        error = ELOOP;
        break;
      }
      if (length == 0 || target[0] == '/') {
        error = EXDEV;
        break;
      }
      std::deque<std::string> spliced = SplitRelative(std::string(target, static_cast<size_t>(length)));
      todo.insert(todo.begin(), spliced.begin(), spliced.end());
      if (todo.empty()) todo.push_back(".");
      continue;
    }
    if (!last) {
      int fd = openat(current(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        error = errno;
        break;
      }
      entered.push_back(fd);
      continue;
    }
    result = openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    error = errno;
    struct stat st {};
    if (result >= 0 && (flags & O_PATH) && fstat(result, &st) == 0 && S_ISLNK(st.st_mode)) {
      close(result);  // swapped for a link since it was read
      result = -1;
      error = ELOOP;
    }
    break;
  }
  for (int fd : entered) close(fd);
  if (result < 0) errno = error;
  return result;
}

}  // namespace

int OpenBeneath(int root, const std::string& relative, int flags) {
  if (root < 0) {
    errno = ENOENT;
    return -1;
  }
  if (!forceWalk && !noOpenat2) {
    int fd = OpenWithOpenat2(root, relative, flags);
    if (fd >= 0 || errno != ENOSYS) return fd;
  }
  return OpenByWalking(root, relative, flags);
}

}  // namespace files_internal

namespace platform_testing {

void ForceComponentWalk(bool on) { files_internal::forceWalk = on; }

}  // namespace platform_testing
