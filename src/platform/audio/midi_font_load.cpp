// The sound fonts and their loading worker.
//
// The sound font is read on a worker thread into a synthesizer that nothing else sees yet; the finished
// synthesizer is handed over under the synthesizer's lock in one short step. The audio thread therefore
// never reads the disk and never waits while the font loads. The worker reads the file through our own
// callbacks, which give up as soon as a close asks them to, so that shutting down during a load is quick.
// A close waits for the worker only for a moment: a worker still inside the library after that (which
// has long stretches that nothing can interrupt) is left to end on its own, with a load of its own that
// it never hands over, so that quitting never waits for the library.
//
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
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/audio/midi_synth_state.h"
#include "platform/idle_time.h"
#include "platform/midi_file.h"

namespace audio::synth {

const std::vector<std::string>& DefaultSoundFonts() {
  static const std::vector<std::string> fonts = {
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/soundfonts/default.sf2",
  };
  return fonts;
}

std::atomic<int> runningWorkers{0};

namespace {

// The sound font is named to the library under this prefix, which no file path can follow, so that only
// our loader opens it: the library's built-in loader, which it tries after ours fails (for example because
// a close asked our reads to stop), cannot read the whole font again where nothing can stop it.
constexpr char kOurFontPrefix[] = "/dev/null";
// The worker reads the sound font in pieces of this size, looking for a close between them.
constexpr size_t kReadPiece = size_t{1} << 20;

// The job of the worker that runs on this thread, whose steps wait for the frame loop to leave time and
// stop when the job is cancelled. Any other thread that gets here (the audio thread, were a piece to
// select an instrument not held) has none: it never waits and never stops.
thread_local LoadJob* workerJob = nullptr;

}  // namespace

bool WorkerCancelled() { return workerJob && workerJob->cancel.load(); }

namespace {

void AwaitWorkerTurn() {
  if (workerJob) AwaitFrameIdle(workerJob->began, workerJob->cancel);
}

}  // namespace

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

namespace {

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

}  // namespace

// Also called with the synthesizer's or the calls' lock held: the waiters take neither.
void SetLoadStateLocked(SynthState& s, LoadState state) {
  {
    std::lock_guard<std::mutex> hold(s.loadLock);
    s.loadState = state;
  }
  s.loadChanged.notify_all();
}

// The playable form of a piece (the same bytes when they are in it already), or nothing when the piece
// cannot be played; with `length`, its length in ticks.
MidiBytes Playable(MidiBytes file, int64_t* length) {
  if (!file || file->empty()) return nullptr;
  std::optional<std::vector<uint8_t>> playable = PlayableMidiFile(file->data(), file->size(), length);
  if (!playable) return nullptr;
  if (*playable == *file) return file;
  return std::make_shared<const std::vector<uint8_t>>(std::move(*playable));
}

namespace {

bool SameBytes(const MidiBytes& a, const MidiBytes& b) { return a == b || *a == *b; }

}  // namespace

bool Holds(const std::vector<MidiBytes>& pieces, const MidiBytes& file) {
  return std::any_of(pieces.begin(), pieces.end(), [&file](const MidiBytes& p) { return SameBytes(p, file); });
}

void DeleteSynth(const FluidApi& api, BuiltSynth built) {
  if (built.synth) api.deleteSynth(built.synth);
  if (built.settings) api.deleteSettings(built.settings);
}

namespace {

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
  api.settingsSetInt(built.settings, "synth.threadsafe-api", 0);  // the synthesizer's lock serialises every call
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

// The steps under the calls' lock touch the shared state only while the job is not cancelled: a close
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
      std::lock_guard<std::mutex> hold(s.callsLock);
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
      std::lock_guard<std::mutex> synth(s.lock);
      std::lock_guard<std::mutex> calls(s.callsLock);
      if (job->cancel.load()) {
        old = built;
      } else if (built.synth) {
        // What the game asked for until now, on the synthesizer in use.
        DoCallsBothLocked(s);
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
        s.hasSynth = true;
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

}  // namespace

// Starts the worker on a job of its own; with neither lock held. The worker that ran before has handed
// over.
void StartWorker(SynthState& s) {
  if (s.worker.joinable()) s.worker.join();
  auto job = std::make_shared<LoadJob>();
  job->api = s.api;
  job->fileCallbacks = s.fileCallbacks;
  job->soundFont = s.soundFont;
  job->rate = GetSoundOutputRate();
  job->readHook = s.readHook;
  {
    std::lock_guard<std::mutex> hold(s.callsLock);
    s.job = job;
  }
  ++runningWorkers;
  s.worker = std::thread(Work, std::move(job));
}

}  // namespace audio::synth

using namespace audio::synth;

void StartMidiSoundFontLoad() {
  SynthState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.callsLock);
    if (!s.opened || s.started) return;
    s.started = true;
    s.working = true;
    SetLoadStateLocked(s, LoadState::Loading);
  }
  StartWorker(s);
}

void PrepareMidiFile(std::shared_ptr<const std::vector<uint8_t>> file) {
  SynthState& s = State();
  file = Playable(std::move(file));
  if (!file || s.playUnprepared) return;
  std::set<Instrument> instruments;
  CollectInstruments(*file, &instruments);
  bool startWorker = false;
  {
    std::lock_guard<std::mutex> hold(s.callsLock);
    if (!s.opened || Holds(s.known, file)) return;
    s.known.push_back(file);
    // The synthesizer in use may hold every instrument already (and the next one built holds at least as
    // many: the known pieces only grow). While one is being built, for pieces it may not know yet, it is
    // built again instead.
    if (s.hasSynth && !s.working && std::includes(s.heldInstruments.begin(), s.heldInstruments.end(), instruments.begin(),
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
