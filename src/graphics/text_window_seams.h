#pragma once
// What the text windows and the text icons take from parts of the player that are not in place yet, each
// behind one small seam: the choice sound effects, and the uncached loader of the graphics these windows
// keep themselves. When the real part arrives, only the seam's body changes.
//
// ConnectTextWindows hands the windows and the fonts to the frame driver.
#include <cstdint>
#include <string>
#include <vector>

// Plays sound effect `number` of the system database on the effect channel (a number below 0 plays
// nothing): the frame link's channel player (SoundManager::PlayChannel(2, number, 0, 0) once the sound
// manager fills it in).
void PlayWindowSe(int32_t number);

// The uncached loader of the graphics that their owners keep (text icons, the message window's wait
// cursor, the choice window's frame and cursor). Reads DataFolder + name whole; returns the whole image,
// or -1 when the name is empty or the file is missing (with a message box unless quiet is 1). When `parts`
// is given and splitX or splitY is above 1, the list is emptied and receives the whole image followed by
// the splitX x splitY cells, row by row.
int StandInLoadGraphicSP(const std::string& name, int splitX, int splitY, std::vector<int>* parts, int quiet);

class MessageWindow;
class ChoiceWindow;
// Fills the frame link's entries of the text windows (update, draw, reload of the graphics, reset of the
// message window) and of the fonts (set up again at every title start). The windows must outlive the link's
// use of them: their owner (the scene object) connects them when it builds them and puts the stand-ins back
// when it destroys them (DisconnectTextWindows).
void ConnectTextWindows(MessageWindow& message, ChoiceWindow& choice);
void DisconnectTextWindows();
