// The General MIDI synthesizer: FluidSynth, reached with dlopen so that its absence only costs the music.
// The synthesizer is an extra source of the mixer: it renders on the audio thread, driven by the mixer's
// callback, and the sequencer follows the samples rendered (no timer thread of its own).
//
// The sound font is read on a worker thread into a synthesizer that nothing else sees yet; the finished
// synthesizer is handed to the mixer under the mixer lock in one short step. The audio thread therefore
// never reads the disk and never waits while the font loads. The worker reads the file through our own
// callbacks, which give up as soon as a close asks them to, so that shutting down during a load is quick.
// A close waits for the worker only for a moment: a worker still inside the library after that (which
// has long stretches that nothing can interrupt) is left to end on its own, with a load of its own that
// it never hands over, so that quitting never waits for the library.
//
// The synthesizer plays only pieces in their playable form (PlayableMidiFile): every track ends and the
// piece lasts at least about one block of output. Our own sequencer plays them: the events of a piece are
// read into one list, in the order they are due, on the thread that asks for the piece; the audio thread
// sends the synthesizer the events that are due and renders, in one call, up to the synthesizer's block
// in which the next one falls due (an event takes effect at the start of a block, so this is as exact as
// sending it at its frame), up to 1,024 frames ahead of the mixer, whose slices of a block then take
// what was rendered: the synthesizer is asked for long spans, which cost less than short ones. The audio
// thread renders with the mixer lock held, so what it does for one block is bounded by a constant,
// whatever the file: it sends at most kWorkBurst events (a new pass counts as one, a reset of the channels
// as kResetWork) at once and kWorkPerStep more for every 64 frames; a piece more crowded than that plays
// late, and slower, instead of holding the lock. Real pieces stay far below it.
//
// A pass of a piece that starts inside it (a start from a later position, every pass after the first of a
// piece with a loop mark, the piece moved to a rebuilt synthesizer) starts on reset channels with what
// the events before it leave on them, collapsed on the thread that asks for the piece into a few events a
// channel (ChannelStateAt), so that the first note comes as soon as the piece played from the top would
// bring it there. The reset messages are done by direct calls on the piece's channels, never by the
// synthesizer's own reset, which would drop the instruments held and read them again on the audio thread.

// Only the instruments the pieces use are read: the synthesizer loads an instrument's samples when a
// channel selects it and lets them go when no channel holds it any more. Before the synthesizer is handed
// over, the worker finds every instrument the known pieces select and holds each on a channel of its own
// above the sixteen a piece plays on, so that a piece's instrument changes never load anything on the
// audio thread. A piece that needs instruments the synthesizer in use does not hold is prepared by
// building the synthesizer again in the background; it starts once that one is handed over.
//
// The frames come first: the worker takes its steps (a piece of the file read, an instrument held) while
// the frame loop sleeps between frames, so that on a processor it shares with the loop it does not run in
// the middle of a frame; a loop that does not sleep for long lets it go on regardless (idle_time.h).
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/idle_time.h"
#include "platform/midi_file.h"
#include "platform/sound.h"

