#pragma once
// The scenario scripts' only ways to the disk: reading a file and listing a folder of the data folder.
// Paths are relative to the data folder; a path that is empty, absolute, has a drive letter, a "." or ".."
// component or an empty component, or that reaches outside the data folder through a link, names nothing.
#include <optional>
#include <string>
#include <vector>

// The whole file "Data\\" + path (loose or from a packed archive), or nothing.
std::optional<std::string> ReadScenarioFile(const std::string& path);
// True when "Data\\" + path is a folder on disk.
bool IsScenarioFolder(const std::string& path);
// The names of the files in the folder "Data\\" + folder that match the pattern, sorted by name.
std::vector<std::string> ListScenarioFolder(const std::string& folder, const std::string& pattern);
// True when the path stays inside the data folder by its spelling (see above).
bool IsConfinedScenarioPath(const std::string& path);
