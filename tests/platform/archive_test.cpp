// Packed archives: search names, the compressed code, the layout read from a hand-made file, and a game
// folder whose Data folder is packed, read through the data-file operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/files.h"
#include "support/test_data.h"
#include "writers/archive_writer.h"

namespace {

using namespace archive_format;
using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

uint32_t Get32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// ---------------------------------------------------------------------------------------------------------
// Search names

TEST(ArchiveSearchNameTest, UpperCasesOutsidePairsPadsAndSums) {
  struct Case {
    std::string component;
    std::string padded;
    uint16_t units;
  } cases[] = {
      {"", std::string(4, '\0'), 1},
      {"abc", std::string("ABC\0", 4), 1},
      {"abcd", std::string("ABCD\0\0\0\0", 8), 2},
      {"Map01.mps", std::string("MAP01.MPS\0\0\0", 12), 3},
      // 表 (95 5C) and ソ (83 5C) keep their trail bytes, and a lower-case trail byte (83 61, ア) is not
      // upper-cased.
      {"\x95\x5C\x83\x5C.txt", std::string("\x95\x5C\x83\x5C.TXT\0\0\0\0", 12), 3},
      {"\x83\x61z", std::string("\x83\x61Z\0", 4), 1},
      // A backslash outside a pair ends the component.
      {"ab\\cd", std::string("AB\0\0", 4), 1},
  };
  for (const Case& c : cases) {
    const SearchName name = MakeArchiveSearchName(c.component);
    EXPECT_EQ(name.padded, c.padded) << c.component;
    EXPECT_EQ(name.units, c.units) << c.component;
    uint32_t sum = 0;
    for (char ch : c.padded) sum += static_cast<uint8_t>(ch);
    EXPECT_EQ(name.sum, static_cast<uint16_t>(sum)) << c.component;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The compressed code

// A stream: the 9-byte header (sizes filled in) followed by codes.
Bytes Stream(uint32_t decoded, uint8_t escape, const Bytes& codes) {
  Bytes out(9);
  const auto stored = static_cast<uint32_t>(9 + codes.size());
  std::memcpy(out.data(), &decoded, 4);
  std::memcpy(out.data() + 4, &stored, 4);
  out[8] = escape;
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

TEST(ArchiveLzTest, DecodesTheCodes) {
  struct Case {
    const char* what;
    uint8_t escape;
    Bytes codes;
    Bytes want;
  } cases[] = {
      {"literals", 0xF0, {'a', 'b', 'c'}, B("abc")},
      {"K K is one K", 0xF0, {'a', 0xF0, 0xF0, 'b'}, {'a', 0xF0, 'b'}},
      // e = 48: length (48 >> 3) + 4 = 10, one distance byte 0: distance 1.
      {"a copy of 10 at distance 1 repeats the byte", 0xF0, {'x', 0xF0, 48, 0}, Bytes(11, 'x')},
      // d above K: e = d - 1. K = 0x10, d = 0x11 -> e = 0x10: length 6, one distance byte.
      {"d above K counts one less", 0x10, {'a', 'b', 0x10, 0x11, 1}, B("abababab")},
      // e = 4 | 0: x = 1 adds 32: length 36.
      {"a long copy", 0xF0, {'q', 0xF0, 4, 1, 0}, Bytes(37, 'q')},
      // e = 1: a 16-bit distance of 0x0002 + 1 = 3.
      {"a 16-bit distance", 0xF0, {'a', 'b', 'c', 0xF0, 1, 2, 0}, B("abcabca")},
      // e = 2: 16 bits and a third byte: distance 0x000003 + 1 = 4.
      {"a 24-bit distance", 0xF0, {'a', 'b', 'c', 'd', 0xF0, 2, 3, 0, 0}, B("abcdabcd")},
  };
  for (const Case& c : cases) {
    Bytes out;
    const Bytes s = Stream(static_cast<uint32_t>(c.want.size()), c.escape, c.codes);
    ASSERT_TRUE(DecodeArchiveLz(s.data(), s.size(), static_cast<uint32_t>(c.want.size()), &out)) << c.what;
    EXPECT_EQ(out, c.want) << c.what;
  }
}

TEST(ArchiveLzTest, RefusesDamagedStreams) {
  struct Case {
    const char* what;
    uint32_t decoded;
    Bytes codes;
  } cases[] = {
      {"a copy before the start", 4, {0xF0, 24, 0}},
      {"a copy further back than written", 6, {'a', 0xF0, 16, 1}},
      {"a copy past the declared size", 5, {'a', 0xF0, 8, 0}},
      {"a literal past the declared size", 1, {'a', 'b'}},
      {"output short of the declared size", 3, {'a', 'b'}},
      {"an escape cut short", 2, {'a', 0xF0}},
      {"a length byte cut short", 40, {'a', 0xF0, 4}},
      {"distance bytes cut short", 8, {'a', 'b', 0xF0, 1, 0}},
      {"two low bits of 3", 8, {'a', 0xF0, 3, 0, 0, 0}},
      {"a size no code can reach", 0x7FFFFFFF, {'a'}},
  };
  for (const Case& c : cases) {
    Bytes out;
    const Bytes s = Stream(c.decoded, 0xF0, c.codes);
    EXPECT_FALSE(DecodeArchiveLz(s.data(), s.size(), c.decoded, &out)) << c.what;
  }
  // The header's sizes must agree with the entry and the bytes given.
  Bytes out;
  const Bytes s = Stream(3, 0xF0, B("abc"));
  EXPECT_FALSE(DecodeArchiveLz(s.data(), s.size(), 4, &out));
  EXPECT_FALSE(DecodeArchiveLz(s.data(), s.size() - 1, 3, &out));
  EXPECT_FALSE(DecodeArchiveLz(s.data(), 8, 3, &out));
}

TEST(ArchiveLzTest, TheEncoderRoundTrips) {
  std::mt19937 random(7);
  std::vector<Bytes> inputs = {{}, B("a"), Bytes(20000, 0), B("abcabcabcabcabcabcabcabcabcabcabcabc")};
  Bytes noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  inputs.push_back(noise);
  // Every byte value occurs, so the escape byte occurs in the input too.
  Bytes all;
  for (int round = 0; round < 40; ++round)
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v ^ (round & 3)));
  inputs.push_back(all);
  // Repeats far apart (24-bit distances) and longer than one code can copy.
  Bytes far(100000);
  for (size_t i = 0; i < far.size(); ++i) far[i] = static_cast<uint8_t>(random() % 4);
  Bytes far2 = far;
  far2.insert(far2.end(), far.begin(), far.end());
  far2.insert(far2.end(), 20000, 'z');
  inputs.push_back(far2);
  for (const Bytes& in : inputs) {
    const Bytes packed = EncodeArchiveLz(in.data(), in.size());
    Bytes out;
    ASSERT_TRUE(DecodeArchiveLz(packed.data(), packed.size(), static_cast<uint32_t>(in.size()), &out)) << in.size();
    EXPECT_EQ(out, in);
  }
  const Bytes zeros(20000, 0);
  EXPECT_LT(EncodeArchiveLz(zeros.data(), zeros.size()).size(), 100u);
}

TEST(ArchiveKeyTest, KeysDifferByStringAndOnlyTwelveBytesCount) {
  EXPECT_EQ(DeriveArchiveKey(""), DeriveArchiveKey(std::string_view()));
  EXPECT_NE(DeriveArchiveKey(""), DeriveArchiveKey("a"));
  EXPECT_NE(DeriveArchiveKey("a"), DeriveArchiveKey("b"));
  EXPECT_NE(DeriveArchiveKey("abcdefghijkl"), DeriveArchiveKey("abcdefghijkm"));
  EXPECT_EQ(DeriveArchiveKey("abcdefghijklmno"), DeriveArchiveKey("abcdefghijkl"));
  Bytes bytes(30, 0x55);
  const Key key = DeriveArchiveKey("k");
  ApplyArchiveKey(bytes.data() + 5, 20, 17, key);
  EXPECT_EQ(bytes[5], 0x55 ^ key[17 % 12]);
  EXPECT_EQ(bytes[24], 0x55 ^ key[(17 + 19) % 12]);
  EXPECT_EQ(bytes[25], 0x55);
  // Every length and starting offset, against the key taken byte by byte.
  for (size_t length = 0; length < 60; ++length) {
    for (uint64_t offset : {0ull, 5ull, 11ull, 12ull, 4095ull, 0x100000007ull}) {
      Bytes data(length), want(length);
      for (size_t i = 0; i < length; ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
        want[i] = static_cast<uint8_t>(data[i] ^ key[(offset + i) % 12]);
      }
      ApplyArchiveKey(data.data(), data.size(), offset, key);
      EXPECT_EQ(data, want) << length << " at " << offset;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Archives in a game folder

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRoot = GetGameRoot();
    SetGameRoot(dir.path().string());
    CloseAllArchives();
    EnableArchives(true);
    SetArchiveExtension("tarv");
    SetArchiveKeyString("");
    archive_testing::TakeReports();
  }
  void TearDown() override {
    CloseAllArchives();
    EnableArchives(false);
    SetArchiveExtension("");
    SetArchiveKeyString("");
    SetGameRoot(savedRoot);
    archive_testing::TakeReports();
  }
  static ArchiveNode File(const std::string& name, const std::string& contents) {
    ArchiveNode node;
    node.name = name;
    node.contents = B(contents);
    return node;
  }
  static ArchiveNode Folder(const std::string& name, std::vector<ArchiveNode> children) {
    ArchiveNode node;
    node.name = name;
    node.folder = true;
    node.children = std::move(children);
    return node;
  }
  void WriteArchive(const std::string& relative, const ArchiveNode& root, const ArchiveWriteOptions& options = {}) {
    const Bytes image = BuildArchive(root, options);
    dir.Write(relative, std::vector<unsigned char>(image.begin(), image.end()));
  }
  // Writes Data.tarv from an image packed with the empty key string, changed by `damage`, which sees the
  // image unscrambled; then closes the archives and drops the reports made so far.
  void WriteChanged(Bytes image, const std::function<void(Bytes&)>& damage) {
    const Key key = DeriveArchiveKey("");
    ApplyArchiveKey(image.data(), image.size(), 0, key);
    damage(image);
    ApplyArchiveKey(image.data(), image.size(), 0, key);
    dir.Write("Data.tarv", std::vector<unsigned char>(image.begin(), image.end()));
    CloseAllArchives();
    archive_testing::TakeReports();
  }
  static std::string Read(const std::string& path) {
    auto bytes = ReadWholeDataFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
  }
  // A tree with nested folders, a Shift-JIS name with a 0x5C trail byte, compressible and plain files.
  static ArchiveNode SampleTree() {
    return Folder("", {File("Top.txt", "top"),
                       Folder("BasicData", {File("Game.dat", std::string(300, 'g')), File("\x95\x5C.txt", "hyou")}),
                       Folder("MapData", {Folder("Deep", {File("a.bin", "deep file")})}),
                       File("empty.bin", "")});
  }
  std::string savedRoot;
  testsupport::TempDir dir;
};

TEST_F(ArchiveTest, LooksUpPathsByCaseSeparatorsAndShiftJisNames) {
  for (bool compress : {true, false}) {
    WriteArchive("Data.tarv", SampleTree(), ArchiveWriteOptions{"", std::nullopt, compress, 3});
    CloseAllArchives();
    struct Case {
      const char* path;
      std::string want;
    } cases[] = {
        {"Data\\Top.txt", "top"},
        {"data\\TOP.TXT", "top"},
        {"Data/BasicData/Game.dat", std::string(300, 'g')},
        {"DATA\\basicdata\\game.DAT", std::string(300, 'g')},
        {"Data\\BasicData\\\x95\x5C.txt", "hyou"},
        {"Data\\BasicData\\\x95\x5C.TXT", "hyou"},
        {"Data\\MapData\\Deep\\a.bin", "deep file"},
        {"Data\\.\\MapData\\..\\MapData\\Deep\\A.BIN", "deep file"},
        {"Data\\empty.bin", ""},
        {"Data\\BasicData", "<missing>"},              // a folder is not a file
        {"Data\\MapData\\Deep", "<missing>"},
        {"Data\\Top.txt\\x", "<missing>"},             // a file is not a folder
        {"Data\\Nothing\\Top.txt", "<missing>"},
        {"Data\\BasicData\\\x95\x5C", "<missing>"},   // 表 alone names nothing
        {"Data\\..\\..\\Data\\Top.txt", "<missing>"},  // climbs out of the game folder
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.path), c.want) << c.path << (compress ? " compressed" : " plain");
  }
  EXPECT_TRUE(archive_testing::TakeReports().empty());
}

TEST_F(ArchiveTest, TheArchiveStandsInForItsFolderAndOtherPathsStayLoose) {
  WriteArchive("Data.tarv", SampleTree());
  dir.Write("Data/Top.txt", "loose top");
  dir.Write("Data/only_loose.txt", "loose");
  dir.Write("Game.dat", "settings");
  dir.Write("Other/x.txt", "other");
  EXPECT_EQ(Read("Data\\Top.txt"), "top");
  EXPECT_EQ(Read("Data\\only_loose.txt"), "<missing>");  // not tried loose when the archive lacks it
  EXPECT_EQ(Read("Game.dat"), "settings");
  EXPECT_EQ(Read("Other\\x.txt"), "other");
  EXPECT_EQ(GetDataFileSize("Data\\BasicData\\Game.dat"), 300);
  EnableArchives(false);
  EXPECT_EQ(Read("Data\\Top.txt"), "loose top");
  EXPECT_EQ(Read("Data\\only_loose.txt"), "loose");
}

TEST_F(ArchiveTest, AnArchiveStandsInForADeeperFolder) {
  WriteArchive("Data/MapData.tarv", Folder("", {File("m.mps", "map")}));
  dir.Write("Data/loose.txt", "loose");
  EXPECT_EQ(Read("Data\\MapData\\m.mps"), "map");
  EXPECT_EQ(Read("Data\\loose.txt"), "loose");
  EXPECT_EQ(Read("Data\\MapData\\other.mps"), "<missing>");
}

TEST_F(ArchiveTest, TheExtensionFallsBackToDxa) {
  WriteArchive("Data.DXA", Folder("", {File("a.txt", "dxa")}));
  WriteArchive("Data.tarv", Folder("", {File("a.txt", "tarv")}));
  EXPECT_EQ(Read("Data\\a.txt"), "tarv");
  CloseAllArchives();
  SetArchiveExtension(std::string(64, 't'));  // refused: the default is used
  EXPECT_EQ(Read("Data\\a.txt"), "dxa");
}

TEST_F(ArchiveTest, SeeksReadsAndTheEndFlag) {
  const std::string contents = "0123456789abcdefghij0123456789abcdefghij";  // compresses
  for (bool compress : {true, false}) {
    WriteArchive("Data.tarv", Folder("", {File("f.bin", contents)}), ArchiveWriteOptions{"", std::nullopt, compress, 3});
    CloseAllArchives();
    const uint32_t h = ArchiveAwareOpen("Data\\f.bin");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h & 0xF0000000u, 0xF0000000u);
    const int64_t size = ArchiveFileSize(h);
    EXPECT_EQ(size, 40);
    char buf[16] = {};
    EXPECT_EQ(ArchiveSeek(h, size - 4, 0), 0);
    EXPECT_EQ(ArchiveRead(buf, 1, 10, h), 4);  // reads across the end
    EXPECT_EQ(std::string(buf, 4), "ghij");
    EXPECT_EQ(ArchiveEndTest(h), 0);
    EXPECT_EQ(ArchiveRead(buf, 1, 10, h), 0);  // at the end: sets the flag
    EXPECT_EQ(ArchiveEndTest(h), -1);
    EXPECT_EQ(ArchiveRead(buf, 1, 10, h), 0);
    EXPECT_EQ(ArchiveSeek(h, 0, 1), 0);  // any seek clears it
    EXPECT_EQ(ArchiveEndTest(h), 0);
    EXPECT_EQ(ArchiveSeek(h, 1000, 0), 0);  // past the end: clamped
    EXPECT_EQ(ArchiveTell(h), size);
    EXPECT_EQ(ArchiveSeek(h, -1000, 1), 0);
    EXPECT_EQ(ArchiveTell(h), 0);
    EXPECT_EQ(ArchiveSeek(h, -3, 2), 0);
    EXPECT_EQ(ArchiveRead(buf, 3, 1, h), 3);
    EXPECT_EQ(std::string(buf, 3), "hij");
    EXPECT_EQ(ArchiveSeek(h, 10, 0), 0);
    EXPECT_EQ(ArchiveRead(buf, 2, 3, h), 6);  // element size x count
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    EXPECT_EQ(ArchiveSeek(h, 0, 3), -1);
    EXPECT_EQ(ArchiveIdleTest(h), 1);
    EXPECT_EQ(ArchiveClose(h), 0);
    for (int r : {ArchiveClose(h), ArchiveSeek(h, 0, 0), ArchiveEndTest(h), ArchiveIdleTest(h)}) EXPECT_EQ(r, -1);
    EXPECT_EQ(ArchiveTell(h), -1);
    EXPECT_EQ(ArchiveRead(buf, 1, 1, h), -1);
  }
  EXPECT_EQ(ArchiveClose(0), -1);
  EXPECT_EQ(ArchiveClose(5), -1);  // not a handle value
}

TEST_F(ArchiveTest, LinesAndWholeReadsThroughTheDataFileOperations) {
  WriteArchive("Data.tarv", Folder("", {File("t.txt", "one\r\ntwo\r\n\r\nthree")}));
  const int h = OpenDataFile("Data\\t.txt");
  ASSERT_GT(h, 0);
  char line[32];
  std::vector<std::string> lines;
  while (ReadDataFileLine(line, sizeof line, h) >= 0) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
  EXPECT_TRUE(IsDataFileAtEnd(h));
  EXPECT_EQ(CloseDataFile(h), 0);
}

TEST_F(ArchiveTest, KeyStringsOfZeroOneAndTwelveCharacters) {
  for (const std::string& key : {std::string(), std::string("k"), std::string("abcdefghijkl")}) {
    WriteArchive("Data.tarv", Folder("", {File("a.txt", "keyed")}), ArchiveWriteOptions{key});
    CloseAllArchives();
    SetArchiveKeyString(key);
    EXPECT_EQ(Read("Data\\a.txt"), "keyed") << key;
    CloseAllArchives();
    SetArchiveKeyString(key.empty() ? std::string("x") : std::string(key.size(), 'x'));  // another key does not
    EXPECT_EQ(Read("Data\\a.txt"), "<missing>") << key;
    const auto reports = archive_testing::TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "damaged archive: DATA.TARV: not an archive for this game's key");
  }
  // Only the first 12 characters count.
  WriteArchive("Data.tarv", Folder("", {File("a.txt", "long key")}), ArchiveWriteOptions{"abcdefghijklmno"});
  CloseAllArchives();
  SetArchiveKeyString("abcdefghijklXYZ");
  EXPECT_EQ(Read("Data\\a.txt"), "long key");
}

