#pragma once
// Helpers shared by the resolver, the data files and the folder services.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files_internal {

// Splits a game path into its components, with "." and empty components dropped and ".." applied.
// Nothing when the path is absolute, has a drive letter or climbs out of the game folder.
std::optional<std::vector<std::string>> SplitGamePath(std::string_view sjisPath);

// A component as the host spells it: CP932 converted to UTF-8, bytes that do not convert kept.
std::string ComponentToHost(std::string_view sjisComponent);

// A key under which names that differ only in letter case compare equal.
std::string FoldCase(std::string_view name);

// Joins a host folder and a name.
std::string JoinHost(const std::string& folder, const std::string& name);

// Joins a path relative to the game folder and a name ("" is the game folder itself).
std::string JoinRelative(const std::string& folder, const std::string& name);

// Drops the cached listing of one folder, named relative to the game folder (after writing into it).
void ForgetFolder(const std::string& relativeFolder);

// Forgets which folders replacements have swept in this process (a new game folder).
void ForgetSweptFolders();

// A game path as a path relative to the game folder: host names joined with "/", "" for the game folder.
// Nothing when it leaves the game folder or (for reading) does not exist or is reached only through a link
// that leads out. For writing, the first missing component and all after it are converted names.
std::optional<std::string> ResolveRelative(const std::string& sjisPath);
std::optional<std::string> ResolveRelativeForWrite(const std::string& sjisPath);

// Opens `relative` below the descriptor `root` without ever leaving it: ".." stops at the root, absolute
// and "magic" links are refused, other links are followed while they stay below. `flags` are openat's
// (O_CLOEXEC is added; O_NOFOLLOW refuses a link as the last component; no O_CREAT). -1 with errno set.
// The kernel's openat2 does the lookup; where it is missing, a walk over the components does.
int OpenBeneath(int root, const std::string& relative, int flags);
// The same below the game folder.
int OpenInGame(const std::string& relative, int flags);
// Where an open descriptor leads, relative to the game folder; nothing when outside it or unknown.
std::optional<std::string> RelativeOfDescriptor(int fd);

}  // namespace files_internal
