// Confinement through symbolic links: links that stay in the game folder work, links that lead out are
// missing for reads and listings and refused for writes, and a sentinel folder outside is never opened,
// read or changed. Every case runs with the kernel's confined lookup and with the component walk.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/services.h"
#include "platform/testing.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using platform_testing::FileFault;

// Turns a read result into text, with "<missing>" when there are no bytes, so a failed EXPECT_EQ
// prints something readable and a missing read can never equal expected contents such as "inner".
std::string Contents(const std::optional<std::vector<uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// The parameter picks the lookup: true forces the component walk, false leaves the default lookup.
// SetUp builds a game folder and a sentinel outside folder as siblings in a temporary directory,
// adds the links, points the game root at the game folder and starts watching the sentinel.
// TearDown puts back the root, the lookup and the fault injection.
class Confinement : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Set before any lookup, so every call in the test goes through the chosen path.
    platform_testing::ForceComponentWalk(GetParam());
    game = dir.path() / "game";
    outside = dir.path() / "outside";
    dir.Write("outside/secret.txt", "secret");
    dir.Write("outside/sub/deep.txt", "deep");
    dir.Write("game/real/inner.txt", "inner");
    dir.Write("game/real/sub/leaf.txt", "leaf");
    dir.Write("game/Data/keep.txt", "keep");
    // Relative link targets resolve from the folder holding the link, so "../outside" from the
    // game folder reaches the sibling sentinel folder.
    fs::create_directory_symlink("../outside", game / "dirOut");
    fs::create_symlink("../outside/secret.txt", game / "fileOut");
    fs::create_symlink(outside / "secret.txt", game / "fileOutAbsolute");
    // The same secret file, reached through the process's own root entry under /proc instead of a
    // plain path.
    fs::create_symlink("/proc/self/root" + (outside / "secret.txt").string(), game / "procLink");
    // Its target is the process's working directory, which the game folder does not decide; the
    // tests expect it to be treated as leading out.
    fs::create_directory_symlink("/proc/self/cwd", game / "procCwd");
    // Out and back in: the lookup passes through the folder above the game folder.
    fs::create_symlink("../game/real/inner.txt", game / "outAndBack");
    fs::create_symlink("real/inner.txt", game / "inLink");
    fs::create_directory_symlink("real", game / "inDir");
    // A chain that stays inside: chainA -> real/sub/chainB -> ../inner.txt
    fs::create_symlink("../inner.txt", game / "real/sub/chainB");
    fs::create_symlink("real/sub/chainB", game / "chainA");
    // Starts inside at Data and climbs back to the game folder before passing through dirOut, so
    // only following each component shows that it leaves.
    fs::create_symlink("Data/../dirOut/secret.txt", game / "viaInsideLinkOut");
    // Saved so TearDown can restore the root that later tests expect.
    savedRoot = GetGameRoot();
    SetGameRoot(game.string());
    // Started last, so the writes into the sentinel made above are not reported as events.
    StartWatching();
  }

  void TearDown() override {
    SetGameRoot(savedRoot);
    platform_testing::ForceComponentWalk(false);
    platform_testing::InjectFileFault(FileFault::None);
    // The descriptor stays -1 if inotify_init1 failed, because the ASSERT returned before storing
    // anything else; only a real descriptor is closed.
    if (watch >= 0) close(watch);
  }

  // Any open, read, write, creation or removal in the sentinel folder shows up as an event.
  void StartWatching() {
    // Non-blocking, so the read in ExpectSentinelUntouched returns at once with -1 when nothing is
    // queued instead of waiting.
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const uint32_t mask = IN_ACCESS | IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                          IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    // Watches do not reach into subfolders, so sub needs its own.
    ASSERT_GE(inotify_add_watch(watch, outside.c_str(), mask), 0);
    ASSERT_GE(inotify_add_watch(watch, (outside / "sub").c_str(), mask), 0);
  }

  // Checks the sentinel in three ways: no queued events, unchanged contents and an unchanged
  // listing. The events are read first, because the check's own read and listing below open the
  // sentinel and would queue events of their own.
  void ExpectSentinelUntouched() {
    alignas(inotify_event) char buffer[4096];
    // With nothing queued n is -1, and the n > 0 guard then skips the loop.
    ssize_t n = read(watch, buffer, sizeof buffer);
    std::string seen;
    for (ssize_t i = 0; n > 0 && i < n;) {
      auto* e = reinterpret_cast<inotify_event*>(buffer + i);
      seen += std::to_string(e->mask) + ":" + (e->len ? e->name : "") + " ";
      // Each record is the fixed header followed by len bytes of name. For example, len 16 moves i
      // by sizeof(inotify_event) + 16.
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    EXPECT_TRUE(seen.empty()) << "sentinel events: " << seen;
    EXPECT_EQ(Text(testsupport::ReadFileBytes(outside / "secret.txt")), "secret");
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(outside)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"secret.txt", "sub"}));
  }

  static std::string Text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

  testsupport::TempDir dir;
  fs::path game, outside;
  std::string savedRoot;
  int watch = -1;
};

