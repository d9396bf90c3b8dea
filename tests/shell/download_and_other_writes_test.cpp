// A download runs while the game writes the same file in other ways: a save, and the string command's
// text-file write. Each write goes through at once while the download runs; the download's file replaces it
// when the body is complete; a write after that replaces the download's file. Nothing is refused or
// reported, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/event_command.h"
#include "download/download_job.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/module_links.h"
#include "save/save_commands.h"
#include "save/save_test_support.h"
#include "support/download_job_scope.h"
#include "support/loopback.h"

namespace {

using namespace std::chrono_literals;

constexpr char kBody[] = "downloaded";

EventCommand Line(std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.operands = std::move(operands);
  command.strings = std::move(strings);
  return command;
}

class DownloadAndOtherWritesTest : public savetest::TinyGameTest {
 protected:
  void SetUp() override {
    TinyGameTest::SetUp();
    InstallModuleCommand(CommandCode::SaveLoad, SaveLoadCommand);
    InstallModuleCommand(CommandCode::Download, DownloadCommand);
    previousProxy_ = ProxySetting;
    ProxySetting = "NO";
  }
  void TearDown() override {
    if (CurrentDownload.busy) CurrentDownload.Abort("", "", "");
    ProxySetting = previousProxy_;
    InstallModuleCommand(CommandCode::Download, nullptr);
    InstallModuleCommand(CommandCode::SaveLoad, nullptr);
    TinyGameTest::TearDown();
  }

  void Run(EventCommand line) {
    runner.Start(std::vector<EventCommand>{std::move(line)}, 1, -1);
    runner.Run();
  }
  // Steps frames until the download ends (at most 10 seconds).
  void FinishDownload() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (CurrentDownload.busy && std::chrono::steady_clock::now() < deadline) CurrentDownload.Step();
  }
  std::string FileText(const std::string& relative) {
    const std::vector<uint8_t> bytes = ReadGameFile(relative);
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> FolderNames(const std::string& relative) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game.path() / relative))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Each path sends its headers at once and its body 100 ms later, so the download runs while the test
  // writes its target.
  static testsupport::LoopbackReply Delayed() {
    return {{{0ms, testsupport::HttpResponse("200 OK", "Content-Length: 10\r\n", "")}, {100ms, kBody}}};
  }
  testsupport::LoopbackServer server{{{"/SaveData03.sav", Delayed()}, {"/note.txt", Delayed()}}};
  EventInterpreter runner;
  std::string previousProxy_;
  testsupport::DownloadJobScope downloadJob_;
};

TEST_F(DownloadAndOtherWritesTest, TheLastCompletedWriteOfTheTargetWins) {
  struct Writer {
    const char* name;
    std::string urlPath;
    std::string folderText;
    std::string folder;  // on the host
    std::string file;
    // Writes the target with the mark n; what the target holds, read as its writer reads it.
    std::function<void(int32_t)> write;
    std::function<int32_t()> mark;
  };
  const Writer writers[] = {
      {"save", "/SaveData03.sav", "Save\\", "Save", "SaveData03.sav",
       [this](int32_t n) {
         Variables.SetInt(2000000, n);
         Run(Line({220, 0, 3}));
       },
       [] { return SaveSlotManager().ReadSlotVariable(3, 2000000, ""); }},
      {"text file", "/note.txt", "Text\\", "Text", "note.txt",
       [this](int32_t n) {
         Variables.SetString(3000001, std::to_string(n));
         Run(Line({122, 3000001, 6 << 8, 0}, {"Text\\note.txt"}));
       },
       [this] { return std::stoi(FileText("Text/note.txt")); }},
  };
  FillLiveGame();
  for (const Writer& w : writers) {
    Run(Line({260, 0, 0}, {server.Url(w.urlPath), w.folderText}));
    ASSERT_EQ(CurrentDownload.busy, 1) << w.name;
    ASSERT_EQ(CurrentDownload.state, 0) << w.name;

    // A write while the download runs goes through.
    w.write(41);
    EXPECT_EQ(w.mark(), 41) << w.name;
    EXPECT_EQ(CurrentDownload.busy, 1) << w.name;
    EXPECT_EQ(CurrentDownload.received, 0) << w.name;

    // The download, complete after it, replaces it.
    FinishDownload();
    EXPECT_EQ(CurrentDownload.state, 1) << w.name;
    EXPECT_EQ(FileText(w.folder + "/" + w.file), kBody) << w.name;

    // A write after the download replaces the download's file.
    w.write(42);
    EXPECT_EQ(w.mark(), 42) << w.name;

    EXPECT_EQ(FolderNames(w.folder), std::vector<std::string>{w.file}) << w.name;
    EXPECT_TRUE(error_report_testing::TakeReports().empty()) << w.name;
  }
}

}  // namespace
