/*
 * Walks Shift-JIS text one character at a time, so that searches and replacements never start a
 * match on a trail byte. It converts between CP932 and UTF-8 through two iconv descriptors, one
 * per direction, each opened on first use and guarded by its own mutex. Conversion goes through
 * ConvertOne one character at a time; a character that fails keeps its bytes going to UTF-8, or
 * becomes '?' going to Shift-JIS. SjisDecodeChar builds on SjisToUtf8 to get a code point.
 */
#include "common/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

SjisByteKind ClassifySjisByte(std::string_view text, size_t index) {
  // The scan starts at the beginning because a byte's role depends on every byte before it; for
  // bytes 81 41 81, index 1 is Trail and index 2 is Single, since the final lead byte has no
  // trail. An index past the end gives Single.
  size_t i = 0;
  while (i < text.size()) {
    size_t len = SjisCharLength(text, i);
    if (index == i) return len == 2 ? SjisByteKind::Lead : SjisByteKind::Single;
    if (len == 2 && index == i + 1) return SjisByteKind::Trail;
    i += len;
  }
  return SjisByteKind::Single;
}

size_t SjisCharLength(std::string_view text, size_t index) {
  // A lead byte with nothing after it counts as one byte, so callers advancing by this length
  // never step past the end; an index past the end also gives 1.
  if (index < text.size() && IsSjisLeadByte(static_cast<unsigned char>(text[index])) && index + 1 < text.size())
    return 2;
  return 1;
}

size_t SjisFind(std::string_view text, std::string_view needle, size_t from) {
  // An empty needle matches at `from` itself, provided `from` is no further than the end of the
  // text.
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  size_t i = 0;
  while (i < text.size()) {
    // Candidates are tested only at character starts, so a match that would begin on a trail byte
    // is skipped.
    if (i >= from && text.substr(i, needle.size()) == needle) return i;
    i += SjisCharLength(text, i);
  }
  return std::string_view::npos;
}

std::string SjisReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would never advance the scan, so the text is returned unchanged.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // After a replacement the scan resumes just past the matched bytes, so replaced text is not
    // scanned again and overlapping matches are replaced once.
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
      continue;
    }
    size_t len = SjisCharLength(text, i);
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

namespace {

// iconv descriptors are not thread-safe; one per direction behind a lock.
struct Converter {
  // (iconv_t)-1 when iconv_open fails; ConvertOne then treats every character as one that does not
  // convert.
  iconv_t cd;
  std::mutex lock;
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
};

Converter& ToUtf8() {
  // The function-local static makes the first construction thread-safe.
  static Converter c("UTF-8", "CP932");
  return c;
}
Converter& FromUtf8() {
  static Converter c("CP932", "UTF-8");
  return c;
}

// Converts one character at a time so that a byte that does not convert can be handled on its own.
bool ConvertOne(Converter& c, const char* in, size_t inLen, std::string& out) {
  if (c.cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buf[16];
  char* inPtr = const_cast<char*>(in);
  char* outPtr = buf;
  size_t outLeft = sizeof buf;
  // Resets the descriptor's shift state before each character, so a previous failure leaves
  // nothing behind.
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(c.cd, &inPtr, &inLen, &outPtr, &outLeft);
  // Both an iconv error and input left unconsumed count as failure.
  if (r == static_cast<size_t>(-1) || inLen != 0) return false;
  out.append(buf, static_cast<size_t>(outPtr - buf));
  return true;
}

// The length comes from the lead byte alone; a continuation byte or an invalid lead counts as 1.
size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  Converter& c = ToUtf8();
  // The lock is held for the whole string because ConvertOne uses the shared descriptor.
  std::lock_guard<std::mutex> guard(c.lock);
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  size_t i = 0;
  while (i < sjis.size()) {
    unsigned char b = static_cast<unsigned char>(sjis[i]);
    // ASCII bytes are copied without calling iconv.
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t len = SjisCharLength(sjis, i);
    if (!ConvertOne(c, sjis.data() + i, len, out)) out.append(sjis.substr(i, len));
    i += len;
  }
  return out;
}

std::string Utf8ToSjis(std::string_view utf8, bool* exact) {
  if (exact) *exact = true;
  Converter& c = FromUtf8();
  std::lock_guard<std::mutex> guard(c.lock);
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // A broken sequence gives one '?' for its lead byte; the bytes after it are read again on their own.
    size_t len = Utf8Length(b);
    // A sequence cut short by the end is trimmed to what remains; for E3 81 at the end, len
    // becomes 2, conversion fails and both bytes give one '?'.
    if (i + len > utf8.size()) len = utf8.size() - i;
    for (size_t k = 1; k < len; ++k) {
      // For E3 41, the check stops at 41, so len is 1: E3 gives '?' and 41 is then read as 'A'.
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
        len = k;
        break;
      }
    }
    if (!ConvertOne(c, utf8.data() + i, len, out)) {
      out.push_back('?');
      if (exact) *exact = false;
    }
    i += len;
  }
  return out;
}

size_t Utf8SequenceLength(std::string_view text, size_t index) {
  if (index >= text.size()) return 0;
  const auto c = static_cast<unsigned char>(text[index]);
  size_t n = 0;
  if (c < 0x80) return 1;
  // Only leads C2-DF, E0-EF and F0-F4 are accepted, so C0, C1 and leads above F4 are malformed;
  // the following bytes are only checked to be continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  else return 0;
  if (index + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[index + k]) & 0xC0) != 0x80) return 0;
  return n;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string HostTextToSjis(std::string_view text, bool* exact) {
  // Text that is not valid UTF-8 is taken as Shift-JIS already and counts as exact.
  if (!IsValidUtf8(text)) {
    if (exact) *exact = true;
    return std::string(text);
  }
  return Utf8ToSjis(text, exact);
}

char32_t SjisDecodeChar(std::string_view text, size_t index, size_t* length) {
  size_t len = SjisCharLength(text, index);
  if (length) *length = len;
  // Past the end the result is 0, with length 1.
  if (index >= text.size()) return 0;
  unsigned char b = static_cast<unsigned char>(text[index]);
  if (len == 1) {
    if (b < 0x80) return b;
    // Bytes A1-DF map in order onto U+FF61-U+FF9F; for example, B1 gives 0xFF61 + 0x10 = U+FF71.
    // Any other non-ASCII single byte gives U+FFFD.
    if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);  // half-width katakana
    return 0xFFFD;
  }
  std::string utf8 = SjisToUtf8(text.substr(index, 2));
  // SjisToUtf8 returns the input bytes when conversion fails, so output equal to the input, or
  // shorter than two bytes, means there is no mapping.
  if (utf8.size() < 2 || utf8 == std::string(text.substr(index, 2))) return 0xFFFD;
  unsigned char u0 = static_cast<unsigned char>(utf8[0]);
  char32_t cp = 0;
  size_t n = Utf8Length(u0);
  if (n == 2) cp = u0 & 0x1F;
  else if (n == 3) cp = u0 & 0x0F;
  else if (n == 4) cp = u0 & 0x07;
  else return 0xFFFD;
  // The code point is the lead byte's payload bits followed by six bits from each continuation
  // byte; E3 81 82 gives (3<<12)|(1<<6)|2 = U+3042.
  for (size_t k = 1; k < n && k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3F);
  return cp;
}
