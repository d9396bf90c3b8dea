// Data files: handles, whole reads, line reads and the archive switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_data.h"

namespace {

// Each test runs with the game root pointed at dir's folder, so relative game paths such as
// "Data\\a.bin" land among the files the test writes there.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before switching, so TearDown can put the earlier root back.
    savedRoot = GetGameRoot();
    SetGameRoot(dir.path().string());
  }
  void TearDown() override {
    SetGameRoot(savedRoot);
    // The hook and the switch are both reset, so a test that turned archives on leaves later tests
    // reading loose files again.
    SetArchiveOpenHook(nullptr);
    EnableArchives(false);
  }
  // All lines of a file read with a buffer of `bufferSize`, and what IsDataFileAtEnd said before each.
  std::vector<std::string> Lines(const std::string& path, int bufferSize = 512) {
    std::vector<std::string> lines;
    int h = OpenDataFile(path, 0);
    EXPECT_GT(h, 0);
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    // The guard stops after 100 reads, so a reader that never returns a negative count cannot loop
    // forever; every file here has far fewer lines.
    for (int guard = 0; guard < 100; ++guard) {
      int n = ReadDataFileLine(buffer.data(), bufferSize, h);
      // A negative count marks the end; an empty line returns 0 and is kept, which is how "\n"
      // yields one empty line.
      if (n < 0) break;
      // The count must equal the NUL-terminated length, so the reader has to both terminate the
      // buffer and report how many bytes it holds.
      EXPECT_EQ(static_cast<size_t>(n), std::string(buffer.data()).size());
      lines.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
    EXPECT_TRUE(IsDataFileAtEnd(h));
    EXPECT_EQ(CloseDataFile(h), 0);
    return lines;
  }
  std::string savedRoot;
  testsupport::TempDir dir;
};

TEST_F(DataFileTest, ReadsAWholeFileThroughAHandle) {
  dir.Write("Data/a.bin", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
  // The size is found through "data\\A.BIN", so letter case and backslashes do not stop the lookup
  // of Data/a.bin.
  EXPECT_EQ(GetDataFileSize("data\\A.BIN"), 10);
  int h = OpenDataFile("Data\\a.bin", 0);
  ASSERT_GT(h, 0);
  EXPECT_FALSE(IsDataFileAtEnd(h));
  char buf[16] = {};
  EXPECT_EQ(ReadDataFile(buf, 6, h), 6);
  EXPECT_EQ(ReadDataFile(buf, 10, h), 4);  // only four are left
  // The first read took bytes 0 to 5; the second asked for 10, got bytes 6 to 9 and wrote them
  // over buf[0] to buf[3], hence 6 and 9 here.
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(buf[3], 9);
  EXPECT_TRUE(IsDataFileAtEnd(h));
  // At the end a read gives 0; -1 is what a closed handle gives below.
  EXPECT_EQ(ReadDataFile(buf, 10, h), 0);
  EXPECT_EQ(CloseDataFile(h), 0);
  // The second close of one handle fails with -1, and reads through that handle fail the same way.
  EXPECT_EQ(CloseDataFile(h), -1);
  EXPECT_EQ(ReadDataFile(buf, 1, h), -1);
  EXPECT_EQ(ReadDataFileLine(buf, 16, h), -1);
}

TEST_F(DataFileTest, MissingFilesAndFolders) {
  dir.Write("Data/x", "x");
  // Failure to open is 0; every handle the tests accept is above 0.
  EXPECT_EQ(OpenDataFile("Data\\nothing.png", 0), 0);
  EXPECT_EQ(OpenDataFile("Data", 0), 0);  // a folder is not a data file
  EXPECT_EQ(GetDataFileSize("Data\\nothing.png"), -1);
  // A missing file gives no value at all, not an empty buffer.
  EXPECT_FALSE(ReadWholeDataFile("Data\\nothing.png").has_value());
  auto empty = ReadWholeDataFile("Data\\x");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 1u);
}

TEST_F(DataFileTest, HandlesAreDistinctWhileOpen) {
  dir.Write("a", "a");
  int h1 = OpenDataFile("a");
  // The second argument of OpenDataFile has a default; two opens of one file get two different
  // handles.
  int h2 = OpenDataFile("a");
  EXPECT_GT(h1, 0);
  EXPECT_GT(h2, 0);
  EXPECT_NE(h1, h2);
  CloseDataFile(h1);
  CloseDataFile(h2);
}

TEST_F(DataFileTest, LinesWithoutTheirLineEnds) {
  // The cases show CRLF and LF both dropped, a last line without an end still returned, an empty
  // file giving no lines, and a lone CR inside a line kept as data.
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nbb\r\n\r\nccc\r\n", {"a", "bb", "", "ccc"}},
      {"a\nbb\n\nccc\n", {"a", "bb", "", "ccc"}},
      {"a\nlast", {"a", "last"}},
      {"", {}},
      {"\n", {""}},
      {"x\ry\n", {"x\ry"}},
      // "表\ソ" keeps its bytes whole.
      {"\x95\x5C\\\x83\x5C\r\n", {"\x95\x5C\\\x83\x5C"}},
  };
  for (const Case& c : cases) {
    // The same file is rewritten for each case, so every Lines call must see the new contents.
    dir.Write("t.txt", c.contents);
    EXPECT_EQ(Lines("t.txt"), c.lines) << c.contents;
  }
}

