#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_cursor.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(ByteCursor, ReadsLittleEndianFields) {
  auto image = Bytes({0xFE, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF});
  ByteCursor c(image);
  int8_t b;
  uint16_t w;
  int32_t i;
  int32_t m;
  ASSERT_TRUE(c.ReadI8(b));
  ASSERT_TRUE(c.ReadU16(w));
  ASSERT_TRUE(c.ReadI32(i));
  ASSERT_TRUE(c.ReadI32(m));
  EXPECT_EQ(b, -2);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(i, 0x12345678);
  EXPECT_EQ(m, -1);
  EXPECT_TRUE(c.AtEnd());
  EXPECT_FALSE(c.Overrun());
}

TEST(ByteCursor, String32Forms) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    std::string value;
    int32_t offsetAfter;
  };
  const Case cases[] = {
      {Bytes({1, 0, 0, 0, 0}), true, "", 5},                           // the empty string
      {Bytes({4, 0, 0, 0, 'a', 'b', 'c', 0}), true, "abc", 8},         // text and its NUL
      {Bytes({5, 0, 0, 0, 'a', 0, 'c', 'd', 0, 9}), true, "a", 9},     // early NUL: the cursor passes all L
      {Bytes({3, 0, 0, 0, 'x', 'y', 'z'}), true, "xyz", 7},            // no NUL at all keeps all L bytes
      {Bytes({0, 0, 0, 0, 0}), false, "", 0},                          // length 0 is damage
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0}), false, "", 0},              // negative length
      {Bytes({9, 0, 0, 0, 'a', 0}), false, "", 0},                     // runs past the end
      {Bytes({2, 0, 0}), false, "", 0},                                // length itself cut off
  };
  for (const Case& k : cases) {
    ByteCursor c(k.bytes);
    std::string s = "unchanged";
    EXPECT_EQ(c.ReadString32(s), k.ok);
    EXPECT_EQ(c.Overrun(), !k.ok);
    EXPECT_EQ(c.Offset(), k.offsetAfter);
    if (k.ok) {
      EXPECT_EQ(s, k.value);
    }
  }
}

TEST(ByteCursor, String8Forms) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    std::string value;
    int32_t offsetAfter;
  };
  std::vector<uint8_t> full255{255};
  full255.insert(full255.end(), 255, 'q');
  const Case cases[] = {
      {Bytes({3, 'h', 'i', 0}), true, "hi", 4},             // text and its NUL
      {Bytes({1, 0}), true, "", 2},                          // the empty string
      {Bytes({0, 'z'}), true, "", 1},                        // length 0: empty, no text bytes
      {Bytes({4, 'a', 0, 'c', 0}), true, "a", 5},            // early NUL: the cursor passes all L
      {Bytes({3, 'x', 'y', 'z'}), true, "xy", 4},            // no NUL: the last byte is the NUL's place
      {full255, true, std::string(254, 'q'), 256},           // the longest text the form holds
      {Bytes({5, 'a', 0}), false, "", 0},                    // runs past the end
      {Bytes({}), false, "", 0},                             // length itself missing
  };
  for (const Case& k : cases) {
    ByteCursor c(k.bytes);
    std::string s = "unchanged";
    EXPECT_EQ(c.ReadString8(s), k.ok) << k.value;
    EXPECT_EQ(c.Overrun(), !k.ok);
    EXPECT_EQ(c.Offset(), k.offsetAfter);
    if (!k.ok) continue;
    EXPECT_EQ(s, k.value);
    // Whatever reads can be written back and reads the same.
    std::vector<uint8_t> written;
    ByteCursor w(&written);
    ASSERT_TRUE(w.WriteString8(s));
    ByteCursor r(written);
    std::string back;
    ASSERT_TRUE(r.ReadString8(back));
    EXPECT_EQ(back, s);
  }
}

TEST(ByteCursor, FourByteReadAtTheEnd) {
  auto image = Bytes({0, 1, 2, 3, 4, 5, 6});
  ByteCursor exact(image);
  ASSERT_TRUE(exact.Seek(3));
  int32_t v;
  EXPECT_TRUE(exact.ReadI32(v));
  EXPECT_EQ(exact.Offset(), exact.End());
  EXPECT_FALSE(exact.Overrun());

  ByteCursor shortBy1(image);
  ASSERT_TRUE(shortBy1.Seek(4));
  v = 77;
  EXPECT_FALSE(shortBy1.ReadI32(v));
  EXPECT_TRUE(shortBy1.Overrun());
  EXPECT_EQ(shortBy1.Offset(), 4);
  EXPECT_EQ(v, 77);
  // The flag is sticky until cleared.
  uint8_t b;
  EXPECT_FALSE(shortBy1.ReadU8(b));
  shortBy1.ClearOverrun();
  EXPECT_TRUE(shortBy1.ReadU8(b));
  EXPECT_EQ(b, 4);
}

