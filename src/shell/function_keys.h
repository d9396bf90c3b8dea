#pragma once
// The player's own keys, handled after every frame: F4 the window size, F5 the frame-skip level, F8 the
// status mode, F9 the variable viewer (test play), F12 back to the title, PrintScreen a screenshot. The
// status line in the window title (with the replay clock and, in a test play while F8 is held, the debug
// overlay) is drawn in every drawn frame; the variable viewer shows every variable page by page.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// Query 1 returns the level that F5 advances (FunctionKeyLevel); anything else handles the keys pressed in
// this frame and returns it too.
int HandleFunctionKeys(int query);
// Called just before a drawn frame is presented; the rate is not used.
void UpdateStatusDisplay(float rate);
// The window title shows the start-up text again: the status line forgets what it showed, so that the
// next drawn frame writes the game's title.
void ResetStatusLine();
// The variable viewer (test play); reset 1 starts at the first page.
void ShowVariableViewer(int reset);

// The window titles of the status line (Shift-JIS).
std::string FormatGameTitleStatus(const std::string& gameTitle);
std::string FormatPlayStatus(int drawnRate, int internalRate, int level);
std::string FormatTestPlayStatus(int drawnRate, int level, int internalRate, int images, int mouseX, int mouseY,
                                 const std::string& eventTime);
// The longest event-processing time as a number followed by a bar of at most 22 symbols.
std::string FormatEventTimeBar(int32_t milliseconds);
// A replay's frame count as hours, minutes and seconds at 60 frames per second.
std::string FormatReplayClock(int32_t frames);
// "ScreenShot_<year>_<month><day>_<hour>_<minute>_<second>.png".
std::string ScreenshotName(const std::tm& local);
// The one line that says on screen that the screenshot `name` could not be written.
std::string FormatScreenshotFailedNotice(const std::string& name);
// The first of name, name with "_2", "_3" ... before ".png" that names nothing in the game folder; empty
// when every one is taken.
std::string FreeScreenshotName(const std::string& name);

namespace function_keys_testing {
// Back to the state at program start: FunctionKeyLevel 0, the window-size toggle 0, the status line's
// counters cleared, the local clock the real one.
void Reset();
// The status line's counters alone.
void ResetStatusDisplay();
int WindowSizeToggle();
// Replaces the local time of screenshot names; an empty function goes back to the real one.
void SetLocalTime(std::function<std::tm()> now);
}  // namespace function_keys_testing
