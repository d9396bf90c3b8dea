/*
 * Checks a Shift-JIS path by walking it one character at a time and tracking how deep its
 * components go below the game folder.
 */
#include "map/map_paths.h"

#include "common/sjis.h"

bool StaysInsideGameFolder(const std::string& path) {
  if (path.empty()) return true;
  if (path[0] == '\\' || path[0] == '/') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  // '..' lowers depth, and falling below 0 rejects the path; '.' and empty parts from doubled
  // separators leave it unchanged. Example: a\..\..\b goes 1, 0, -1, giving false.
  int depth = 0;
  std::string component;
  auto endComponent = [&]() -> bool {
    if (component == "..") {
      if (--depth < 0) return false;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    component.clear();
    return true;
  };
  for (size_t i = 0; i < path.size();) {
    const size_t length = SjisCharLength(path, i);
    if (length == 1 && (path[i] == '\\' || path[i] == '/')) {
      if (!endComponent()) return false;
    } else {
      component.append(path, i, length);
    }
    i += length;
  }
  // The last component is closed here too, so a trailing '..' still counts.
  return endComponent();
}
