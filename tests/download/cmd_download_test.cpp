// The download command: its texts are expanded raw, the start has the body's length before the next line
// runs, and a second command while a download runs is reported with its own URL as written and leaves the
// first running.
#include <chrono>

#include "core/globals.h"
#include "download/download_job.h"
#include "download/download_messages.h"
#include "interpreter/cmd_test_support.h"
#include "interpreter/module_links.h"
#include "platform/files.h"
#include "support/download_job_scope.h"
#include "support/loopback.h"
#include "support/test_data.h"

namespace interp_test {
namespace {

using namespace std::chrono_literals;

class DownloadCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    InstallModuleCommand(CommandCode::Download, DownloadCommand);
    previousRoot_ = GetGameRoot();
    SetGameRoot(game.path().string());
    previousProxy_ = ProxySetting;
    ProxySetting = "NO";
    ModuleValueLink.downloadValue = [](DownloadValue which) { return CurrentDownload.Value(which); };
  }
  void TearDown() override {
    if (CurrentDownload.busy) CurrentDownload.Abort("", "", "");
    ModuleValueLink = ModuleValues();
    ProxySetting = previousProxy_;
    SetGameRoot(previousRoot_);
    InstallModuleCommand(CommandCode::Download, nullptr);
    CommandTest::TearDown();
  }

  testsupport::TempDir game;
  // "/f42.txt" sends its headers and then holds the body back: the download stays running.
  testsupport::LoopbackServer server{{
      {"/f42.txt", {{{0ms, testsupport::HttpResponse("200 OK", "Content-Length: 10\r\n", "")}}, true}},
      {"/late.txt", {{{400ms, testsupport::HttpResponseWithLength("hello")}}}},
  }};
  std::string previousRoot_;
  std::string previousProxy_;
  testsupport::DownloadJobScope downloadJob_;
};

TEST_F(DownloadCommandTest, SecondDownloadWhileOneRunsIsReported) {
  Variables.SetInt(2000001, 42);
  Run({Line(0, {260, 0, 0}, {server.Url("/f\\v[1].txt"), "Got\\"})});
  EXPECT_EQ(CurrentDownload.busy, 1);
  EXPECT_EQ(CurrentDownload.fileName, "f42.txt");
  EXPECT_EQ(CurrentDownload.folderText, "Got\\");
  EXPECT_TRUE(TakeReports().empty());

  const std::string second = server.Url("/g\\v[1].txt");
  Run({Line(0, {260, 1, 3000001}, {second, ""})});
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{kDownloadStillRunning, second, ""}}));
  EXPECT_EQ(CurrentDownload.busy, 1);
  EXPECT_EQ(CurrentDownload.fileName, "f42.txt");
}

// The line after the command reads the total (system variable 44) and the state (48) of a server that
// answers late.
TEST_F(DownloadCommandTest, TheTotalIsKnownOnTheNextLine) {
  Run({Line(0, {260, 0, 3000001}, {server.Url("/late.txt"), ""}),
       Line(0, {121, 2000001, 9000044, 0, 0}),
       Line(0, {121, 2000002, 9000048, 0, 0})});
  EXPECT_EQ(Var(1), 5);
  EXPECT_EQ(Var(2), 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (CurrentDownload.busy && std::chrono::steady_clock::now() < deadline) CurrentDownload.Step();
  EXPECT_EQ(CurrentDownload.state, 1);
  EXPECT_EQ(Str(1), "hello");
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace interp_test
