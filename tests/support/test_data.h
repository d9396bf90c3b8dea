#pragma once
// Where the tests find their data files, and scratch folders that clean up after themselves.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// tests/assets in the source tree (TARV_TEST_ASSETS in the environment overrides it): golden frames, the
// pngsuite images, sound files and hand-made game files.
std::filesystem::path AssetsDir();

// Reads a whole file; fails the current test when it cannot.
std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path);

// How often `part` stands in `text`, not overlapping.
int CountOf(const std::string& text, const std::string& part);

// Waits in real time until `done`, at most ten seconds; whether it came true.
bool WaitUntil(const std::function<bool()>& done);

// A fresh empty folder under the system's temporary folder, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder, creating parent folders.
  void Write(const std::string& relative, const std::vector<unsigned char>& bytes) const;
  void Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
