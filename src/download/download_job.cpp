#include "download/download_job.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "common/error_report.h"
#include "common/format.h"
#include "common/sjis.h"
#include "download/download_messages.h"
#include "download/download_testing.h"
#include "interpreter/variable_store.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/window.h"

DownloadJob CurrentDownload;

namespace {

// The file name a URL names: the text after its last "/" (the query dropped), "index.htm" for a URL that
// ends in "/", nothing without any "/". A name that could leave its folder (a separator, NUL, "." or "..")
// or does not fit the job's 127 bytes names nothing either.
std::string FileNameOf(const std::string& url) {
  const std::string path = url.substr(0, url.find('?'));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string name = slash + 1 == path.size() ? "index.htm" : path.substr(slash + 1);
  if (name == "." || name == ".." || name.size() > 127 || name.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
    return {};
  }
  return name;
}

// The folders a folder text names below the game folder, outermost first. The text is split at its
// backslashes on whole Shift-JIS characters (the trail byte of a character such as 表, 95 5C, is no
// backslash): each part that a backslash follows is one level, the text after the last backslash is not
// used, and an empty part (a leading backslash, or two in a row) adds no level.
std::vector<std::string> FolderLevelsOf(const std::string& folderText) {
  std::vector<std::string> levels;
  size_t begin = 0;
  for (size_t slash = SjisFind(folderText, "\\"); slash != std::string::npos;
       slash = SjisFind(folderText, "\\", slash + 1)) {
    if (slash > begin) levels.push_back(folderText.substr(begin, slash - begin));
    begin = slash + 1;
  }
  return levels;
}

bool IsHttpUrl(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https";
}

std::string WithoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Certificates the tests' own TLS server is signed with; empty: the system's store, always in the player.
std::string& TestTrustedCertificates() {
  static std::string pem;
  return pem;
}

// How long the start waits on the network at a time before it pumps the window's events again.
constexpr int kStartWaitSliceMs = 10;

}  // namespace

DownloadJob::DownloadJob() = default;

DownloadJob::~DownloadJob() { Release(); }

void DownloadJob::Release() {
  if (easy_) {
    if (multi_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
  }
  if (multi_) {
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
  }
  std::vector<uint8_t>().swap(body_);
}

bool DownloadJob::Start(const std::string& newUrl, const std::string& newFolderText, bool withoutFile,
                        int32_t variable) {
  if (busy) return false;
  busy = 1;
  noFile = withoutFile ? 1 : 0;
  url = newUrl;
  headersDone_ = bodyRefused_ = false;
  status_ = 0;
  length_ = -1;
  target_.clear();

  const std::string name = FileNameOf(url);
  if (name.empty()) {
    Abort(kDownloadNoFileName, FormatText(kDownloadUrlLine, url.c_str()), "");
    return true;
  }
  fileName = name;
  folderText = newFolderText;
  stringVariable = variable;
  startTime = GetClockMilliseconds(0);
  received = 0;
  bytesPerSecond = 0;
  total = 0;

  // The target and its temporary file lie in the folder below the game folder; a folder text or name that
  // would leave the game folder fails like a file that cannot be made.
  if (!noFile) {
    // The folders are made level by level and the temporary file opened below the game folder's
    // descriptor, so neither ".." nor a link leads them out of it.
    for (const std::string& level : FolderLevelsOf(folderText)) {
      target_ += level;
      CreateFolder(target_);
      target_ += "\\";
    }
    target_ += fileName;
    // Whether the temporary file can be made is tried now and the trial file removed at once: the file is
    // made again and written only when the body is complete, so the download holds no file meanwhile and
    // every other write of the target goes through while it runs.
    if (!GameFileReplacement(target_).IsOpen()) {
      ReportError(kDownloadTempFileFailed, kDownloadTempFileHint, ReplacementTempPath(target_));
      state = 0;
      return true;  // the first step ends the job
    }
  }

  const std::string failed = FormatText(kDownloadFailed, fileName.c_str());
  if (!CurlReady() || !(multi_ = curl_multi_init()) || !(easy_ = curl_easy_init())) {
    Abort(failed, kDownloadNoConnection, url);
    return true;
  }
  if (!IsHttpUrl(url) || url.find_first_of("\r\n") != std::string::npos) {
    Abort(failed, kDownloadNoConnection, FormatText(kDownloadUrlEqualsLine, url.c_str()));
    return true;
  }
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, idleTimeoutSeconds);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &DownloadJob::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &DownloadJob::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  // A proxy's answer to the tunnel request is not the server's response.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!TestTrustedCertificates().empty()) {
    curl_blob certificates{TestTrustedCertificates().data(), TestTrustedCertificates().size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &certificates);
  }
  const std::string proxy = WithoutLineBreaks(proxySetting);
  if (proxy == "NO") {
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
  } else if (!proxy.empty()) {
    const std::string named = proxy + ":" + WithoutLineBreaks(proxyPort);
    curl_easy_setopt(easy_, CURLOPT_PROXY, named.c_str());
  }
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    Abort(failed, kDownloadNoConnection, FormatText(kDownloadUrlEqualsLine, url.c_str()));
    return true;
  }
  state = 0;
  AwaitFinalHeaders();
  return true;
}

