/*
 * Implements the test helpers: substring counting, a polling wait, the assets folder, whole-file
 * reads and the scratch folder that removes itself.
 */
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <unistd.h>

namespace testsupport {

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // Each new search starts past the end of the last match, so "aaaa" holds "aa" twice, not three
  // times.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // `done` is polled every 2 ms; once the deadline has passed the function returns false without a
  // last check.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::filesystem::path AssetsDir() {
  if (const char* env = std::getenv("TARV_TEST_ASSETS")) return env;
  // The macro's value is fixed when this file is compiled.
  return TARV_TEST_ASSETS_DIR;
}

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  // A file that cannot be opened yields an empty vector after the nonfatal failure.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("tarv-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  Write(relative, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

}  // namespace testsupport
