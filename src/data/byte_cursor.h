#pragma once
// Byte cursors: a data file or a save held whole in memory, read or written field by field.
//
// All fields are little-endian. Every read checks that the item ends within the image: a read that would
// pass the end sets the overrun flag, copies nothing, leaves the offset where it was and returns false.
// The flag is sticky: while it is set every further read fails too, so a reader may check once at the end
// of a run of reads. Counts and lengths are checked against the bytes that remain before anything is
// allocated (ReadCount, CheckCount); a negative count or a string length below 1 is damage and fails the
// same way.
//
// Writes go into a growing buffer (SetBuffer): a write past the end extends the buffer with zero bytes
// first, so the writer never needs to size the image in advance.
//
// Forms:
//   byte      1 byte
//   uint16    2 bytes
//   int32     4 bytes, two's complement; counts, lengths and offsets are int32
//   string32  int32 L (counting a terminating NUL), then L bytes; the value is the bytes before the first
//             NUL among them. Writers store the text's length + 1 and the text with its NUL.
//   string8   the same with an 8-bit length.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ByteCursor {
 public:
  ByteCursor() = default;
  // Reads over bytes owned by the caller; they must outlive the reading.
  explicit ByteCursor(std::span<const uint8_t> image) { SetImage(image); }
  // Reads from and writes into a buffer owned by the caller.
  explicit ByteCursor(std::vector<uint8_t>* buffer) { SetBuffer(buffer); }

  // Points the cursor at an image to read (offset 0, overrun cleared). Images of 2 GiB and more cannot be
  // addressed with int32 offsets: the cursor then holds nothing and is marked overrun.
  void SetImage(std::span<const uint8_t> image);
  // Points the cursor at a growing buffer (offset 0, overrun cleared).
  void SetBuffer(std::vector<uint8_t>* buffer);
  // Detaches from any image.
  void Clear();

  const uint8_t* Data() const { return buffer_ ? buffer_->data() : image_; }
  // The number of valid bytes.
  int32_t End() const { return buffer_ ? static_cast<int32_t>(buffer_->size()) : end_; }
  int32_t Offset() const { return offset_; }
  int32_t Remaining() const { return End() - offset_; }
  bool AtEnd() const { return offset_ >= End(); }
  // Moves to a position from 0 to End(); false (and overrun) outside.
  bool Seek(int64_t offset);

  bool Overrun() const { return overrun_; }
  void ClearOverrun() { overrun_ = false; }
  // Marks the image as damaged: the same as an overrun.
  void Fail() { overrun_ = true; }

  // The length of the item copied last.
  int32_t LastItemLength() const { return lastItemLength_; }

  // --- reads ---
  bool ReadBytes(void* destination, int64_t n);
  bool Skip(int64_t n);
  bool ReadU8(uint8_t& value);
  bool ReadI8(int8_t& value);
  bool ReadU16(uint16_t& value);
  bool ReadI16(int16_t& value);
  bool ReadI32(int32_t& value);
  bool ReadU32(uint32_t& value);
  // L bytes of text; the value is the bytes before the first NUL (all L bytes are consumed).
  bool ReadText(int64_t length, std::string& value);
  // string32: a length below 1 is damage.
  bool ReadString32(std::string& value);
  // string8: a length of 0 is the empty text; the text is at most length - 1 bytes (without a NUL
  // among the bytes, the last one is dropped), so every text read can be written back.
  bool ReadString8(std::string& value);
  // The same three reads, the value pointing into the image (valid while the image is).
  bool ReadText(int64_t length, std::string_view& value);
  bool ReadString32(std::string_view& value);
  bool ReadString8(std::string_view& value);
  // An int32 count of elements each taking at least minElementBytes bytes: negative, or more elements than
  // the remaining bytes can hold, is damage (the offset is left before the count).
  bool ReadCount(int32_t& count, int64_t minElementBytes);
  // The same test for a count already known. Elements that take no bytes at all draw on a budget of
  // kEmptyElementBudget per image instead, so that a damaged count cannot make a reader allocate without
  // limit.
  bool CheckCount(int64_t count, int64_t minElementBytes);
  static constexpr int64_t kEmptyElementBudget = 1 << 16;

  // --- writes (buffer mode only; on a read-only image they fail and mark the cursor) ---
  bool WriteBytes(const void* source, int64_t n);
  bool WriteU8(uint8_t value);
  bool WriteI8(int8_t value) { return WriteU8(static_cast<uint8_t>(value)); }
  bool WriteU16(uint16_t value);
  bool WriteI16(int16_t value) { return WriteU16(static_cast<uint16_t>(value)); }
  bool WriteI32(int32_t value);
  bool WriteU32(uint32_t value) { return WriteI32(static_cast<int32_t>(value)); }
  // The text up to its first NUL, then a NUL (no length).
  bool WriteText(std::string_view text);
  // string32: length + 1, the text, a NUL.
  bool WriteString32(std::string_view text);
  // string8: length + 1, the text, a NUL; false (nothing written) when the text is longer than 254 bytes.
  bool WriteString8(std::string_view text);

 private:
  bool Fits(int64_t n) const { return n >= 0 && n <= static_cast<int64_t>(End()) - offset_; }

  const uint8_t* image_ = nullptr;
  int32_t end_ = 0;
  std::vector<uint8_t>* buffer_ = nullptr;
  int32_t offset_ = 0;
  int32_t lastItemLength_ = 0;
  bool overrun_ = false;
  int64_t emptyBudget_ = kEmptyElementBudget;
};

// The two global cursors: one for the data files, one for the save image.
extern ByteCursor DataFileCursor;
extern ByteCursor SaveCursor;

// While 1, database record readers and writers that are not handed a cursor use SaveCursor; while 0,
// DataFileCursor. The save's variable-database section sets it around its own work (use
// DbSaveCursorScope so that it is restored on every way out).
extern uint8_t DbUseSaveCursor;
ByteCursor& DbRecordCursor();

class DbSaveCursorScope {
 public:
  DbSaveCursorScope() : previous_(DbUseSaveCursor) { DbUseSaveCursor = 1; }
  ~DbSaveCursorScope() { DbUseSaveCursor = previous_; }
  DbSaveCursorScope(const DbSaveCursorScope&) = delete;
  DbSaveCursorScope& operator=(const DbSaveCursorScope&) = delete;

 private:
  uint8_t previous_;
};
