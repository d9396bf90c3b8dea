#include "scenario/scenario_files.h"

#include <climits>
#include <cstdlib>

#include "common/sjis.h"
#include "platform/files.h"
#include "platform/services.h"
#include "scenario/scenario_texts.h"

namespace {

// The canonical host path (links followed), or nothing.
std::optional<std::string> RealPath(const std::string& host) {
  char* resolved = realpath(host.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// The platform keeps every path inside the game folder; this keeps a scenario path inside the data folder:
// by its spelling, and by where its links lead (a link to elsewhere in the game folder counts as leading
// out). The canonical host path of an existing loose file or folder, or nothing when it does not exist or
// leads out (then `escapes` is set).
std::optional<std::string> ConfinedHostPath(const std::string& path, bool* escapes) {
  *escapes = false;
  if (!IsConfinedScenarioPath(path)) {
    *escapes = true;
    return std::nullopt;
  }
  auto root = ResolveGamePath("Data");
  if (!root) return std::nullopt;
  auto rootReal = RealPath(*root);
  auto host = ResolveGamePath(kDataFolder + path);
  if (!rootReal || !host) return std::nullopt;
  auto real = RealPath(*host);
  if (!real) return std::nullopt;
  if (real->size() <= rootReal->size() || real->compare(0, rootReal->size(), *rootReal) != 0 ||
      (*real)[rootReal->size()] != '/') {
    *escapes = true;
    return std::nullopt;
  }
  return real;
}

}  // namespace

bool IsConfinedScenarioPath(const std::string& path) {
  if (path.empty()) return false;
  size_t start = 0;
  size_t i = 0;
  auto componentOk = [&](size_t end) {
    std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    return SjisFind(part, ":") == std::string_view::npos;
  };
  while (i < path.size()) {
    if (path[i] == '\\' || path[i] == '/') {
      if (!componentOk(i)) return false;
      start = i + 1;
    }
    i += SjisCharLength(path, i);
  }
  return componentOk(path.size());
}

std::optional<std::string> ReadScenarioFile(const std::string& path) {
  bool escapes = false;
  ConfinedHostPath(path, &escapes);
  // A loose file must lie inside the data folder; a file that is not loose may come from an archive.
  if (escapes) return std::nullopt;
  auto bytes = ReadWholeDataFile(kDataFolder + path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool IsScenarioFolder(const std::string& path) {
  bool escapes = false;
  ConfinedHostPath(path, &escapes);
  return !escapes && GetGameEntryKind(kDataFolder + path) == GameEntryKind::Folder;
}

std::vector<std::string> ListScenarioFolder(const std::string& folder, const std::string& pattern) {
  if (!IsScenarioFolder(folder)) return {};
  return ListFolder(kDataFolder + folder + "\\" + pattern, false);
}
