#pragma once
// The global download job as a test found it. A test that starts a download leaves the job finished,
// failed or still running, and a later test in the same binary would read that through the system
// variables (the download state reads 1 instead of -1 for idle). On leaving, the scope drops a download
// that still runs and puts every value of the job back.
#include <cstdint>
#include <string>

#include "download/download_job.h"

namespace testsupport {

class DownloadJobScope {
 public:
  DownloadJobScope() : saved_(Values::Of(CurrentDownload)) {}
  ~DownloadJobScope() {
    if (CurrentDownload.busy) CurrentDownload.Abort("", "", "");
    saved_.Into(CurrentDownload);
  }
  DownloadJobScope(const DownloadJobScope&) = delete;
  DownloadJobScope& operator=(const DownloadJobScope&) = delete;

 private:
  // The job's values (a running download is not one of them: it is dropped, and the job is left idle).
  struct Values {
    std::string fileName;
    std::string folderText;
    uint8_t noFile;
    int32_t state;
    int32_t received;
    int32_t total;
    int32_t bytesPerSecond;
    int64_t startTime;
    int32_t elapsedSeconds;
    int32_t remainingSeconds;
    int32_t stringVariable;
    std::string url;
    std::string proxySetting;
    std::string proxyPort;
    int64_t maxBodyBytes;
    long connectTimeoutSeconds;
    long idleTimeoutSeconds;
    int stepBudgetMs;

    static Values Of(const DownloadJob& j) {
      return {j.fileName,       j.folderText,          j.noFile,           j.state,
              j.received,       j.total,               j.bytesPerSecond,   j.startTime,
              j.elapsedSeconds, j.remainingSeconds,    j.stringVariable,   j.url,
              j.proxySetting,   j.proxyPort,           j.maxBodyBytes,     j.connectTimeoutSeconds,
              j.idleTimeoutSeconds, j.stepBudgetMs};
    }
    void Into(DownloadJob& j) const {
      j.fileName = fileName;
      j.folderText = folderText;
      j.noFile = noFile;
      j.state = state;
      j.received = received;
      j.total = total;
      j.bytesPerSecond = bytesPerSecond;
      j.startTime = startTime;
      j.elapsedSeconds = elapsedSeconds;
      j.remainingSeconds = remainingSeconds;
      j.stringVariable = stringVariable;
      j.url = url;
      j.proxySetting = proxySetting;
      j.proxyPort = proxyPort;
      j.maxBodyBytes = maxBodyBytes;
      j.connectTimeoutSeconds = connectTimeoutSeconds;
      j.idleTimeoutSeconds = idleTimeoutSeconds;
      j.stepBudgetMs = stepBudgetMs;
    }
  };
  Values saved_;
};

}  // namespace testsupport