TEST_F(ArchiveTest, TheFallbackKeyOpensWhateverTheKeyString) {
  WriteArchive("Data.tarv", Folder("", {File("a.txt", "fallback")}), ArchiveWriteOptions{"", ArchiveFallbackKey()});
  SetArchiveKeyString("some key");
  EXPECT_EQ(Read("Data\\a.txt"), "fallback");
}

TEST_F(ArchiveTest, OlderVersionsHaveShorterEntriesAndNoCompression) {
  for (uint16_t version : {0, 1, 2}) {
    WriteArchive("Data.tarv", SampleTree(), ArchiveWriteOptions{"", std::nullopt, true, version});
    CloseAllArchives();
    EXPECT_EQ(Read("Data\\MapData\\Deep\\a.bin"), "deep file") << version;
    EXPECT_EQ(Read("Data\\BasicData\\Game.dat"), std::string(300, 'g')) << version;
  }
}

TEST_F(ArchiveTest, ReferenceCountsAndSlotsThatStayOpen) {
  WriteArchive("Data.tarv", SampleTree());
  const uint32_t a = ArchiveAwareOpen("Data\\Top.txt");
  const uint32_t b = ArchiveAwareOpen("Data\\BasicData\\Game.dat");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(ArchiveReferenceCount("Data.tarv"), 2);
  EXPECT_EQ(ArchiveAwareOpen("Data\\missing.txt"), 0u);  // takes no reference
  EXPECT_EQ(ArchiveReferenceCount("data.TARV"), 2);
  EXPECT_EQ(CountArchiveTable().openFiles, 2);
  ArchiveClose(a);
  ArchiveClose(b);
  EXPECT_EQ(ArchiveReferenceCount("Data.tarv"), 0);
  EXPECT_EQ(CountArchiveTable().archives, 1);  // stays open for the next file
  EXPECT_EQ(CountArchiveTable().openFiles, 0);
  EXPECT_TRUE(ReleaseUnusedArchives());
  EXPECT_EQ(ArchiveReferenceCount("Data.tarv"), -1);
}