namespace {

// The library's types, opaque to us.
struct fluid_settings_t;
struct fluid_synth_t;
struct fluid_sfloader_t;

constexpr int kFluidOk = 0;
constexpr int kFluidFailed = -1;
constexpr int kLogLevels = 5;  // panic, error, warning, information, debugging
constexpr int kMelodicChannel = 0, kDrumChannel = 1;
// The channels a piece plays on, and the ones that hold instruments after them.
constexpr int kPieceChannels = 16;
constexpr int kSynthChannels = 256;

using SfOpen = void* (*)(const char*);
using SfRead = int (*)(void*, long long, void*);
using SfSeek = int (*)(void*, long long, int);
using SfClose = int (*)(void*);
using SfTell = long long (*)(void*);

struct FluidApi {
  fluid_settings_t* (*newSettings)();
  void (*deleteSettings)(fluid_settings_t*);
  int (*settingsSetNum)(fluid_settings_t*, const char*, double);
  int (*settingsSetInt)(fluid_settings_t*, const char*, int);
  int (*settingsSetStr)(fluid_settings_t*, const char*, const char*);
  fluid_synth_t* (*newSynth)(fluid_settings_t*);
  void (*deleteSynth)(fluid_synth_t*);
  int (*synthSfload)(fluid_synth_t*, const char*, int);
  int (*synthWriteFloat)(fluid_synth_t*, int, void*, int, int, void*, int, int);
  int (*synthNoteOn)(fluid_synth_t*, int, int, int);
  int (*synthNoteOff)(fluid_synth_t*, int, int);
  int (*synthCc)(fluid_synth_t*, int, int, int);
  int (*synthProgramChange)(fluid_synth_t*, int, int);
  int (*synthChannelPressure)(fluid_synth_t*, int, int);
  int (*synthPitchBend)(fluid_synth_t*, int, int);
  int (*synthSysex)(fluid_synth_t*, const char*, int, char*, int*, int*, int);
  int (*synthAllNotesOff)(fluid_synth_t*, int);
  int (*synthSetChannelType)(fluid_synth_t*, int, int);
  int (*synthGetCc)(fluid_synth_t*, int, int, int*);
  int (*synthPitchWheelSens)(fluid_synth_t*, int, int);
  int (*synthGetPitchWheelSens)(fluid_synth_t*, int, int*);
  int (*synthGetProgram)(fluid_synth_t*, int, int*, int*, int*);
  int (*synthGetPitchBend)(fluid_synth_t*, int, int*);
  // Optional: older libraries lack key pressure, the log switch or file callbacks of this shape.
  int (*synthKeyPressure)(fluid_synth_t*, int, int, int);
  void* (*setLogFunction)(int, void*, void*);
  fluid_sfloader_t* (*newDefaultLoader)(fluid_settings_t*);
  int (*loaderSetCallbacks)(fluid_sfloader_t*, SfOpen, SfRead, SfSeek, SfTell, SfClose);
  void (*synthAddLoader)(fluid_synth_t*, fluid_sfloader_t*);
};

struct LibraryName {
  const char* name;
  bool wideFileCallbacks;  // its file callbacks take 64-bit counts and offsets
};
const LibraryName kLibraryNames[] = {
    {"libfluidsynth.so.3", true}, {"libfluidsynth.so.2", false}, {"libfluidsynth.so", false}};

const std::vector<std::string> kDefaultSoundFonts = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// How loud the synthesizer is made before the gain applies: FluidSynth's own gain, chosen from real
// songs with the General MIDI font played at full master volume. At 0.25 (12 dB under the library's
// unit gain) the loudest of them peaks 1.6 dB under full scale, below the mixer's output stage, and songs
// that also come recorded as Ogg Vorbis play as loud as their recording at volume 100 (a median difference
// of 0 dB); at 1, 20 of 42 songs passed full scale, the loudest by 10.5 dB (bench/music_level_bench).
constexpr double kSynthGain = 0.25;
// The sequencer sends what is due before every step of this many frames (the synthesizer's own block).
// An event sent while the synthesizer is inside a block takes effect at the next one.
constexpr int kSynthBlockFrames = 64;
// The most frames rendered in one call (the mixer asks for a few hundred at a time).
constexpr int kMostFramesAtOnce = 1024;
// The work the sequencer may do at once, and more for every 64 frames rendered (kMidiEventBurst, sound.h).
constexpr int kWorkBurst = kMidiEventBurst;
constexpr int kWorkPerStep = kMidiEventsPerStep;
constexpr int kWorkStepFrames = 64;
// What resetting the piece's channels counts as (a few calls a channel).
constexpr int kResetWork = 16;
static_assert(kResetWork <= kWorkBurst, "a reset fits in the burst");
// How long a close waits for the worker to give up before it leaves the worker to end on its own.
constexpr auto kCloseWait = std::chrono::milliseconds(25);
// The sound font is named to the library under this prefix, which no file path can follow, so that only
// our loader opens it: the library's built-in loader, which it tries after ours fails (for example because
// a close asked our reads to stop), cannot read the whole font again where nothing can stop it.
constexpr char kOurFontPrefix[] = "/dev/null";
// The worker reads the sound font in pieces of this size, looking for a close between them.
constexpr size_t kReadPiece = size_t{1} << 20;

enum class LoadState { Idle, Loading, Ready, Failed };

using MidiBytes = std::shared_ptr<const std::vector<uint8_t>>;

// A piece as the sequencer plays it: the events of every track in the order they are due (by tick; at one
// tick, track by track), the bytes of its system-exclusive messages beside them.
struct Sequence {
  struct Event {
    uint32_t tick;
    uint8_t status;
    // A channel message's data bytes; for a system-exclusive message, `first` is 1 when it resets the
    // channels (IsResetMessage).
    uint8_t first, second;
    // A tempo change: microseconds a quarter note. A system-exclusive message: where its bytes start in
    // `sysex` (without the leading 0xF0 and the closing 0xF7), and how many there are.
    uint32_t value, length;
  };
  // Where a pass of the piece starts: the tick, the first event at or after it, the tempo there and what
  // the events before it leave on the channels, collapsed (ChannelStateAt). A pass that starts inside the
  // piece starts on channels reset to their initial state; a pass from the top after the first plays on
  // the channels as the pass before left them.
  struct PassStart {
    int64_t tick = 0;
    size_t first = 0;
    uint32_t tempo = kDefaultMidiTempo;
    std::vector<Event> setup;
  };
  std::vector<Event> events;
  std::vector<uint8_t> sysex;
  int64_t length = 0;  // in ticks: a pass is over once it has sent its events and played this long
  int division = 0;
  // Where every pass after the first starts: the last loop mark (controller 111), or the top.
  PassStart loop;
  // The looped part sounds nothing (no note from the mark on, or it lasts less than
  // kMinPlayableMidiMicroseconds): the piece falls silent after its first pass.
  bool silentAfterFirstPass = false;
};
using SequenceRef = std::shared_ptr<const Sequence>;

constexpr uint8_t kLoopMarkController = 111;

// General MIDI System On (and its second level), the GS reset (any device) and the XG System On (any
// device number), as the sequence holds them.
bool IsResetMessage(const uint8_t* m, size_t n) {
  if (n >= 4 && m[0] == 0x7E && m[2] == 0x09 && (m[3] == 0x01 || m[3] == 0x03)) return true;
  if (n >= 8 && m[0] == 0x41 && m[2] == 0x42 && m[3] == 0x12 && m[4] == 0x40 && m[5] == 0x00 && m[6] == 0x7F &&
      m[7] == 0x00) {
    return true;
  }
  return n >= 7 && m[0] == 0x43 && (m[1] & 0xF0) == 0x10 && m[2] == 0x4C && m[3] == 0x00 && m[4] == 0x00 &&
         m[5] == 0x7E && m[6] == 0x00;
}

// --- the state a piece leaves on the channels ---

// What the events before a tick leave behind, as few events as do the same: per channel the bank and
// program, the last value of every controller, the bend and the channel pressure, the data entries of
// each RPN or NRPN with the selection they were made under, and the selection in force; the
// system-exclusive messages (each distinct one at its last place; nothing of the channels from before the
// last reset) and the tempo. They keep their order, so that a controller reset or a system-exclusive
// message acts on what came before it as it did. Notes and key pressure are left out: nothing sounds at a
// pass's start. The result is bounded by the channels, not by the file: data entries beyond
// kMaxCollapsedEntries parameters a channel and system-exclusive messages beyond kMaxCollapsedSysex keep
// their latest ones.
constexpr size_t kMaxCollapsedEntries = 32;
constexpr size_t kMaxCollapsedSysex = 128;
constexpr size_t kMaxSelection = 4;  // the selection events kept a channel (an NRPN may take several LSBs)

Sequence::PassStart ChannelStateAt(const Sequence& sequence, int64_t tick) {
  using Event = Sequence::Event;
  Sequence::PassStart start;
  start.tick = tick;
  const std::vector<Event>& events = sequence.events;
  start.first = static_cast<size_t>(
      std::lower_bound(events.begin(), events.end(), tick, [](const Event& e, int64_t t) { return e.tick < t; }) -
      events.begin());
  // The selection a channel's data entries go to: its selection events since the last MSB of one.
  using Selection = std::vector<std::pair<uint8_t, uint8_t>>;
  struct Channel {
    uint8_t bankMsb = 0, bankLsb = 0;
    Selection selection;
    bool selectionTouched = false;
  };
  Channel channels[kPieceChannels];
  // The last place of each kind of event (a controller, the program, the bend ...), by channel.
  constexpr int kProgramSlot = 128, kBendSlot = 129, kPressureSlot = 130, kSlots = 131;
  std::vector<size_t> last(static_cast<size_t>(kPieceChannels) * kSlots, SIZE_MAX);
  // Program changes with the bank they were made under; data entries with their selection.
  std::vector<std::pair<uint8_t, uint8_t>> bankAt(start.first);
  std::map<std::pair<int, Selection>, size_t> entries[kPieceChannels];  // (controller, selection) -> place
  std::vector<Selection> selectionAt(start.first);
  std::map<std::string_view, size_t> sysex;  // bytes -> last place
  size_t lastReset = SIZE_MAX;
  auto forgetChannels = [&] {
    std::fill(last.begin(), last.end(), SIZE_MAX);
    for (int c = 0; c < kPieceChannels; ++c) {
      channels[c] = Channel{};
      entries[c].clear();
    }
  };
  for (size_t i = 0; i < start.first; ++i) {
    const Event& e = events[i];
    if (e.status == 0xFF) {
      start.tempo = e.value;
      continue;
    }
    if (e.status == 0xF0) {
      if (e.first) {
        lastReset = i;
        forgetChannels();
      } else {
        sysex[std::string_view(reinterpret_cast<const char*>(sequence.sysex.data() + e.value), e.length)] = i;
      }
      continue;
    }
    const int channel = e.status & 0x0F;
    Channel& ch = channels[channel];
    size_t* slots = &last[static_cast<size_t>(channel) * kSlots];
    switch (e.status & 0xF0) {
      case 0xC0:
        slots[kProgramSlot] = i;
        bankAt[i] = {ch.bankMsb, ch.bankLsb};
        break;
      case 0xD0:
        slots[kPressureSlot] = i;
        break;
      case 0xE0:
        slots[kBendSlot] = i;
        break;
      case 0xB0:
        switch (e.first) {
          case 0:
            ch.bankMsb = e.second;
            slots[0] = i;
            break;
          case 32:
            ch.bankLsb = e.second;
            slots[32] = i;
            break;
          case 99:
          case 101:
            ch.selection.assign(1, {e.first, e.second});
            ch.selectionTouched = true;
            break;
          case 98:
          case 100:
            if (ch.selection.size() == kMaxSelection) ch.selection.erase(ch.selection.begin());
            ch.selection.emplace_back(e.first, e.second);
            ch.selectionTouched = true;
            break;
          case 6:
          case 38:
          case 96:
          case 97:
            entries[channel][{e.first, ch.selection}] = i;
            selectionAt[i] = ch.selection;
            break;
          case 120:
          case 123:
            break;  // sounds and notes off: nothing sounds
          case 121:
            ch.selection.clear();  // the controllers' reset leaves no parameter selected
            slots[121] = i;
            break;
          case 125:
          case 127:
            slots[e.first - 1] = i;  // omni on / poly: the same setting as omni off / mono
            break;
          default:
            slots[e.first] = i;
        }
        break;
      default:
        break;  // notes and key pressure
    }
  }
  // The places kept, in order, and how each goes out.
  enum class Out { Plain, Program, Entry };
  std::vector<std::pair<size_t, Out>> kept;
  for (size_t i : last) {
    if (i == SIZE_MAX) continue;
    kept.emplace_back(i, (events[i].status & 0xF0) == 0xC0 ? Out::Program : Out::Plain);
  }
  for (auto& channelEntries : entries) {
    std::vector<size_t> places;
    for (const auto& [key, i] : channelEntries) places.push_back(i);
    std::sort(places.begin(), places.end());
    const size_t from = places.size() > kMaxCollapsedEntries ? places.size() - kMaxCollapsedEntries : 0;
    for (size_t k = from; k < places.size(); ++k) kept.emplace_back(places[k], Out::Entry);
  }
  {
    std::vector<size_t> places;
    for (const auto& [bytes, i] : sysex) places.push_back(i);
    std::sort(places.begin(), places.end());
    const size_t from = places.size() > kMaxCollapsedSysex ? places.size() - kMaxCollapsedSysex : 0;
    for (size_t k = from; k < places.size(); ++k) kept.emplace_back(places[k], Out::Plain);
  }
  if (lastReset != SIZE_MAX) kept.emplace_back(lastReset, Out::Plain);
  std::sort(kept.begin(), kept.end());

  auto controller = [&](const Event& e, uint8_t number, uint8_t value) {
    start.setup.push_back(Event{static_cast<uint32_t>(tick), static_cast<uint8_t>(0xB0 | (e.status & 0x0F)), number,
                                value, 0, 0});
  };
  // A selection, or none (both kinds of parameter at their null value).
  auto select = [&](const Event& e, const Selection& selection) {
    if (selection.empty()) {
      for (uint8_t number : {99, 98, 101, 100}) controller(e, number, 127);
    }
    for (const auto& [number, value] : selection) controller(e, number, value);
  };
  for (const auto& [i, how] : kept) {
    const Event& e = events[i];
    if (how == Out::Program) {
      controller(e, 0, bankAt[i].first);
      controller(e, 32, bankAt[i].second);
    } else if (how == Out::Entry) {
      select(e, selectionAt[i]);
    }
    start.setup.push_back(e);
    start.setup.back().tick = static_cast<uint32_t>(tick);
  }
  // The selection in force, for the data entries still to come.
  for (int c = 0; c < kPieceChannels; ++c) {
    if (channels[c].selectionTouched) select(Event{0, static_cast<uint8_t>(0xB0 | c), 0, 0, 0, 0}, channels[c].selection);
  }
  return start;
}

// How long the piece plays from `from` to `to` ticks, starting at `tempo`, in microseconds.
double MicrosecondsBetween(const Sequence& sequence, size_t first, int64_t from, int64_t to, uint32_t tempo) {
  double microseconds = 0;
  int64_t tick = from;
  for (size_t i = first; i < sequence.events.size() && sequence.events[i].tick < to; ++i) {
    const Sequence::Event& e = sequence.events[i];
    if (e.status != 0xFF) continue;
    microseconds += static_cast<double>(e.tick - tick) * tempo / sequence.division;
    tick = e.tick;
    tempo = e.value;
  }
  return microseconds + static_cast<double>(to - tick) * tempo / sequence.division;
}

// The sequence of a standard MIDI file of `length` ticks; nothing without a division in ticks.
SequenceRef Sequenced(const std::vector<uint8_t>& file, int64_t length) {
  const int division = ReadMidiDivision(file.data(), file.size());
  if (division <= 0 || (division & 0x8000)) return nullptr;
  auto sequence = std::make_shared<Sequence>();
  sequence->division = division;
  sequence->length = length;
  ForEachMidiEvent(file.data(), file.size(), [&](int, const MidiEvent& event) {
    Sequence::Event out{static_cast<uint32_t>(event.tick), event.status, 0, 0, 0, 0};
    if (event.status == 0xFF) {
      const auto tempo = MidiTempoOf(event);
      if (!tempo) return;
      out.value = *tempo;
    } else if (event.status == 0xF0) {
      size_t bytes = event.length;
      if (bytes > 0 && event.data[bytes - 1] == 0xF7) --bytes;
      if (bytes == 0 || bytes > INT32_MAX) return;
      out.first = IsResetMessage(event.data, bytes) ? 1 : 0;
      out.value = static_cast<uint32_t>(sequence->sysex.size());
      out.length = static_cast<uint32_t>(bytes);
      sequence->sysex.insert(sequence->sysex.end(), event.data, event.data + bytes);
    } else if (event.status < 0xF0) {
      out.first = event.data[0] & 0x7F;
      out.second = event.length > 1 ? event.data[1] & 0x7F : 0;
    } else {
      return;
    }
    sequence->events.push_back(out);
  });
  std::stable_sort(sequence->events.begin(), sequence->events.end(),
                   [](const Sequence::Event& a, const Sequence::Event& b) { return a.tick < b.tick; });
  // The loop: from the last mark, when there is one inside the piece.
  int64_t mark = 0;
  for (const Sequence::Event& e : sequence->events) {
    if ((e.status & 0xF0) == 0xB0 && e.first == kLoopMarkController) mark = e.tick;
  }
  mark = std::min(mark, length);
  if (mark > 0) {
    sequence->loop = ChannelStateAt(*sequence, mark);
    const auto& events = sequence->events;
    const bool notes = std::any_of(events.begin() + static_cast<std::ptrdiff_t>(sequence->loop.first), events.end(),
                                   [](const Sequence::Event& e) { return (e.status & 0xF0) == 0x90 && e.second > 0; });
    sequence->silentAfterFirstPass =
        !notes || MicrosecondsBetween(*sequence, sequence->loop.first, mark, length, sequence->loop.tempo) <
                      static_cast<double>(kMinPlayableMidiMicroseconds);
  }
  return sequence;
}

// A piece to play: its file in its playable form, its sequence, and where its first pass starts.
struct PieceToPlay {
  MidiBytes file;
  SequenceRef sequence;
  Sequence::PassStart first;
};

// An instrument as a piece selects it: the channel's kind, the bank select values and the program.
struct Instrument {
  bool drums;
  uint8_t bankMsb, bankLsb, program;
  bool operator<(const Instrument& o) const {
    return std::tie(drums, bankMsb, bankLsb, program) < std::tie(o.drums, o.bankMsb, o.bankLsb, o.program);
  }
};

// What one worker reads the sound font with: its own copy, so that a worker left to end on its own after
// a close uses nothing a later open changes.
struct LoadJob {
  FluidApi api{};
  bool fileCallbacks = false;
  std::string soundFont;
  int rate = 0;
  std::function<void()> readHook;
  std::atomic<bool> cancel{false};  // set under the mixer lock: the worker hands nothing over once it is set
  std::chrono::steady_clock::time_point began;  // when the worker began the synthesizer it builds
  std::mutex doneLock;
  std::condition_variable doneChanged;
  bool done = false;

