// The download job against a small HTTP server on the loopback interface that the tests run themselves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/error_report.h"
#include "common/format.h"
#include "download/download_job.h"
#include "download/download_messages.h"
#include "interpreter/variable_store.h"
#include "platform/files.h"
#include "support/loopback.h"
#include "support/test_data.h"

namespace {

using namespace std::chrono_literals;

// Answers each connection by the path of its request; "/stall.txt" is held open without an answer and
// "/slow.bin" sends its body in three pieces, 100 ms apart.
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = testsupport::ListenOnLoopback(&port_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    close(listener_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  static std::string Response(const std::string& status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
  }
  static std::string WithLength(const std::string& body) {
    return Response("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
  }

  void AcceptLoop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      connections_.emplace_back([this, client] { Serve(client); });
    }
  }

  void Send(int client, const std::string& bytes) { (void)!send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  void Serve(int client) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    path = path.substr(0, path.find('?'));
    if (path == "/hello.txt" || path == "/dir/") {
      Send(client, WithLength("hello"));
    } else if (path == "/nul.txt") {
      Send(client, WithLength(std::string("ab\0cd", 5)));
    } else if (path == "/empty.bin") {
      Send(client, WithLength(""));
    } else if (path == "/chunked.txt") {
      Send(client, Response("200 OK", "Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"));
    } else if (path == "/short.txt") {
      Send(client, Response("200 OK", "Content-Length: 10\r\n", "abc"));
    } else if (path == "/moved.txt") {
      Send(client, Response("302 Found", "Location: /hello.txt\r\nContent-Length: 0\r\n", ""));
    } else if (path == "/ftp.txt") {
      Send(client, Response("302 Found", "Location: ftp://127.0.0.1/x.txt\r\nContent-Length: 0\r\n", ""));
    } else if (path == "/slow.bin") {
      Send(client, Response("200 OK", "Content-Length: 3000\r\n", ""));
      for (int i = 0; i < 3 && !stop_; ++i) {
        std::this_thread::sleep_for(100ms);
        Send(client, std::string(1000, static_cast<char>('a' + i)));
      }
    } else if (path == "/stall.txt") {
      while (!stop_) std::this_thread::sleep_for(10ms);
    } else {
      Send(client, Response("404 Not Found", "Content-Length: 9\r\n", "not found"));
    }
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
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
  }
  void TearDown() override {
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
  LoopbackServer server;
  DownloadJob job;
  std::string previousRoot_;
};

TEST_F(DownloadJobTest, BodyWithALengthLandsInTheFileAndTheVariable) {
  ASSERT_TRUE(job.Start(server.Url("/hello.txt?x=1/2"), "Data\\", false, 3000001));
  EXPECT_EQ(job.state, 0);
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
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(game.path() / "a");
    std::filesystem::remove(game.path() / c.file);
    ASSERT_TRUE(job.Start(server.Url(c.path), c.folderText, false, 0)) << c.file;
    RunToEnd();
    EXPECT_EQ(job.state, 1) << c.file;
    EXPECT_EQ(Read(c.file), "hello") << c.file;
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
  struct Case {
    std::string path;
    std::string message;
    int32_t state;
  };
  const std::string old = "old contents";
  const Case cases[] = {
      {"/chunked.txt", FormatText(kDownloadNotAvailable, "chunked.txt"), -2},  // no announced length
      {"/short.txt", FormatText(kDownloadInterrupted, "short.txt"), -1},
      {"/missing.txt", FormatText(kDownloadNotAvailable, "missing.txt"), -1},
      {"/ftp.txt", FormatText(kDownloadFailed, "ftp.txt"), -1},  // a redirect to a refused scheme
  };
  for (const Case& c : cases) {
    const std::string name = c.path.substr(1);
    game.Write(name, old);
    ASSERT_TRUE(job.Start(server.Url(c.path), "", false, 3000001)) << name;
    RunToEnd();
    EXPECT_EQ(job.state, c.state) << name;
    EXPECT_EQ(job.busy, 0) << name;
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << name;
    EXPECT_EQ(Read(name), old) << name;
    EXPECT_EQ(Files(), std::vector<std::string>{name}) << name;  // no temporary file behind
    EXPECT_EQ(Variables.GetString(3000001), "") << name;
    std::filesystem::remove(game.path() / name);
  }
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
  EXPECT_EQ(Messages(), std::vector<std::string>{kDownloadTempFileFailed});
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

  // A server that never answers ends the job once the idle time has passed; frames are not held meanwhile.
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

}  // namespace
