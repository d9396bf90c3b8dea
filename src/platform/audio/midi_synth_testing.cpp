// What the tests and the MIDI fuzz target read of the synthesizer and ask of it (sound_testing in sound.h):
// the state of the piece's channels in the library itself, probed where the library tells nothing, and
// the hooks that set up a load or a piece for a test. Nothing here is used by the player.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/audio/midi_synth_state.h"
#include "platform/midi_file.h"

using namespace audio::synth;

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

// The state of the piece's channels (sound_testing::MidiChannelStates), those in `probed` tried as well;
// with the synthesizer's lock held.
std::vector<int> ChannelStatesLocked(SynthState& s, std::bitset<kPieceChannels> probed) {
  std::vector<int> out;
  if (!s.synth) return out;
  const FluidApi& api = s.api;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    const bool probe = probed.test(static_cast<size_t>(channel));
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
  State().soundFonts = paths.empty() ? DefaultSoundFonts() : std::move(paths);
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
  std::lock_guard<std::mutex> hold(s.lock);
  DoCallsLocked(s);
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
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.callsLock);
  return s.pending.file != nullptr;
}

bool MidiPiecePlaying() {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  DoCallsLocked(s);
  return s.whole != nullptr;
}

std::vector<int> MidiChannelStates(bool probe) {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  DoCallsLocked(s);
  return ChannelStatesLocked(s, probe ? std::bitset<kPieceChannels>().set() : std::bitset<kPieceChannels>());
}

std::vector<int> MidiChannelStatesAt(std::shared_ptr<const std::vector<uint8_t>> file, int64_t tick, bool playedThrough) {
  SynthState& s = State();
  int64_t length = 0;
  file = Playable(std::move(file), &length);
  const SequenceRef sequence = file ? audio::SequenceMidiFile(*file, length) : nullptr;
  if (!sequence) return {};
  const Sequence::PassStart start = ChannelStateAt(*sequence, tick);
  std::lock_guard<std::mutex> hold(s.lock);
  DoCallsLocked(s);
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
  } else {
    for (const Sequence::Event& e : start.setup) SendLocked(s, *sequence, e);
  }
  // Only the channels the events before the place reach can differ in what the probes find.
  std::bitset<kPieceChannels> reached;
  for (size_t i = 0; i < start.first; ++i) {
    const Sequence::Event& e = sequence->events[i];
    if (e.status == 0xF0) reached.set();
    if (e.status < 0xF0) reached.set(e.status & 0x0F);
  }
  std::vector<int> out = ChannelStatesLocked(s, reached);
  ResetChannelsLocked(s);
  return out;
}

void SetMidiCallFrames(int frames) {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.callFrames = std::clamp(frames, 0, kMostFramesAtOnce);
  s.aheadFrames = 0;
}

void RecordMidiNoteOns(bool on) {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.recordNotes = on;
  s.notes.clear();
}

std::vector<MidiNoteOn> TakeMidiNoteOns() {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return std::exchange(s.notes, {});
}

void SetMidiRenderHook(std::function<void()> hook) {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.renderHook = std::move(hook);
}

MidiWork TakeMidiWork() {
  SynthState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const MidiWork work{s.eventsSent, s.passesBegun, s.mostWorkInARender, s.workCounted, s.heldBack, s.voicesEnded};
  s.voicesEnded = 0;
  s.heldBack = 0;
  s.eventsSent = 0;
  s.workCounted = 0;
  s.passesBegun = 0;
  s.mostWorkInARender = 0;
  return work;
}

}  // namespace sound_testing
