// The download job against a small HTTP server on the loopback interface that the tests run themselves.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/error_report.h"
#include "common/format.h"
#include "download/download_job.h"
#include "download/download_messages.h"
#include "download/download_testing.h"
#include "interpreter/variable_store.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "support/loopback.h"
#include "support/test_data.h"

namespace {

using namespace std::chrono_literals;

// The replies of the tests' server, by path.
std::map<std::string, testsupport::LoopbackReply> Routes() {
  using testsupport::HttpResponse;
  using testsupport::HttpResponseWithLength;
  const testsupport::LoopbackReply hello{{{0ms, HttpResponseWithLength("hello")}}};
  return {
      {"/hello.txt", hello},
      {"/dir/", hello},
      {"/nul.txt", {{{0ms, HttpResponseWithLength(std::string("ab\0cd", 5))}}}},
      {"/empty.bin", {{{0ms, HttpResponseWithLength("")}}}},
      {"/chunked.txt", {{{0ms, HttpResponse("200 OK", "Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n")}}}},
      {"/short.txt", {{{0ms, HttpResponse("200 OK", "Content-Length: 10\r\n", "abc")}}}},
      {"/moved.txt", {{{0ms, HttpResponse("302 Found", "Location: /hello.txt\r\nContent-Length: 0\r\n", "")}}}},
      {"/ftp.txt",
       {{{0ms, HttpResponse("302 Found", "Location: ftp://127.0.0.1/x.txt\r\nContent-Length: 0\r\n", "")}}}},
      // The body in three pieces, 100 ms apart.
      {"/slow.bin",
       {{{0ms, HttpResponse("200 OK", "Content-Length: 3000\r\n", "")},
         {100ms, std::string(1000, 'a')},
         {100ms, std::string(1000, 'b')},
         {100ms, std::string(1000, 'c')}}}},
      // The headers, then nothing more.
      {"/stall.txt", {{{0ms, HttpResponse("200 OK", "Content-Length: 10\r\n", "")}}, true}},
      // Not even a status line.
      {"/silent.txt", {{}, true}},
      // The status line 0.4 s late.
      {"/late.txt", {{{400ms, HttpResponseWithLength("hello")}}}},
      // An interim response 0.2 s before the final one.
      {"/hints.txt",
       {{{0ms, "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"},
         {200ms, HttpResponseWithLength("hello")}}}},
      // One byte over 64 MiB, announced and never sent.
      {"/big.bin", {{{0ms, HttpResponse("200 OK", "Content-Length: 67108865\r\n", "")}}}},
  };
}

// Sets an environment variable (or removes it, for nullptr) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class DownloadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot_ = GetGameRoot();
    SetGameRoot(game.path().string());
    error_report_testing::SetRecording(true);
    error_report_testing::TakeReports();
    Variables = VariableStore();
    job.proxySetting = "NO";
    download_testing::TrustOnlyCertificates(server.CaPem());
  }
  void TearDown() override {
    download_testing::TrustOnlyCertificates("");
    error_report_testing::TakeReports();
    error_report_testing::SetRecording(false);
    SetGameRoot(previousRoot_);
  }

  // Steps frames until the job ends (at most 10 seconds); the states seen, frame by frame.
  std::vector<int32_t> RunToEnd() {
    std::vector<int32_t> received;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (job.busy && std::chrono::steady_clock::now() < deadline) {
      job.Step();
      received.push_back(job.received);
    }
    return received;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(game.path() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(game.path() / relative); }
  // The messages reported since the last call.
  std::vector<std::string> Messages() {
    std::vector<std::string> messages;
    for (const auto& report : error_report_testing::TakeReports()) messages.push_back(report[0]);
    return messages;
  }
  // Every file left in the game folder, relative.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game.path())) {
      if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), game.path()).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  testsupport::TempDir game;
  testsupport::LoopbackServer server{Routes()};
  DownloadJob job;
  std::string previousRoot_;
};