// Every path here, when followed, ends outside the game folder. The list is shared by the read and
// the write tests and uses backslash separators.
const char* const kLeadingOut[] = {
    "fileOut", "fileOutAbsolute", "procLink", "dirOut\\secret.txt", "dirOut\\sub\\deep.txt",
    "procCwd\\x.txt", "outAndBack", "viaInsideLinkOut",
};

// Each read entry point signals a missing file its own way: no value, 0, -1 or Missing.
TEST_P(Confinement, LinksLeadingOutAreMissingForEveryRead) {
  for (const char* path : kLeadingOut) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ReadWholeDataFile(path).has_value());
    EXPECT_EQ(OpenDataFile(path), 0);
    EXPECT_EQ(GetDataFileSize(path), -1);
    EXPECT_EQ(OpenGameFileDescriptor(path), -1);
    EXPECT_FALSE(ReadLooseGameFile(path).has_value());
    EXPECT_EQ(GetGameEntryKind(path), GameEntryKind::Missing);
    EXPECT_FALSE(ResolveGamePath(path).has_value());
  }
  // The linking folders themselves report Missing, not Folder.
  EXPECT_EQ(GetGameEntryKind("dirOut"), GameEntryKind::Missing);
  EXPECT_EQ(GetGameEntryKind("procCwd"), GameEntryKind::Missing);
  ExpectSentinelUntouched();
}

TEST_P(Confinement, LinksStayingInsideKeepWorking) {
  // The last path adds case-insensitive matching and a ".." that stays inside, all through an
  // inside link.
  for (const char* path : {"inLink", "inDir\\inner.txt", "chainA", "INDIR\\SUB\\..\\inner.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Contents(ReadWholeDataFile(path)), "inner");
    EXPECT_EQ(GetGameEntryKind(path), GameEntryKind::File);
  }
  EXPECT_EQ(Contents(ReadLooseGameFile("inDir\\sub\\leaf.txt")), "leaf");
  EXPECT_EQ(GetGameEntryKind("inDir"), GameEntryKind::Folder);
  // A listing through a linked folder shows the entries of its target.
  EXPECT_EQ(ListFolder("inDir\\*"), (std::vector<std::string>{"inner.txt", "sub"}));
  ExpectSentinelUntouched();
}

TEST_P(Confinement, ListingsLeaveOutLinksLeadingOut) {
  // Only names leading out are dropped. The expected order puts chainA before Data, which is not
  // plain byte order.
  EXPECT_EQ(ListFolder("*"), (std::vector<std::string>{"chainA", "Data", "inDir", "inLink", "real"}));
  // With false only files remain: the two links to files, without the folders Data, inDir and
  // real.
  EXPECT_EQ(ListFolder("*", false), (std::vector<std::string>{"chainA", "inLink"}));
  EXPECT_TRUE(ListFolder("dirOut\\*").empty());
  EXPECT_TRUE(ListFolder("procCwd\\*").empty());
  // Unlike ListFolder, which returns an empty list, this reports the folder as absent.
  EXPECT_FALSE(ListGameFolderEntries("dirOut").has_value());
  ExpectSentinelUntouched();
}

TEST_P(Confinement, WritesThroughLinksLeadingOutAreRefused) {
  const std::string bytes = "changed";
  for (const char* path : kLeadingOut) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ReplaceFileContents(path, bytes.data(), bytes.size()));
    EXPECT_FALSE(AppendToGameFile(path, bytes.data(), bytes.size()));
    EXPECT_FALSE(DeleteGameFile(path));
    EXPECT_FALSE(CopyGameFile("Data\\keep.txt", path));
    // Both directions of a copy are refused: into a path leading out and out of one.
    EXPECT_FALSE(CopyGameFile(path, "Data\\copy.txt"));
  }
  // These names do not exist yet; they are refused because their parent folder leads out.
  for (const char* path : {"dirOut\\new.txt", "dirOut\\sub\\new.txt", "procCwd\\new.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ReplaceFileContents(path, bytes.data(), bytes.size()));
    EXPECT_FALSE(AppendToGameFile(path, bytes.data(), bytes.size()));
    EXPECT_FALSE(CreateFolder(path));
  }
  EXPECT_FALSE(CreateFolder("dirOut"));
  EXPECT_FALSE(CreateFolder("dirOut\\made"));
  // The links themselves are still there, untouched.
  EXPECT_TRUE(fs::is_symlink(game / "fileOut"));
  EXPECT_TRUE(fs::is_symlink(game / "dirOut"));
  EXPECT_FALSE(fs::exists(game / "Data/copy.txt"));
  ExpectSentinelUntouched();
}

