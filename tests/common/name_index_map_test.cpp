// The name-to-index map compares names as bytes.
#include <gtest/gtest.h>

#include "common/name_index_map.h"

namespace {

TEST(NameIndexMapTest, FindsSetsAndErases) {
  NameIndexMap map;
  EXPECT_EQ(map.Find("a"), -1);
  map.Set("\x83\x5C", 3);  // ソ
  map.Set("A", 1);
  map.Set("a", 2);
  EXPECT_EQ(map.Find("\x83\x5C"), 3);
  EXPECT_EQ(map.Find("A"), 1);  // letter case matters
  EXPECT_EQ(map.Find("a"), 2);
  map.Set("a", 5);
  EXPECT_EQ(map.Find("a"), 5);
  EXPECT_EQ(map.Size(), 3u);
  EXPECT_TRUE(map.Erase("A"));
  EXPECT_FALSE(map.Erase("A"));
  EXPECT_EQ(map.Find("A"), -1);
  map.Clear();
  EXPECT_EQ(map.Size(), 0u);
}

}  // namespace
