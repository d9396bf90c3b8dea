// Game paths to host paths: split by characters, converted to UTF-8, matched case-insensitively against
// cached folder listings, confined to the game folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "common/sjis.h"
#include "platform/files.h"
#include "platform/files/path_internal.h"

namespace files_internal {

namespace {

// Both '\\' and '/' separate game path components; SplitGamePath checks for them only on
// single-byte characters.
bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

// Maps one code point to its lower-case partner by fixed offsets, e.g. 'A' 0x41 + 32 = 0x61 'a',
// and 0x400 + 80 = 0x450; 0xD7 (the multiplication sign) and 0x3A2 (unassigned) fall inside the
// ranges but have no partner, so they are skipped.
char32_t FoldCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;            // Latin-1 letters
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;         // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                       // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x2160 && c <= 0x216F) return c + 16;                     // Roman numerals
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;                     // full-width Latin
  return c;
}

// Encodes one code point as UTF-8 in one to four bytes; for example 0xE9 gives 0xC0|(0xE9>>6) =
// 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One folder's names, keyed exactly and by folded case.
struct Listing {
  struct timespec modified {};
  std::unordered_map<std::string, std::string> exact;   // name -> name
  // When several names fold to one key (say "Save" and "save"), the byte-wise smallest ("Save",
  // since 'S' < 's') is kept, so the match does not depend on readdir order.
  std::unordered_map<std::string, std::string> folded;  // folded name -> smallest name with that key
};

// All fields are guarded by `lock`; every public entry point takes it before touching the root or
// the listings.
struct ResolverState {
  std::mutex lock;
  std::string root;
  bool rootSet = false;
  int rootFd = -1;       // the game folder, opened once
  std::string realRoot;  // where that descriptor leads, links resolved
  std::unordered_map<std::string, Listing> listings;  // by path relative to the game folder
};

ResolverState& State() {
  static ResolverState state;
  return state;
}

// An empty folder means the current directory; trailing slashes are trimmed, but a lone "/" is
// kept.
std::string NormalizeRoot(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path p = folder.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(folder);
  p = std::filesystem::absolute(p, ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? std::string(".") : s;  // the current directory could not be asked
}

// Asks /proc for the path an open descriptor leads to; an empty string when readlink fails.
std::string DescriptorTarget(int fd) {
  char target[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

void CloseRoot(ResolverState& state) {
  if (state.rootFd >= 0) close(state.rootFd);
  state.rootFd = -1;
  state.realRoot.clear();
}

const std::string& RootLocked(ResolverState& state) {
  if (!state.rootSet) {
    state.root = NormalizeRoot("");
    state.rootSet = true;
  }
  return state.root;
}

// The game folder's descriptor, opened at first use (and again while the folder is missing).
int RootFdLocked(ResolverState& state) {
  // Opened lazily, and a failed open leaves -1 so the next call tries again; realRoot is filled
  // only when the open succeeds.
  if (state.rootFd < 0) {
    state.rootFd = open(RootLocked(state).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (state.rootFd >= 0) state.realRoot = DescriptorTarget(state.rootFd);
  }
  return state.rootFd;
}

// Fails for anything but a directory, so a name that became a file is not treated as a listed
// folder.
bool ModifiedTime(int fd, struct timespec* out) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *out = st.st_mtim;
  return true;
}

bool ModifiedTime(ResolverState& state, const std::string& relative, struct timespec* out) {
  int fd = OpenBeneath(RootFdLocked(state), relative, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ModifiedTime(fd, out);
  close(fd);
  return ok;
}

// Builds the listing in `fresh` and moves it out only when the whole read succeeded, so a failure
// leaves `*listing` untouched.
bool ReadListing(ResolverState& state, const std::string& relative, Listing* listing) {
  int fd = OpenBeneath(RootFdLocked(state), relative, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  Listing fresh;
  if (!ModifiedTime(fd, &fresh.modified)) {
    close(fd);
    return false;
  }
  // On success the DIR owns fd and closedir releases it; only on failure is fd closed by hand.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    fresh.exact.emplace(name, name);
    std::string key = FoldCase(name);
    auto it = fresh.folded.find(key);
    if (it == fresh.folded.end()) fresh.folded.emplace(std::move(key), name);
    else if (name < it->second) it->second = name;
  }
  closedir(dir);
  *listing = std::move(fresh);
  return true;
}

// Tries the converted host name, then the raw game bytes, each first exactly and then case-folded;
// the first hit wins.
std::optional<std::string> FindIn(const Listing& listing, const std::string& hostName, std::string_view raw) {
  if (auto it = listing.exact.find(hostName); it != listing.exact.end()) return it->second;
  if (auto it = listing.exact.find(std::string(raw)); it != listing.exact.end()) return it->second;
  if (auto it = listing.folded.find(FoldCase(hostName)); it != listing.folded.end()) return it->second;
  if (auto it = listing.folded.find(FoldCase(raw)); it != listing.folded.end()) return it->second;
  return std::nullopt;
}

// The name in the folder `relative` that matches a component, read from the cache and read again when
// the folder changed since.
std::optional<std::string> MatchComponent(ResolverState& state, const std::string& relative,
                                          const std::string& hostName, std::string_view raw) {
  // A hit in the cached listing is trusted without checking the disk.
  auto it = state.listings.find(relative);
  if (it != state.listings.end()) {
    if (auto found = FindIn(it->second, hostName, raw)) return found;
    struct timespec now {};
    if (!ModifiedTime(state, relative, &now)) {
      state.listings.erase(it);
      return std::nullopt;
    }
    // A miss against a listing whose folder time is unchanged is final: the folder is not read
    // again.
    if (now.tv_sec == it->second.modified.tv_sec && now.tv_nsec == it->second.modified.tv_nsec) return std::nullopt;
  }
  Listing listing;
  if (!ReadListing(state, relative, &listing)) {
    // A folder that can no longer be listed loses its cache entry, so a stale listing is never
    // consulted later.
    if (it != state.listings.end()) state.listings.erase(it);
    return std::nullopt;
  }
  auto found = FindIn(listing, hostName, raw);
  state.listings[relative] = std::move(listing);
  return found;
}

// A converted name holding '/' would silently add a component, and one holding NUL would be cut
// short at the system call.
bool UsableHostName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The path relative to the game folder, host names joined with "/" ("" for the game folder itself).
// For a write, the first component that does not exist and all after it are converted names.
std::optional<std::string> Resolve(const std::string& sjisPath, bool forWrite) {
  // The game path is split before the lock is taken; the matching loop below runs entirely under
  // it.
  auto parts = SplitGamePath(sjisPath);
  if (!parts) return std::nullopt;
  // A write needs a name to create, so the game folder itself is refused.
  if (forWrite && parts->empty()) return std::nullopt;
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::string relative;
  for (size_t i = 0; i < parts->size(); ++i) {
    const std::string& raw = (*parts)[i];
    std::string hostName = ComponentToHost(raw);
    if (!UsableHostName(hostName)) return std::nullopt;
    auto match = MatchComponent(state, relative, hostName, raw);
    if (match) {
      relative = JoinRelative(relative, *match);
      continue;
    }
    // Reading stops at the first component with no match; a write instead keeps the matched prefix
    // and appends the rest as converted names. For example, with only "save" on disk,
    // "SAVE\\New\\a.dat" becomes "save/New/a.dat".
    if (!forWrite) return std::nullopt;
    for (size_t k = i; k < parts->size(); ++k) {
      std::string name = ComponentToHost((*parts)[k]);
      if (!UsableHostName(name)) return std::nullopt;
      relative = JoinRelative(relative, name);
    }
    return relative;
  }
  // Matching compares names only; this open catches a component that is a link leading out of the
  // game folder.
  if (!forWrite) {
    // It must be reachable without leaving the game folder.
    int fd = OpenBeneath(RootFdLocked(state), relative, O_PATH);
    if (fd < 0) return std::nullopt;
    close(fd);
  }
  return relative;
}

// Joins the relative path onto the stored root text, not onto the descriptor's real path.
std::string HostPathOf(const std::string& relative) {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return relative.empty() ? RootLocked(state) : JoinHost(RootLocked(state), relative);
}

}  // namespace

// Resolves ".." while splitting, so "a\\..\\b" gives ["b"], while "..\\x" fails because nothing is
// left to pop.
std::optional<std::vector<std::string>> SplitGamePath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  if (!path.empty() && IsSeparator(static_cast<unsigned char>(path[0]))) return std::nullopt;
  std::vector<std::string> parts;
  std::string current;
  auto finish = [&]() -> bool {
    if (current.empty() || current == ".") {
    } else if (current == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      if (current.find(':') != std::string::npos) return false;  // drive letters and streams
      parts.push_back(current);
    }
    current.clear();
    return true;
  };
  size_t i = 0;
  while (i < path.size()) {
    // Steps by whole Shift-JIS characters, so a second byte that equals '\\' inside a double-byte
    // character is never taken as a separator.
    size_t len = SjisCharLength(path, i);
    if (len == 1 && IsSeparator(static_cast<unsigned char>(path[i]))) {
      if (!finish()) return std::nullopt;
    } else {
      current.append(path.substr(i, len));
    }
    i += len;
  }
  if (!finish()) return std::nullopt;
  return parts;
}

std::string ComponentToHost(std::string_view sjisComponent) { return SjisToUtf8(sjisComponent); }

std::string FoldCase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    size_t n = Utf8SequenceLength(name, i);
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Single bytes, ASCII and those that do not start a sequence alike, are copied with only A to
    // Z lowered.
    if (n <= 1) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      ++i;
      continue;
    }
    // Decodes the sequence from the lead byte's payload bits plus six bits per continuation byte,
    // folds it, and re-encodes it.
    char32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    AppendUtf8(out, FoldCodePoint(cp));
    i += n;
  }
  return out;
}

