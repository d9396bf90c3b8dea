#include "interpreter/text_expansion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/error_report.h"
#include "common/sjis.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/variable_store.h"

int ControlCodeParameterCount(uint8_t code) {
  switch (static_cast<TextControlCode>(code)) {
    case TextControlCode::Color:
    case TextControlCode::FontSize:
    case TextControlCode::LineHeight:
    case TextControlCode::LetterSpacing:
    case TextControlCode::FontFace:
      return 1;
    case TextControlCode::Speed:
    case TextControlCode::LineSpacing:
    case TextControlCode::Icon:
      return 2;
    default:
      return 0;
  }
}

size_t TextUnitLength(std::string_view text, size_t index) {
  if (index >= text.size()) return 1;
  if (text[index] == kControlByte && index + 1 < text.size()) {
    const size_t length = 2 + static_cast<size_t>(ControlCodeParameterCount(static_cast<uint8_t>(text[index + 1])));
    return std::min(length, text.size() - index);
  }
  return SjisCharLength(text, index);
}

namespace {

constexpr size_t npos = std::string::npos;

// TextUnitLength at i, which lies in the text, with the common case first: a byte below 0x80 other than the
// control byte is a unit of its own.
inline size_t UnitAt(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  return c < 0x80 && c != static_cast<unsigned char>(kControlByte) ? 1 : TextUnitLength(text, i);
}

// The first place at or after `from` where needle starts on a unit boundary: never inside a two-byte
// character (a trail byte may be 0x5C or 0x5D) nor among a control code's parameter bytes.
size_t FindUnit(std::string_view text, std::string_view needle, size_t from = 0) {
  for (size_t i = 0; i < text.size(); i += UnitAt(text, i)) {
    if (i >= from && text[i] == needle[0] && text.substr(i, needle.size()) == needle) return i;
  }
  return npos;
}

// The same search from `boundary`, which must be a unit boundary, so that the text before it is not walked
// again. With `resume`, also a unit boundary from which a later search finds the first occurrence once the
// text from the found place on has been replaced: the text before it is unchanged and held no occurrence,
// so a new one can only start within needle.size() - 1 bytes before that place.
size_t FindUnitAt(std::string_view text, std::string_view needle, size_t boundary, size_t* resume = nullptr) {
  constexpr size_t kRecent = 8;  // more boundaries than the longest needle has bytes
  size_t recent[kRecent];
  size_t seen = 0;
  for (size_t i = boundary; i < text.size(); i += UnitAt(text, i)) {
    if (text[i] == needle[0] && text.substr(i, needle.size()) == needle) {
      if (resume) {
        *resume = boundary;
        for (size_t k = 0; k < std::min(seen, kRecent); ++k) {
          const size_t before = recent[(seen - 1 - k) % kRecent];
          if (before + needle.size() <= i) {
            *resume = before;
            break;
          }
        }
      }
      return i;
    }
    recent[seen++ % kRecent] = i;
  }
  return npos;
}

// The number at pos as atoi reads it: blanks, an optional sign, digits; anything else gives 0. Values past
// the int range saturate.
int32_t ReadNumber(std::string_view text, size_t pos) {
  size_t i = pos;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value <= 3000000000LL) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void ReportPlain(const std::string& message) { ReportError(message, std::string(), std::string()); }

}  // namespace

int32_t DatabaseReference::Id() const {
  return VariableIdFrom64(int64_t{base} + int64_t{type} * 1000000 + int64_t{data} * 100 + content);
}