// The start returns once the final response's headers are in and judged, or the start has failed. No frame
// runs meanwhile, but the window's events are pumped, and a request to close the window ends the wait.
void DownloadJob::AwaitFinalHeaders() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(connectTimeoutSeconds);
  for (;;) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    if (headersDone_) {
      JudgeFinalHeaders();
      return;
    }
    bool ended = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) ended |= message->msg == CURLMSG_DONE;
    if (ended || std::chrono::steady_clock::now() >= deadline) {
      // No final response: the address could not be reached or did not answer, or a redirect was refused.
      Abort(FormatText(kDownloadFailed, fileName.c_str()), kDownloadNoConnection,
            FormatText(kDownloadUrlEqualsLine, url.c_str()));
      return;
    }
    if (!PumpWindowEvents()) {
      // The player is closing: the download is dropped without a report.
      Release();
      busy = 0;
      state = -1;
      return;
    }
    curl_multi_poll(multi_, nullptr, 0, kStartWaitSliceMs, nullptr);
  }
}

// The final response's status and length: a 2xx status and a length within the cap start the body.
void DownloadJob::JudgeFinalHeaders() {
  const std::string failed = FormatText(kDownloadNotAvailable, fileName.c_str());
  if (length_ < 0) {
    Abort(failed, kDownloadNotAvailableCause, url);
    state = -2;
  } else if (status_ < 200 || status_ >= 300) {
    Abort(failed, kDownloadNotAvailableCause, url);
  } else if (length_ > BodyCap()) {
    Abort(failed, FormatText(kDownloadTooLargeCause, static_cast<int>(BodyCap() >> 20)), url);
  } else {
    total = static_cast<int32_t>(length_);
    body_.reserve(static_cast<size_t>(total));
  }
}

int64_t DownloadJob::BodyCap() const { return std::min<int64_t>(maxBodyBytes, INT32_MAX - 10); }

size_t DownloadJob::OnHeader(char* data, size_t size, size_t count, void* self) {
  DownloadJob& job = *static_cast<DownloadJob*>(self);
  const size_t n = size * count;
  if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    // The end of one response's headers: an interim response (1xx) and a redirect that is followed are
    // not the final response.
    long status = 0;
    curl_easy_getinfo(job.easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && (status < 300 || status >= 400)) {
      curl_off_t length = -1;
      curl_easy_getinfo(job.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      job.status_ = status;
      job.length_ = length;
      job.headersDone_ = true;
    }
  }
  return n;
}

bool DownloadJob::Acceptable() const {
  return status_ >= 200 && status_ < 300 && length_ >= 0 && length_ <= BodyCap();
}

size_t DownloadJob::OnBody(char* data, size_t size, size_t count, void* self) {
  DownloadJob& job = *static_cast<DownloadJob*>(self);
  const size_t n = size * count;
  // Only the body of an acceptable final response is kept, and never more than it announced.
  if (!job.headersDone_ || !job.Acceptable() || job.body_.size() + n > static_cast<size_t>(job.length_)) {
    job.bodyRefused_ = true;
    return 0;
  }
  job.body_.insert(job.body_.end(), data, data + n);
  job.received = static_cast<int32_t>(job.body_.size());
  return n;
}

void DownloadJob::FailReading() {
  Abort(FormatText(kDownloadInterrupted, fileName.c_str()), kDownloadCheckLine, "");
}

// After a transfer step (the start has judged the final response): a finished transfer completes or fails.
// False when the job has ended.
bool DownloadJob::Settle() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    if (message->data.result != CURLE_OK || bodyRefused_ || received != total) {
      FailReading();
    } else {
      Complete();
    }
    return false;
  }
  return true;
}

void DownloadJob::Step() {
  if (!busy) return;
  if (!easy_) {
    FailReading();
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const auto budget = std::chrono::milliseconds(stepBudgetMs);
  for (;;) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    if (!Settle()) return;
    const auto spent = std::chrono::steady_clock::now() - t0;
    if (spent >= budget) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(budget - spent).count();
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max<int64_t>(left, 0)), nullptr);
  }
  state = 0;
  elapsedSeconds = static_cast<int32_t>((GetClockMilliseconds(0) - startTime) / 1000);
  bytesPerSecond = received / std::max(elapsedSeconds, 1);
  remainingSeconds = (total - received) / std::max(bytesPerSecond, 1);
}

void DownloadJob::Complete() {
  if (stringVariable > 0) {
    const auto end = std::find(body_.begin(), body_.end(), uint8_t{0});
    Variables.SetString(stringVariable, std::string(body_.begin(), end));
  }
  if (!noFile) {
    // The body goes into the temporary file beside the target, which replaces the target only once it is
    // complete on disk: a write of the target that completed while the download ran is replaced now, and
    // one that comes later replaces the download's file.
    // A file that cannot be made or written now (a full disk, a folder that can no longer be written) is
    // reported as such, with the target's name: the body itself arrived whole.
    GameFileReplacement replacement(target_);
    if (!replacement.IsOpen() || !replacement.Write(body_.data(), body_.size()) || !replacement.Commit()) {
      Abort(FormatText(kDownloadNotWritten, fileName.c_str()), kDownloadNotWrittenHint, target_);
      return;
    }
  }
  Release();
  received = total;
  busy = 0;
  state = 1;
}

void DownloadJob::Abort(const std::string& line1, const std::string& line2, const std::string& line3) {
  state = -1;
  busy = 0;
  ReportError(line1, line2, line3);
  Release();
}

int32_t DownloadJob::Value(DownloadValue which) const {
  switch (which) {
    case DownloadReceived:
      return received;
    case DownloadTotal:
      return total;
    case DownloadRate:
      return bytesPerSecond;
    case DownloadElapsed:
      return elapsedSeconds;
    case DownloadRemaining:
      return remainingSeconds;
    case DownloadState:
      return state;
  }
  return 0;
}

namespace download_testing {

void TrustOnlyCertificates(const std::string& pem) { TestTrustedCertificates() = pem; }

}  // namespace download_testing
