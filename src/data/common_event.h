#pragma once
// Common events: numbered command lists that belong to no map, read from "BasicData\CommonEvent.dat".
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/event_command.h"

struct CommonEvent {
  // Equal to the index in CommonEvents after loading.
  int32_t number = 0;
  std::string name;
  // Low 4 bits: start kind (0 only when called, 1 autorun, 2 parallel while the condition holds,
  // 3 parallel); high 4 bits: the comparison operator of the condition.
  uint8_t trigger = 0x20;
  int32_t conditionVariable = 2000000;
  int32_t compareValue = 0;
  // The fields below the command list are kept as read and not used while the game runs.
  std::array<uint8_t, 2> spareBytes{};
  std::vector<EventCommand> commands;
  std::vector<uint8_t> byteList{0};
  std::string memo;
  std::vector<std::string> strings = std::vector<std::string>(10);
  std::vector<uint8_t> bytes = std::vector<uint8_t>(10);
  std::vector<std::vector<std::string>> stringLists = std::vector<std::vector<std::string>>(10);
  std::vector<std::vector<int32_t>> intLists = std::vector<std::vector<int32_t>>(10);
  std::vector<int32_t> integers = std::vector<int32_t>(5);

  CommonEvent();
  // Inserts a default command at position, clamped to the list.
  void InsertDefaultCommand(int position);
  // Reads one common event from DataFileCursor. A wrong middle or end marker is reported and reading
  // goes on; false only when a count is negative or the data ends before the record does.
  bool Read();

  bool operator==(const CommonEvent&) const = default;
};

// Record markers of CommonEvent.dat.
constexpr uint8_t CommonEventFileMarker = 0x8F;
constexpr uint8_t CommonEventShortRecordMarker = 0x8E;

struct CommonEventList {
  std::vector<CommonEvent> events = std::vector<CommonEvent>(10);

  CommonEventList() { Resize(10); }
  // Makes the list count long (new entries default) and numbers every entry by its index.
  void Resize(int32_t count);
  int32_t Count() const { return static_cast<int32_t>(events.size()); }

  // Reads "Data\" + path (relative to the game folder). False when the file is missing (after a
  // message box), not a common-event file or damaged; entries read before a failure stay.
  bool Load(const std::string& path);
  // The same over a file image already in memory; name is the one shown in a failed check.
  bool LoadImage(std::span<const uint8_t> image, const std::string& name);
  // The same over an image that the reader may change (it is unscrambled in place).
  bool LoadImage(std::vector<uint8_t>&& image, const std::string& name);

  bool operator==(const CommonEventList&) const = default;
};

// The game's common events.
extern CommonEventList CommonEvents;
