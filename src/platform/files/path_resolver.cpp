// Game paths to host paths: split by characters, converted to UTF-8, matched case-insensitively against
// cached folder listings, confined to the game folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "common/sjis.h"
#include "platform/files.h"
#include "platform/files/path_internal.h"

namespace files_internal {

namespace {

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

size_t Utf8SequenceLength(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  else return 0;
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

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
  std::unordered_map<std::string, std::string> folded;  // folded name -> smallest name with that key
};

struct ResolverState {
  std::mutex lock;
  std::string root;
  bool rootSet = false;
  std::unordered_map<std::string, Listing> listings;
};

ResolverState& State() {
  static ResolverState state;
  return state;
}

std::string NormalizeRoot(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path p = folder.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(folder);
  p = std::filesystem::absolute(p, ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? std::string(".") : s;  // the current directory could not be asked
}

bool ModifiedTime(const std::string& hostFolder, struct timespec* out) {
  struct stat st {};
  if (stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *out = st.st_mtim;
  return true;
}

bool ReadListing(const std::string& hostFolder, Listing* listing) {
  struct timespec modified {};
  if (!ModifiedTime(hostFolder, &modified)) return false;
  DIR* dir = opendir(hostFolder.c_str());
  if (!dir) return false;
  Listing fresh;
  fresh.modified = modified;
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

std::optional<std::string> FindIn(const Listing& listing, const std::string& hostName, std::string_view raw) {
  if (auto it = listing.exact.find(hostName); it != listing.exact.end()) return it->second;
  if (auto it = listing.exact.find(std::string(raw)); it != listing.exact.end()) return it->second;
  if (auto it = listing.folded.find(FoldCase(hostName)); it != listing.folded.end()) return it->second;
  if (auto it = listing.folded.find(FoldCase(raw)); it != listing.folded.end()) return it->second;
  return std::nullopt;
}

// The name in `hostFolder` that matches a component, read from the cache and read again when the folder
// changed since.
std::optional<std::string> MatchComponent(ResolverState& state, const std::string& hostFolder,
                                          const std::string& hostName, std::string_view raw) {
  auto it = state.listings.find(hostFolder);
  if (it != state.listings.end()) {
    if (auto found = FindIn(it->second, hostName, raw)) return found;
    struct timespec now {};
    if (!ModifiedTime(hostFolder, &now)) {
      state.listings.erase(it);
      return std::nullopt;
    }
    if (now.tv_sec == it->second.modified.tv_sec && now.tv_nsec == it->second.modified.tv_nsec) return std::nullopt;
  }
  Listing listing;
  if (!ReadListing(hostFolder, &listing)) {
    if (it != state.listings.end()) state.listings.erase(it);
    return std::nullopt;
  }
  auto found = FindIn(listing, hostName, raw);
  state.listings[hostFolder] = std::move(listing);
  return found;
}

const std::string& RootLocked(ResolverState& state) {
  if (!state.rootSet) {
    state.root = NormalizeRoot("");
    state.rootSet = true;
  }
  return state.root;
}

std::optional<std::string> Resolve(const std::string& sjisPath, bool forWrite) {
  auto parts = SplitGamePath(sjisPath);
  if (!parts) return std::nullopt;
  if (forWrite && parts->empty()) return std::nullopt;
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::string host = RootLocked(state);
  for (size_t i = 0; i < parts->size(); ++i) {
    const std::string& raw = (*parts)[i];
    std::string hostName = ComponentToHost(raw);
    if (hostName.find('/') != std::string::npos || hostName.find('\0') != std::string::npos) return std::nullopt;
    auto match = MatchComponent(state, host, hostName, raw);
    if (match) {
      host = JoinHost(host, *match);
      continue;
    }
    if (!forWrite) return std::nullopt;
    for (size_t k = i; k < parts->size(); ++k) {
      std::string name = ComponentToHost((*parts)[k]);
      if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return std::nullopt;
      host = JoinHost(host, name);
    }
    return host;
  }
  if (!forWrite) {
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return std::nullopt;
  }
  return host;
}

}  // namespace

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

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string HostNameToSjis(std::string_view hostName) {
  if (!IsValidUtf8(hostName)) return std::string(hostName);
  return Utf8ToSjis(hostName);
}

std::string FoldCase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    size_t n = Utf8SequenceLength(name, i);
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (n <= 1) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      ++i;
      continue;
    }
    char32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    AppendUtf8(out, FoldCodePoint(cp));
    i += n;
  }
  return out;
}

std::string JoinHost(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void ForgetFolder(const std::string& hostFolder) {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.listings.erase(hostFolder);
}

}  // namespace files_internal

using namespace files_internal;

void SetGameRoot(const std::string& hostFolder) {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.root = NormalizeRoot(hostFolder);
  state.rootSet = true;
  state.listings.clear();
}

const std::string& GetGameRoot() {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return RootLocked(state);
}

std::optional<std::string> ResolveGamePath(const std::string& sjisPath) { return Resolve(sjisPath, false); }

std::optional<std::string> ResolveGamePathForWrite(const std::string& sjisPath) { return Resolve(sjisPath, true); }

void ForgetPathCache() {
  ResolverState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.listings.clear();
}