TEST_F(ArchiveTest, AFileStaysReadableAfterTheArchivesAreClosed) {
  WriteArchive("Data.tarv", Folder("", {File("a.txt", "still here")}), ArchiveWriteOptions{"", std::nullopt, false});
  const int h = OpenDataFile("Data\\a.txt");
  ASSERT_GT(h, 0);
  CloseAllArchives();
  char buf[16] = {};
  EXPECT_EQ(ReadDataFile(buf, 10, h), 10);
  EXPECT_EQ(std::string(buf, 10), "still here");
  EXPECT_EQ(CloseDataFile(h), 0);
}

TEST_F(ArchiveTest, OpenFilesAreBounded) {
  WriteArchive("Data.tarv", Folder("", {File("a.txt", "a")}));
  dir.Write("loose.txt", "l");
  std::vector<uint32_t> handles;
  for (int i = 0; i < kArchiveOpenFileSlots; ++i) {
    const uint32_t h = ArchiveAwareOpen(i % 2 ? "Data\\a.txt" : "loose.txt");  // loose files count too
    ASSERT_NE(h, 0u) << i;
    handles.push_back(h);
  }
  EXPECT_EQ(ArchiveAwareOpen("Data\\a.txt"), 0u);
  EXPECT_EQ(ArchiveAwareOpen("loose.txt"), 0u);
  EXPECT_EQ(ReadWholeDataFile("loose.txt"), std::nullopt);
  ArchiveClose(handles[7]);
  const uint32_t again = ArchiveAwareOpen("Data\\a.txt");
  EXPECT_EQ(again, handles[7]);  // the first free slot
  handles[7] = again;
  for (uint32_t h : handles) EXPECT_EQ(ArchiveClose(h), 0);
  EXPECT_EQ(ArchiveReferenceCount("Data.tarv"), 0);
}

