/*
 * Implements the byte cursor declared in data/byte_cursor.h and the global cursors. A cursor reads
 * from a caller's span, or reads and writes a caller's vector, keeping one int32 offset. Every
 * read and write funnels through Fits or WriteBytes, which set the sticky overrun flag on failure.
 * String and count reads rewind to before their length or count field when the value is rejected.
 * DbRecordCursor picks between the two globals on each call by DbUseSaveCursor.
 */
#include "data/byte_cursor.h"

#include <cstring>
#include <limits>

ByteCursor DataFileCursor;
ByteCursor SaveCursor;
uint8_t DbUseSaveCursor = 0;

// The choice is made at each call, so a reference kept across a change of DbUseSaveCursor still
// names the cursor chosen when it was taken.
ByteCursor& DbRecordCursor() { return DbUseSaveCursor ? SaveCursor : DataFileCursor; }

namespace {
// Images and written buffers are capped at the largest int32 so every offset and End() fits the
// int32_t fields.
constexpr int64_t kMaxImage = std::numeric_limits<int32_t>::max();
}

void ByteCursor::SetImage(std::span<const uint8_t> image) {
  buffer_ = nullptr;
  offset_ = 0;
  lastItemLength_ = 0;
  // The zero-byte element budget is refilled for each new image, so it bounds one image's counts,
  // not the whole run.
  emptyBudget_ = kEmptyElementBudget;
  // A span of 2^31 bytes is over the cap: the cursor keeps no data and starts overrun, so every
  // read fails at once.
  if (image.size() > static_cast<size_t>(kMaxImage)) {
    image_ = nullptr;
    end_ = 0;
    overrun_ = true;
    return;
  }
  image_ = image.data();
  end_ = static_cast<int32_t>(image.size());
  overrun_ = false;
}

void ByteCursor::SetBuffer(std::vector<uint8_t>* buffer) {
  image_ = nullptr;
  end_ = 0;
  buffer_ = buffer;
  offset_ = 0;
  lastItemLength_ = 0;
  emptyBudget_ = kEmptyElementBudget;
  // A null buffer starts the cursor overrun; writes would fail anyway on the null buffer_ check in
  // WriteBytes.
  overrun_ = buffer == nullptr || buffer->size() > static_cast<size_t>(kMaxImage);
}

void ByteCursor::Clear() {
  image_ = nullptr;
  end_ = 0;
  buffer_ = nullptr;
  offset_ = 0;
  lastItemLength_ = 0;
  // Unlike the two Set calls, Clear also leaves the overrun flag cleared.
  overrun_ = false;
  emptyBudget_ = kEmptyElementBudget;
}

bool ByteCursor::Seek(int64_t offset) {
  // Seeking to End() itself is allowed and leaves AtEnd() true; a set flag blocks even a valid
  // seek.
  if (overrun_ || offset < 0 || offset > End()) {
    overrun_ = true;
    return false;
  }
  offset_ = static_cast<int32_t>(offset);
  return true;
}

bool ByteCursor::ReadBytes(void* destination, int64_t n) {
  // Fits does its arithmetic in int64, so a huge n cannot wrap past the bound.
  if (overrun_ || !Fits(n)) {
    overrun_ = true;
    return false;
  }
  // Only copies record their length; Skip leaves LastItemLength unchanged.
  lastItemLength_ = static_cast<int32_t>(n);
  // Zero-length reads skip memcpy, which must not be handed the null Data() of a cleared cursor.
  if (n > 0) std::memcpy(destination, Data() + offset_, static_cast<size_t>(n));
  offset_ += static_cast<int32_t>(n);
  return true;
}

bool ByteCursor::Skip(int64_t n) {
  if (overrun_ || !Fits(n)) {
    overrun_ = true;
    return false;
  }
  offset_ += static_cast<int32_t>(n);
  return true;
}

bool ByteCursor::ReadU8(uint8_t& value) { return ReadBytes(&value, 1); }

bool ByteCursor::ReadI8(int8_t& value) {
  uint8_t b;
  if (!ReadBytes(&b, 1)) return false;
  value = static_cast<int8_t>(b);
  return true;
}