TEST_F(DownloadJobTest, BodyWithALengthLandsInTheFileAndTheVariable) {
  ASSERT_TRUE(job.Start(server.Url("/hello.txt?x=1/2"), "Data\\", false, 3000001));
  EXPECT_EQ(job.state, 0);
  EXPECT_EQ(job.total, 5);
  EXPECT_EQ(job.fileName, "hello.txt");
  RunToEnd();
  EXPECT_EQ(job.state, 1);
  EXPECT_EQ(job.busy, 0);
  EXPECT_EQ(job.received, 5);
  EXPECT_EQ(job.total, 5);
  EXPECT_EQ(Read("Data/hello.txt"), "hello");
  EXPECT_EQ(Variables.GetString(3000001), "hello");
  EXPECT_EQ(Files(), std::vector<std::string>{"Data/hello.txt"});
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DownloadJobTest, FileNamesAndFolders) {
  struct Case {
    std::string path;
    std::string folderText;
    std::string file;
  };
  const Case cases[] = {
      {"/dir/", "", "index.htm"},
      {"/hello.txt", "a\\b\\", "a/b/hello.txt"},
      {"/hello.txt", "a\\b", "a/hello.txt"},  // the text after the last backslash is no folder
      {"/hello.txt", "x", "hello.txt"},
      {"/hello.txt", "\\Sub\\", "Sub/hello.txt"},  // a leading backslash: a folder in the game folder
      {"/hello.txt", "\\", "hello.txt"},
      {"/hello.txt", "a\\\\b\\", "a/b/hello.txt"},  // two backslashes in a row make no level of their own
      // Split on whole characters: the trail byte of 表 (95 5C) is no backslash, so the text after the
      // last backslash is not used.
      {"/hello.txt", "a\\\x95\x5C", "a/hello.txt"},
      {"/hello.txt", "a\\\x83\x5C\\", "a/\xE3\x82\xBD/hello.txt"},  // a folder named ソ (83 5C)
  };
  for (const Case& c : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(game.path())) std::filesystem::remove_all(entry);
    ASSERT_TRUE(job.Start(server.Url(c.path), c.folderText, false, 0)) << c.file;
    RunToEnd();
    EXPECT_EQ(job.state, 1) << c.file;
    EXPECT_EQ(Read(c.file), "hello") << c.file;
    EXPECT_EQ(Files(), std::vector<std::string>{c.file}) << c.file;
    EXPECT_TRUE(Messages().empty()) << c.file;
  }
}

TEST_F(DownloadJobTest, StringOnlyAndEmptyBodies) {
  ASSERT_TRUE(job.Start(server.Url("/nul.txt"), "", true, 3000002));
  RunToEnd();
  EXPECT_EQ(job.state, 1);
  EXPECT_EQ(Variables.GetString(3000002), "ab");  // the text up to the first zero byte
  EXPECT_TRUE(Files().empty());

  ASSERT_TRUE(job.Start(server.Url("/empty.bin"), "", false, 3000003));
  RunToEnd();
  EXPECT_EQ(job.state, 1);
  EXPECT_TRUE(Exists("empty.bin"));
  EXPECT_EQ(Read("empty.bin"), "");
  EXPECT_EQ(Variables.GetString(3000003), "");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DownloadJobTest, FailedDownloadsReportOnceAndKeepTheOldFile) {
  using platform_testing::FileFault;
  struct Case {
    std::string path;
    std::string message;
    int32_t state;
    FileFault fault = FileFault::None;  // how the file fails when the body is complete
    std::string variable = "";          // what the string variable receives
    std::vector<std::string> lines = {};  // the report's second and third lines, where they are checked
  };
  const std::string old = "old contents";
  const Case cases[] = {
      {"/chunked.txt", FormatText(kDownloadNotAvailable, "chunked.txt"), -2},  // no announced length
      {"/short.txt", FormatText(kDownloadInterrupted, "short.txt"), -1},
      {"/missing.txt", FormatText(kDownloadNotAvailable, "missing.txt"), -1},
      {"/ftp.txt", FormatText(kDownloadFailed, "ftp.txt"), -1},  // a redirect to a refused scheme
      // The whole body arrived, and the disk is full when its file is written: the variable has it, the
      // file is the old one, and the report blames the file, not the connection.
      {"/hello.txt", FormatText(kDownloadNotWritten, "hello.txt"), -1, FileFault::Write, "hello",
       {kDownloadNotWrittenHint, "hello.txt"}},
      {"/hello.txt", FormatText(kDownloadNotWritten, "hello.txt"), -1, FileFault::Sync, "hello",
       {kDownloadNotWrittenHint, "hello.txt"}},
  };
  for (const Case& c : cases) {
    const std::string name = c.path.substr(1);
    game.Write(name, old);
    Variables.SetString(3000001, "");
    ASSERT_TRUE(job.Start(server.Url(c.path), "", false, 3000001)) << name;
    platform_testing::InjectFileFault(c.fault);
    RunToEnd();
    platform_testing::InjectFileFault(FileFault::None);
    EXPECT_EQ(job.state, c.state) << name;
    EXPECT_EQ(job.busy, 0) << name;
    const auto reports = error_report_testing::TakeReports();
    ASSERT_EQ(reports.size(), 1u) << name;
    EXPECT_EQ(reports[0][0], c.message) << name;
    if (!c.lines.empty()) {
      EXPECT_EQ(reports[0][1], c.lines[0]) << name;
      EXPECT_EQ(reports[0][2], c.lines[1]) << name;
    }
    EXPECT_EQ(Read(name), old) << name;
    EXPECT_EQ(Files(), std::vector<std::string>{name}) << name;  // no temporary file behind
    EXPECT_EQ(Variables.GetString(3000001), c.variable) << name;
    std::filesystem::remove(game.path() / name);
  }
}

