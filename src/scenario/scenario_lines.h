#pragma once
// Lines and tokens of the scenario text files (event files, data files and list files).
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A line holds at most this many bytes; a longer one continues as the next line.
inline constexpr size_t kScenarioLineBytes = 511;
// Tokens of one line; words after the last are ignored.
inline constexpr size_t kScenarioTokenCount = 15;

using ScenarioTokens = std::array<std::string, kScenarioTokenCount>;

// The lines of a file, without their line ends ("\n" or "\r\n"). A line longer than kScenarioLineBytes is
// cut into pieces of at most that many bytes, never inside a two-byte character. A line end at the very
// end of the file starts no further line.
std::vector<std::string> SplitScenarioLines(std::string_view bytes);

// Tokenizes one line: ASCII spaces are dropped, commas separate fields and an empty field reads as "<>";
// tabs also separate. Missing tokens are empty.
ScenarioTokens TokenizeScenarioLine(std::string_view line);

// The words of a text split at white space.
std::vector<std::string> SplitScenarioWords(std::string_view text);

// C's atoi without undefined behaviour: leading white space, a sign and digits; saturates to the int
// range.
int32_t ScenarioAtoi(std::string_view text);
