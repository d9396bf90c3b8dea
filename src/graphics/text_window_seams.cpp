#include "graphics/text_window_seams.h"

#include "core/frame_link.h"
#include "graphics/choice_window.h"
#include "graphics/message_window.h"
#include "graphics/text_resources.h"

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
  // The font entry is left as connected: its lambda captures no window, so it stays valid after
  // the windows are gone.
  const FrameSubsystems standIns = StandInFrameSubsystems();
  FrameSubsystems& f = FrameLink;
  f.loadChoiceGraphics = standIns.loadChoiceGraphics;
  f.resetMessageWindow = standIns.resetMessageWindow;
  f.updateChoiceWindow = standIns.updateChoiceWindow;
  f.updateMessageWindow = standIns.updateMessageWindow;
  f.drawMessageWindow = standIns.drawMessageWindow;
  f.drawChoiceWindow = standIns.drawChoiceWindow;
}
