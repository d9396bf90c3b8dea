#pragma once
// How the windows and the fonts are handed to the frame driver (ConnectTextWindows). The graphics the
// windows and the text icons keep themselves are loaded with the graphic cache's LoadGraphicSP.
#include <cstdint>

class MessageWindow;
class ChoiceWindow;
// Fills the frame link's entries of the text windows (update, draw, reload of the graphics, reset of the
// message window) and of the fonts (set up again at every title start). The windows must outlive the link's
// use of them: their owner (the scene object) connects them when it builds them and puts the stand-ins back
// when it destroys them (DisconnectTextWindows).
void ConnectTextWindows(MessageWindow& message, ChoiceWindow& choice);
void DisconnectTextWindows();