// A temporary file that cannot be made: here a folder of its name stands in the way. At the start the
// report names that file; when it appears while the body arrives, the file cannot be written at the end,
// and the report says so with the target's name. The old file stays either way.
TEST_F(DownloadJobTest, ATemporaryFileThatCannotBeMadeIsReportedByItsName) {
  struct Case {
    const char* name;
    bool blockedAtStart;
    std::vector<std::string> messages;
    std::array<std::string, 3> first;  // the first report
  };
  const Case cases[] = {
      {"at the start", true, {kDownloadTempFileFailed, FormatText(kDownloadInterrupted, "slow.bin")},
       {kDownloadTempFileFailed, kDownloadTempFileHint, "Data\\slow.bin.tarv-tmp"}},
      {"at the end", false, {FormatText(kDownloadNotWritten, "slow.bin")},
       {FormatText(kDownloadNotWritten, "slow.bin"), kDownloadNotWrittenHint, "Data\\slow.bin"}},
  };
  for (const Case& c : cases) {
    game.Write("Data/slow.bin", "old");
    const std::filesystem::path blocker = game.path() / "Data" / "slow.bin.tarv-tmp";
    if (c.blockedAtStart) std::filesystem::create_directory(blocker);
    ASSERT_TRUE(job.Start(server.Url("/slow.bin"), "Data\\", false, 0)) << c.name;
    if (!c.blockedAtStart) std::filesystem::create_directory(blocker);
    RunToEnd();
    EXPECT_EQ(job.state, -1) << c.name;
    const auto reports = error_report_testing::TakeReports();
    ASSERT_EQ(reports.size(), c.messages.size()) << c.name;
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i][0], c.messages[i]) << c.name;
    EXPECT_EQ(reports[0], c.first) << c.name;
    EXPECT_EQ(Read("Data/slow.bin"), "old") << c.name;
    std::filesystem::remove_all(game.path() / "Data");
  }
}

// A temporary file that a killed player left beside the target is replaced: only the target remains.
TEST_F(DownloadJobTest, ALeftoverTemporaryFileIsReplaced) {
  game.Write("Data/hello.txt.tarv-tmp", "half of an earlier download");
  ASSERT_TRUE(job.Start(server.Url("/hello.txt"), "Data\\", false, 0));
  RunToEnd();
  EXPECT_EQ(job.state, 1);
  EXPECT_EQ(Read("Data/hello.txt"), "hello");
  EXPECT_EQ(Files(), std::vector<std::string>{"Data/hello.txt"});
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DownloadJobTest, RedirectsAreFollowed) {
  ASSERT_TRUE(job.Start(server.Url("/moved.txt"), "", false, 0));
  RunToEnd();
  EXPECT_EQ(job.state, 1);
  EXPECT_EQ(Read("moved.txt"), "hello");
}