TEST_F(ArchiveTest, UnusedArchivesAreReleasedWhenEverySlotIsTaken) {
  for (int i = 0; i <= kArchiveSlots; ++i)
    WriteArchive("A" + std::to_string(i) + ".tarv", Folder("", {File("f", std::to_string(i))}));
  for (int i = 0; i < kArchiveSlots; ++i) ASSERT_EQ(Read("A" + std::to_string(i) + "\\f"), std::to_string(i));
  EXPECT_EQ(CountArchiveTable().archives, kArchiveSlots);
  const uint32_t held = ArchiveAwareOpen("A0\\f");
  EXPECT_EQ(Read("A512\\f"), "512");  // the unused ones are closed to make room
  EXPECT_EQ(CountArchiveTable().archives, 2);
  EXPECT_EQ(ArchiveReferenceCount("A0.tarv"), 1);
  ArchiveClose(held);
}

TEST_F(ArchiveTest, NamesThatClimbOutAreNotReachable) {
  WriteArchive("Data.tarv",
               Folder("", {Folder("..", {File("secret.txt", "s")}), File("..", "dots"), File(".", "dot"),
                           File("a:b", "colon"), File("ok.txt", "ok")}));
  dir.Write("secret.txt", "");  // the loose file the path lands on, empty
  EXPECT_EQ(Read("Data\\..\\secret.txt"), "");
  EXPECT_EQ(Read("Data\\ok.txt"), "ok");
  EXPECT_EQ(Read("Data\\a:b"), "<missing>");
  auto fd = open((dir.path() / "Data.tarv").c_str(), O_RDONLY | O_CLOEXEC);
  auto image = ArchiveImage::Open(fd, "");
  ASSERT_NE(image, nullptr);
  ArchiveImage::Entry entry;
  EXPECT_EQ(image->FindFile({"..", "SECRET.TXT"}, &entry), ArchiveImage::Find::Missing);
  EXPECT_EQ(image->FindFile({".."}, &entry), ArchiveImage::Find::Missing);
  EXPECT_EQ(image->FindFile({"."}, &entry), ArchiveImage::Find::Missing);
  EXPECT_EQ(image->FindFile({"A:B"}, &entry), ArchiveImage::Find::Missing);
  EXPECT_EQ(image->FindFile({"OK.TXT"}, &entry), ArchiveImage::Find::Found);
  EXPECT_EQ(image->ListFiles(), (std::vector<std::string>{"ok.txt"}));
}