TEST_F(DataFileTest, ALineLongerThanTheBufferContinuesAsTheNextLine) {
  dir.Write("long.txt", std::string(7, 'a') + "\r\n" + std::string(8, 'b') + "\r\n" + std::string(9, 'c') + "\n");
  // A buffer of 8 holds 7 bytes: a 7-byte line fits exactly, longer ones go on in the next line.
  std::vector<std::string> want = {"aaaaaaa", "bbbbbbb", "b", "ccccccc", "cc"};
  // Tracing the c's: nine bytes come back as seven and then "cc" with the LF; the seven a's give
  // no empty line after them, so a line that fills the buffer exactly still has its CRLF consumed
  // with it.
  EXPECT_EQ(Lines("long.txt", 8), want);
}

TEST_F(DataFileTest, ArchiveSwitchesAreStored) {
  EXPECT_EQ(GetArchiveExtension(), "DXA");
  SetArchiveExtension("tarv");
  EXPECT_EQ(GetArchiveExtension(), "tarv");
  // A 64-character extension is refused and the value falls back to "DXA", not to the "tarv" set
  // before; 63 characters are accepted.
  SetArchiveExtension(std::string(64, 'x'));
  EXPECT_EQ(GetArchiveExtension(), "DXA");
  SetArchiveExtension(std::string(63, 'x'));
  EXPECT_EQ(GetArchiveExtension(), std::string(63, 'x'));
  // An empty extension also means the default.
  SetArchiveExtension("");
  EXPECT_EQ(GetArchiveExtension(), "DXA");
  SetArchiveKeyString("123456789012345");
  // The 15-character key string keeps only its first 12 characters.
  EXPECT_EQ(GetArchiveKeyString(), "123456789012");
  EXPECT_TRUE(HasArchiveKeyString());
  EnableArchives(true);
  EXPECT_TRUE(ArchivesEnabled());
  EnableArchives(false);
  EXPECT_FALSE(ArchivesEnabled());
}

// A stream over bytes in memory, as an archive reader would hand out.
class MemoryStream final : public DataFileStream {
 public:
  // The stream owns its bytes, moved in, and starts at position 0.
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Tell() const override { return pos_; }
  // Clamping to [0, Size()] keeps Size() - pos_ in Read from going negative.
  void Seek(int64_t p) override { pos_ = std::clamp<int64_t>(p, 0, Size()); }
  int64_t Read(void* buffer, int64_t size) override {
    // n is the smaller of the request and what is left, so at the end Read copies nothing and
    // returns 0.
    int64_t n = std::min(size, Size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }

 private:
  std::string bytes_;
  int64_t pos_ = 0;
};

TEST_F(DataFileTest, TheArchiveHookIsAskedFirstWhileArchivesAreEnabled) {
  dir.Write("Data/in.txt", "loose");
  dir.Write("Data/only_loose.txt", "loose");
  dir.Write("Other/x.txt", "other");
  // The hook sees the game path as passed, backslashes included; NotInArchive sends the lookup on
  // to loose files, Found hands over the stream through out, and Missing ends the lookup.
  SetArchiveOpenHook([](const std::string& path, std::unique_ptr<DataFileStream>* out) {
    if (path.rfind("Data\\", 0) != 0) return ArchiveLookup::NotInArchive;
    if (path == "Data\\in.txt") {
      *out = std::make_unique<MemoryStream>("packed\r\nline");
      return ArchiveLookup::Found;
    }
    return ArchiveLookup::Missing;
  });
  auto read = [](const char* path) {
    auto b = ReadWholeDataFile(path);
    return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
  };
  EXPECT_EQ(read("Data\\in.txt"), "loose");  // archives are off
  EnableArchives(true);
  EXPECT_EQ(read("Data\\in.txt"), "packed\r\nline");
  // Missing is final: Data/only_loose.txt exists on disk yet is not read.
  EXPECT_EQ(read("Data\\only_loose.txt"), "<missing>");
  // NotInArchive falls back to the loose file.
  EXPECT_EQ(read("Other\\x.txt"), "other");
  // The size comes from the stream: "packed" 6, CRLF 2, "line" 4, 12 in all.
  EXPECT_EQ(GetDataFileSize("Data\\in.txt"), 12);
  // Line reads work over an archive stream as over a loose file, dropping the CRLF.
  EXPECT_EQ(Lines("Data\\in.txt"), (std::vector<std::string>{"packed", "line"}));
}

}  // namespace
