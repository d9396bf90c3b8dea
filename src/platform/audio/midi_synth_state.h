#pragma once
// Inside the sound layer: the MIDI synthesizer's one state, which the audio thread, the game's calls and
// the sound-font worker share, and the functions of its parts that work on it. The
// parts: the render and the stop (midi_synth.cpp), the sound fonts and their worker (midi_font_load.cpp),
// the model of the library's channels that the events go through (midi_synth_channels.cpp), the price of
// each event against the bound (midi_work.cpp), and what the tests read (midi_synth_testing.cpp).
//
// Two locks guard it, never the mixer's. The synthesizer's lock (`lock`) is held for the whole of a render
// on the audio thread, by the worker while it hands a synthesizer over and by the tests; it guards the
// synthesizer and the sequencer. The game's calls never take it, so that they never wait for a render:
// they take only the calls' lock (`callsLock`), held for a few assignments at a time, and leave what
// they ask for there (a piece to start or a stop, the gain, the tempo), which the render takes up at the
// start of its next call (DoCallsLocked). Where both are taken, the synthesizer's lock comes first.
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/audio/fluid_library.h"
#include "platform/audio/midi_sequence.h"
#include "platform/sound.h"

namespace audio::synth {

// The channels a piece plays on, and the ones that hold instruments after them.
constexpr int kPieceChannels = audio::kMidiChannels;
constexpr int kSynthChannels = 256;

// The sound fonts looked for, in order.
const std::vector<std::string>& DefaultSoundFonts();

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
// After a stop the releases render this long; then, the voices left ended, the effects render until a
// call's output stays under kSilentLevel (half a step of 16-bit sound), at most kQuietSeconds more.
constexpr double kTailSeconds = 2.0;
constexpr double kQuietSeconds = 2.0;
constexpr float kSilentLevel = 1.0f / 65536;
// The work the sequencer may do at once, and more for every 64 frames rendered (kMidiEventBurst, sound.h).
constexpr int kWorkBurst = kMidiEventBurst;
constexpr int kWorkPerStep = kMidiEventsPerStep;
constexpr int kWorkStepFrames = 64;
constexpr int kMostVoices = 256;
// How long a close waits for the worker to give up before it leaves the worker to end on its own.
constexpr auto kCloseWait = std::chrono::milliseconds(25);

enum class LoadState { Idle, Loading, Ready, Failed };

// What the game's calls last asked of the render: nothing new, a stop, or a piece to start.
enum class Request { None, Stop, Start };

using MidiBytes = std::shared_ptr<const std::vector<uint8_t>>;

using audio::ChannelStateAt;
using Sequence = audio::MidiSequence;
using SequenceRef = audio::MidiSequenceRef;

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
  std::atomic<bool> cancel{false};  // set under the calls' lock: the worker hands nothing over once it is set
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
extern std::atomic<int> runningWorkers;

struct SynthState {
  // Set on the main thread while no worker runs.
  void* library = nullptr;
  FluidApi api{};
  bool fileCallbacks = false;
  std::vector<std::string> soundFonts = DefaultSoundFonts();
  std::string soundFont;  // the one found by OpenMidiSynth
  bool opened = false;

  std::mutex lock;  // the synthesizer's lock
  std::mutex callsLock;  // the calls' lock

  // The worker. It runs while `working` is set; a request to build again (`rebuild`) made while it runs
  // is taken up by the same worker. Guarded by the calls' lock.
  std::thread worker;
  std::shared_ptr<LoadJob> job;  // the worker's
  bool started = false;  // the first load was asked for
  bool working = false;
  bool rebuild = false;
  std::function<void()> readHook;  // tests: called before every piece of the font read
  bool playUnprepared = false;  // tests: pieces play at once and are not remembered
  std::atomic<LoadState> loadState{LoadState::Idle};
  std::mutex loadLock;  // for the waiters on loadChanged only; never taken by the audio thread
  std::condition_variable loadChanged;