TEST_F(ArchiveTest, FoldersThatLoopBackAreWalkedFinitely) {
  WriteChanged(BuildArchive(Folder("", {Folder("A", {}), Folder("B", {}), File("f", "x")})), [](Bytes& image) {
    // Both folders' entries (after the root's) point back at the root folder record.
    const size_t files = Get32(image, 12) + Get32(image, 16);
    for (size_t entry : {1, 2}) std::memset(image.data() + files + entry * 44 + 32, 0, 4);
  });
  EXPECT_EQ(Read("Data\\A\\B\\A\\B\\f"), "x");
  EXPECT_EQ(Read("Data\\A\\B\\A\\g"), "<missing>");
  auto image2 = ArchiveImage::Open(open((dir.path() / "Data.tarv").c_str(), O_RDONLY | O_CLOEXEC), "");
  ASSERT_NE(image2, nullptr);
  EXPECT_EQ(image2->ListFiles(), (std::vector<std::string>{"f"}));
}

// ---------------------------------------------------------------------------------------------------------
// A hand-made archive, byte by byte from the layout: version 1 (40-byte entries), key string "", one folder
// "Sub" holding "A.txt" ("hello"), stored plain.

void Le16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes HandMadeArchive() {
  Bytes data = B("hello");  // data area at 24: the file at address 0
  Bytes names;
  // offset 0: the root's name, "" (one unit).
  Le16(names, 1);
  Le16(names, 0);
  Le32(names, 0);
  Le32(names, 0);
  // offset 12: "Sub": search "SUB\0" (sum 0x53 + 0x55 + 0x42 = 0xEA), stored "Sub\0".
  Le16(names, 1);
  Le16(names, 0xEA);
  for (char c : {'S', 'U', 'B', '\0', 'S', 'u', 'b', '\0'}) names.push_back(static_cast<uint8_t>(c));
  // offset 24: "A.txt": two units, search "A.TXT\0\0\0" (0x41 + 0x2E + 0x54 + 0x58 + 0x54 = 0x16F).
  Le16(names, 2);
  Le16(names, 0x16F);
  for (char c : std::string("A.TXT\0\0\0A.txt\0\0\0", 16)) names.push_back(static_cast<uint8_t>(c));
  Bytes files;
  auto entry = [&](uint32_t name, uint32_t attributes, uint32_t address, uint32_t size) {
    Le32(files, name);
    Le32(files, attributes);
    for (int i = 0; i < 6; ++i) Le32(files, 0);
    Le32(files, address);
    Le32(files, size);
  };
  entry(0, 0x10, 0, 0);    // file table 0: the root
  entry(12, 0x10, 16, 0);  // 40: "Sub", its folder record at 16
  entry(24, 0x20, 0, 5);   // 80: "A.txt"
  Bytes folders;
  for (uint32_t v : {0u, 0xFFFFFFFFu, 1u, 40u}) Le32(folders, v);  // root: own entry 0, one entry at 40
  for (uint32_t v : {40u, 0u, 1u, 80u}) Le32(folders, v);          // Sub: own entry 40, parent 0, one at 80
  Bytes image;
  Le16(image, 0x5844);
  Le16(image, 1);
  Le32(image, static_cast<uint32_t>(names.size() + files.size() + folders.size()));
  Le32(image, 24);
  Le32(image, static_cast<uint32_t>(24 + data.size()));
  Le32(image, static_cast<uint32_t>(names.size()));
  Le32(image, static_cast<uint32_t>(names.size() + files.size()));
  for (const Bytes* part : {&data, &names, &files, &folders}) image.insert(image.end(), part->begin(), part->end());
  ApplyArchiveKey(image.data(), image.size(), 0, DeriveArchiveKey(""));
  return image;
}