TEST_F(DownloadJobTest, RefusedStarts) {
  // No file name in the URL: one report, idle again, and the start counts as handled.
  for (const std::string& url : {std::string("nofilename"), server.Url("/a/..")}) {
    EXPECT_TRUE(job.Start(url, "", false, 0)) << url;
    EXPECT_EQ(job.state, -1) << url;
    EXPECT_EQ(job.busy, 0) << url;
    const auto reports = error_report_testing::TakeReports();
    ASSERT_EQ(reports.size(), 1u) << url;
    EXPECT_EQ(reports[0][0], kDownloadNoFileName);
    EXPECT_EQ(reports[0][1], "URL : " + url);
  }
  // Only http and https.
  EXPECT_TRUE(job.Start("file:///etc/passwd", "", false, 0));
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(Messages(), std::vector<std::string>{FormatText(kDownloadFailed, "passwd")});
  // A folder that leaves the game folder: the temporary file cannot be made, and the first step ends the job.
  EXPECT_TRUE(job.Start(server.Url("/hello.txt"), "..\\", false, 0));
  const auto tempFailed = error_report_testing::TakeReports();
  ASSERT_EQ(tempFailed.size(), 1u);
  EXPECT_EQ(tempFailed[0][0], kDownloadTempFileFailed);
  EXPECT_EQ(tempFailed[0][2], "..\\hello.txt.tarv-tmp");
  job.Step();
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(Messages(), std::vector<std::string>{FormatText(kDownloadInterrupted, "hello.txt")});
  EXPECT_FALSE(std::filesystem::exists(game.path().parent_path() / "hello.txt_tmp"));
  // A folder that is a link leading out of the game folder: nothing is made or written where it leads.
  const std::filesystem::path outside = game.path().parent_path() / "outside_of_the_game";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, game.path() / "out");
  EXPECT_TRUE(job.Start(server.Url("/hello.txt"), "out\\sub\\", false, 0));
  EXPECT_EQ(Messages(), std::vector<std::string>{kDownloadTempFileFailed});
  job.Step();
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(Messages(), std::vector<std::string>{FormatText(kDownloadInterrupted, "hello.txt")});
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  std::filesystem::remove(game.path() / "out");
  std::filesystem::remove_all(outside);
  // Nobody listening.
  EXPECT_TRUE(job.Start("http://127.0.0.1:1/x.txt", "", false, 0));
  RunToEnd();
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(Messages(), std::vector<std::string>{FormatText(kDownloadFailed, "x.txt")});
  EXPECT_TRUE(Files().empty());
}

TEST_F(DownloadJobTest, ProgressFrameByFrameAndASecondStart) {
  ASSERT_TRUE(job.Start(server.Url("/slow.bin"), "", false, 0));
  // A second start while one runs changes nothing.
  EXPECT_FALSE(job.Start(server.Url("/hello.txt"), "", false, 0));
  EXPECT_EQ(job.fileName, "slow.bin");
  const std::vector<int32_t> received = RunToEnd();
  EXPECT_EQ(job.state, 1);
  ASSERT_GT(received.size(), 3u);
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_NE(std::find(received.begin(), received.end(), 1000), received.end());
  EXPECT_NE(std::find(received.begin(), received.end(), 2000), received.end());
  EXPECT_EQ(job.Value(DownloadReceived), 3000);
  EXPECT_EQ(job.Value(DownloadTotal), 3000);
  EXPECT_EQ(job.Value(DownloadState), 1);
  EXPECT_EQ(Read("slow.bin"), std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c'));
}

TEST_F(DownloadJobTest, AbortAndStalledServers) {
  ASSERT_TRUE(job.Start(server.Url("/slow.bin"), "", false, 0));
  job.Step();
  job.Abort("a", "b", "c");
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(job.busy, 0);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{"a"});

  // A server that stops sending the body ends the job once the idle time has passed; frames are not held
  // meanwhile.
  job.idleTimeoutSeconds = 1;
  ASSERT_TRUE(job.Start(server.Url("/stall.txt"), "", false, 0));
  std::vector<double> frameMs;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (job.busy && std::chrono::steady_clock::now() < deadline) {
    const auto t0 = std::chrono::steady_clock::now();
    job.Step();
    frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Files().empty());
  // The second of waiting is spread over many short steps, none of which waits out the server. (The time of
  // a step itself is measured by a benchmark, not here.)
  EXPECT_GT(frameMs.size(), 20u);
  EXPECT_LT(*std::max_element(frameMs.begin(), frameMs.end()), 500.0);
}

