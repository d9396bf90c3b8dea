// The General MIDI synthesizer: FluidSynth, reached with dlopen so that its absence only costs the music.
// The synthesizer is an extra source of the mixer: it renders on the audio thread, driven by the mixer's
// callback, and the sequencer follows the samples rendered (no timer thread of its own). This file holds
// the render, the sequencer that feeds it, the stop and its tail, and the MIDI calls of sound.h; the state
// they share and the other parts are named in midi_synth_state.h.
//
// The synthesizer plays only pieces in their playable form (PlayableMidiFile): every track ends and the
// piece lasts at least about one block of output. Our own sequencer plays them: the events of a piece are
// read into one list, in the order they are due, on the thread that asks for the piece; the audio thread
// sends the synthesizer the events that are due and renders, in one call, up to the synthesizer's block
// in which the next one falls due (an event takes effect at the start of a block, so this is as exact as
// sending it at its frame), up to 1,024 frames ahead of the mixer, whose slices of a block then take
// what was rendered: the synthesizer is asked for long spans, which cost less than short ones. What the
// audio thread does for one block is bounded, whatever the file: it sends at most kWorkBurst events'
// worth (WorkOfLocked: the events that go over the voices they act on count more the more there are) at
// once and kWorkPerStep more for every 64 frames; a piece more crowded than that plays late, and slower.
// Real pieces stay far below it. The render itself is bounded too (RenderBoundLocked): where rendering
// takes more than half the time of what it renders for several blocks running, the voices then sounding
// are ended, and the piece goes on with its next notes. The render holds no lock the game's calls take
// (midi_synth_state.h): a slow one never makes the game wait.
//
// A pass of a piece that starts inside it (a start from a later position, every pass after the first of a
// piece with a loop mark, the piece moved to a rebuilt synthesizer) starts on reset channels with what
// the events before it leave on them, collapsed on the thread that asks for the piece into a few events a
// channel (ChannelStateAt, midi_sequence.h), so that the first note comes as soon as the piece played from
// the top would bring it there. The reset messages are done by direct calls on the piece's channels, never by the
// synthesizer's own reset, which would drop the instruments held and read them again on the audio thread,
// and would change for good how it reads bank selects. Every piece, and every pass from a loop mark, starts
// on channels as a fresh synthesizer has them: bank, instrument, tuning and all (ResetChannelsLocked).
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "platform/audio/midi_synth_state.h"
#include "platform/idle_time.h"
#include "platform/thread_time.h"

