// The line reader and the tokenizer shared by event files, data files and list files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario_lines.h"

namespace {

TEST(ScenarioLinesTest, SplitsAtLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\rb\n", {"a\rb"}},  // a lone CR stays in the line
  };
  for (const Case& c : cases) EXPECT_EQ(SplitScenarioLines(c.bytes), c.lines) << c.bytes;
}

TEST(ScenarioLinesTest, LongLinesContinueAsTheNextLine) {
  const std::string exact(511, 'x');
  EXPECT_EQ(SplitScenarioLines(exact + "\r\ny"), (std::vector<std::string>{exact, "y"}));
  const std::string longer(1100, 'x');
  EXPECT_EQ(SplitScenarioLines(longer + "\r\n"),
            (std::vector<std::string>{std::string(511, 'x'), std::string(511, 'x'), std::string(78, 'x')}));
  // A two-byte character (82 A0) that would straddle the cut starts the next piece whole.
  const std::string straddle = std::string(510, 'x') + "\x82\xA0" + "z";
  EXPECT_EQ(SplitScenarioLines(straddle),
            (std::vector<std::string>{std::string(510, 'x'), std::string("\x82\xA0") + "z"}));
}

TEST(ScenarioLinesTest, Tokens) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;  // the leading tokens; the rest are empty
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,,b", {"a", "<>", "b"}},
      {",a", {"<>", "a"}},
      {"a,,,b", {"a", "<>", "<>", "b"}},
      {"a, b c ,d", {"a", "bc", "d"}},   // ASCII spaces are dropped, not separators
      {"a\tb,c", {"a", "b", "c"}},       // tabs separate
      {"\x81\x40" "a,b", {"\x81\x40" "a", "b"}},  // a full-width space stays in its token
      {"", {}},
      {"   ", {}},
      {"a,", {"a"}},
      {"\x83\x5C,\x95\x5C", {"\x83\x5C", "\x95\x5C"}},  // trail bytes 5C stay inside their characters
  };
  for (const Case& c : cases) {
    const ScenarioTokens tokens = TokenizeScenarioLine(c.line);
    for (size_t i = 0; i < tokens.size(); ++i)
      EXPECT_EQ(tokens[i], i < c.tokens.size() ? c.tokens[i] : "") << c.line << " token " << i;
  }
}

TEST(ScenarioLinesTest, WordsAfterTheFifteenthAreIgnored) {
  std::string line;
  for (int i = 0; i < 20; ++i) line += std::to_string(i) + ",";
  const ScenarioTokens tokens = TokenizeScenarioLine(line);
  EXPECT_EQ(tokens[0], "0");
  EXPECT_EQ(tokens[14], "14");
}

TEST(ScenarioLinesTest, AtoiReadsLikeC) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {{"12", 12},   {"-7", -7},       {" 5x", 5},        {"", 0},
                        {"abc", 0},   {"+3", 3},        {"99999999999", INT32_MAX},
                        {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(ScenarioAtoi(c.text), c.value) << c.text;
}

}  // namespace
