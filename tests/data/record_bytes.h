#pragma once
// Assembles little-endian fields by hand for the command, common-event, map and tile-set tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace recordtest {

class ByteBuilder {
 public:
  ByteBuilder& U8(int v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  ByteBuilder& Raw(std::initializer_list<int> values) {
    for (int v : values) U8(v);
    return *this;
  }
  ByteBuilder& I32(int64_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8(static_cast<int>((u >> (8 * i)) & 0xFF));
    return *this;
  }
  // string32: length counting the NUL, the text, the NUL.
  ByteBuilder& S32(const std::string& text) {
    I32(static_cast<int64_t>(text.size()) + 1);
    for (char c : text) U8(static_cast<uint8_t>(c));
    return U8(0);
  }
  // string8.
  ByteBuilder& S8(const std::string& text) {
    U8(static_cast<int>(text.size()) + 1);
    for (char c : text) U8(static_cast<uint8_t>(c));
    return U8(0);
  }
  ByteBuilder& Append(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }

  std::vector<uint8_t> bytes;
};

}  // namespace recordtest