std::string JoinHost(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash when the folder is "/".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string JoinRelative(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Dropping the entry makes the next MatchComponent in that folder read it afresh, which a new name
// needs because a cached miss is otherwise final.
void ForgetFolder(const std::string& relativeFolder) {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.listings.erase(relativeFolder);
}

std::optional<std::string> ResolveRelative(const std::string& sjisPath) { return Resolve(sjisPath, false); }

std::optional<std::string> ResolveRelativeForWrite(const std::string& sjisPath) { return Resolve(sjisPath, true); }

// Holding the lock keeps SetGameRoot from closing the root descriptor while the open uses it.
int OpenInGame(const std::string& relative, int flags) {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return OpenBeneath(RootFdLocked(state), relative, flags);
}

std::optional<std::string> RelativeOfDescriptor(int fd) {
  std::string target = DescriptorTarget(fd);
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Makes sure realRoot has been filled before it is compared.
  RootFdLocked(state);
  const std::string& root = state.realRoot;
  if (target.empty() || root.empty()) return std::nullopt;
  if (target == root) return std::string();
  // The trailing slash keeps a sibling such as "/game2" from matching the root "/game".
  std::string prefix = root == "/" ? root : root + "/";
  if (target.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return target.substr(prefix.size());
}

}  // namespace files_internal

using namespace files_internal;

void SetGameRoot(const std::string& hostFolder) {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // The new root's descriptor is opened on next use; the cached listings and the swept-folder
  // record of the old root are dropped with it.
  state.root = NormalizeRoot(hostFolder);
  state.rootSet = true;
  CloseRoot(state);
  state.listings.clear();
  ForgetSweptFolders();
}

const std::string& GetGameRoot() {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return RootLocked(state);
}

std::optional<std::string> ResolveGamePath(const std::string& sjisPath) {
  auto relative = Resolve(sjisPath, false);
  if (!relative) return std::nullopt;
  return HostPathOf(*relative);
}

std::optional<std::string> ResolveGamePathForWrite(const std::string& sjisPath) {
  auto relative = Resolve(sjisPath, true);
  if (!relative) return std::nullopt;
  return HostPathOf(*relative);
}

// Only the listings go; the root and its descriptor stay.
void ForgetPathCache() {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.listings.clear();
}