// The start returns once the final response has said how long the body is, however late it says it, and
// the body then arrives frame by frame: plain, over TLS, and through a proxy named in Game.ini or in the
// environment.
TEST_F(DownloadJobTest, StartKnowsTheLength) {
  struct Case {
    const char* name;
    std::string url;
    std::string proxy;       // Game.ini's Proxy
    const char* httpsProxy;  // the environment's https_proxy
    int tunnels;
  };
  const std::string port = std::to_string(server.Port());
  const std::string envProxy = "http://127.0.0.1:" + port;
  const Case cases[] = {
      {"status line 0.4 s late", server.Url("/late.txt"), "NO", nullptr, 0},
      {"103 before the 200", server.Url("/hints.txt"), "NO", nullptr, 0},
      {"https", server.SecureUrl("/hints.txt"), "NO", nullptr, 0},
      {"https through Proxy", server.SecureUrl("/hello.txt"), "127.0.0.1", nullptr, 1},
      {"https through https_proxy", server.SecureUrl("/hints.txt"), "", envProxy.c_str(), 1},
      {"https_proxy unused with Proxy NO", server.SecureUrl("/hello.txt"), "NO", envProxy.c_str(), 0},
  };
  // A host the machine wants reached directly would bypass the proxy.
  ScopedEnv noProxy("no_proxy", nullptr), noProxyUpper("NO_PROXY", nullptr), allProxy("all_proxy", nullptr);
  for (const Case& c : cases) {
    ScopedEnv httpsProxy("https_proxy", c.httpsProxy), httpsProxyUpper("HTTPS_PROXY", nullptr);
    job.proxySetting = c.proxy;
    job.proxyPort = port;
    const int tunnelsBefore = server.TunnelsOpened();
    const std::string name = c.url.substr(c.url.rfind('/') + 1);
    std::filesystem::remove(game.path() / name);
    ASSERT_TRUE(job.Start(c.url, "", false, 3000001)) << c.name;
    EXPECT_EQ(job.state, 0) << c.name;
    EXPECT_EQ(job.busy, 1) << c.name;
    EXPECT_EQ(job.total, 5) << c.name;
    EXPECT_EQ(job.Value(DownloadTotal), 5) << c.name;
    RunToEnd();
    EXPECT_EQ(job.state, 1) << c.name;
    EXPECT_EQ(job.received, 5) << c.name;
    EXPECT_EQ(Read(name), "hello") << c.name;
    EXPECT_EQ(Variables.GetString(3000001), "hello") << c.name;
    EXPECT_EQ(server.TunnelsOpened() - tunnelsBefore, c.tunnels) << c.name;
    EXPECT_TRUE(Messages().empty()) << c.name;
  }
}

TEST_F(DownloadJobTest, CertificatesAreChecked) {
  // Without the tests' CA the server's certificate is trusted by nothing in the system's store.
  download_testing::TrustOnlyCertificates("");
  EXPECT_TRUE(job.Start(server.SecureUrl("/hello.txt"), "", false, 0));
  RunToEnd();
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(job.busy, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{FormatText(kDownloadFailed, "hello.txt")});
  EXPECT_TRUE(Files().empty());
}

// A server that never gets to its status line ends the start after the connect time with the report of a
// connection that could not be made.
TEST_F(DownloadJobTest, TheConnectTimeBoundsTheStart) {
  job.connectTimeoutSeconds = 1;
  EXPECT_TRUE(job.Start(server.Url("/silent.txt"), "", false, 0));
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(job.busy, 0);
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], FormatText(kDownloadFailed, "silent.txt"));
  EXPECT_EQ(reports[0][1], kDownloadNoConnection);
  EXPECT_EQ(reports[0][2], "URL = " + server.Url("/silent.txt"));
  EXPECT_TRUE(Files().empty());
}

// While the start waits the window's events are taken; a request to close the window ends the wait at once
// and drops the download without a report.
TEST_F(DownloadJobTest, ACloseRequestEndsTheStartsWait) {
  ASSERT_EQ(InitializeKit(), 0);
  std::chrono::steady_clock::time_point closeRequested;
  std::thread closer([&closeRequested] {
    std::this_thread::sleep_for(200ms);
    closeRequested = std::chrono::steady_clock::now();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  EXPECT_TRUE(job.Start(server.Url("/silent.txt"), "", false, 3000001));
  const auto returned = std::chrono::steady_clock::now();
  closer.join();
  ShutDownKit();
  EXPECT_GT(returned, closeRequested);  // the start waited for the server
  EXPECT_LT(returned - closeRequested, 100ms);
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(job.busy, 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Files().empty());
}

// The player's cap on a body: a body over it is refused at the start with a report that says it is too
// large; a body of the cap's size is taken.
TEST_F(DownloadJobTest, ABodyOverTheCapIsRefusedAsTooLarge) {
  EXPECT_TRUE(job.Start(server.Url("/big.bin"), "", false, 0));
  EXPECT_EQ(job.state, -1);
  EXPECT_EQ(job.busy, 0);
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::array<std::string, 3>{FormatText(kDownloadNotAvailable, "big.bin"),
                                                     FormatText(kDownloadTooLargeCause, 64), server.Url("/big.bin")}));
  EXPECT_TRUE(Files().empty());

  job.maxBodyBytes = 5;
  EXPECT_TRUE(job.Start(server.Url("/hello.txt"), "", false, 0));
  RunToEnd();
  EXPECT_EQ(job.state, 1);
  EXPECT_EQ(Read("hello.txt"), "hello");
  job.maxBodyBytes = 4;
  EXPECT_TRUE(job.Start(server.Url("/hello.txt"), "", false, 0));
  EXPECT_EQ(job.state, -1);
  const auto refused = error_report_testing::TakeReports();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0][1], FormatText(kDownloadTooLargeCause, 0));
}

}  // namespace