  // Guarded by the calls' lock: what the game's calls ask of the render (the last start or stop asked
  // for, the gain and the tempo), the piece waiting for a synthesizer with its instruments, the pieces
  // known and held, and whether a synthesizer is in use (set where it changes, with both locks held).
  Request request = Request::None;
  PieceToPlay requested;
  float askedGain = 0.0f;
  double askedTempo = 1.0;
  PieceToPlay pending;  // asked for before the synthesizer (with its instruments) was ready
  std::vector<MidiBytes> known;  // every piece prepared or asked for
  std::vector<MidiBytes> held;  // the pieces whose instruments the synthesizer holds
  std::set<Instrument> heldInstruments;  // and those instruments
  bool hasSynth = false;

  // Guarded by the synthesizer's lock.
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
  // The parameter selection of each of the piece's channels, as the controllers sent have left it in the
  // synthesizer (ControllerLocked).
  audio::MidiSelection selections[kPieceChannels];
  // The voices that sound, in all and on each of the piece's channels (CountVoicesLocked), and room for the
  // synthesizer's list of them. The count by channel is out of date once a note-on found every voice taken
  // (it took voices from channels it cannot tell).
  int voices = 0;
  int channelVoices[kPieceChannels] = {};
  bool channelVoicesStale = false;
  // The keys each of the piece's channels may remember as its last note. The synthesizer keeps a channel's
  // notes in a list, for the next note's portamento and legato: a note-on makes it that one note (in legato
  // it adds the note, again if it is there), a note-off in legato takes one of the key out, and a note-off
  // out of legato of the list's last note empties it; nothing else does, neither all notes off nor the
  // controllers' reset (RememberedKeysLocked).
  std::bitset<128> remembered[kPieceChannels];
  // The channels a tuning may be on (a tuning program or bank selected, a tuning message), and the tunings
  // (by bank and program) that tuning messages may have defined in the synthesizer's tables. For the price
  // of a real-time tuning message: the tuning each channel plays in (bank * 128 + program, one more; 0 for
  // none), and the tuning bank its tuning program comes from.
  bool tuned[kPieceChannels] = {};
  std::bitset<128 * 128> tuningsDefined;
  int activeTuning[kPieceChannels] = {};
  uint8_t tuningBank[kPieceChannels] = {};
  std::vector<void*> voiceList = std::vector<void*>(kMostVoices);
  // The frames of the synthesizer's own block already rendered (its blocks start where this is 0).
  int blockPhase = 0;
  // The initial value of every controller of a channel (read from the synthesizer when it is built) and
  // the initial pitch-bend range.
  int initialControllers[128] = {};
  int initialBendRange = 2;
  // The work done (tests): events sent, passes begun, what all of it counted as against the bound, the
  // most of that in one render, and the times an event due waited for the bound.
  int64_t eventsSent = 0;
  int64_t passesBegun = 0;
  int64_t workCounted = 0;
  int mostWorkInARender = 0;
  int64_t heldBack = 0;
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
  float gain = 0.0f;
  float renderedGain = -1.0f;
  double tempo = 1.0;
  int rate = 0;
  // After a stop: the frames the releases still render, then the frames the effects may take to fall
  // silent once the voices left are ended (RenderedAfterStopLocked).
  int tailFrames = 0;
  int quietFrames = 0;
  // The bound on the render's own time (RenderBoundLocked): the processor time the renders took and the
  // frames they rendered since the last block of kBoundBlockFrames was judged, the slow blocks in a row,
  // whether the piece that plays was said to be too slow, and (tests) the times the voices were ended and
  // a hook called inside every render, counted in its time.
  double boundSeconds = 0;
  int boundFrames = 0;
  int slowBlocks = 0;
  bool boundSaid = false;
  int64_t voicesEnded = 0;
  std::function<void()> renderHook;
};

SynthState& State();

// --- the sound fonts and their worker (midi_font_load.cpp) ---

// Whether the worker that runs on this thread was asked to give up (never on another thread).
bool WorkerCancelled();
// The instruments a standard MIDI file selects.
void CollectInstruments(const std::vector<uint8_t>& file, std::set<Instrument>* out);
// The playable form of a piece (the same bytes when they are in it already), or nothing when the piece
// cannot be played; with `length`, its length in ticks.
MidiBytes Playable(MidiBytes file, int64_t* length = nullptr);
// Whether `pieces` holds the same bytes as `file`.
bool Holds(const std::vector<MidiBytes>& pieces, const MidiBytes& file);
// Also called with the synthesizer's or the calls' lock held: the waiters take neither.
void SetLoadStateLocked(SynthState& s, LoadState state);
// Starts the worker on a job of its own; with neither lock held.
void StartWorker(SynthState& s);

struct BuiltSynth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // A channel's controllers and bend range as the synthesizer starts it.
  int initialControllers[128] = {};
  int initialBendRange = 2;
};
void DeleteSynth(const FluidApi& api, BuiltSynth built);