namespace {

constexpr std::string_view kDbOpenings[3] = {"\\udb[", "\\cdb[", "\\sdb["};
constexpr int32_t kDbBases[3] = {IdRange::UserDb, IdRange::VariableDb, IdRange::SystemDb};

// The colons, the closing bracket and the numbers of the reference of kind `kind` whose opening starts at
// pos, a unit boundary (so that the searches from it find what a search from the start finds). True when
// the reference has its closing bracket.
bool ReadDatabaseReference(std::string_view text, size_t pos, int kind, DatabaseReference& reference) {
  size_t colon1 = FindUnitAt(text, ":", pos);
  if (colon1 == npos) {
    ReportPlain(kMissingDbColon);
    colon1 = pos + 1;
  }
  // The opening's backslash and a colon are units of one byte: the place after either is a boundary.
  size_t colon2 = FindUnitAt(text, ":", colon1 + 1);
  if (colon2 == npos) {
    ReportPlain(kMissingDbColon);
    colon2 = colon1 + 1;
  }
  size_t end = FindUnitAt(text, "]", pos);
  const bool closed = end != npos;
  if (!closed) {
    ReportPlain(kMissingEndDb);
    end = colon2 + 1;
  }
  reference.begin = pos;
  reference.end = end;
  reference.base = kDbBases[kind];
  reference.type = ReadNumber(text, pos + kDbOpenings[kind].size());
  reference.data = ReadNumber(text, colon1 + 1);
  reference.content = ReadNumber(text, colon2 + 1);
  return closed;
}

// A unit boundary from which a search resumes, with the unit boundaries right before it, oldest first: the
// last `count` of them, or every one from the start of the text when fromStart.
struct SearchPoint {
  static constexpr size_t kKept = 8;
  size_t at = 0;
  std::array<size_t, kKept> before{};
  size_t count = 0;
  bool fromStart = true;
};

// The longest needle that a search from a resume point (below) may look for.
constexpr size_t kLongestResumedNeedle = 5;

// The first place at or after point.at where needle starts on a unit boundary; npos when there is none. The
// text before point.at must hold no occurrence on a unit boundary. When one is found, *resume becomes a
// point before it from which a later search (for any needle up to kLongestResumedNeedle bytes) still finds
// the first occurrence once the text from the found place on has been replaced: the text before that place
// is unchanged, and an occurrence that starts before the resume point ends before that place, so there was
// none. The point keeps the boundaries right before it, so that the next resume point can be found among
// the boundaries that the next search walks; when too few are known, the resume point is the text's start.
size_t FindUnitFrom(std::string_view text, std::string_view needle, const SearchPoint& point, SearchPoint* resume) {
  constexpr size_t kKept = SearchPoint::kKept;
  constexpr size_t kReach = kLongestResumedNeedle - 1;  // the bytes an occurrence reaches past its start
  // The last kKept boundaries known before the place looked at, in a ring.
  std::array<size_t, kKept> ring;
  size_t seen = 0;
  for (size_t k = 0; k < point.count; ++k) ring[seen++ % kKept] = point.before[k];
  for (size_t i = point.at; i < text.size(); i += UnitAt(text, i)) {
    if (text[i] == needle[0] && text.substr(i, needle.size()) == needle) {
      *resume = SearchPoint();
      const size_t kept = std::min(seen, kKept);
      const bool reachesStart = point.fromStart && seen <= kKept;
      // The nearest boundary at least kReach bytes before i that keeps kReach boundaries before it.
      for (size_t j = kept; j-- > 0;) {
        const size_t boundary = ring[(seen - kept + j) % kKept];
        if (boundary + kReach > i) continue;
        if (!reachesStart && j < kReach) break;
        resume->at = boundary;
        resume->count = j;
        resume->fromStart = reachesStart;
        for (size_t m = 0; m < j; ++m) resume->before[m] = ring[(seen - kept + m) % kKept];
        break;
      }
      return i;
    }
    ring[seen++ % kKept] = i;
  }
  return npos;
}

// Whether needle can start on a unit boundary from `from` (a boundary) on, in a text whose bytes from
// `until` on are an unchanged rest that held no occurrence on its boundaries and began on one, and in which
// no occurrence that starts before `from` can reach the changed bytes: true when needle starts on a boundary
// before `until`, or when the units from `from` do not end exactly at `until` (the rest is then walked in
// units other than those it had).
bool MayStartBefore(std::string_view text, std::string_view needle, size_t from, size_t until) {
  size_t i = from;
  for (; i < until; i += UnitAt(text, i)) {
    if (text[i] == needle[0] && text.substr(i, needle.size()) == needle) return true;
  }
  return i != until;
}

}  // namespace

