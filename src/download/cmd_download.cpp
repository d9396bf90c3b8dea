// Event command 260: starts the one download, which then runs frame by frame while the game goes on.
#include "common/error_report.h"
#include "core/globals.h"
#include "download/download_job.h"
#include "download/download_messages.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/text_expansion.h"

bool EventInterpreter::Download() {
  const std::string url = ExpandMessageText(StringArg(0), eventId, commonEventId, originMapId, true);
  const std::string folder = ExpandMessageText(StringArg(1), eventId, commonEventId, originMapId, true);
  CurrentDownload.proxySetting = ProxySetting;
  CurrentDownload.proxyPort = ProxyPortSetting;
  if (!CurrentDownload.Start(url, folder, (Arg(1) & 1) != 0, Arg(2))) {
    ReportError(kDownloadStillRunning, StringArg(0), std::string());
  }
  return true;
}