TEST_P(Confinement, WritesThroughLinksInsideReachTheirTarget) {
  const std::string bytes = "rewritten";
  // The write reaches the target while the link itself stays a link.
  ASSERT_TRUE(ReplaceFileContents("inLink", bytes.data(), bytes.size()));
  EXPECT_TRUE(fs::is_symlink(game / "inLink"));
  EXPECT_EQ(Text(testsupport::ReadFileBytes(game / "real/inner.txt")), "rewritten");
  // The append follows both links of the chain to real/inner.txt.
  ASSERT_TRUE(AppendToGameFile("chainA", "+", 1));
  EXPECT_EQ(Text(testsupport::ReadFileBytes(game / "real/inner.txt")), "rewritten+");
  ASSERT_TRUE(ReplaceFileContents("inDir\\new.txt", bytes.data(), bytes.size()));
  EXPECT_TRUE(fs::exists(game / "real/new.txt"));
  ASSERT_TRUE(CreateFolder("inDir\\made"));
  EXPECT_TRUE(fs::is_directory(game / "real/made"));
  // Deleting a link removes the link, not what it leads to.
  ASSERT_TRUE(DeleteGameFile("inLink"));
  EXPECT_FALSE(fs::is_symlink(game / "inLink"));
  EXPECT_TRUE(fs::exists(game / "real/inner.txt"));
  ExpectSentinelUntouched();
}

TEST_P(Confinement, AFolderSwappedForALinkBetweenTwoOperations) {
  dir.Write("game/swap/f.txt", "before");
  // These first calls let the lookup see swap as a real folder before it is replaced.
  EXPECT_EQ(Contents(ReadWholeDataFile("swap\\f.txt")), "before");
  EXPECT_EQ(ListFolder("swap\\*"), (std::vector<std::string>{"f.txt"}));
  // The folder the resolver has already seen becomes a link to the outside.
  fs::rename(game / "swap", game / "swap.old");
  fs::create_directory_symlink("../outside/sub", game / "swap");
  // Prepared now for the file swap further down.
  fs::create_symlink("../outside/secret.txt", game / "swap.old/f.txt.link");
  EXPECT_FALSE(ReadWholeDataFile("swap\\f.txt").has_value());
  // deep.txt really exists in outside/sub, so this proves the swapped link is refused and not
  // simply empty.
  EXPECT_FALSE(ReadWholeDataFile("swap\\deep.txt").has_value());
  EXPECT_TRUE(ListFolder("swap\\*").empty());
  const std::string bytes = "x";
  EXPECT_FALSE(ReplaceFileContents("swap\\deep.txt", bytes.data(), bytes.size()));
  EXPECT_FALSE(ReplaceFileContents("swap\\f.txt", bytes.data(), bytes.size()));
  EXPECT_FALSE(DeleteGameFile("swap\\deep.txt"));
  EXPECT_FALSE(CreateFolder("swap\\made"));
  // A file swapped for a link: the next read sees it missing.
  fs::remove(game / "swap.old/f.txt");
  // The rename puts the link in place of f.txt.
  fs::rename(game / "swap.old/f.txt.link", game / "swap.old/f.txt");
  EXPECT_FALSE(ReadWholeDataFile("swap.old\\f.txt").has_value());
  EXPECT_FALSE(ReplaceFileContents("swap.old\\f.txt", bytes.data(), bytes.size()));
  ExpectSentinelUntouched();
}

