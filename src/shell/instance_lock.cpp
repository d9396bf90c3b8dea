#include "shell/instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// FNV-1a, 64 bits: the folder's canonical path is hashed so that the name fits the socket address.
uint64_t HashPath(const std::string& path) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string CanonicalFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  if (ec) return folder;
  return canonical.string();
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& gameFolder) {
  if (fd_ >= 0) return true;
  const std::string path = CanonicalFolder(gameFolder);
  char name[64];
  const int length = std::snprintf(name, sizeof name, "tarv-player-game-%016llx-%zx",
                                   static_cast<unsigned long long>(HashPath(path)), path.size());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A leading NUL puts the name in the abstract namespace.
  std::memcpy(address.sun_path + 1, name, static_cast<size_t>(length));
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // no sockets at all: run rather than refuse
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    const bool taken = errno == EADDRINUSE;
    close(fd);
    return !taken;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}
