#include "graphics/text_window_seams.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/checked_math.h"
#include "graphics/choice_window.h"
#include "graphics/message_window.h"
#include "graphics/text_messages.h"
#include "graphics/text_resources.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/services.h"
#include "shell/frame_link.h"
#include "shell/globals.h"

void PlayWindowSe(int32_t number) {
  if (FrameLink.playChannel) FrameLink.playChannel(2, number, 0, 0);
}

void ConnectTextWindows(MessageWindow& message, ChoiceWindow& choice) {
  FrameSubsystems& f = FrameLink;
  f.setupFonts = [] { TextResources.SetupFonts(); };
  f.loadChoiceGraphics = [&choice] { choice.LoadGraphics(); };
  f.resetMessageWindow = [&message] { message.Reset(); };
  f.updateChoiceWindow = [&choice] { choice.Update(); };
  f.updateMessageWindow = [&message] { message.Update(); };
  f.drawMessageWindow = [&message] { message.Draw(); };
  f.drawChoiceWindow = [&choice] { choice.Draw(); };
}

void DisconnectTextWindows() {
  const FrameSubsystems standIns = StandInFrameSubsystems();
  FrameSubsystems& f = FrameLink;
  f.loadChoiceGraphics = standIns.loadChoiceGraphics;
  f.resetMessageWindow = standIns.resetMessageWindow;
  f.updateChoiceWindow = standIns.updateChoiceWindow;
  f.updateMessageWindow = standIns.updateMessageWindow;
  f.drawMessageWindow = standIns.drawMessageWindow;
  f.drawChoiceWindow = standIns.drawChoiceWindow;
}

int StandInLoadGraphicSP(const std::string& name, int splitX, int splitY, std::vector<int>* parts, int quiet) {
  if (name.empty()) return -1;
  const std::string path = DataFolder + name;
  const auto bytes = ReadWholeDataFile(path);
  if (!bytes) {
    if (quiet != 1) {
      const int size = std::snprintf(nullptr, 0, kLoadGraphicSpMissingFormat, path.c_str(), splitX, splitY);
      std::string text(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
      std::snprintf(text.data(), text.size(), kLoadGraphicSpMissingFormat, path.c_str(), splitX, splitY);
      text.resize(static_cast<size_t>(std::max(size, 0)));
      ShowMessageBox(text, kFileReadErrorCaption, MB_KIND_OK_CANCEL);
    }
    return -1;
  }
  const int whole = CreateImageFromMemory(bytes->data(), bytes->size(), nullptr, 0, 1, 0);
  if (parts && (splitX > 1 || splitY > 1)) {
    int width = 0, height = 0;
    GetImageSize(whole, &width, &height);
    const int cellWidth = CheckedDiv(width, splitX);
    const int cellHeight = CheckedDiv(height, splitY);
    parts->clear();
    parts->push_back(whole);
    for (int row = 0; row < splitY; ++row)
      for (int column = 0; column < splitX; ++column)
        parts->push_back(CreateSubImage(column * cellWidth, row * cellHeight, cellWidth, cellHeight, whole));
  }
  return whole;
}