bool FindDatabaseReference(std::string_view text, size_t from, DatabaseReference& reference, bool leftmost) {
  size_t pos = npos;
  int kind = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t found = FindUnit(text, kDbOpenings[k], from);
    if (found < pos) {
      pos = found;
      kind = k;
      if (!leftmost) break;
    }
  }
  if (pos == npos) return false;
  ReadDatabaseReference(text, pos, kind, reference);
  return true;
}

namespace {

// The text under expansion, with a gap where it was last changed: the bytes before the gap and those after it
// lie apart in one buffer, so that a replacement moves only the bytes between it and the previous change
// instead of the whole rest of the text. The replacements of one kind come one after another through the
// text, so that the gap travels through it about once per kind.
class GapText {
 public:
  explicit GapText(std::string text) : buffer_(std::move(text)) {}

  size_t size() const { return gap_ + buffer_.size() - gapEnd_; }
  char At(size_t index) const { return index < gap_ ? buffer_[index] : buffer_[gapEnd_ + index - gap_]; }

  // The text from some place at or before `from` to its end, in one piece, with that place.
  struct Tail {
    std::string_view text;
    size_t base;
  };
  Tail From(size_t from) {
    if (from < gap_) MoveGap(from);
    return {std::string_view(buffer_).substr(gapEnd_), gap_};
  }

  // Replaces the `length` bytes at pos (which must lie in the text) with replacement.
  void Replace(size_t pos, size_t length, std::string_view replacement) {
    MoveGap(pos);
    gapEnd_ += length;
    if (gapEnd_ - gap_ < replacement.size()) Widen(replacement.size());
    if (!replacement.empty()) std::memcpy(buffer_.data() + gap_, replacement.data(), replacement.size());
    gap_ += replacement.size();
  }

  std::string Take() && {
    MoveGap(size());
    buffer_.resize(gap_);
    return std::move(buffer_);
  }

 private:
  void MoveGap(size_t to) {
    if (gap_ == gapEnd_) {
      gap_ = gapEnd_ = to;
    } else if (to < gap_) {
      const size_t count = gap_ - to;
      std::memmove(buffer_.data() + gapEnd_ - count, buffer_.data() + to, count);
      gap_ = to;
      gapEnd_ -= count;
    } else if (to > gap_) {
      const size_t count = to - gap_;
      std::memmove(buffer_.data() + gap_, buffer_.data() + gapEnd_, count);
      gap_ = to;
      gapEnd_ += count;
    }
  }

  // Makes the gap hold at least `needed` bytes, with room for as much growth again as half the text, so that
  // a text that grows by long values is copied a few times, not once per value.
  void Widen(size_t needed) {
    const size_t width = needed + size() / 2 + 64;
    std::string wider;
    wider.reserve(size() + width);
    wider.append(buffer_, 0, gap_);
    wider.append(width, '\0');
    wider.append(buffer_, gapEnd_, std::string::npos);
    gapEnd_ = gap_ + width;
    buffer_.swap(wider);
  }

  std::string buffer_;
  size_t gap_ = 0;     // the bytes before the gap are the text's first gap_ bytes
  size_t gapEnd_ = 0;  // the rest of the text lies from here to the buffer's end
};

struct Expansion {
  GapText text;
  int32_t eventId;
  int32_t commonEventId;
  int32_t originMapId;
  size_t startLength = 0;
  int replacements = 0;
  int reentries = 0;
  bool capped = false;
  // Where the search for each display escape resumes (see ReplaceOneDisplayEscape); npos when the text
  // holds none of it.
  std::array<size_t, 19> escapeSearchFrom{};