namespace audio::synth {

SynthState& State() {
  static SynthState* state = new SynthState;  // never destroyed: the audio thread may still render at exit
  return *state;
}

namespace {

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// --- the audio thread ---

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
    const int recount = RecountLocked(s, event, reset);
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

// Ends every voice of the piece's channels (at the synthesizer's next block), with no release.
void EndVoicesLocked(SynthState& s) {
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    if (s.api.synthAllSoundsOff) {
      s.api.synthAllSoundsOff(s.synth, channel);
    } else {
      s.api.synthCc(s.synth, channel, 120, 0);
    }
  }
}

// The bound on the render's own time: the processor time of the audio thread in the synthesizer (sending
// the events and rendering) is judged every kBoundBlockFrames frames rendered; a block that took more than
// kBoundShare of the time it plays for is slow, and after kSlowBlocks slow blocks in a row the voices then
// sounding are ended, which is said once for the piece on standard error. Three blocks running of the
// densest real songs take about a seventh of it at most (bench/sound_bench, BM_RealSongBlocks).
constexpr int kBoundBlockFrames = 1024;
constexpr double kBoundShare = 0.5;
constexpr int kSlowBlocks = 3;
constexpr char kTooSlowLine[] =
    "tarv-player: the MIDI music takes too long to render (more than half the time it plays): its sounding notes "
    "were ended\n";

void RenderBoundLocked(SynthState& s, double seconds, int frames) {
  s.boundSeconds += seconds;
  s.boundFrames += frames;
  if (s.boundFrames < kBoundBlockFrames) return;
  const bool slow = s.boundSeconds > kBoundShare * s.boundFrames / s.rate;
  s.boundSeconds = 0;
  s.boundFrames = 0;
  s.slowBlocks = slow ? s.slowBlocks + 1 : 0;
  if (s.slowBlocks < kSlowBlocks) return;
  s.slowBlocks = 0;
  EndVoicesLocked(s);
  ++s.voicesEnded;
  if (!s.boundSaid) {
    s.boundSaid = true;
    std::fwrite(kTooSlowLine, 1, sizeof kTooSlowLine - 1, stderr);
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
    EndVoicesLocked(s);
    s.quietFrames = static_cast<int>(s.rate * kQuietSeconds);
    return;
  }
  const auto rendered = std::span<const float>(s.ahead).first(static_cast<size_t>(frames) * 2);
  const bool silent = std::all_of(rendered.begin(), rendered.end(), [](float v) { return std::fabs(v) < kSilentLevel; });
  s.quietFrames = silent ? 0 : s.quietFrames - frames;
}

// The mixer's extra source; runs on the audio thread with the synthesizer's lock held.
void RenderLocked(SynthState& s, float* stereo, int frames) {
  DoCallsLocked(s);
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
      const double began = ThreadCpuSeconds();
      int n = kMostFramesAtOnce;
      if (s.whole && !s.silent) {
        work += SendDueLocked(s);
        if (s.callFrames == 0) n = FramesToRenderLocked(s, n);
      }
      if (s.callFrames > 0) n = s.callFrames;
      if (s.renderHook) s.renderHook();
      s.api.synthWriteFloat(s.synth, n, s.ahead.data(), 0, 2, s.ahead.data(), 1, 2);
      AdvanceLocked(s, n);
      if (!sequencing) RenderedAfterStopLocked(s, n);
      RenderBoundLocked(s, ThreadCpuSeconds() - began, n);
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

void Render(float* stereo, int frames, void*) {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  RenderLocked(s, stereo, frames);
}

// What the calls asked for, taken under the calls' lock.
struct Calls {
  Request request = Request::None;
  PieceToPlay piece;
  float gain = 0.0f;
  double tempo = 1.0;
};

Calls TakeCallsLocked(SynthState& s) {
  return Calls{std::exchange(s.request, Request::None), std::exchange(s.requested, PieceToPlay{}), s.askedGain,
               s.askedTempo};
}

// Leaves a start (with its piece) or a stop for the render's next call, over whatever was asked before;
// with the calls' lock held.
void AskLocked(SynthState& s, Request request, PieceToPlay piece = {}) {
  s.request = request;
  s.requested = std::move(piece);
}

void DoCalls(SynthState& s, Calls calls) {
  s.gain = calls.gain;
  s.tempo = calls.tempo;
  if (!s.synth) return;
  if (calls.request == Request::Stop) StopLocked(s);
  if (calls.request == Request::Start) StartPieceLocked(s, std::move(calls.piece));
}

}  // namespace

// --- with the synthesizer's lock held ---

void DoCallsLocked(SynthState& s) {
  Calls calls;
  {
    std::lock_guard<std::mutex> hold(s.callsLock);
    calls = TakeCallsLocked(s);
  }
  DoCalls(s, std::move(calls));
}

void DoCallsBothLocked(SynthState& s) { DoCalls(s, TakeCallsLocked(s)); }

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
  s.boundSaid = false;
}

}  // namespace audio::synth

using namespace audio::synth;

bool LoadMidiSynthLibrary() {
  SynthState& s = State();
  if (s.library) return true;
  s.library = BindFluidLibrary(&s.api, &s.fileCallbacks);
  return s.library != nullptr;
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

bool MidiSynthReady() {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.callsLock);
  return s.hasSynth;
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
    std::lock_guard<std::mutex> hold(s.callsLock);
    if (s.started && s.loadState == LoadState::Failed) return -1;
    if (s.hasSynth && (s.playUnprepared || Holds(s.held, file))) {
      AskLocked(s, Request::Start, std::move(piece));
      s.pending = PieceToPlay{};
      return 0;
    }
    if (s.hasSynth) AskLocked(s, Request::Stop);
    s.pending = std::move(piece);
  }
  PrepareMidiFile(std::move(file));
  return 0;
}

void StopMidiFile() {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.callsLock);
  s.pending = PieceToPlay{};
  if (s.hasSynth) AskLocked(s, Request::Stop);
}

void SetMidiGain(float gain) {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.callsLock);
  s.askedGain = gain;
}

void SetMidiTempo(double factor) {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.callsLock);
  s.askedTempo = factor;
}

void CloseMidiSynth() {
  SynthState& s = State();
  std::shared_ptr<LoadJob> job;
  {
    std::lock_guard<std::mutex> hold(s.callsLock);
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
    std::lock_guard<std::mutex> synth(s.lock);
    std::lock_guard<std::mutex> calls(s.callsLock);
    StopLocked(s);
    s.pending = PieceToPlay{};
    AskLocked(s, Request::None);
    old = BuiltSynth{s.settings, s.synth};
    s.synth = nullptr;
    s.settings = nullptr;
    s.hasSynth = false;
    s.known.clear();
    s.held.clear();
    s.heldInstruments.clear();
    s.started = false;
    s.working = false;
    s.rebuild = false;
    s.tempo = s.askedTempo = 1.0;
    s.gain = s.askedGain = 0.0f;
    SetLoadStateLocked(s, LoadState::Idle);
  }
  DeleteSynth(s.api, old);
  dlclose(s.library);
  s.library = nullptr;
  s.api = FluidApi{};
  s.opened = false;
  s.soundFont.clear();
}