  void MarkDone() {
    {
      std::lock_guard<std::mutex> hold(doneLock);
      done = true;
    }
    doneChanged.notify_all();
  }
  bool AwaitDone(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(doneLock);
    return doneChanged.wait_for(hold, timeout, [this] { return done; });
  }
};

// Workers that have not ended yet, those left to end on their own included.
std::atomic<int> runningWorkers{0};

struct SynthState {
  // Set on the main thread while no worker runs.
  void* library = nullptr;
  FluidApi api{};
  bool fileCallbacks = false;
  std::vector<std::string> soundFonts = kDefaultSoundFonts;
  std::string soundFont;  // the one found by OpenMidiSynth
  bool opened = false;

  // The worker. It runs while `working` is set; a request to build again (`rebuild`, guarded by the mixer
  // lock) made while it runs is taken up by the same worker.
  std::thread worker;
  std::shared_ptr<LoadJob> job;  // the worker's; guarded by the mixer lock
  bool started = false;  // the first load was asked for; guarded by the mixer lock
  bool working = false;  // guarded by the mixer lock
  bool rebuild = false;  // guarded by the mixer lock
  std::function<void()> readHook;  // tests: called before every piece of the font read
  bool playUnprepared = false;  // tests: pieces play at once and are not remembered
  std::atomic<LoadState> loadState{LoadState::Idle};
  std::mutex loadLock;  // for the waiters on loadChanged only; never taken by the audio thread
  std::condition_variable loadChanged;