// --- the model of the library's channels (midi_synth_channels.cpp); with the synthesizer's lock held ---

// Sends a controller of one of the piece's channels, keeping the synthesizer's count of a generator's low
// bytes in range whatever the channel went through before (audio::RestartsNrpnCount).
void ControllerLocked(SynthState& s, int channel, uint8_t number, uint8_t value);
// Makes a channel forget its notes (the keys it may remember as its last note).
void ForgetNotesLocked(SynthState& s, int channel);
// Resets the piece's channels as a fresh synthesizer has them.
void ResetChannelsLocked(SynthState& s);
// The keys that the piece's channels may remember as their last note, in all.
int RememberedKeysLocked(const SynthState& s);
// What a MIDI Tuning Standard message (without 0xF0 and 0xF7) does in the synthesizer: the tuning it
// changes in its tables (bank * 128 + program; -1 for a message it does not act on), the channels it
// switches that tuning on for (a scale/octave tuning, by its channel bits) and whether it retunes the voices
// that sound (a real-time message: on those channels and on every channel that plays in the tuning).
struct TuningMessage {
  int tuning = -1;
  uint16_t channels = 0;
  bool realTime = false;
};
TuningMessage TuningOfMessage(const uint8_t* m, size_t n);
// Sends one event of the sequence to the synthesizer.
void SendLocked(SynthState& s, const Sequence& sequence, const Sequence::Event& event);

// --- the price of the events (midi_work.cpp); with the synthesizer's lock held ---

// The voices that sound now (all of them where the library cannot tell).
int VoicesLocked(const SynthState& s);
// The voices that sound, from the synthesizer's list of them; the library must offer the list.
std::span<void* const> ListVoicesLocked(SynthState& s);
// Counts the voices that sound, in all and by channel.
void CountVoicesLocked(SynthState& s);
// What the sequencer's next step counts as against the bound now (a reset, an event, or the start of the
// next pass).
int WorkOfLocked(const SynthState& s, const Sequence& sequence, bool reset, const Sequence::Event* event);
// Before an event priced by the voices of a channel or a tuning, the voices counted again where a note-on
// that found every voice taken left the count by channel out of date; what that costs.
int RecountLocked(SynthState& s, const Sequence::Event* event, bool reset);

// --- the synthesizer (midi_synth.cpp); with the synthesizer's lock held ---

void StopLocked(SynthState& s);
void StartPieceLocked(SynthState& s, PieceToPlay piece);
// Does what the game's calls asked since the last render: takes it under the calls' lock (which must not
// be held), or, in DoCallsBothLocked, with the calls' lock held too.
void DoCallsLocked(SynthState& s);
void DoCallsBothLocked(SynthState& s);

}  // namespace audio::synth