TEST(ByteCursor, CountsAreCheckedBeforeAllocating) {
  // count 0: nothing to read, the next field follows
  auto zero = Bytes({0, 0, 0, 0, 7});
  ByteCursor c(zero);
  int32_t n = -5;
  ASSERT_TRUE(c.ReadCount(n, 4));
  EXPECT_EQ(n, 0);
  uint8_t next;
  ASSERT_TRUE(c.ReadU8(next));
  EXPECT_EQ(next, 7);

  struct Case {
    std::vector<uint8_t> bytes;
    int64_t minBytes;
    bool ok;
  };
  const Case cases[] = {
      {Bytes({2, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}), 4, true},
      {Bytes({3, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}), 4, false},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 1, false},  // negative
      {Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0}), 1, false},
      {Bytes({0xFF, 0xFF, 0xFF, 0x3F}), 4, false},  // would overflow a 32-bit product
      {Bytes({100, 0, 0, 0}), 0, true},             // elements of no bytes draw on the budget
      {Bytes({0xFF, 0xFF, 0xFF, 0x7F}), 0, false},  // more than the budget
  };
  for (const Case& k : cases) {
    ByteCursor cur(k.bytes);
    int32_t count = -1;
    EXPECT_EQ(cur.ReadCount(count, k.minBytes), k.ok) << k.bytes.size();
    EXPECT_EQ(cur.Overrun(), !k.ok);
    if (!k.ok) {
      EXPECT_EQ(cur.Offset(), 0);
    }
  }
}

TEST(ByteCursor, EmptyElementBudgetIsPerImage) {
  std::vector<uint8_t> none;
  ByteCursor c(none);
  EXPECT_TRUE(c.CheckCount(ByteCursor::kEmptyElementBudget, 0));
  EXPECT_FALSE(c.CheckCount(1, 0));
  c.SetImage(none);
  EXPECT_TRUE(c.CheckCount(1, 0));
}

TEST(ByteCursor, SeekOutsideFails) {
  auto image = Bytes({1, 2});
  ByteCursor c(image);
  EXPECT_TRUE(c.Seek(2));
  EXPECT_FALSE(c.Seek(3));
  EXPECT_TRUE(c.Overrun());
  c.ClearOverrun();
  EXPECT_FALSE(c.Seek(-1));
}

TEST(ByteCursor, WritesGrowTheBufferAndReadBack) {
  std::vector<uint8_t> buffer;
  ByteCursor w(&buffer);
  ASSERT_TRUE(w.WriteU8(0xC1));
  ASSERT_TRUE(w.WriteI32(-2));
  ASSERT_TRUE(w.WriteU16(0xBEEF));
  ASSERT_TRUE(w.WriteString32(""));
  ASSERT_TRUE(w.WriteString32("abc"));
  ASSERT_TRUE(w.WriteString8("xy"));
  EXPECT_FALSE(w.WriteString8(std::string(255, 'a')));
  EXPECT_EQ(buffer, Bytes({0xC1, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 1, 0, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 3,
                           'x', 'y', 0}));
  // Writing inside the buffer overwrites; past its end extends it with zeros first.
  ASSERT_TRUE(w.Seek(1));
  ASSERT_TRUE(w.WriteI32(5));
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(buffer.size(), 24u);

  ByteCursor r(buffer);
  uint8_t b;
  int32_t i;
  uint16_t u;
  std::string s1, s2, s3;
  ASSERT_TRUE(r.ReadU8(b) && r.ReadI32(i) && r.ReadU16(u) && r.ReadString32(s1) && r.ReadString32(s2) &&
              r.ReadString8(s3));
  EXPECT_EQ(i, 5);
  EXPECT_EQ(s2, "abc");
  EXPECT_EQ(s3, "xy");
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteCursor, WritingOnAReadOnlyImageFails) {
  auto image = Bytes({1, 2, 3});
  ByteCursor c(image);
  EXPECT_FALSE(c.WriteU8(9));
  EXPECT_TRUE(c.Overrun());
  EXPECT_EQ(image[0], 1);
}

TEST(ByteCursor, DbCursorSelectionIsRestored) {
  EXPECT_EQ(DbUseSaveCursor, 0);
  EXPECT_EQ(&DbRecordCursor(), &DataFileCursor);
  {
    DbSaveCursorScope scope;
    EXPECT_EQ(&DbRecordCursor(), &SaveCursor);
  }
  EXPECT_EQ(DbUseSaveCursor, 0);
  EXPECT_EQ(&DbRecordCursor(), &DataFileCursor);
}

}  // namespace
