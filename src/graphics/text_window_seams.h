#pragma once
// What the text windows take from the rest of the player through the frame link: the choice sound effects;
// and how the windows and the fonts are handed to the frame driver (ConnectTextWindows). The graphics the
// windows and the text icons keep themselves are loaded with the graphic cache's LoadGraphicSP.
#include <cstdint>

// Plays sound effect `number` of the system database on the effect channel (a number below 0 plays
// nothing): the frame link's channel player (SoundManager::PlayChannel(2, number, 0, 0) once the sound
// manager fills it in).
void PlayWindowSe(int32_t number);

class MessageWindow;
class ChoiceWindow;
// Fills the frame link's entries of the text windows (update, draw, reload of the graphics, reset of the
// message window) and of the fonts (set up again at every title start). The windows must outlive the link's
// use of them: their owner (the scene object) connects them when it builds them and puts the stand-ins back
// when it destroys them (DisconnectTextWindows).
void ConnectTextWindows(MessageWindow& message, ChoiceWindow& choice);
void DisconnectTextWindows();