  // Guarded by the mixer lock.
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // The piece that plays (its file and its sequence) and the start of the pass that plays now: the first
  // pass's own, or the loop's.
  MidiBytes playing;
  SequenceRef whole;
  Sequence::PassStart first;
  const Sequence::PassStart* pass = nullptr;
  // Where the sequencer is: the channels still to reset and the set-up events still to send before the
  // pass, the next event to send, the tick it has reached, the tempo there (at the tempo factor 1), and the
  // events it may still send (kWorkBurst at most) with the frames rendered towards the next kWorkPerStep.
  bool resetDue = false;
  size_t setupNext = 0;
  size_t next = 0;
  double position = 0;
  double microsecondsPerTick = 0;
  int work = 0;
  int workFrames = 0;
  // After its first pass a piece whose looped part sounds nothing stays silent (and still plays).
  bool silent = false;
  // The frames of the synthesizer's own block already rendered (its blocks start where this is 0).
  int blockPhase = 0;
  // The initial value of every controller of a channel (read from the synthesizer when it is built) and
  // the initial pitch-bend range.
  int initialControllers[128] = {};
  int initialBendRange = 2;
  // The work done (tests): events sent, passes begun, and the most of both together in one render.
  int64_t eventsSent = 0;
  int64_t passesBegun = 0;
  int mostWorkInARender = 0;
  // Tests: the notes begun, with the frame of the piece they sound from.
  bool recordNotes = false;
  int64_t framesRendered = 0;
  std::vector<sound_testing::MidiNoteOn> notes;
  // What the synthesizer rendered ahead of the mixer, and how much of it the mixer has not taken.
  std::vector<float> ahead = std::vector<float>(kMostFramesAtOnce * 2);
  int aheadAt = 0;
  int aheadFrames = 0;
  // Benchmarks: the synthesizer asked for this many frames a call (0: up to the next event's block).
  int callFrames = 0;
  PieceToPlay pending;  // asked for before the synthesizer (with its instruments) was ready
  std::vector<MidiBytes> known;  // every piece prepared or asked for
  std::vector<MidiBytes> held;  // the pieces whose instruments the synthesizer holds
  std::set<Instrument> heldInstruments;  // and those instruments
  float gain = 0.0f;
  float renderedGain = -1.0f;
  double tempo = 1.0;
  int rate = 0;
  int tailFrames = 0;  // frames still rendered after a stop
};

SynthState& State() {
  static SynthState* state = new SynthState;  // never destroyed: the audio thread may still render at exit
  return *state;
}

// The job of the worker that runs on this thread, whose steps wait for the frame loop to leave time and
// stop when the job is cancelled. Any other thread that gets here (the audio thread, were a piece to
// select an instrument not held) has none: it never waits and never stops.
thread_local LoadJob* workerJob = nullptr;

bool WorkerCancelled() { return workerJob && workerJob->cancel.load(); }

void AwaitWorkerTurn() {
  if (workerJob) AwaitFrameIdle(workerJob->began, workerJob->cancel);
}

// The library's own messages (a font that failed to read after a close, a file it refused) are ours to
// report or not; it prints none.
void QuietLog(int, const char*, void*) {}

template <typename T>
bool Bind(void* library, const char* name, T* out) {
  *out = reinterpret_cast<T>(dlsym(library, name));
  return *out != nullptr;
}

bool BindAll(void* lib, FluidApi* a) {
  bool ok = Bind(lib, "new_fluid_settings", &a->newSettings) && Bind(lib, "delete_fluid_settings", &a->deleteSettings) &&
            Bind(lib, "fluid_settings_setnum", &a->settingsSetNum) &&
            Bind(lib, "fluid_settings_setint", &a->settingsSetInt) &&
            Bind(lib, "fluid_settings_setstr", &a->settingsSetStr) && Bind(lib, "new_fluid_synth", &a->newSynth) &&
            Bind(lib, "delete_fluid_synth", &a->deleteSynth) && Bind(lib, "fluid_synth_sfload", &a->synthSfload) &&
            Bind(lib, "fluid_synth_write_float", &a->synthWriteFloat) &&
            Bind(lib, "fluid_synth_noteon", &a->synthNoteOn) && Bind(lib, "fluid_synth_noteoff", &a->synthNoteOff) &&
            Bind(lib, "fluid_synth_cc", &a->synthCc) && Bind(lib, "fluid_synth_program_change", &a->synthProgramChange) &&
            Bind(lib, "fluid_synth_channel_pressure", &a->synthChannelPressure) &&
            Bind(lib, "fluid_synth_pitch_bend", &a->synthPitchBend) && Bind(lib, "fluid_synth_sysex", &a->synthSysex) &&
            Bind(lib, "fluid_synth_all_notes_off", &a->synthAllNotesOff) &&
            Bind(lib, "fluid_synth_set_channel_type", &a->synthSetChannelType) &&
            Bind(lib, "fluid_synth_get_cc", &a->synthGetCc) &&
            Bind(lib, "fluid_synth_pitch_wheel_sens", &a->synthPitchWheelSens) &&
            Bind(lib, "fluid_synth_get_pitch_wheel_sens", &a->synthGetPitchWheelSens) &&
            Bind(lib, "fluid_synth_get_program", &a->synthGetProgram) &&
            Bind(lib, "fluid_synth_get_pitch_bend", &a->synthGetPitchBend);
  Bind(lib, "fluid_synth_key_pressure", &a->synthKeyPressure);
  Bind(lib, "fluid_set_log_function", &a->setLogFunction);
  Bind(lib, "new_fluid_defsfloader", &a->newDefaultLoader);
  Bind(lib, "fluid_sfloader_set_callbacks", &a->loaderSetCallbacks);
  Bind(lib, "fluid_synth_add_sfloader", &a->synthAddLoader);
  return ok;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// --- the instruments of a standard MIDI file ---

// Every program change with the bank its track selected before it on that channel, and also with bank 0
// (in case the bank came from another track).
void CollectInstruments(const std::vector<uint8_t>& file, std::set<Instrument>* out) {
  uint8_t msb[16] = {}, lsb[16] = {};
  int currentTrack = -1;
  ForEachMidiEvent(file.data(), file.size(), [&](int track, const MidiEvent& event) {
    if (track != currentTrack) {
      currentTrack = track;
      std::fill(std::begin(msb), std::end(msb), 0);
      std::fill(std::begin(lsb), std::end(lsb), 0);
    }
    if (event.status >= 0xF0) return;
    const int kind = event.status & 0xF0, channel = event.status & 0x0F;
    if (kind == 0xB0 && event.data[0] == 0) msb[channel] = event.data[1] & 0x7F;
    if (kind == 0xB0 && event.data[0] == 32) lsb[channel] = event.data[1] & 0x7F;
    if (kind == 0xC0) {
      const uint8_t program = event.data[0] & 0x7F;
      out->insert(Instrument{channel == 9, msb[channel], lsb[channel], program});
      out->insert(Instrument{channel == 9, 0, 0, program});
    }
  });
}

// The instruments a synthesizer holds for `pieces`: those the pieces select, and the ones every channel
// starts with.
std::set<Instrument> InstrumentsOf(const std::vector<MidiBytes>& pieces) {
  std::set<Instrument> instruments = {Instrument{false, 0, 0, 0}, Instrument{true, 0, 0, 0}};
  for (const MidiBytes& piece : pieces) CollectInstruments(*piece, &instruments);
  return instruments;
}

// Holds each instrument on a channel of its own above the pieces' channels, which loads its samples (on
// the calling thread). Beyond the channels there are, the rest would load when a piece selects them.
void HoldInstruments(const FluidApi& api, fluid_synth_t* synth, const std::set<Instrument>& instruments) {
  int channel = kPieceChannels;
  for (const Instrument& instrument : instruments) {
    if (channel >= kSynthChannels) return;
    AwaitWorkerTurn();
    if (WorkerCancelled()) return;
    api.synthSetChannelType(synth, channel, instrument.drums ? kDrumChannel : kMelodicChannel);
    api.synthCc(synth, channel, 0, instrument.bankMsb);
    api.synthCc(synth, channel, 32, instrument.bankLsb);
    api.synthProgramChange(synth, channel, instrument.program);
    ++channel;
  }
}

// --- reading the sound font, ready to give up ---

void* FontOpen(const char* path) {
  const size_t prefix = sizeof kOurFontPrefix - 1;
  if (WorkerCancelled() || std::strncmp(path, kOurFontPrefix, prefix) != 0) return nullptr;
  return std::fopen(path + prefix, "rb");
}

int FontRead(void* buffer, long long count, void* handle) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    AwaitWorkerTurn();
    if (workerJob) {
      if (workerJob->readHook) workerJob->readHook();
    } else if (State().readHook) {
      State().readHook();
    }
    if (WorkerCancelled()) return kFluidFailed;
    const size_t piece = static_cast<size_t>(std::min<long long>(count, static_cast<long long>(kReadPiece)));
    if (std::fread(out, 1, piece, static_cast<FILE*>(handle)) != piece) return kFluidFailed;
    out += piece;
    count -= static_cast<long long>(piece);
  }
  return kFluidOk;
}

