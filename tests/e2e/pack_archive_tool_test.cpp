// The packer as a program: file names spelt as the player looks them up (UTF-8 names in Shift-JIS, other
// names as the bytes they are), and names or keys it cannot spell refused with a failing exit code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/test_data.h"

namespace {

// The packer's exit code.
int Pack(const std::filesystem::path& folder, const std::string& arguments = "") {
  const std::string command =
      std::string("'") + TARV_PACK_ARCHIVE + "' '" + folder.string() + "' " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> PackedFiles(const std::filesystem::path& archive) {
  auto image = ArchiveImage::Open(open(archive.c_str(), O_RDONLY | O_CLOEXEC), "");
  return image ? image->ListFiles() : std::vector<std::string>{"<not an archive>"};
}

TEST(PackArchiveToolTest, NamesThatAreNotUtf8AreTakenAsShiftJisBytes) {
  testsupport::TempDir dir;
  dir.Write("Data/\x83\x5C.txt", "so");                       // ソ.txt, in Shift-JIS
  dir.Write("Data/\x89\xE6\x91\x9C/a.png", "picture");        // 画像, in Shift-JIS
  dir.Write("Data/\xE8\xA1\xA8\xE7\xB4\x99.txt", "cover");   // 表紙.txt, in UTF-8
  ASSERT_EQ(Pack(dir.path() / "Data"), 0);
  EXPECT_EQ(PackedFiles(dir.path() / "Data.tarv"),
            (std::vector<std::string>{"\x83\x5C.txt", "\x89\xE6\x91\x9C\\a.png", "\x95\x5C\x8E\x86.txt"}));
}

TEST(PackArchiveToolTest, NamesAndKeysWithoutAShiftJisSpellingFail) {
  struct Case {
    const char* what;
    const char* file;
    std::string arguments;
  };
  const Case cases[] = {
      {"a file name", "Data/\xF0\x9F\x98\x80.txt", ""},                      // an emoji
      {"a folder name", "Data/\xE2\x82\xA9/a.txt", ""},                       // the won sign
      {"a key", "Data/a.txt", "--key '\xF0\x9F\x98\x80'"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    dir.Write(c.file, "x");
    EXPECT_NE(Pack(dir.path() / "Data", c.arguments), 0) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Data.tarv")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Data.tarv.tmp")) << c.what;
  }
}

}  // namespace
