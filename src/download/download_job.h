#pragma once
// The one HTTP download a game may run while it plays: started by the download command, which waits until
// the server's response says how long the body is, then pumped once a frame for a few milliseconds. The body
// goes into a string variable and/or a file in a folder below the game folder.
#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/system_variables.h"

typedef void CURL;
typedef void CURLM;

class DownloadJob {
 public:
  DownloadJob();
  ~DownloadJob();
  DownloadJob(const DownloadJob&) = delete;
  DownloadJob& operator=(const DownloadJob&) = delete;

  // False while a download runs (nothing changes). Otherwise true once the final response's headers are in
  // (state 0, total set), or the start failed after its report (the job is then aborted, or ends at its
  // first step when the temporary file failed). While it waits for the server (at most the connect time)
  // no frame runs, but the window's events are pumped; a request to close the window ends the wait and
  // drops the download without a report.
  bool Start(const std::string& url, const std::string& folderText, bool noFile, int32_t stringVariable);
  // Reads for at most stepBudgetMs; does nothing unless busy.
  void Step();
  // Reports the three lines and resets: the connection closed and the body freed. (The temporary file is
  // made and written only when the body is complete.)
  void Abort(const std::string& line1, const std::string& line2, const std::string& line3);
  // The progress values the system variables read.
  int32_t Value(DownloadValue which) const;

  uint8_t busy = 0;
  std::string fileName;
  std::string folderText;
  uint8_t noFile = 0;
  // -1 idle or aborted, -2 the server gave no body length, 0 running, 1 done.
  int32_t state = -1;
  int32_t received = 0;
  int32_t total = 0;
  int32_t bytesPerSecond = 0;
  int64_t startTime = 0;
  int32_t elapsedSeconds = 0;
  int32_t remainingSeconds = 0;
  int32_t stringVariable = 0;
  std::string url;

  // Set from Game.ini before a start: "NO" a direct connection, another text the proxy host (with
  // proxyPort), empty the environment's settings.
  std::string proxySetting;
  std::string proxyPort;
  // Limits: the largest body accepted (a larger one is refused as too large), the time the start waits for
  // the server's response, the time without any byte after which a download fails, and the reading time
  // per step.
  int64_t maxBodyBytes = int64_t{64} << 20;
  long connectTimeoutSeconds = 15;
  long idleTimeoutSeconds = 30;
  int stepBudgetMs = 5;

 private:
  void AwaitFinalHeaders();
  void JudgeFinalHeaders();
  bool Settle();
  int64_t BodyCap() const;
  bool Acceptable() const;
  void Complete();
  void FailReading();
  void Release();
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  std::vector<uint8_t> body_;
  // The response whose headers ended last was final (not a redirect): its status and length are known.
  bool headersDone_ = false;
  bool bodyRefused_ = false;
  long status_ = 0;
  int64_t length_ = -1;
  // The game path of the file the body goes into (empty without a file).
  std::string target_;
};

extern DownloadJob CurrentDownload;

class EventInterpreter;
// The download command (260): starts CurrentDownload with the line's expanded URL and folder; a second
// start while one runs is reported. Start-up installs it as the interpreter's handler of the command.
bool DownloadCommand(EventInterpreter& in);
