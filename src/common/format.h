#pragma once
// printf-style formatting into a std::string of any length (no fixed buffers). The bytes pass through as
// they are, so Shift-JIS formats and arguments stay Shift-JIS.
#include <cstdarg>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