int FontSeek(void* handle, long long offset, int origin) {
  return fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), origin) == 0 ? kFluidOk : kFluidFailed;
}

long long FontTell(void* handle) { return ftello(static_cast<FILE*>(handle)); }

int FontClose(void* handle) { return std::fclose(static_cast<FILE*>(handle)) == 0 ? kFluidOk : kFluidFailed; }

// --- the audio thread ---

// The piece's channels as a piece finds them at its start and the reset messages leave them: every note
// let go, every controller at its initial value (bank 0 among them), the first program, the bend centred
// with its initial range, no pressure, the tenth channel drums and the others melodic. Direct calls on
// instruments the synthesizer holds: nothing is read.
void ResetChannelsLocked(SynthState& s) {
  const FluidApi& api = s.api;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    api.synthAllNotesOff(s.synth, channel);
    api.synthCc(s.synth, channel, 121, 0);
    // The controllers the reset leaves alone (bank, volume, pan, effects ...), where they differ; up to
    // 119 (from 120 on they are channel mode messages). One whose initial value is none a message can set
    // (the synthesizer keeps a note past 127 for the portamento control) is left to the reset.
    for (int number = 0; number < 120; ++number) {
      const int initial = s.initialControllers[number];
      int value = 0;
      if (initial <= 127 && api.synthGetCc(s.synth, channel, number, &value) == kFluidOk && value != initial) {
        api.synthCc(s.synth, channel, number, initial);
      }
    }
    api.synthSetChannelType(s.synth, channel, channel == 9 ? kDrumChannel : kMelodicChannel);
    api.synthProgramChange(s.synth, channel, 0);
    api.synthPitchBend(s.synth, channel, 8192);
    api.synthChannelPressure(s.synth, channel, 0);
    api.synthPitchWheelSens(s.synth, channel, s.initialBendRange);
  }
}

// Sends one event of the sequence to the synthesizer.
void SendLocked(SynthState& s, const Sequence& sequence, const Sequence::Event& event) {
  const FluidApi& api = s.api;
  const int channel = event.status & 0x0F;
  switch (event.status & 0xF0) {
    case 0x80:
      api.synthNoteOff(s.synth, channel, event.first);
      break;
    case 0x90:
      if (event.second == 0) {
        api.synthNoteOff(s.synth, channel, event.first);
      } else {
        api.synthNoteOn(s.synth, channel, event.first, event.second);
        if (s.recordNotes) s.notes.push_back({s.framesRendered, channel, event.first});
      }
      break;
    case 0xA0:
      if (api.synthKeyPressure) api.synthKeyPressure(s.synth, channel, event.first, event.second);
      break;
    case 0xB0:
      api.synthCc(s.synth, channel, event.first, event.second);
      break;
    case 0xC0:
      api.synthProgramChange(s.synth, channel, event.first);
      break;
    case 0xD0:
      api.synthChannelPressure(s.synth, channel, event.first);
      break;
    case 0xE0:
      api.synthPitchBend(s.synth, channel, event.second << 7 | event.first);
      break;
    default:
      if (event.status == 0xF0) {
        // The resets are ours: the synthesizer's own would reset its every channel, those that hold the
        // instruments too, and load them again here.
        if (event.first) {
          ResetChannelsLocked(s);
        } else {
          api.synthSysex(s.synth, reinterpret_cast<const char*>(sequence.sysex.data() + event.value),
                         static_cast<int>(event.length), nullptr, nullptr, nullptr, 0);
        }
      } else {
        // A tempo change at a tick the sequencer has passed: the time since then counts at the new tempo.
        const double since = (s.position - static_cast<double>(event.tick)) * s.microsecondsPerTick;
        s.microsecondsPerTick = static_cast<double>(event.value) / sequence.division;
        s.position = static_cast<double>(event.tick) + since / s.microsecondsPerTick;
      }
  }
}

// Puts the sequencer at the start of a pass, carrying over `since` microseconds played past the end of
// the pass before. A pass that does not start at the top starts on reset channels, with its set-up.
void BeginPassLocked(SynthState& s, const Sequence::PassStart& pass, double since) {
  s.pass = &pass;
  s.resetDue = pass.tick > 0;
  s.setupNext = 0;
  s.next = pass.first;
  s.microsecondsPerTick = static_cast<double>(pass.tempo) / s.whole->division;
  s.position = static_cast<double>(pass.tick) + since / s.microsecondsPerTick;
}

// A tick counts as reached a little before the position passes it, so that rounding never leaves an
// event for the block after.
constexpr double kTickSlack = 1e-6;

// The tick at which the sequencer has something to do next: the pass's start while its set-up is not
// sent, else the next event, else the end of the pass.
double NextDueLocked(const SynthState& s) {
  if (s.resetDue || s.setupNext < s.pass->setup.size()) return static_cast<double>(s.pass->tick);
  const Sequence& sequence = *s.whole;
  return static_cast<double>(s.next < sequence.events.size() ? sequence.events[s.next].tick : sequence.length);
}

