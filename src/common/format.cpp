/*
 * Formats with vsnprintf into a 256-byte stack buffer first and, only when the text does not fit,
 * formats again into a string of the exact length.
 */
#include "common/format.h"

#include <cstdio>

std::string FormatTextV(const char* format, va_list args) {
  if (!format) return std::string();
  char small[256];
  va_list again;
  // vsnprintf consumes its va_list, so a copy is kept for the second pass.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  // A negative result (an encoding error) or zero gives an empty string.
  if (length > 0) {
    if (static_cast<size_t>(length) < sizeof small) {
      text.assign(small, static_cast<size_t>(length));
    } else {
      // The extra byte holds the terminator vsnprintf writes; it is trimmed afterwards.
      text.resize(static_cast<size_t>(length) + 1);
      std::vsnprintf(text.data(), text.size(), format, again);
      text.resize(static_cast<size_t>(length));
    }
  }
  va_end(again);
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}