  // The searches and reads below look at the text from a place on, as the helpers above do on a whole text.
  size_t Find(std::string_view needle, size_t from, size_t* resume = nullptr) {
    const GapText::Tail tail = text.From(from);
    const size_t found = FindUnitAt(tail.text, needle, from - tail.base, resume);
    if (found == npos) return npos;
    if (resume) *resume += tail.base;
    return found + tail.base;
  }
  // A search point's positions, made relative to the tail's place or back.
  static SearchPoint Shifted(SearchPoint point, size_t base, bool back) {
    point.at = back ? point.at + base : point.at - base;
    for (size_t k = 0; k < point.count; ++k) point.before[k] = back ? point.before[k] + base : point.before[k] - base;
    return point;
  }
  size_t FindFrom(std::string_view needle, const SearchPoint& point, SearchPoint* resume) {
    // The boundaries kept before the point are oldest first: the tail starts at or before the first.
    const GapText::Tail tail = text.From(point.count > 0 ? std::min(point.before[0], point.at) : point.at);
    const size_t found = FindUnitFrom(tail.text, needle, Shifted(point, tail.base, false), resume);
    if (found == npos) return npos;
    // A resume point that reaches the text's start is one of the whole text (a tail that starts there).
    if (!resume->fromStart) *resume = Shifted(*resume, tail.base, true);
    return found + tail.base;
  }
  bool ReadReference(size_t pos, int kind, DatabaseReference& reference) {
    const GapText::Tail tail = text.From(pos);
    const bool closed = ReadDatabaseReference(tail.text, pos - tail.base, kind, reference);
    reference.begin += tail.base;
    reference.end += tail.base;
    return closed;
  }
  bool MayStartBeforeIn(std::string_view needle, size_t from, size_t until) {
    const GapText::Tail tail = text.From(from);
    return MayStartBefore(tail.text, needle, from - tail.base, until - tail.base);
  }
  int32_t Number(size_t pos) {
    const GapText::Tail tail = text.From(std::min(pos, text.size()));
    return ReadNumber(tail.text, pos - tail.base);
  }

  // Counts one replacement; false (reported once) past the cap on replacements or on the text's length.
  bool Allow() {
    if (capped) return false;
    if (++replacements > kMaxValueReplacements) {
      capped = true;
      ReportPlain(FormatInterpreterText(kTooManyReplacements, kMaxValueReplacements));
      return false;
    }
    return true;
  }

  // The end of an escape that opens at pos: its closing "]", or pos + 1 (after a report) when it has none.
  size_t ClosingBracket(size_t pos, const char* missingText) {
    const size_t close = Find("]", pos);
    if (close != npos) return close;
    ReportPlain(missingText);
    return pos + 1;
  }

  // A value that brings back an escape of its own kind is resolved again: counts those; false (reported
  // once, like too many replacements) past kMaxReentrantValues, since only a value holding its own escape
  // comes back that often, and each round would only grow the text.
  bool AllowReentry(std::string_view value, std::initializer_list<std::string_view> openings) {
    for (std::string_view opening : openings) {
      if (FindUnit(value, opening) == npos) continue;
      if (++reentries <= kMaxReentrantValues) return true;
      replacements = kMaxValueReplacements;
      Allow();
      return false;
    }
    return true;
  }

  void Replace(size_t pos, size_t end, std::string_view replacement) {
    const size_t length = std::min(end - pos + 1, text.size() - pos);
    if (text.size() - length + replacement.size() > std::max(startLength, kMaxExpandedTextBytes)) {
      // A value that brings its own escape back grows the text each round: stop before it grows past bounds.
      replacements = kMaxValueReplacements;
      Allow();
      return;
    }
    text.Replace(pos, length, replacement);
  }

  // One kind of value escape with a single number after its opening.
  template <typename ValueOf>
  void NumberKind(std::string_view opening, const char* missingText, ValueOf valueOf) {
    size_t from = 0;
    for (;;) {
      const size_t pos = Find(opening, from, &from);
      if (pos == npos || !Allow()) return;
      const size_t end = ClosingBracket(pos, missingText);
      const int32_t n = Number(pos + opening.size());
      const std::string value = valueOf(n);
      if (!AllowReentry(value, {opening})) return;
      Replace(pos, end, value);
    }
  }