TEST_F(ArchiveTest, ReadsAnArchiveMadeByHandFromTheLayout) {
  const Bytes image = HandMadeArchive();
  dir.Write("Data.tarv", std::vector<unsigned char>(image.begin(), image.end()));
  EXPECT_EQ(Read("Data\\sub\\a.TXT"), "hello");
  EXPECT_EQ(Read("Data\\A.txt"), "<missing>");
  // The packer lays the same tree out the same way.
  ArchiveNode root = Folder("", {Folder("Sub", {File("A.txt", "hello")})});
  root.children[0].children[0].writeTime = 0;
  Bytes packed = BuildArchive(root, ArchiveWriteOptions{"", std::nullopt, false, 1});
  ApplyArchiveKey(packed.data(), packed.size(), 0, DeriveArchiveKey(""));
  Bytes plain = image;
  ApplyArchiveKey(plain.data(), plain.size(), 0, DeriveArchiveKey(""));
  EXPECT_EQ(packed, plain);
}

// ---------------------------------------------------------------------------------------------------------
// Damaged archives: refused and reported, never read out of bounds.

TEST_F(ArchiveTest, DamagedArchivesAreRefusedAndReported) {
  const Bytes good = HandMadeArchive();
  // Where the hand-made archive's tables start: the data area holds 5 bytes, the name table 44.
  static constexpr size_t kNames = 24 + 5, kFiles = kNames + 44;
  // Each case changes the unscrambled image.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"cut inside the header", [](Bytes& b) { b.resize(20); }},
      {"cut inside the header block", [](Bytes& b) { b.resize(b.size() - 10); }},
      {"a version above 3", [](Bytes& b) { b[2] = 4; }},
      {"a header block larger than the file", [](Bytes& b) { b[4] = 0xFF; b[5] = 0xFF; }},
      {"a header block offset past the end", [](Bytes& b) { b[15] = 0x80; }},
      {"a data area past the end", [](Bytes& b) { b[11] = 0x80; }},
      {"a file table past the block", [](Bytes& b) { b[19] = 0x80; }},
      {"a folder table past the block", [](Bytes& b) { b[23] = 0x80; }},
      {"a huge entry count", [](Bytes& b) { b[b.size() - 32 + 8 + 3] = 0x40; }},
      {"a first entry past the table", [](Bytes& b) { b[b.size() - 16 + 12 + 2] = 0x10; }},
      {"a name offset past the block", [](Bytes& b) { b[kFiles + 80 + 2] = 0x10; }},
      {"a name longer than the block", [](Bytes& b) { b[kNames + 24 + 1] = 0x40; }},
      {"a name whose sum is wrong", [](Bytes& b) { b[kNames + 24 + 2] ^= 1; }},
      {"a folder record past the table", [](Bytes& b) { b[kFiles + 40 + 33] = 0x10; }},
      {"contents past the end", [](Bytes& b) { b[kFiles + 80 + 36] = 0xF0; }},
      {"contents at an address past the end", [](Bytes& b) { b[kFiles + 80 + 35] = 0x7F; }},
  };
  for (const Case& c : cases) {
    WriteChanged(good, c.damage);
    EXPECT_EQ(Read("Data\\Sub\\A.txt"), "<missing>") << c.what;
    const auto reports = archive_testing::TakeReports();
    ASSERT_EQ(reports.size(), 1u) << c.what;
    EXPECT_EQ(reports[0].rfind("damaged archive: DATA.TARV", 0), 0u) << c.what << ": " << reports[0];
  }
}