bool ByteCursor::ReadU16(uint16_t& value) {
  uint8_t b[2];
  if (!ReadBytes(b, 2)) return false;
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ByteCursor::ReadI16(int16_t& value) {
  uint16_t v;
  if (!ReadU16(v)) return false;
  value = static_cast<int16_t>(v);
  return true;
}

bool ByteCursor::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  // Bytes 01 00 00 80 give 0x80000001, which ReadI32 turns into a negative value.
  value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
          (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool ByteCursor::ReadI32(int32_t& value) {
  uint32_t v;
  if (!ReadU32(v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ByteCursor::ReadText(int64_t length, std::string_view& value) {
  if (overrun_ || !Fits(length)) {
    overrun_ = true;
    return false;
  }
  lastItemLength_ = static_cast<int32_t>(length);
  const char* start = reinterpret_cast<const char*>(Data() + offset_);
  const void* nul = length > 0 ? std::memchr(start, 0, static_cast<size_t>(length)) : nullptr;
  // With length 5 over "ab\0cd" the value is "ab" and the offset still moves 5.
  size_t textLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : static_cast<size_t>(length);
  value = std::string_view(start, textLength);
  offset_ += static_cast<int32_t>(length);
  return true;
}

bool ByteCursor::ReadString32(std::string_view& value) {
  // Saved so that a rejected length leaves the offset before the length field, as ReadCount does
  // for counts.
  int32_t before = offset_;
  int32_t length;
  if (!ReadI32(length)) return false;
  // ReadText fails for lengths past the end; lengths of 0 or below are rejected here, and ReadText
  // is not reached.
  if (length < 1 || !ReadText(length, value)) {
    offset_ = before;
    overrun_ = true;
    return false;
  }
  return true;
}

bool ByteCursor::ReadString8(std::string_view& value) {
  int32_t before = offset_;
  uint8_t length;
  if (!ReadU8(length)) return false;
  if (!ReadText(length, value)) {
    offset_ = before;
    overrun_ = true;
    return false;
  }
  // The length byte counts the NUL, so the text holds at most length - 1 bytes; bytes with no NUL
  // among them lose the last one, which is where the NUL belongs.
  if (length > 0 && value.size() == length) value.remove_suffix(1);
  return true;
}

bool ByteCursor::ReadText(int64_t length, std::string& value) {
  std::string_view view;
  if (!ReadText(length, view)) return false;
  value.assign(view);
  return true;
}

bool ByteCursor::ReadString32(std::string& value) {
  std::string_view view;
  if (!ReadString32(view)) return false;
  value.assign(view);
  return true;
}

bool ByteCursor::ReadString8(std::string& value) {
  std::string_view view;
  if (!ReadString8(view)) return false;
  value.assign(view);
  return true;
}

bool ByteCursor::CheckCount(int64_t count, int64_t minElementBytes) {
  if (overrun_ || count < 0) {
    overrun_ = true;
    return false;
  }
  // With 10 bytes left and 4-byte elements, 10 / 4 = 2, so a count of 3 fails; the division rounds
  // down to whole elements.
  if (minElementBytes > 0) {
    // count * minElementBytes <= Remaining(), without overflow.
    if (count > Remaining() / minElementBytes) {
      overrun_ = true;
      return false;
    }
    return true;
  }
  // The budget is shared by every zero-byte count of the image: after a count of 40000, 25536
  // remain and a second 40000 fails.
  if (count > emptyBudget_) {
    overrun_ = true;
    return false;
  }
  emptyBudget_ -= count;
  return true;
}

bool ByteCursor::ReadCount(int32_t& count, int64_t minElementBytes) {
  int32_t before = offset_;
  int32_t value;
  if (!ReadI32(value)) return false;
  if (!CheckCount(value, minElementBytes)) {
    offset_ = before;
    return false;
  }
  count = value;
  return true;
}

bool ByteCursor::WriteBytes(const void* source, int64_t n) {
  // Checks the write's end, not the buffer size, against the cap; image mode fails here because
  // buffer_ is null.
  if (!buffer_ || n < 0 || static_cast<int64_t>(offset_) + n > kMaxImage) {
    overrun_ = true;
    return false;
  }
  size_t needed = static_cast<size_t>(offset_) + static_cast<size_t>(n);
  // Seek keeps the offset within the buffer, so this only appends; a write after seeking back
  // overwrites in place.
  if (buffer_->size() < needed) buffer_->resize(needed, 0);
  lastItemLength_ = static_cast<int32_t>(n);
  if (n > 0) std::memcpy(buffer_->data() + offset_, source, static_cast<size_t>(n));
  offset_ += static_cast<int32_t>(n);
  return true;
}

bool ByteCursor::WriteU8(uint8_t value) { return WriteBytes(&value, 1); }

bool ByteCursor::WriteU16(uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return WriteBytes(b, 2);
}

bool ByteCursor::WriteI32(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  return WriteBytes(b, 4);
}

namespace {
std::string_view UpToNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}
}  // namespace

bool ByteCursor::WriteText(std::string_view text) {
  text = UpToNul(text);
  const uint8_t zero = 0;
  // The NUL is a second write, attempted only when the text write succeeded.
  return WriteBytes(text.data(), static_cast<int64_t>(text.size())) && WriteBytes(&zero, 1);
}

bool ByteCursor::WriteString32(std::string_view text) {
  text = UpToNul(text);
  // Keeps text.size() + 1 within int32 for the length field.
  if (text.size() >= static_cast<size_t>(kMaxImage)) {
    overrun_ = true;
    return false;
  }
  // "abc" is stored as the int32 4, then a, b, c and 0: eight bytes.
  return WriteI32(static_cast<int32_t>(text.size() + 1)) && WriteText(text);
}

bool ByteCursor::WriteString8(std::string_view text) {
  text = UpToNul(text);
  // 254 + 1 is the largest length a byte holds; this failure leaves the overrun flag as it was.
  if (text.size() > 254) return false;
  return WriteU8(static_cast<uint8_t>(text.size() + 1)) && WriteText(text);
}
