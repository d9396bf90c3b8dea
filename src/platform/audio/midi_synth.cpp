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
// whatever the file: it sends at most kWorkBurst events' worth (WorkOfLocked: the events that go over the
// voices they act on count more the more there are) at once and kWorkPerStep more for every 64 frames; a
// piece more crowded than that plays late, and slower, instead of holding the lock. Real pieces stay far
// below it.
//
// A pass of a piece that starts inside it (a start from a later position, every pass after the first of a
// piece with a loop mark, the piece moved to a rebuilt synthesizer) starts on reset channels with what
// the events before it leave on them, collapsed on the thread that asks for the piece into a few events a
// channel (ChannelStateAt, midi_sequence.h), so that the first note comes as soon as the piece played from
// the top would bring it there. The reset messages are done by direct calls on the piece's channels, never by the
// synthesizer's own reset, which would drop the instruments held and read them again on the audio thread,
// and would change for good how it reads bank selects. Every piece, and every pass from a loop mark, starts
// on channels as a fresh synthesizer has them: bank, instrument, tuning and all (ResetChannelsLocked).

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
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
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
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/audio/midi_sequence.h"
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
constexpr int kPieceChannels = audio::kMidiChannels;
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
  int (*synthBankSelect)(fluid_synth_t*, int, int);
  int (*synthDeactivateTuning)(fluid_synth_t*, int, int);
  int (*synthTuneNotes)(fluid_synth_t*, int, int, int, const int*, const double*, int);
  // Optional: older libraries lack key pressure, the voice count, the log switch or file callbacks of this
  // shape; the tests read presets and generators where the library offers them.
  int (*synthKeyPressure)(fluid_synth_t*, int, int, int);
  int (*synthGetActiveVoiceCount)(fluid_synth_t*);
  void (*synthGetVoicelist)(fluid_synth_t*, void**, int, int);
  int (*voiceGetChannel)(const void*);
  int (*voiceGetKey)(const void*);
  float (*voiceGenGet)(void*, int);
  int (*synthAllSoundsOff)(fluid_synth_t*, int);
  int (*synthReverbOn)(fluid_synth_t*, int, int);
  int (*synthChorusOn)(fluid_synth_t*, int, int);
  void* (*synthGetChannelPreset)(fluid_synth_t*, int);
  int (*presetGetBanknum)(void*);
  float (*synthGetGen)(fluid_synth_t*, int, int);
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
// After a stop the releases render this long; then, the voices left ended, the effects render until a
// call's output stays under kSilentLevel (half a step of 16-bit sound), at most kQuietSeconds more.
constexpr double kTailSeconds = 2.0;
constexpr double kQuietSeconds = 2.0;
constexpr float kSilentLevel = 1.0f / 65536;
// The work the sequencer may do at once, and more for every 64 frames rendered (kMidiEventBurst, sound.h).
constexpr int kWorkBurst = kMidiEventBurst;
constexpr int kWorkPerStep = kMidiEventsPerStep;
constexpr int kWorkStepFrames = 64;
// What the events cost, in units of about 3 us of the synthesizer's time (measured with the General MIDI
// font; bench/sound_bench, BM_ResetsBetweenChords, BM_BendsUnderHeldNotes, BM_EventsOnEveryVoice):
// - a controller, bend or pressure change takes each voice of its own channel again (16-22 us with 200 to
//   256 voices there) and passes over the others at little cost;
// - a note-on looks through all the voices for a free one (with every voice taken, for the one to end:
//   10-13 us), and priced by all of them it keeps a piece of chords and resets within the block time it had;
// - a reset of the channels makes a few such calls on every channel (64 us with nothing sounding, and about
//   1 us more for every voice), and a note-off for every key a channel may remember (up to 2 us each);
// - a tuning message the synthesizer acts on makes a tuning (a real-time one 8 us, and about 0.5 us for
//   each channel it switches the tuning on for) and, in real time, tunes every voice of those channels and
//   of the channels that play in the tuning again (31 us for all 16 channels with 256 voices, as a call
//   alone; about twice that in a block that renders those voices, which is what is priced).
// The voices are counted by channel from the synthesizer's own list; counting them again costs a unit.
constexpr int kResetWork = 24;
constexpr int kResetVoicesPerWork = 2;
constexpr int kKeysPerWork = 2;
constexpr int kChannelVoicesPerWork = 32;
constexpr int kVoicesPerNoteOnWork = 64;
constexpr int kRealTimeTuningWork = 3;
constexpr int kTunedChannelsPerWork = 4;
constexpr int kRetunedVoicesPerWork = 24;
constexpr int kRecountWork = 1;
constexpr int kMostVoices = 256;
static_assert(kResetWork + kMostVoices / kResetVoicesPerWork <= kWorkBurst, "a reset fits in the burst");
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
  PieceToPlay pending;  // asked for before the synthesizer (with its instruments) was ready
  std::vector<MidiBytes> known;  // every piece prepared or asked for
  std::vector<MidiBytes> held;  // the pieces whose instruments the synthesizer holds
  std::set<Instrument> heldInstruments;  // and those instruments
  float gain = 0.0f;
  float renderedGain = -1.0f;
  double tempo = 1.0;
  int rate = 0;
  // After a stop: the frames the releases still render, then the frames the effects may take to fall
  // silent once the voices left are ended (RenderedAfterStopLocked).
  int tailFrames = 0;
  int quietFrames = 0;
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
            Bind(lib, "fluid_synth_get_pitch_bend", &a->synthGetPitchBend) &&
            Bind(lib, "fluid_synth_bank_select", &a->synthBankSelect) &&
            Bind(lib, "fluid_synth_deactivate_tuning", &a->synthDeactivateTuning) &&
            Bind(lib, "fluid_synth_tune_notes", &a->synthTuneNotes);
  Bind(lib, "fluid_synth_key_pressure", &a->synthKeyPressure);
  Bind(lib, "fluid_synth_get_active_voice_count", &a->synthGetActiveVoiceCount);
  Bind(lib, "fluid_synth_get_voicelist", &a->synthGetVoicelist);
  Bind(lib, "fluid_voice_get_channel", &a->voiceGetChannel);
  Bind(lib, "fluid_voice_get_key", &a->voiceGetKey);
  Bind(lib, "fluid_voice_gen_get", &a->voiceGenGet);
  Bind(lib, "fluid_synth_all_sounds_off", &a->synthAllSoundsOff);
  Bind(lib, "fluid_synth_reverb_on", &a->synthReverbOn);
  Bind(lib, "fluid_synth_chorus_on", &a->synthChorusOn);
  Bind(lib, "fluid_synth_get_channel_preset", &a->synthGetChannelPreset);
  Bind(lib, "fluid_preset_get_banknum", &a->presetGetBanknum);
  Bind(lib, "fluid_synth_get_gen", &a->synthGetGen);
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
// (in case the bank came from another track); on a channel that a GS rhythm-part message turns into a drum
// channel (or the drum channel into an instrument one), both kinds, and the first program of every bank
// selected there.
void CollectInstruments(const std::vector<uint8_t>& file, std::set<Instrument>* out) {
  bool drumsToo[kPieceChannels] = {}, melodicToo[kPieceChannels] = {};
  ForEachMidiEvent(file.data(), file.size(), [&](int, const MidiEvent& event) {
    if (event.status != 0xF0) return;
    if (const auto part = audio::GsRhythmPart(event.data, audio::SysexLength(event))) {
      (part->drums ? drumsToo : melodicToo)[part->channel] = true;
    }
  });
  uint8_t msb[kPieceChannels] = {}, lsb[kPieceChannels] = {};
  int currentTrack = -1;
  ForEachMidiEvent(file.data(), file.size(), [&](int track, const MidiEvent& event) {
    if (track != currentTrack) {
      currentTrack = track;
      std::fill(std::begin(msb), std::end(msb), 0);
      std::fill(std::begin(lsb), std::end(lsb), 0);
    }
    if (event.status >= 0xF0) return;
    const int kind = event.status & 0xF0, channel = event.status & 0x0F;
    if (kind == 0xB0 && event.data[0] == 0) {
      msb[channel] = event.data[1] & 0x7F;
      // A rhythm-part message selects the first program of the channel's bank.
      if (drumsToo[channel] || melodicToo[channel]) out->insert(Instrument{false, msb[channel], 0, 0});
    }
    if (kind == 0xB0 && event.data[0] == 32) lsb[channel] = event.data[1] & 0x7F;
    if (kind == 0xC0) {
      const uint8_t program = event.data[0] & 0x7F;
      for (const bool drums : {false, true}) {
        if (drums == (channel == 9) || (drums ? drumsToo : melodicToo)[channel]) {
          out->insert(Instrument{drums, msb[channel], lsb[channel], program});
          out->insert(Instrument{drums, 0, 0, program});
        }
      }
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
    // The last channel is left alone: the library reads memory it never set for some controllers there.
    if (channel >= kSynthChannels - 1) return;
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

// Sends a controller of one of the piece's channels, keeping the synthesizer's count of a generator's low
// bytes in range whatever the channel went through before (audio::RestartsNrpnCount).
void ControllerLocked(SynthState& s, int channel, uint8_t number, uint8_t value) {
  audio::MidiSelection& selection = s.selections[channel];
  if (audio::RestartsNrpnCount(selection, number, value)) {
    for (const auto& [n, v] : audio::kNrpnCountRestart) {
      s.api.synthCc(s.synth, channel, n, v);
      selection.Follow(n, v);
    }
  }
  s.api.synthCc(s.synth, channel, number, value);
  selection.Follow(number, value);
}

// The tunings a piece left: every tuning that tuning messages defined in the synthesizer's tables made
// equal temperament again, note by note, which is what the synthesizer makes of a tuning selected that it
// does not have. They are known from the messages sent: the library's own walk through its tables keeps a
// block for every thread that walks it, which is never given back.
void ForgetTuningsLocked(SynthState& s) {
  const FluidApi& api = s.api;
  static const auto kKeys = [] {
    std::array<int, 128> keys{};
    for (int key = 0; key < 128; ++key) keys[static_cast<size_t>(key)] = key;
    return keys;
  }();
  static const auto kEqual = [] {
    std::array<double, 128> cents{};
    for (int key = 0; key < 128; ++key) cents[static_cast<size_t>(key)] = key * 100.0;
    return cents;
  }();
  for (size_t tuning = 0; tuning < s.tuningsDefined.size(); ++tuning) {
    if (!s.tuningsDefined[tuning]) continue;
    api.synthTuneNotes(s.synth, static_cast<int>(tuning / 128), static_cast<int>(tuning % 128), 128, kKeys.data(),
                       kEqual.data(), 0);
  }
  s.tuningsDefined.reset();
}

constexpr int kLegato = 68;

bool InLegatoLocked(const SynthState& s, int channel) {
  int value = 0;
  return s.api.synthGetCc(s.synth, channel, kLegato, &value) == kFluidOk && value >= 64;
}

// The keys that the piece's channels may remember as their last note, in all.
int RememberedKeysLocked(const SynthState& s) {
  int keys = 0;
  for (const std::bitset<128>& channel : s.remembered) keys += static_cast<int>(channel.count());
  return keys;
}

// Makes a channel forget its notes: out of legato, which keeps only the last of them, a note-off of every
// key that may be that one. Legato is put back as it was.
void ForgetNotesLocked(SynthState& s, int channel) {
  std::bitset<128>& keys = s.remembered[channel];
  if (keys.none()) return;
  int legato = 0;
  s.api.synthGetCc(s.synth, channel, kLegato, &legato);
  if (legato >= 64) s.api.synthCc(s.synth, channel, kLegato, 0);
  for (size_t key = 0; key < keys.size(); ++key) {
    if (keys.test(key)) s.api.synthNoteOff(s.synth, channel, static_cast<int>(key));
  }
  keys.reset();
  if (legato >= 64) s.api.synthCc(s.synth, channel, kLegato, legato);
}

// The piece's channels as a piece finds them at its start and as a fresh synthesizer has them, which the
// reset messages also leave: every note let go and none remembered for the next one to glide from, every
// controller at its initial value (the controllers' reset centres the bend and takes the pressure away),
// the tenth channel drums and the others instruments, each on its first bank (the drum bank on the tenth,
// whatever the channel played before) and its first program, the initial bend range, no tuning and the
// first tuning bank (MidiChannels::Reset follows it). Direct calls on instruments the synthesizer holds:
// nothing is read. Only the calls that change something are made: each goes over every voice.
void ResetChannelsLocked(SynthState& s) {
  const FluidApi& api = s.api;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    api.synthAllNotesOff(s.synth, channel);
    ControllerLocked(s, channel, 121, 0);
    ForgetNotesLocked(s, channel);
    if (s.tuned[channel]) {
      // The tuning bank back to 0 (a data entry for that parameter), the tuning off, no parameter selected.
      for (const auto& [number, value] : {std::pair<uint8_t, uint8_t>{101, 0}, {100, 4}, {6, 0}}) {
        ControllerLocked(s, channel, number, value);
      }
      api.synthDeactivateTuning(s.synth, channel, 0);
      ControllerLocked(s, channel, 101, 127);
      ControllerLocked(s, channel, 100, 127);
      s.tuned[channel] = false;
    }
    s.activeTuning[channel] = 0;
    s.tuningBank[channel] = 0;
    // The controllers the reset leaves alone (bank, volume, pan, effects ...) and the values the channel
    // messages left behind, where they differ. One whose initial value is none a message can set (the
    // synthesizer keeps a note past 127 for the portamento control) is left to the reset.
    for (int number = 0; number <= 123; ++number) {
      const int initial = s.initialControllers[number];
      int value = 0;
      if (initial <= 127 && api.synthGetCc(s.synth, channel, number, &value) == kFluidOk && value != initial) {
        ControllerLocked(s, channel, static_cast<uint8_t>(number), static_cast<uint8_t>(initial));
      }
    }
    // The bank is set directly: a bank select does nothing on a drum channel, and the tenth channel's is
    // the drum bank, which no bank select can give.
    api.synthSetChannelType(s.synth, channel, channel == 9 ? kDrumChannel : kMelodicChannel);
    api.synthBankSelect(s.synth, channel, channel == 9 ? audio::kDrumBank : 0);
    api.synthProgramChange(s.synth, channel, 0);
    int range = 0;
    if (api.synthGetPitchWheelSens(s.synth, channel, &range) != kFluidOk || range != s.initialBendRange) {
      api.synthPitchWheelSens(s.synth, channel, s.initialBendRange);
    }
  }
  if (s.tuningsDefined.any()) ForgetTuningsLocked(s);
}

// What a MIDI Tuning Standard message (without 0xF0 and 0xF7) does in the synthesizer: the tuning it
// changes in its tables (bank * 128 + program; -1 for a message it does not act on), the channels it
// switches that tuning on for (a scale/octave tuning, by its channel bits) and whether it retunes the voices
// that sound (a real-time message: on those channels and on every channel that plays in the tuning).
struct TuningMessage {
  int tuning = -1;
  uint16_t channels = 0;
  bool realTime = false;
};
TuningMessage TuningOfMessage(const uint8_t* m, size_t n) {
  TuningMessage out;
  if (n < 4 || (m[0] != 0x7E && m[0] != 0x7F) || (m[1] != audio::kSysexDevice && m[1] != audio::kAllDevices) ||
      m[2] != 0x08) {
    return out;
  }
  out.realTime = m[0] == 0x7F;
  switch (m[3]) {
    case 0x02:  // a change of single notes
      if (n >= 5) out.tuning = m[4];
      break;
    case 0x07:  // the same, with a bank
      if (n >= 6) out.tuning = m[4] * 128 + m[5];
      break;
    case 0x08:  // scale/octave tunings, which the synthesizer keeps as the first tuning
    case 0x09:
      out.tuning = 0;
      if (n >= 7) out.channels = static_cast<uint16_t>((m[4] & 0x03) << 14 | (m[5] & 0x7F) << 7 | (m[6] & 0x7F));
      break;
    default:
      break;
  }
  return out;
}

// The voices that sound now (all of them where the library cannot tell).
int VoicesLocked(const SynthState& s) {
  const int voices = s.api.synthGetActiveVoiceCount ? s.api.synthGetActiveVoiceCount(s.synth) : kMostVoices;
  return std::clamp(voices, 0, kMostVoices);
}

// The voices that sound (the releasing ones among them), from the synthesizer's list of them; the library
// must offer the list.
std::span<void* const> ListVoicesLocked(SynthState& s) {
  std::fill(s.voiceList.begin(), s.voiceList.end(), nullptr);
  s.api.synthGetVoicelist(s.synth, s.voiceList.data(), static_cast<int>(s.voiceList.size()), -1);
  const auto end = std::find(s.voiceList.begin(), s.voiceList.end(), nullptr);
  return {s.voiceList.data(), static_cast<size_t>(end - s.voiceList.begin())};
}

// Counts the voices that sound, in all and by channel; where the library cannot tell which channel a
// voice is on, every channel counts all.
void CountVoicesLocked(SynthState& s) {
  s.voices = VoicesLocked(s);
  if (!s.api.synthGetVoicelist || !s.api.voiceGetChannel) {
    std::fill(std::begin(s.channelVoices), std::end(s.channelVoices), s.voices);
    return;
  }
  std::fill(std::begin(s.channelVoices), std::end(s.channelVoices), 0);
  for (void* voice : ListVoicesLocked(s)) {
    const int channel = s.api.voiceGetChannel(voice);
    if (channel >= 0 && channel < kPieceChannels) ++s.channelVoices[channel];
  }
}

// The voices that a real-time tuning message tunes again: those of the channels it switches the tuning on
// for and of the channels that play in the tuning it changes.
int VoicesRetunedLocked(const SynthState& s, const TuningMessage& tuning) {
  int voices = 0;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    if ((tuning.channels >> channel & 1) || s.activeTuning[channel] == tuning.tuning + 1) voices += s.channelVoices[channel];
  }
  return voices;
}

// What the sequencer's next step counts as against the bound now: a reset of the channels, an event, or
// (neither) the start of the next pass. An event is priced by the voices it acts on: a controller, bend or
// pressure change by those of its channel, a note-on by all of them, a real-time tuning message by those it
// tunes again; a reset also by the keys it lets go. Nothing counts more than the bound allows at once.
int WorkOfLocked(const SynthState& s, const Sequence& sequence, bool reset, const Sequence::Event* event) {
  if (reset) {
    return std::min(kWorkBurst, kResetWork + s.voices / kResetVoicesPerWork + RememberedKeysLocked(s) / kKeysPerWork);
  }
  const int kind = event ? event->status & 0xF0 : 0;
  if (kind == 0x90) return 1 + s.voices / kVoicesPerNoteOnWork;
  if (kind == 0xB0 || kind == 0xD0 || kind == 0xE0) return 1 + s.channelVoices[event->status & 0x0F] / kChannelVoicesPerWork;
  if (event && event->status == 0xF0) {
    const TuningMessage tuning = TuningOfMessage(sequence.sysex.data() + event->value, event->length);
    if (tuning.tuning >= 0 && tuning.realTime) {
      return kRealTimeTuningWork + std::popcount(tuning.channels) / kTunedChannelsPerWork +
             VoicesRetunedLocked(s, tuning) / kRetunedVoicesPerWork;
    }
  }
  return 1;
}

// Whether a channel has an instrument to play (a note-on without one does nothing); where the library
// cannot tell, it has.
bool PlaysLocked(const SynthState& s, int channel) {
  return !s.api.synthGetChannelPreset || s.api.synthGetChannelPreset(s.synth, channel) != nullptr;
}

// A note-off of the piece. Out of legato, the note-off of the one note the channel remembers empties its
// list.
void NoteOffLocked(SynthState& s, int channel, uint8_t key) {
  std::bitset<128>& keys = s.remembered[channel];
  if (keys.count() == 1 && keys.test(key) && !InLegatoLocked(s, channel) && PlaysLocked(s, channel)) keys.reset();
  s.api.synthNoteOff(s.synth, channel, key);
}

// Sends one event of the sequence to the synthesizer.
void SendLocked(SynthState& s, const Sequence& sequence, const Sequence::Event& event) {
  const FluidApi& api = s.api;
  const int channel = event.status & 0x0F;
  switch (event.status & 0xF0) {
    case 0x80:
      NoteOffLocked(s, channel, event.first);
      break;
    case 0x90:
      if (event.second == 0) {
        NoteOffLocked(s, channel, event.first);
      } else {
        if (!InLegatoLocked(s, channel) && PlaysLocked(s, channel)) s.remembered[channel].reset();
        s.remembered[channel].set(event.first);
        api.synthNoteOn(s.synth, channel, event.first, event.second);
        // The voices it started count on its channel until the next count; with every voice taken, it took
        // voices from channels that only a count can tell.
        const int voices = VoicesLocked(s);
        s.channelVoices[channel] = std::min(kMostVoices, s.channelVoices[channel] + std::max(0, voices - s.voices));
        s.channelVoicesStale |= voices >= kMostVoices;
        s.voices = voices;
        if (s.recordNotes) s.notes.push_back({s.framesRendered, channel, event.first});
      }
      break;
    case 0xA0:
      if (api.synthKeyPressure) api.synthKeyPressure(s.synth, channel, event.first, event.second);
      break;
    case 0xB0:
      if (event.first == 6) {
        const audio::MidiSelection& selection = s.selections[channel];
        // A tuning program or bank selected: the reset switches it off again.
        if (selection.SelectsTuning()) s.tuned[channel] = true;
        if (selection.Target() == audio::kTuningBankRpn) s.tuningBank[channel] = event.second;
        if (selection.Target() == audio::kTuningProgramRpn) s.activeTuning[channel] = s.tuningBank[channel] * 128 + event.second + 1;
        // An entry for a generator a piece may not set goes out under a sum that names none (the low bytes
        // 99 and its own again), which it starts again as it would.
        if (selection.SelectsLeftOutGenerator()) {
          const uint8_t lowByte = selection.nrpnLsb;
          ControllerLocked(s, channel, 98, 99);
          ControllerLocked(s, channel, 98, lowByte);
        }
      }
      ControllerLocked(s, channel, event.first, event.second);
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
          const TuningMessage tuning = TuningOfMessage(sequence.sysex.data() + event.value, event.length);
          if (tuning.tuning >= 0) {
            std::fill(std::begin(s.tuned), std::end(s.tuned), true);
            s.tuningsDefined.set(static_cast<size_t>(tuning.tuning));
            for (int c = 0; c < kPieceChannels; ++c) {
              if (tuning.channels >> c & 1) s.activeTuning[c] = tuning.tuning + 1;
            }
          }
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
  bool counted = false;
  while (!s.silent) {
    const double due = NextDueLocked(s);
    if (due > s.position + kTickSlack) break;
    // The voices are counted once a call, when something is due.
    if (!counted) {
      CountVoicesLocked(s);
      s.channelVoicesStale = false;
      counted = true;
    }
    const Sequence& sequence = *s.whole;
    // The next thing to do: the channels' reset, a set-up event, an event of the pass, or (neither a reset
    // nor an event) the pass's end.
    const bool inSetup = s.setupNext < s.pass->setup.size();
    const Sequence::Event* event = s.resetDue                         ? nullptr
                                   : inSetup                          ? &s.pass->setup[s.setupNext]
                                   : s.next < sequence.events.size()  ? &sequence.events[s.next]
                                                                      : nullptr;
    const bool reset = s.resetDue || (event && event->status == 0xF0 && event->first);
    // A note-on that found every voice taken left the count by channel out of date: the events priced by
    // a channel's voices (or a tuning's) count again first, and pay for it.
    int recount = 0;
    const int kind = event ? event->status & 0xF0 : 0;
    if (s.channelVoicesStale && event && kind != 0x80 && kind != 0x90 && !reset) {
      CountVoicesLocked(s);
      s.channelVoicesStale = false;
      recount = kRecountWork;
    }
    const int cost = WorkOfLocked(s, sequence, reset, event) + recount;
    if (s.work < cost) {
      s.position = std::min(s.position, due);
      ++s.heldBack;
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
        s.tailFrames = static_cast<int>(s.rate * kTailSeconds);
        s.quietFrames = 0;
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

// After a stop, or once a piece has fallen silent: the releases render for kTailSeconds, then the voices
// still sounding are ended and the effects render on until a call's output is silent (at most
// kQuietSeconds). When the synthesizer stops rendering, nothing of the piece is left in it to sound on
// when the next one starts.
void RenderedAfterStopLocked(SynthState& s, int frames) {
  if (s.tailFrames > 0) {
    s.tailFrames -= frames;
    if (s.tailFrames > 0) return;
    for (int channel = 0; channel < kPieceChannels; ++channel) {
      if (s.api.synthAllSoundsOff) {
        s.api.synthAllSoundsOff(s.synth, channel);
      } else {
        s.api.synthCc(s.synth, channel, 120, 0);
      }
    }
    s.quietFrames = static_cast<int>(s.rate * kQuietSeconds);
    return;
  }
  const auto rendered = std::span<const float>(s.ahead).first(static_cast<size_t>(frames) * 2);
  const bool silent = std::all_of(rendered.begin(), rendered.end(), [](float v) { return std::fabs(v) < kSilentLevel; });
  s.quietFrames = silent ? 0 : s.quietFrames - frames;
}

// The mixer's extra source; runs on the audio thread with the mixer lock held.
void Render(float* stereo, int frames, void*) {
  SynthState& s = State();
  const bool sequencing = s.whole && !s.silent;
  if (!s.synth || (!sequencing && s.tailFrames <= 0 && s.quietFrames <= 0)) return;
  float from = s.renderedGain < 0.0f ? s.gain : s.renderedGain;
  const float to = s.gain;
  const float delta = (to - from) / static_cast<float>(frames);
  int work = 0;
  for (int done = 0; done < frames;) {
    if (s.aheadFrames == 0) {
      if (!sequencing && s.tailFrames <= 0 && s.quietFrames <= 0) break;  // silent since the stop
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
      if (!sequencing) RenderedAfterStopLocked(s, n);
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
  s.workCounted += work;
  s.renderedGain = to;
}

// --- with the mixer lock held ---

void StopLocked(SynthState& s) {
  s.playing.reset();
  s.whole.reset();
  s.pass = nullptr;
  s.silent = false;
  // Every note of the piece's channels is let go and the channels start over as at the start (the first
  // instrument, which stays held); the synthesizer goes on rendering until the releases and the reverb have
  // died out or been ended (RenderedAfterStopLocked), so that none of them sounds again at the next piece.
  if (s.synth) {
    ResetChannelsLocked(s);
    s.tailFrames = static_cast<int>(s.rate * kTailSeconds);
    s.quietFrames = 0;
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
  api.settingsSetInt(built.settings, "synth.device-id", audio::kSysexDevice);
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
        std::fill(std::begin(s.selections), std::end(s.selections), audio::MidiSelection{});
        std::fill(std::begin(s.tuned), std::end(s.tuned), false);
        std::fill(std::begin(s.activeTuning), std::end(s.activeTuning), 0);
        std::fill(std::begin(s.tuningBank), std::end(s.tuningBank), 0);
        s.tuningsDefined.reset();
        std::copy(std::begin(built.initialControllers), std::end(built.initialControllers), s.initialControllers);
        s.initialBendRange = built.initialBendRange;
        s.blockPhase = 0;
        s.rate = job->rate;
        s.tailFrames = 0;
        s.quietFrames = 0;
        for (std::bitset<128>& keys : s.remembered) keys.reset();
        s.channelVoicesStale = false;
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
  SequenceRef sequence = audio::SequenceMidiFile(*file, length);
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

namespace {

// Whether a channel plays drums, which the library tells of nowhere: a bank select takes on a channel
// that plays instruments and not on a drum channel. The bank and the controller are put back.
int ProbeDrumsLocked(const SynthState& s, int channel) {
  const FluidApi& api = s.api;
  int font = -1, bank = -1, program = -1, value = 0, probed = -1;
  api.synthGetProgram(s.synth, channel, &font, &bank, &program);
  api.synthGetCc(s.synth, channel, 0, &value);
  api.synthCc(s.synth, channel, 0, bank == 5 ? 6 : 5);
  api.synthGetProgram(s.synth, channel, &font, &probed, &program);
  api.synthCc(s.synth, channel, 0, value);
  api.synthBankSelect(s.synth, channel, bank);
  return probed == bank ? 1 : 0;
}

// Renders `frames` (a whole number of the synthesizer's blocks) for a probe, outside the mixer's output.
std::vector<float> RenderForProbeLocked(SynthState& s, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  s.api.synthWriteFloat(s.synth, frames, out.data(), 0, 2, out.data(), 1, 2);
  return out;
}

// The pitch of middle C on a channel, in cents, as its tuning (and what else moves the pitch) makes it: the
// channel is silenced and a block rendered (the synthesizer queues what it does to voices until it renders),
// so that the only voices of the channel are those of the note then started; the first is read, and the
// channel silenced again. -1 where the note starts no voice.
int ProbePitchLocked(SynthState& s, int channel) {
  const FluidApi& api = s.api;
  constexpr int kKey = 60, kPitchGenerator = 59;
  if (!api.synthGetVoicelist || !api.voiceGetChannel || !api.voiceGetKey || !api.voiceGenGet || !api.synthAllSoundsOff) {
    return -1;
  }
  auto silence = [&] {
    api.synthAllSoundsOff(s.synth, channel);
    RenderForProbeLocked(s, kSynthBlockFrames);
  };
  silence();
  api.synthNoteOn(s.synth, channel, kKey, 100);
  int pitch = -1;
  for (void* voice : ListVoicesLocked(s)) {
    if (api.voiceGetChannel(voice) == channel && api.voiceGetKey(voice) == kKey) {
      pitch = static_cast<int>(std::lround(api.voiceGenGet(voice, kPitchGenerator)));
      break;
    }
  }
  api.synthNoteOff(s.synth, channel, kKey);
  silence();
  return pitch;
}

// The voices that sound on the piece's channels.
int PieceVoicesLocked(SynthState& s) {
  if (!s.api.synthGetVoicelist || !s.api.voiceGetChannel) return VoicesLocked(s);
  int voices = 0;
  for (void* voice : ListVoicesLocked(s)) voices += s.api.voiceGetChannel(voice) < kPieceChannels;
  return voices;
}

// The longest a probe waits for the voices let go to finish their release.
constexpr int kProbeReleaseSeconds = 10;

// What the next note of a channel sounds like with portamento on, which tells the note the synthesizer would
// glide from (the channel's last note, a portamento control): middle C struck with a portamento of about a
// second, alone (every voice of the piece's channels ended, the effects off), and the zero crossings of its
// left side over 2,048 frames after its first 1,024. -1 where it sounds nothing. The controllers it sets are
// put back.
int ProbeGlideLocked(SynthState& s, int channel) {
  const FluidApi& api = s.api;
  constexpr int kKey = 60;
  if (!api.synthAllSoundsOff || !api.synthReverbOn || !api.synthChorusOn) return -1;
  // What waits in the synthesizer's queue is done before the voices are ended. Ending them leaves those
  // already let go to finish their release (a few seconds at most), which is rendered away.
  auto silence = [&] {
    RenderForProbeLocked(s, kSynthBlockFrames);
    for (int c = 0; c < kPieceChannels; ++c) api.synthAllSoundsOff(s.synth, c);
    RenderForProbeLocked(s, kSynthBlockFrames);
    for (int frames = 0; frames < kProbeReleaseSeconds * s.rate && PieceVoicesLocked(s) > 0; frames += kMostFramesAtOnce) {
      RenderForProbeLocked(s, kMostFramesAtOnce);
    }
  };
  constexpr uint8_t kSet[][2] = {{65, 127}, {5, 8}, {37, 0}};  // portamento on, 1,024 ms
  int kept[std::size(kSet)] = {};
  for (size_t i = 0; i < std::size(kSet); ++i) {
    api.synthGetCc(s.synth, channel, kSet[i][0], &kept[i]);
    api.synthCc(s.synth, channel, kSet[i][0], kSet[i][1]);
  }
  api.synthReverbOn(s.synth, -1, 0);
  api.synthChorusOn(s.synth, -1, 0);
  silence();
  api.synthNoteOn(s.synth, channel, kKey, 100);
  RenderForProbeLocked(s, 16 * kSynthBlockFrames);
  const std::vector<float> sound = RenderForProbeLocked(s, 32 * kSynthBlockFrames);
  api.synthNoteOff(s.synth, channel, kKey);
  silence();
  api.synthReverbOn(s.synth, -1, 1);
  api.synthChorusOn(s.synth, -1, 1);
  for (size_t i = 0; i < std::size(kSet); ++i) api.synthCc(s.synth, channel, kSet[i][0], kept[i]);
  int crossings = 0;
  bool audible = false;
  for (size_t i = 2; i < sound.size(); i += 2) {
    crossings += (sound[i] < 0) != (sound[i - 2] < 0);
    audible |= std::fabs(sound[i]) > kSilentLevel;
  }
  return audible ? crossings : -1;
}

// The state of the piece's channels (sound_testing::MidiChannelStates); with the mixer lock held.
std::vector<int> ChannelStatesLocked(SynthState& s, bool probe) {
  std::vector<int> out;
  if (!s.synth) return out;
  const FluidApi& api = s.api;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    for (int number = 0; number < 128; ++number) {
      int value = -1;
      api.synthGetCc(s.synth, channel, number, &value);
      out.push_back(value);
    }
    int font = -1, bank = -1, program = -1, bend = -1, range = -1;
    api.synthGetProgram(s.synth, channel, &font, &bank, &program);
    api.synthGetPitchBend(s.synth, channel, &bend);
    api.synthGetPitchWheelSens(s.synth, channel, &range);
    void* preset = api.synthGetChannelPreset ? api.synthGetChannelPreset(s.synth, channel) : nullptr;
    const int presetBank = preset && api.presetGetBanknum ? api.presetGetBanknum(preset) : -1;
    out.insert(out.end(), {bank, program, bend, range, presetBank});
    for (int generator = 0; generator < sound_testing::kMidiGenerators; ++generator) {
      const float offset = api.synthGetGen ? api.synthGetGen(s.synth, channel, generator) : 0.0f;
      out.push_back(static_cast<int>(std::lround(offset * 1000.0f)));
    }
    // The glide first: the other probes play a note too.
    const int glide = probe ? ProbeGlideLocked(s, channel) : -1;
    out.push_back(probe ? ProbeDrumsLocked(s, channel) : -1);
    out.push_back(probe ? ProbePitchLocked(s, channel) : -1);
    out.push_back(glide);
  }
  return out;
}

}  // namespace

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
  SequenceRef sequence = audio::SequenceMidiFile(*file, length);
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
  // A worker counts itself out just before it returns; the thread itself has ended once it is joined (a
  // process forked before then could inherit a lock the thread still held on its way out).
  SynthState& s = State();
  if (s.worker.joinable()) s.worker.join();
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

std::vector<int> MidiChannelStates(bool probe) {
  SoundOutputLock hold;
  return ChannelStatesLocked(State(), probe);
}

std::vector<int> MidiChannelStatesAt(std::shared_ptr<const std::vector<uint8_t>> file, int64_t tick, bool playedThrough) {
  SynthState& s = State();
  int64_t length = 0;
  file = Playable(std::move(file), &length);
  const SequenceRef sequence = file ? audio::SequenceMidiFile(*file, length) : nullptr;
  if (!sequence) return {};
  const Sequence::PassStart start = ChannelStateAt(*sequence, tick);
  SoundOutputLock hold;
  if (!s.synth) return {};
  StopLocked(s);
  if (playedThrough) {
    int notes = 0;
    for (size_t i = 0; i < start.first; ++i) {
      const Sequence::Event& e = sequence->events[i];
      const int kind = e.status & 0xF0;
      if (e.status == 0xFF || kind == 0xA0) continue;
      SendLocked(s, *sequence, e);
      // Only what the notes leave on the channel counts here, not their sound: their voices end at once, so
      // that the events after them act on none. What is done to voices waits in a queue of the
      // synthesizer's until it renders: a block now and then keeps it short.
      if (kind == 0x90 && s.api.synthAllSoundsOff) s.api.synthAllSoundsOff(s.synth, e.status & 0x0F);
      if (kind == 0x90 && ++notes % 16 == 0) RenderForProbeLocked(s, kSynthBlockFrames);
    }
    // The notes held there forgotten, as none sounds when a pass starts there.
    for (int channel = 0; channel < kPieceChannels; ++channel) ForgetNotesLocked(s, channel);
  } else {
    for (const Sequence::Event& e : start.setup) SendLocked(s, *sequence, e);
  }
  std::vector<int> out = ChannelStatesLocked(s, true);
  ResetChannelsLocked(s);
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
  const MidiWork work{s.eventsSent, s.passesBegun, s.mostWorkInARender, s.workCounted, s.heldBack};
  s.heldBack = 0;
  s.eventsSent = 0;
  s.workCounted = 0;
  s.passesBegun = 0;
  s.mostWorkInARender = 0;
  return work;
}

}  // namespace sound_testing
