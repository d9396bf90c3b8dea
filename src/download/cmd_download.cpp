// Event command 260: starts the one download, which then runs frame by frame while the game goes on.
#include "common/error_report.h"
#include "core/globals.h"
#include "download/download_job.h"
#include "download/download_messages.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/text_expansion.h"

bool DownloadCommand(EventInterpreter& in) {
  const std::string url = ExpandMessageText(in.StringArg(0), in.eventId, in.commonEventId, in.originMapId, true);
  const std::string folder = ExpandMessageText(in.StringArg(1), in.eventId, in.commonEventId, in.originMapId, true);
  CurrentDownload.proxySetting = ProxySetting;
  CurrentDownload.proxyPort = ProxyPortSetting;
  if (!CurrentDownload.Start(url, folder, (in.Arg(1) & 1) != 0, in.Arg(2))) {
    ReportError(kDownloadStillRunning, std::string(in.StringArg(0)), std::string());
  }
  return true;
}
