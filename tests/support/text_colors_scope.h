#pragma once
// The text colours as a test found them. The text renderer builds its colour table from the system
// database once, at the first text drawn: a whole game played in-process leaves the table of its own
// database, and a game played after it in the same binary would draw its text in those colours. On leaving,
// the scope puts the table back.
#include "graphics/text_box.h"

namespace testsupport {

class TextColorsScope {
 public:
  TextColorsScope() : saved_(TextColors) {}
  ~TextColorsScope() { TextColors = saved_; }
  TextColorsScope(const TextColorsScope&) = delete;
  TextColorsScope& operator=(const TextColorsScope&) = delete;

 private:
  TextColorTable saved_;
};

}  // namespace testsupport