TEST_P(Confinement, AFailedReplacementKeepsTheOldFile) {
  const std::string bytes = "new contents";
  for (FileFault fault : {FileFault::Write, FileFault::Sync, FileFault::Rename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    platform_testing::InjectFileFault(fault);
    EXPECT_FALSE(ReplaceFileContents("Data\\keep.txt", bytes.data(), bytes.size()));
    EXPECT_EQ(Text(testsupport::ReadFileBytes(game / "Data/keep.txt")), "keep");
    // Injected again for the second call, since the first replacement used up the fault.
    platform_testing::InjectFileFault(fault);
    EXPECT_FALSE(ReplaceFileContents("Data\\fresh.txt", bytes.data(), bytes.size()));
    EXPECT_FALSE(fs::exists(game / "Data/fresh.txt"));
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(game / "Data")) names.push_back(e.path().filename().string());
    // A failed replacement of a new file leaves neither the file nor any temporary beside
    // keep.txt.
    EXPECT_EQ(names, std::vector<std::string>{"keep.txt"});  // no temporary file left behind
  }
  // Faults count down: two replacements fail, the third goes through.
  platform_testing::InjectFileFault(FileFault::Rename, 2);
  EXPECT_FALSE(ReplaceFileContents("Data\\keep.txt", bytes.data(), bytes.size()));
  EXPECT_FALSE(ReplaceFileContents("Data\\keep.txt", bytes.data(), bytes.size()));
  EXPECT_TRUE(ReplaceFileContents("Data\\keep.txt", bytes.data(), bytes.size()));
  EXPECT_EQ(Text(testsupport::ReadFileBytes(game / "Data/keep.txt")), "new contents");
}

TEST_P(Confinement, AReplacementIsWrittenInPiecesAndDroppedUnlessCommitted) {
  {
    // Writes do not reach keep.txt before Commit, and leaving the scope without a commit keeps the
    // old contents.
    GameFileReplacement r("Data\\keep.txt");
    ASSERT_TRUE(r.IsOpen());
    EXPECT_TRUE(r.Write("a", 1));
    EXPECT_EQ(Text(testsupport::ReadFileBytes(game / "Data/keep.txt")), "keep");
  }
  EXPECT_EQ(Text(testsupport::ReadFileBytes(game / "Data/keep.txt")), "keep");
  {
    // A different letter case still names Data/keep.txt.
    GameFileReplacement r("data\\KEEP.txt");
    ASSERT_TRUE(r.IsOpen());
    EXPECT_TRUE(r.Write("ab", 2));
    EXPECT_TRUE(r.Write("c", 1));
    EXPECT_TRUE(r.Commit());
  }
  EXPECT_EQ(Text(testsupport::ReadFileBytes(game / "Data/keep.txt")), "abc");
  // A folder or a missing parent folder cannot be replaced.
  EXPECT_FALSE(GameFileReplacement("Data").IsOpen());
  EXPECT_FALSE(GameFileReplacement("Nowhere\\x.txt").IsOpen());
}

// Every test runs once per lookup; the names become the suffixes Openat2 (false) and ComponentWalk
// (true).
INSTANTIATE_TEST_SUITE_P(Lookups, Confinement, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ComponentWalk") : std::string("Openat2");
                         });

}  // namespace
