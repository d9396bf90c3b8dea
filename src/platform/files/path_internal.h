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
// A host name back in Shift-JIS: UTF-8 names are converted, other names are taken as Shift-JIS bytes.
std::string HostNameToSjis(std::string_view hostName);

// A key under which names that differ only in letter case compare equal.
std::string FoldCase(std::string_view name);

bool IsValidUtf8(std::string_view text);

// Joins a host folder and a name.
std::string JoinHost(const std::string& folder, const std::string& name);

// Drops the cached listing of one host folder (after writing into it).
void ForgetFolder(const std::string& hostFolder);

}  // namespace files_internal