// Sends what is due, within the work allowed; the work done. When the work runs out the sequencer stays
// where it stopped, and the rest goes out as more is allowed.
int SendDueLocked(SynthState& s) {
  int done = 0;
  while (!s.silent) {
    const double due = NextDueLocked(s);
    if (due > s.position + kTickSlack) break;
    const Sequence& sequence = *s.whole;
    // The next thing to do: the channels' reset, a set-up event, an event of the pass, or (neither a reset
    // nor an event) the pass's end.
    const bool inSetup = s.setupNext < s.pass->setup.size();
    const Sequence::Event* event = s.resetDue                         ? nullptr
                                   : inSetup                          ? &s.pass->setup[s.setupNext]
                                   : s.next < sequence.events.size()  ? &sequence.events[s.next]
                                                                      : nullptr;
    const bool reset = s.resetDue || (event && event->status == 0xF0 && event->first);
    const int cost = reset ? kResetWork : 1;
    if (s.work < cost) {
      s.position = std::min(s.position, due);
      break;
    }
    s.work -= cost;
    done += cost;
    if (s.resetDue) {
      ResetChannelsLocked(s);
      s.resetDue = false;
    } else if (event) {
      ++(inSetup ? s.setupNext : s.next);
      ++s.eventsSent;
      SendLocked(s, sequence, *event);
    } else {
      ++s.passesBegun;
      if (sequence.silentAfterFirstPass) {
        // Nothing sounds from the loop on: the notes are let go, and the piece stays silent.
        for (int channel = 0; channel < kPieceChannels; ++channel) s.api.synthAllNotesOff(s.synth, channel);
        s.silent = true;
        s.tailFrames = s.rate * 2;
        break;
      }
      // The pass is over: the piece again from its loop (the top, or its mark).
      const double since = std::max(0.0, s.position - due) * s.microsecondsPerTick;
      BeginPassLocked(s, sequence.loop, since);
    }
  }
  return done;
}

// The frames until the synthesizer's block in which the sequencer has something to do next, at least
// one: so many can be rendered in one call without an event going out later than it would otherwise.
// With nothing more allowed, the frames until more is.
int FramesToRenderLocked(const SynthState& s, int most) {
  if (s.silent) return most;
  const double due = NextDueLocked(s);
  if (due <= s.position + kTickSlack) return std::min(most, kWorkStepFrames - s.workFrames);
  const double framesPerTick = s.microsecondsPerTick * s.rate / (1e6 * s.tempo);
  const double until = std::ceil((due - s.position - kTickSlack) * framesPerTick);
  if (until >= most) return most;
  const int frames = std::max(1, static_cast<int>(until));
  // To the end of the synthesizer's block that the event falls in.
  const int toBlock = (s.blockPhase + frames + kSynthBlockFrames - 1) / kSynthBlockFrames * kSynthBlockFrames - s.blockPhase;
  return std::min(most, toBlock);
}

// Moves the sequencer on by `frames` rendered.
void AdvanceLocked(SynthState& s, int frames) {
  s.blockPhase = (s.blockPhase + frames) % kSynthBlockFrames;
  s.framesRendered += frames;
  if (!s.whole || s.silent) return;
  s.position += static_cast<double>(frames) * 1e6 / s.rate * s.tempo / s.microsecondsPerTick;
  for (s.workFrames += frames; s.workFrames >= kWorkStepFrames; s.workFrames -= kWorkStepFrames) {
    s.work = std::min(s.work + kWorkPerStep, kWorkBurst);
  }
}

// The mixer's extra source; runs on the audio thread with the mixer lock held.
void Render(float* stereo, int frames, void*) {
  SynthState& s = State();
  const bool sequencing = s.whole && !s.silent;
  if (!s.synth || (!sequencing && s.tailFrames <= 0)) return;
  if (!sequencing) s.tailFrames -= frames;
  float from = s.renderedGain < 0.0f ? s.gain : s.renderedGain;
  const float to = s.gain;
  const float delta = (to - from) / static_cast<float>(frames);
  int work = 0;
  for (int done = 0; done < frames;) {
    if (s.aheadFrames == 0) {
      // The synthesizer renders ahead of the mixer, up to its block in which the next event falls due (or
      // a fixed size, for benchmarks), at most kMostFramesAtOnce: the slices of a block the mixer asks for
      // take what it rendered in one call.
      int n = kMostFramesAtOnce;
      if (s.whole && !s.silent) {
        work += SendDueLocked(s);
        if (s.callFrames == 0) n = FramesToRenderLocked(s, n);
      }
      if (s.callFrames > 0) n = s.callFrames;
      s.api.synthWriteFloat(s.synth, n, s.ahead.data(), 0, 2, s.ahead.data(), 1, 2);
      AdvanceLocked(s, n);
      s.aheadAt = 0;
      s.aheadFrames = n;
    }
    const int n = std::min(frames - done, s.aheadFrames);
    const float* buffer = s.ahead.data() + static_cast<size_t>(s.aheadAt) * 2;
    s.aheadAt += n;
    s.aheadFrames -= n;
    float* dest = stereo + static_cast<size_t>(done) * 2;
    for (int j = 0; j < n; ++j) {
      const float g = from + delta * static_cast<float>(done + j + 1);
      dest[2 * j] += buffer[2 * j] * g;
      dest[2 * j + 1] += buffer[2 * j + 1] * g;
    }
    done += n;
  }
  s.mostWorkInARender = std::max(s.mostWorkInARender, work);
  s.renderedGain = to;
}

// --- with the mixer lock held ---

void StopLocked(SynthState& s) {
  s.playing.reset();
  s.whole.reset();
  s.pass = nullptr;
  s.silent = false;
  // Every note of the piece's channels is let go and the channels start over as at the start (the first
  // instrument, which stays held); the synthesizer goes on rendering for a moment so that the releases and
  // the reverb die out instead of sounding again at the next piece.
  if (s.synth) {
    ResetChannelsLocked(s);
    s.tailFrames = s.rate * 2;
  }
}

// Starts a piece where its first pass starts, on channels as at the start.
void StartPieceLocked(SynthState& s, PieceToPlay piece) {
  StopLocked(s);
  s.playing = std::move(piece.file);
  s.whole = std::move(piece.sequence);
  s.first = std::move(piece.first);
  BeginPassLocked(s, s.first, 0.0);
  s.resetDue = false;  // StopLocked reset them
  s.work = kWorkBurst;
  s.workFrames = 0;
  s.framesRendered = 0;
  s.aheadFrames = 0;  // the piece starts at the mixer's next frame
  s.renderedGain = -1.0f;
}

// --- the worker ---

// Also called with the mixer lock held: the waiters never take it.
void SetLoadStateLocked(SynthState& s, LoadState state) {
  {
    std::lock_guard<std::mutex> hold(s.loadLock);
    s.loadState = state;
  }
  s.loadChanged.notify_all();
}


// The playable form of a piece (the same bytes when they are in it already), or nothing when the piece
// cannot be played; with `length`, its length in ticks.
MidiBytes Playable(MidiBytes file, int64_t* length = nullptr) {
  if (!file || file->empty()) return nullptr;
  std::optional<std::vector<uint8_t>> playable = PlayableMidiFile(file->data(), file->size(), length);
  if (!playable) return nullptr;
  if (*playable == *file) return file;
  return std::make_shared<const std::vector<uint8_t>>(std::move(*playable));
}

bool SameBytes(const MidiBytes& a, const MidiBytes& b) { return a == b || *a == *b; }

bool Holds(const std::vector<MidiBytes>& pieces, const MidiBytes& file) {
  return std::any_of(pieces.begin(), pieces.end(), [&file](const MidiBytes& p) { return SameBytes(p, file); });
}