  void SpareVariableKind() {
    size_t from = 0;
    for (;;) {
      const size_t pos = Find("\\v", from, &from);
      if (pos == npos || !Allow()) return;
      const size_t end = ClosingBracket(pos, kMissingEndVSpare);
      const int32_t set = Number(pos + 2);
      const int32_t n = Number(pos + 4);
      const int64_t id = int64_t{IdRange::NormalVariable} + int64_t{set} * 100000 + n;
      Replace(pos, end, std::to_string(Variables.GetInt(VariableIdFrom64(id))));
    }
  }

  // The three database kinds are one: each round takes the first "\\udb[", else the first "\\cdb[", else the
  // first "\\sdb[". Each kind's search resumes where the text can have changed since it last looked (none:
  // the kind is not in the text), so that a round does not walk the text from its start.
  void DatabaseKind() {
    std::array<std::optional<SearchPoint>, 3> from;
    from.fill(SearchPoint());
    for (;;) {
      size_t pos = npos;
      int kind = 0;
      SearchPoint resume;
      for (int k = 0; k < 3 && pos == npos; ++k) {
        if (!from[k]) continue;
        pos = FindFrom(kDbOpenings[k], *from[k], &resume);
        if (pos == npos) from[k].reset();
        kind = k;
      }
      if (pos == npos) return;
      DatabaseReference reference;
      const bool closed = ReadReference(pos, kind, reference);
      if (!Allow()) return;
      const int32_t cell = reference.Id();
      std::string value = Variables.GetString(cell);
      if (value == kNoStringText) value = std::to_string(Variables.GetInt(cell));
      if (!AllowReentry(value, {"\\udb[", "\\cdb[", "\\sdb["})) return;
      Replace(reference.begin, reference.end, value);
      // The kind found has no occurrence before the place found; every kind may have one from the resume
      // point on. A kind that the text did not hold can only have one that starts among the new bytes (or
      // just before them), as long as the rest after its closing bracket keeps its units.
      const size_t changedEnd = pos + value.size();
      from[kind] = resume;
      for (size_t k = 0; k < from.size(); ++k) {
        std::optional<SearchPoint>& point = from[k];
        if (!point) {
          if (closed && !MayStartBeforeIn(kDbOpenings[k], resume.at, std::min(changedEnd, text.size()))) continue;
          point = resume;
        } else if (point->at > resume.at) {
          point = resume;
        }
      }
    }
  }

  void Pass1() {
    NumberKind("\\v[", kMissingEndV, [](int32_t n) {
      return std::to_string(Variables.GetInt(VariableIdFrom64(int64_t{IdRange::NormalVariable} + n)));
    });
    SpareVariableKind();
    NumberKind("\\self[", kMissingEndSelf, [this](int32_t n) {
      Variables.mapOverride = originMapId;
      const int64_t id = int64_t{IdRange::MapEventSelf} + int64_t{eventId} * 10 + n;
      return std::to_string(Variables.GetInt(VariableIdFrom64(id)));
    });
    NumberKind("\\cself[", kMissingEndCself, [this](int32_t n) {
      const int32_t id = VariableIdFrom64(int64_t{IdRange::CommonSelf} + int64_t{commonEventId} * 100 + n);
      if (n >= 5 && n <= 9) return Variables.GetString(id);
      return std::to_string(Variables.GetInt(id));
    });
    DatabaseKind();
    NumberKind("\\s[", kMissingEndS, [](int32_t n) {
      return Variables.GetString(VariableIdFrom64(int64_t{IdRange::StringVariable} + n));
    });
  }

  // --- pass 2 ---

