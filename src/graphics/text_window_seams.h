#pragma once
// What the text windows and the text icons take from parts of the player that are not in place yet, each
// behind one small seam: the input of the frame, the choice sound effects, and the uncached loader of the
// graphics these windows keep themselves. When the real part arrives, only the seam's body changes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The input the message and choice windows read in a frame.
struct TextWindowInput {
  int32_t dir4Repeat = 0;         // 8 up, 2 down, 4 left, 6 right: pressed this frame or an auto-repeat pulse
  uint8_t leftPressed = 0;        // the left direction key went down this frame
  uint8_t rightPressed = 0;       // the right direction key went down this frame
  uint8_t confirmPressed = 0;     // play keys that went down this frame
  uint8_t cancelPressed = 0;
  uint8_t mouseLeftClicked = 0;   // mouse buttons that went down this frame
  uint8_t mouseRightClicked = 0;
  int32_t mouseX = 0;             // logical pixels (halved in a 16-pixel game drawn at scale 2)
  int32_t mouseY = 0;
};

// The snapshot of the current frame. Whoever drives the frames fills it once per frame, before the
// windows update (tests write it directly).
extern TextWindowInput WindowInput;

// Fills WindowInput from the devices: the eight play keys with the key configuration of MainInterpreter,
// the key repeat timing, the mouse. Stands in for the shell's input state; call once per frame.
void PollWindowInputStandIn();

// Plays sound effect `number` of the system database on the effect channel (a number below 0 plays
// nothing). Goes to the installed player; without one nothing plays.
void PlayWindowSe(int32_t number);
// Installs the player of PlayWindowSe (an empty function removes it).
void SetWindowSePlayer(std::function<void(int32_t number)> player);

// The uncached loader of the graphics that their owners keep (text icons, the message window's wait
// cursor, the choice window's frame and cursor). Reads DataFolder + name whole; returns the whole image,
// or -1 when the name is empty or the file is missing (with a message box unless quiet is 1). When `parts`
// is given and splitX or splitY is above 1, the list is emptied and receives the whole image followed by
// the splitX x splitY cells, row by row.
int StandInLoadGraphicSP(const std::string& name, int splitX, int splitY, std::vector<int>* parts, int quiet);