struct BuiltSynth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // A channel's controllers and bend range as the synthesizer starts it.
  int initialControllers[128] = {};
  int initialBendRange = 2;
};

void DeleteSynth(const FluidApi& api, BuiltSynth built) {
  if (built.synth) api.deleteSynth(built.synth);
  if (built.settings) api.deleteSettings(built.settings);
}

// A synthesizer with the sound font and `instruments` loaded; empty when the font cannot be read or a
// close asked the worker to stop.
BuiltSynth BuildSynth(const LoadJob& job, const std::set<Instrument>& instruments) {
  const FluidApi& api = job.api;
  BuiltSynth built;
  AwaitWorkerTurn();
  if (job.cancel.load()) return {};
  built.settings = api.newSettings();
  if (!built.settings) return {};
  api.settingsSetNum(built.settings, "synth.sample-rate", job.rate);
  api.settingsSetNum(built.settings, "synth.gain", kSynthGain);
  api.settingsSetInt(built.settings, "synth.threadsafe-api", 0);  // the mixer lock serialises every call
  api.settingsSetInt(built.settings, "synth.cpu-cores", 1);
  api.settingsSetInt(built.settings, "synth.midi-channels", kSynthChannels);
  api.settingsSetInt(built.settings, "synth.dynamic-sample-loading", 1);
  // The samples are not locked into memory: locking waits on every processor's work queue and holds the
  // process's memory map, where a quit on a busy machine would wait for this low-priority thread.
  api.settingsSetInt(built.settings, "synth.lock-memory", 0);
  built.synth = api.newSynth(built.settings);
  if (built.synth) {
    for (int number = 0; number < 128; ++number) {
      int value = 0;
      api.synthGetCc(built.synth, 0, number, &value);
      built.initialControllers[number] = value;
    }
    api.synthGetPitchWheelSens(built.synth, 0, &built.initialBendRange);
  }
  bool loaded = false;
  if (built.synth && !job.cancel.load()) {
    std::string name = job.soundFont;
    if (job.fileCallbacks) {
      // Our loader is tried before the built-in one; it reads the same formats through our callbacks.
      if (fluid_sfloader_t* loader = api.newDefaultLoader(built.settings)) {
        api.loaderSetCallbacks(loader, &FontOpen, &FontRead, &FontSeek, &FontTell, &FontClose);
        api.synthAddLoader(built.synth, loader);
        name = kOurFontPrefix + name;
      }
    }
    loaded = api.synthSfload(built.synth, name.c_str(), 1) >= 0;
  }
  if (loaded) HoldInstruments(api, built.synth, instruments);
  if (!loaded || job.cancel.load()) {
    DeleteSynth(api, built);
    return {};
  }
  return built;
}

// The worker's thread name, as tools that watch the process see it.
constexpr const char kWorkerName[] = "soundfont-load";
// The worker's niceness: it yields the processor to the frame loop and the audio thread.
constexpr int kWorkerNice = 10;

// The worker: builds a synthesizer for the pieces known, hands it over (the piece that waits for it, or
// the one that played on the one before, starts on it) and builds again while asked to.

// The steps under the mixer lock touch the shared state only while the job is not cancelled: a close
// cancels it under the same lock and then owns that state.
void Work(std::shared_ptr<LoadJob> job) {
  SynthState& s = State();
  pthread_setname_np(pthread_self(), kWorkerName);
  workerJob = job.get();
  // The frames come first. Besides the steps that wait for the frame loop to sleep, the library has long
  // stretches with no step in them (tens of milliseconds setting up the presets); at a lower priority,
  // one that runs on when the loop wakes gives the processor back to the loop.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
  for (;;) {
    std::vector<MidiBytes> pieces;
    {
      SoundOutputLock hold;
      if (job->cancel.load()) break;
      pieces = s.known;
      s.rebuild = false;
    }
    job->began = std::chrono::steady_clock::now();
    std::set<Instrument> instruments = InstrumentsOf(pieces);
    const BuiltSynth built = BuildSynth(*job, instruments);
    BuiltSynth old;
    bool again = false;
    {
      SoundOutputLock hold;
      if (job->cancel.load()) {
        old = built;
      } else if (built.synth) {
        if (s.whole && !s.pending.file) {
          // The piece goes on where it is, with what it set up by then (this is rare: the collapse walks
          // the piece with the lock held). One fallen silent after its first pass stays silent.
          // Where the mixer is: the sequencer less what the synthesizer rendered ahead.
          const double ahead = s.aheadFrames * 1e6 / s.rate * s.tempo / s.microsecondsPerTick;
          const int64_t tick = s.silent ? s.whole->length
                                        : std::clamp<int64_t>(static_cast<int64_t>(s.position - ahead), 0, s.whole->length);
          s.pending = PieceToPlay{s.playing, s.whole, ChannelStateAt(*s.whole, tick)};
        }
        StopLocked(s);
        old = BuiltSynth{s.settings, s.synth};
        s.settings = built.settings;
        s.synth = built.synth;
        std::copy(std::begin(built.initialControllers), std::end(built.initialControllers), s.initialControllers);
        s.initialBendRange = built.initialBendRange;
        s.blockPhase = 0;
        s.rate = job->rate;
        s.tailFrames = 0;
        s.renderedGain = -1.0f;
        s.held = std::move(pieces);
        s.heldInstruments = std::move(instruments);
      }
      if (!job->cancel.load()) {
        if (s.pending.file && s.synth && Holds(s.held, s.pending.file)) {
          StartPieceLocked(s, std::move(s.pending));
          s.pending = PieceToPlay{};
        }
        again = s.rebuild && built.synth;
        if (!again) {
          if (!s.synth || !built.synth) s.pending = PieceToPlay{};  // nothing will play it
          s.working = false;
          SetLoadStateLocked(s, s.synth ? LoadState::Ready : LoadState::Failed);
        }
      }
    }
    DeleteSynth(job->api, old);
    if (!again) break;
  }
  workerJob = nullptr;
  job->MarkDone();
  --runningWorkers;
}

// Starts the worker on a job of its own; with the mixer lock not held. The worker that ran before has
// handed over.
void StartWorker(SynthState& s) {
  if (s.worker.joinable()) s.worker.join();
  auto job = std::make_shared<LoadJob>();
  job->api = s.api;
  job->fileCallbacks = s.fileCallbacks;
  job->soundFont = s.soundFont;
  job->rate = GetSoundOutputRate();
  job->readHook = s.readHook;
  {
    SoundOutputLock hold;
    s.job = job;
  }
  ++runningWorkers;
  s.worker = std::thread(Work, std::move(job));
}

}  // namespace

bool LoadMidiSynthLibrary() {
  SynthState& s = State();
  if (s.library) return true;
  for (const LibraryName& candidate : kLibraryNames) {
    // Kept mapped after dlclose: the library registers types with GLib, which cannot be unloaded and loaded
    // again in one process.
    void* lib = dlopen(candidate.name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) continue;
    FluidApi api{};
    if (BindAll(lib, &api)) {
      s.library = lib;
      s.api = api;
      s.fileCallbacks = candidate.wideFileCallbacks && api.newDefaultLoader && api.loaderSetCallbacks &&
                        api.synthAddLoader;
      if (api.setLogFunction) {
        for (int level = 0; level < kLogLevels; ++level) {
          api.setLogFunction(level, reinterpret_cast<void*>(&QuietLog), nullptr);
        }
      }
      return true;
    }
    dlclose(lib);
  }
  return false;
}

int OpenMidiSynth() {
  SynthState& s = State();
  if (!LoadMidiSynthLibrary()) return -1;
  if (s.opened) return 0;
  auto found = std::find_if(s.soundFonts.begin(), s.soundFonts.end(), FileExists);
  if (found == s.soundFonts.end()) return -1;
  s.soundFont = *found;
  s.opened = true;
  SetSoundOutputSource(&Render, nullptr);
  return 0;
}