  static void ProtectBackslashes(std::string& text) {
    for (size_t i = 0; i < text.size();) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
        text[i] = kControlByte;
        text[i + 1] = static_cast<char>(TextControlCode::Backslash);
        i += 2;
        continue;
      }
      i += TextUnitLength(text, i);
    }
  }

  static void RemoveCarriageReturns(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      const size_t length = TextUnitLength(text, i);
      if (!(length == 1 && text[i] == '\r')) out.append(text, i, length);
      i += length;
    }
    text.swap(out);
  }

  // A leading "@" line: its number goes to system variable 0 and the line is removed. False when the text
  // does not begin with "@".
  bool TakeTagLine() {
    if (text.size() == 0 || text.At(0) != '@') return false;
    const size_t lineFeed = Find("\n", 0);
    if (lineFeed == npos) {
      // Each "@" is a unit of its own: without a line feed, every leading "@" goes, one after another.
      size_t count = 1;
      while (count < text.size() && text.At(count) == '@') ++count;
      text.Replace(0, count, {});
      return true;
    }
    const size_t between = lineFeed - 1;
    int32_t number = 0;
    if (between <= 9) {
      number = ReadNumber(text.From(0).text.substr(1, between), 0);
    } else {
      ReportPlain(kTagLineNotNumber);
    }
    Variables.SetInt(IdRange::SystemVariable, number);
    text.Replace(0, lineFeed + 1, {});
    return true;
  }

  static std::string Code(TextControlCode code) { return {kControlByte, static_cast<char>(code)}; }
  static char Biased(int64_t value) { return static_cast<char>(static_cast<uint8_t>(value + kParameterBias)); }
  static std::string Code1(TextControlCode code, char parameter) { return Code(code) + parameter; }
  static std::string Code2(TextControlCode code, int64_t value) {
    return Code(code) + Biased(value / 256) + Biased(value % 256);
  }

  enum class Kind { Color, FontFace, FontSize, LineHeight, Plain, LetterSpacing, Speed, LineSpacing, Icon };
  struct DisplayEscape {
    std::string_view opening;
    Kind kind;
    TextControlCode code;
    const char* missingText;  // for escapes that take a number in brackets
  };

  // Replaces the first display escape (kinds tried in their fixed order); false when none is left.
  bool ReplaceOneDisplayEscape() {
    static const DisplayEscape kEscapes[] = {
        {"\\c[", Kind::Color, TextControlCode::Color, kMissingEndC},
        {"\\font[", Kind::FontFace, TextControlCode::FontFace, kMissingEndF},
        {"\\f[", Kind::FontSize, TextControlCode::FontSize, kMissingEndF},
        {"\\m[", Kind::LineHeight, TextControlCode::LineHeight, kMissingEndM},
        {"\\E", Kind::Plain, TextControlCode::EdgeOn, nullptr},
        {"\\N", Kind::Plain, TextControlCode::EdgeOff, nullptr},
        {"\\-[", Kind::LetterSpacing, TextControlCode::LetterSpacing, kMissingEndSpacing},
        {"\\r[", Kind::Plain, TextControlCode::Ruby, nullptr},
        {"\\>", Kind::Plain, TextControlCode::InstantOn, nullptr},
        {"\\<", Kind::Plain, TextControlCode::InstantOff, nullptr},
        {"\\sp[", Kind::Speed, TextControlCode::Speed, kMissingEndSp},
        {"\\.", Kind::Plain, TextControlCode::ShortWait, nullptr},
        {"\\!", Kind::Plain, TextControlCode::WaitForKey, nullptr},
        {"\\^", Kind::Plain, TextControlCode::AutoClose, nullptr},
        {"\\space[", Kind::LineSpacing, TextControlCode::LineSpacing, kMissingEndSpace},
        {"<L>", Kind::Plain, TextControlCode::AlignLeft, nullptr},
        {"<C>", Kind::Plain, TextControlCode::AlignCenter, nullptr},
        {"<R>", Kind::Plain, TextControlCode::AlignRight, nullptr},
        {"\\i[", Kind::Icon, TextControlCode::Icon, kMissingEndI},
    };
    static_assert(std::size(kEscapes) == std::tuple_size_v<decltype(escapeSearchFrom)>);
    // No escape of a kind starts before its search position, a unit boundary. A replacement turns whole
    // units from its place on into control-code units, which no escape's opening matches, and leaves the
    // units after them as they were: it creates no escape, and only the searches that had gone past its
    // place need to look again from there.
    for (size_t k = 0; k < std::size(kEscapes); ++k) {
      const DisplayEscape& escape = kEscapes[k];
      if (escapeSearchFrom[k] == npos) continue;
      const size_t pos = Find(escape.opening, escapeSearchFrom[k]);
      if (pos == npos) {
        escapeSearchFrom[k] = npos;
        continue;
      }
      if (!Allow()) return false;
      for (size_t& from : escapeSearchFrom) {
        if (from != npos) from = std::min(from, pos);
      }
      escapeSearchFrom[k] = pos;
      if (escape.kind == Kind::Plain) {
        text.Replace(pos, escape.opening.size(), Code(escape.code));
        return true;
      }
      const size_t end = ClosingBracket(pos, escape.missingText);
      const int64_t n = Number(pos + escape.opening.size());
      std::string replacement;
      switch (escape.kind) {
        case Kind::Color: {
          int64_t color = n;
          if (color > 200) {
            ReportError(kColorAbove200, FormatErrorLocation(), FormatInterpreterText(kColorAbove200Detail, static_cast<int>(n)));
            color = 200;
          }
          replacement = Code1(escape.code, Biased(std::max<int64_t>(color, 0)));
          break;
        }
        case Kind::FontFace:
          if (n >= 4) ReportPlain(kFontOutOfRange);
          replacement = Code1(escape.code, static_cast<char>(static_cast<uint8_t>(n)));
          break;
        case Kind::FontSize:
        case Kind::LineHeight:
          replacement = Code1(escape.code, Biased(std::clamp<int64_t>(n, 1, 240)));
          break;
        case Kind::LetterSpacing: {
          uint8_t spacing = static_cast<uint8_t>(n);
          if (n == 0) spacing = 255;
          if (n == 13) spacing = 12;
          replacement = Code1(escape.code, static_cast<char>(spacing));
          break;
        }
        case Kind::Speed:
        case Kind::LineSpacing: {
          int64_t v = escape.kind == Kind::Speed ? n : n + 32000;
          v = std::min<int64_t>(v, 60000);
          if (v <= 0) v = 65535;
          replacement = Code2(escape.code, v);
          break;
        }
        case Kind::Icon:
          replacement = Code2(escape.code, n <= 0 ? 0 : std::min<int64_t>(n, 999));
          break;
        case Kind::Plain:
          break;
      }
      Replace(pos, end, replacement);
      return true;
    }
    return false;
  }

  void Pass2() {
    std::string whole = std::move(text).Take();
    ProtectBackslashes(whole);
    // Once: removing a tag line or replacing an escape leaves every other unit as it was and brings no
    // carriage return back.
    RemoveCarriageReturns(whole);
    text = GapText(std::move(whole));
    for (;;) {
      if (TakeTagLine()) {
        escapeSearchFrom.fill(0);  // the text has moved
        continue;
      }
      if (!ReplaceOneDisplayEscape()) return;
    }
  }
};

}  // namespace

std::string ExpandMessageText(std::string_view text, int32_t eventId, int32_t commonEventId, int32_t originMapId,
                              bool raw) {
  Expansion expansion{GapText(std::string(text)), eventId, commonEventId, originMapId, text.size()};
  expansion.Pass1();
  if (!raw && !expansion.capped) expansion.Pass2();
  return std::move(expansion.text).Take();
}

std::string RevertControlCodes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = TextUnitLength(text, i);
    if (text[i] == kControlByte && length >= 2) {
      switch (static_cast<TextControlCode>(text[i + 1])) {
        case TextControlCode::Backslash: out += '\\'; break;
        case TextControlCode::Color: break;
        case TextControlCode::EdgeOn: out += "\\E"; break;
        case TextControlCode::EdgeOff: out += "\\N"; break;
        default: out.append(text, i, length); break;
      }
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}
