#pragma once
// The error report's band in any colour: the three lines (message, location and detail positions) centred
// in white, presented at once; then a wait for a key (which the game then sees held, not pressed: see
// HoldKeysAfterWait), and the message font size again.
#include <cstdint>
#include <string>

void ShowBandOnScreen(uint32_t bandColor, const std::string& message, const std::string& location,
                      const std::string& detail);
