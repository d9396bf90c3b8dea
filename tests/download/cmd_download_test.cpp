// The download command: its texts are expanded raw, and a second command while a download runs is
// reported with its own URL as written and leaves the first running.
#include <unistd.h>

#include "download/download_job.h"
#include "download/download_messages.h"
#include "interpreter/cmd_test_support.h"
#include "interpreter/module_links.h"
#include "platform/files.h"
#include "support/loopback.h"
#include "support/test_data.h"

namespace interp_test {
namespace {

class DownloadCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    InstallModuleCommand(CommandCode::Download, DownloadCommand);
    previousRoot_ = GetGameRoot();
    SetGameRoot(game.path().string());
    // A server that takes connections into its backlog and never answers: the download stays running.
    listener_ = testsupport::ListenOnLoopback(&port_);
  }
  void TearDown() override {
    if (CurrentDownload.busy) CurrentDownload.Abort("", "", "");
    close(listener_);
    SetGameRoot(previousRoot_);
    InstallModuleCommand(CommandCode::Download, nullptr);
    CommandTest::TearDown();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  testsupport::TempDir game;
  std::string previousRoot_;
  int listener_ = -1;
  int port_ = 0;
};

TEST_F(DownloadCommandTest, SecondDownloadWhileOneRunsIsReported) {
  Variables.SetInt(2000001, 42);
  Run({Line(0, {260, 0, 0}, {Base() + "f\\v[1].txt", "Got\\"})});
  EXPECT_EQ(CurrentDownload.busy, 1);
  EXPECT_EQ(CurrentDownload.fileName, "f42.txt");
  EXPECT_EQ(CurrentDownload.folderText, "Got\\");
  EXPECT_TRUE(TakeReports().empty());

  const std::string second = Base() + "g\\v[1].txt";
  Run({Line(0, {260, 1, 3000001}, {second, ""})});
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{kDownloadStillRunning, second, ""}}));
  EXPECT_EQ(CurrentDownload.busy, 1);
  EXPECT_EQ(CurrentDownload.fileName, "f42.txt");
}

}  // namespace
}  // namespace interp_test