// Damage anywhere in the folder tables refuses the whole archive at its first use, with one report: every
// file is then read loose, as when the header is damaged, never some from the archive and some missing.
TEST_F(ArchiveTest, DamageBelowTheRootRefusesTheWholeArchive) {
  dir.Write("Data/top.txt", "loose top");
  dir.Write("Data/Sub/Deep/A.txt", "loose a");
  const ArchiveNode root =
      Folder("", {File("top.txt", "packed top"), Folder("Sub", {Folder("Deep", {File("A.txt", "packed a")})})});
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;  // of the unscrambled image
    const char* report;
  } cases[] = {
      {"a name whose sum is wrong in the deepest folder",
       [](Bytes& b) {
         const auto at = std::search(b.begin(), b.end(), std::begin("A.TXT"), std::end("A.TXT") - 1);
         ASSERT_NE(at, b.end());
         at[-2] ^= 1;
       },
       "damaged archive: DATA.TARV: folder Sub\\Deep damaged"},
      {"contents outside the file in the deepest folder",
       [](Bytes& b) {
         // The file table holds the root, top.txt, Sub, Deep and A.txt, in that order.
         b[Get32(b, 12) + Get32(b, 16) + 4 * 44 + 32 + 3] = 0x7F;
       },
       "damaged archive: DATA.TARV: contents of Sub\\Deep\\A.txt outside the file"},
      {"a folder whose entries overlap the others'",
       [](Bytes& b) {
         // The folder records are the root's, Sub's and Deep's: Deep claims the whole file table.
         const uint32_t whole[2] = {5, 0};
         std::memcpy(b.data() + Get32(b, 12) + Get32(b, 20) + 2 * 16 + 8, whole, 8);
       },
       "damaged archive: DATA.TARV: folder tables overlap"},
  };
  for (const Case& c : cases) {
    WriteChanged(BuildArchive(root, ArchiveWriteOptions{"", std::nullopt, false, 3}), c.damage);
    EXPECT_EQ(Read("Data\\top.txt"), "loose top") << c.what;
    EXPECT_EQ(Read("Data\\Sub\\Deep\\A.txt"), "loose a") << c.what;
    EXPECT_EQ(Read("Data\\top.txt"), "loose top") << c.what;
    EXPECT_EQ(archive_testing::TakeReports(), (std::vector<std::string>{c.report})) << c.what;
  }
}

TEST_F(ArchiveTest, DamagedCompressedContentsAreRefused) {
  ArchiveNode root = Folder("", {File("z.bin", std::string(1000, 'z')), File("ok.bin", std::string(1000, 'o'))});
  WriteChanged(BuildArchive(root), [](Bytes& image) {
    // The first file's code starts at 24 + 9: its first copy becomes one that reaches before the start.
    ASSERT_EQ(image[24 + 9], 'z');
    image[24 + 9] = image[24 + 8];                             // the escape byte
    image[24 + 10] = static_cast<uint8_t>(image[24 + 8] + 1);  // e = 0: a copy of 4 at distance 1 or more
  });
  EXPECT_EQ(Read("Data\\z.bin"), "<missing>");
  EXPECT_EQ(Read("Data\\ok.bin"), std::string(1000, 'o'));
  const auto reports = archive_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "damaged archive: DATA.TARV: Z.BIN: compressed contents damaged");
}

}  // namespace