void StartMidiSoundFontLoad() {
  SynthState& s = State();
  {
    SoundOutputLock hold;
    if (!s.opened || s.started) return;
    s.started = true;
    s.working = true;
    SetLoadStateLocked(s, LoadState::Loading);
  }
  StartWorker(s);
}

bool MidiSynthReady() {
  SoundOutputLock hold;
  return State().synth != nullptr;
}

void PrepareMidiFile(std::shared_ptr<const std::vector<uint8_t>> file) {
  SynthState& s = State();
  file = Playable(std::move(file));
  if (!file || s.playUnprepared) return;
  std::set<Instrument> instruments;
  CollectInstruments(*file, &instruments);
  bool startWorker = false;
  {
    SoundOutputLock hold;
    if (!s.opened || Holds(s.known, file)) return;
    s.known.push_back(file);
    // The synthesizer in use may hold every instrument already (and the next one built holds at least as
    // many: the known pieces only grow).
    if (s.synth && std::includes(s.heldInstruments.begin(), s.heldInstruments.end(), instruments.begin(),
                                 instruments.end())) {
      s.held.push_back(std::move(file));
      return;
    }
    // A synthesizer built (or being built) without this piece's instruments is built again.
    if (s.started && s.loadState != LoadState::Failed) {
      s.rebuild = true;
      if (!s.working) {
        s.working = true;
        SetLoadStateLocked(s, LoadState::Loading);
        startWorker = true;
      }
    }
  }
  if (startWorker) StartWorker(s);
}

int PlayMidiFile(std::shared_ptr<const std::vector<uint8_t>> file, int64_t startTick) {
  SynthState& s = State();
  if (!s.opened) return -1;
  int64_t length = 0;
  file = Playable(std::move(file), &length);
  if (!file) return -1;
  SequenceRef sequence = Sequenced(*file, length);
  if (!sequence) return -1;
  // A start inside the piece begins with what the events before it leave on the channels.
  Sequence::PassStart first;
  if (startTick > 0 && startTick < length) first = ChannelStateAt(*sequence, startTick);
  PieceToPlay piece{file, std::move(sequence), std::move(first)};
  {
    SoundOutputLock hold;
    if (s.started && s.loadState == LoadState::Failed) return -1;
    if (s.synth && (s.playUnprepared || Holds(s.held, file))) {
      StartPieceLocked(s, std::move(piece));
      return 0;
    }
    if (s.synth) StopLocked(s);
    s.pending = std::move(piece);
  }
  PrepareMidiFile(std::move(file));
  return 0;
}

void StopMidiFile() {
  SynthState& s = State();
  SoundOutputLock hold;
  s.pending = PieceToPlay{};
  if (s.synth) StopLocked(s);
}

void SetMidiGain(float gain) {
  SynthState& s = State();
  SoundOutputLock hold;
  s.gain = gain;
}

void SetMidiTempo(double factor) {
  SynthState& s = State();
  SoundOutputLock hold;
  s.tempo = factor;
}

void CloseMidiSynth() {
  SynthState& s = State();
  std::shared_ptr<LoadJob> job;
  {
    SoundOutputLock hold;
    job = std::move(s.job);
    if (job) job->cancel = true;
  }
  WakeFrameIdleWaiters();
  if (s.worker.joinable()) {
    if (job && !job->AwaitDone(kCloseWait)) {
      s.worker.detach();  // it ends on its own and hands nothing over
    } else {
      s.worker.join();
    }
  }
  if (!s.library) return;
  SetSoundOutputSource(nullptr, nullptr);
  BuiltSynth old;
  {
    SoundOutputLock hold;
    StopLocked(s);
    s.pending = PieceToPlay{};
    old = BuiltSynth{s.settings, s.synth};
    s.synth = nullptr;
    s.settings = nullptr;
    s.known.clear();
    s.held.clear();
    s.heldInstruments.clear();
    s.started = false;
    s.working = false;
    s.rebuild = false;
    s.tempo = 1.0;
    s.gain = 0.0f;
    SetLoadStateLocked(s, LoadState::Idle);
  }
  DeleteSynth(s.api, old);
  dlclose(s.library);
  s.library = nullptr;
  s.api = FluidApi{};
  s.opened = false;
  s.soundFont.clear();
}

namespace sound_testing {

void SetMidiSoundFonts(std::vector<std::string> paths) {
  State().soundFonts = paths.empty() ? kDefaultSoundFonts : std::move(paths);
}

bool MidiLibraryLoaded() { return State().library != nullptr; }

bool WaitForMidiSoundFont(int timeoutMs) {
  SynthState& s = State();
  std::unique_lock<std::mutex> hold(s.loadLock);
  s.loadChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                         [&s] { return s.loadState.load() != LoadState::Loading; });
  return s.loadState == LoadState::Ready;
}

void SetSoundFontReadHook(std::function<void()> hook) { State().readHook = std::move(hook); }

bool MidiLoadCancelRequested() { return WorkerCancelled(); }

void PlayMidiWithoutPreparing(bool on) { State().playUnprepared = on; }

int PlayMidiFileAsGiven(std::shared_ptr<const std::vector<uint8_t>> file) {
  SynthState& s = State();
  if (!file) return -1;
  int64_t length = 0;
  ForEachMidiEvent(file->data(), file->size(), [&length](int, const MidiEvent& event) { length = std::max(length, event.tick); });
  SequenceRef sequence = Sequenced(*file, length);
  SoundOutputLock hold;
  if (!s.synth || !sequence) return -1;
  StartPieceLocked(s, PieceToPlay{std::move(file), std::move(sequence), {}});
  return 0;
}

bool WaitForMidiLoadWorkers(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (runningWorkers.load() > 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool MidiPiecePending() {
  SoundOutputLock hold;
  return State().pending.file != nullptr;
}

bool MidiPiecePlaying() {
  SoundOutputLock hold;
  return State().whole != nullptr;
}

std::vector<int> MidiChannelStates() {
  SynthState& s = State();
  SoundOutputLock hold;
  std::vector<int> out;
  if (!s.synth) return out;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    for (int number = 0; number < 128; ++number) {
      int value = -1;
      s.api.synthGetCc(s.synth, channel, number, &value);
      out.push_back(value);
    }
    int font = -1, bank = -1, program = -1, bend = -1, range = -1;
    s.api.synthGetProgram(s.synth, channel, &font, &bank, &program);
    s.api.synthGetPitchBend(s.synth, channel, &bend);
    s.api.synthGetPitchWheelSens(s.synth, channel, &range);
    out.insert(out.end(), {bank, program, bend, range});
  }
  return out;
}

void SetMidiCallFrames(int frames) {
  SynthState& s = State();
  SoundOutputLock hold;
  s.callFrames = std::clamp(frames, 0, kMostFramesAtOnce);
  s.aheadFrames = 0;
}

void RecordMidiNoteOns(bool on) {
  SoundOutputLock hold;
  State().recordNotes = on;
  State().notes.clear();
}

std::vector<MidiNoteOn> TakeMidiNoteOns() {
  SoundOutputLock hold;
  return std::exchange(State().notes, {});
}

MidiWork TakeMidiWork() {
  SynthState& s = State();
  SoundOutputLock hold;
  const MidiWork work{s.eventsSent, s.passesBegun, s.mostWorkInARender};
  s.eventsSent = 0;
  s.passesBegun = 0;
  s.mostWorkInARender = 0;
  return work;
}

}  // namespace sound_testing
