// Feeds arbitrary bytes to the standard MIDI file readers: the event walker (every event it hands out
// lies inside the bytes) and the position-to-tick conversion.
#include <cstdint>
#include <cstdlib>

#include "platform/midi_file.h"
#include "sound/midi_timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t lastTick = -1;
  int lastTrack = -1;
  ForEachMidiEvent(data, size, [&](int track, const MidiEvent& event) {
    if (event.length > 0 && (event.data < data || event.data + event.length > data + size)) std::abort();
    if (track < lastTrack || (track == lastTrack && event.tick < lastTick)) std::abort();
    lastTrack = track;
    lastTick = event.tick;
  });
  for (int64_t ms : {int64_t{0}, int64_t{1}, int64_t{1500}, int64_t{1} << 40}) {
    if (MidiTickAtMilliseconds(data, size, ms) < -1) std::abort();
  }
  return 0;
}
