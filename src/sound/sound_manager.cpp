#include "sound/sound_manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "common/format.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "data/database.h"
#include "platform/files.h"
#include "platform/midi_file.h"
#include "sound/midi_player.h"
#include "sound/sound_backend.h"
#include "sound/sound_messages.h"

namespace {

constexpr int kChannelBgm = 0;
constexpr int kChannelBgs = 1;
constexpr int kChannelSe = 2;
constexpr int kPlayOnce = 1;
constexpr int kPlayLoop = 3;
constexpr int kSeVoices = 5;
constexpr int kMidiSilent = -2500;
constexpr int kMidiTempoResend = 10;

SoundBackend& Backend() { return CurrentSoundBackend(); }

// The Game.ini setting: BGM and BGS play at 2 and 3, SE at 1 and 3.
bool ChannelAllowed(int channel) {
  if (channel == kChannelSe) return SEandBGMSetting == 1 || SEandBGMSetting == 3;
  return SEandBGMSetting == 2 || SEandBGMSetting == 3;
}

// Integer content of a sound record (system-database type channel + 1).
int32_t Content(int channel, int number, int content) { return SystemDb.GetInt(channel + 1, number, content); }
int32_t PercentOr100(int32_t value) { return value == 0 ? 100 : value; }

// The whole part of a value, kept inside the int range.
int32_t WholePart(double value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// A fade length of `fade` ticks runs fade + 1 updates. A negative fade counts as 0: it would leave the
// new sound silent for good (or divide by zero).
int32_t FadeLength(int fade) { return std::clamp(fade, 0, std::numeric_limits<int32_t>::max() - 1) + 1; }

int32_t StepFadeCounter(int32_t counter) {
  return counter <= 0 ? -1 : std::max(counter - TicksPerFrame, 0);
}

// The level in percent of the current sound at fade counter c of t: from the fade's start to its volume.
double FadeLevel(double start, int32_t volume, int32_t c, int32_t t) {
  return start + (volume - start) * (static_cast<double>(t - c) / t);
}

// The native rate of a handle times a percentage.
int32_t ScaledFrequency(int handle, int32_t percent) {
  const int64_t native = Backend().GetSoundNativeFrequency(handle);
  return SaturateToInt(native * percent / 100);
}

std::string FormatSoundText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(format, args);
  va_end(args);
  return out;
}

void ReportMissingFile(int type, int number, const std::string& path) {
  ReportError(kSoundFileReadError, FormatSoundText(kSoundFileMissingFormat, type, number, path.c_str()), "");
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// MP3 files are not played: their handles are let go.
bool IsMp3Name(const std::string& name) { return EndsWith(name, ".mp3") || EndsWith(name, ".MP3"); }

int32_t Cached(const std::map<int32_t, int32_t>& cache, int number) {
  auto it = cache.find(number);
  return it == cache.end() ? 0 : it->second;
}

// The master volume of a MIDI piece fading out: from (volume - 100) x 25 down by the elapsed share of
// 2500.
int32_t MidiFadeOutVolume(int32_t oldVolume, int32_t c, int32_t t) {
  return WholePart((static_cast<double>(oldVolume) - 100.0) * 25.0 - static_cast<double>(t - c) * 2500.0 / t);
}

// Why a MIDI file holds no piece to play, in the player's words.
const char* MidiRefusalText(const uint8_t* bytes, size_t size) {
  MidiRefusal why = MidiRefusal::None;
  PlayableMidiFile(bytes, size, nullptr, &why);
  switch (why) {
    case MidiRefusal::NotAMidiFile: return kMidiRefusedNotMidi;
    case MidiRefusal::TimeCodeDivision: return kMidiRefusedTimeCode;
    case MidiRefusal::NoTrack: return kMidiRefusedNoTrack;
    case MidiRefusal::NoLength: return kMidiRefusedNoLength;
    case MidiRefusal::TooShort: return kMidiRefusedTooShort;
    default: return "";
  }
}

// The volume, fade and speed fields of the BGM or the BGS channel.
struct LoopedChannel {
  int32_t& volume;
  int32_t& oldVolume;
  int32_t& fadeCounter;
  int32_t& fadeTotal;
  int32_t& speed;
  double& fadeStart;
};

LoopedChannel BgmChannel(SoundManager& s) {
  return {s.bgmVolume, s.oldBgmVolume, s.bgmFadeCounter, s.bgmFadeTotal, s.bgmSpeed, s.bgmFadeStart};
}
LoopedChannel BgsChannel(SoundManager& s) {
  return {s.bgsVolume, s.oldBgsVolume, s.bgsFadeCounter, s.bgsFadeTotal, s.bgsSpeed, s.bgsFadeStart};
}

// A change of sound: the one before fades out from its volume, and the new one (0: none) rises from silence
// to `volume`, over fade + 1 updates.
void BeginChange(LoopedChannel c, int32_t volume, int fade) {
  c.oldVolume = c.volume;
  c.volume = volume;
  c.fadeCounter = c.fadeTotal = FadeLength(fade);
  c.fadeStart = 0;
}

// Starts a looped BGM or BGS handle as its system database record says: the record's volume becomes the
// target of a fade from silence, then the loop start, the speed (from the handle's own rate) and the start
// position (below 1: from the top).
void StartLooped(int channel, int32_t number, int handle, int start, int fade, LoopedChannel c) {
  SoundBackend& backend = Backend();
  BeginChange(c, PercentOr100(Content(channel, number, 1)), fade);
  backend.SetSoundLoopStart(Content(channel, number, 3), handle);
  const int32_t speed = Content(channel, number, 2);
  c.speed = speed != 0 ? speed : 100;
  backend.SetSoundFrequency(speed != 0 ? ScaledFrequency(handle, speed) : -1, handle);
  if (start >= 1) {
    backend.SetSoundPosition(start, handle);
    backend.PlaySoundHandle(handle, kPlayLoop, 0);
  } else {
    backend.PlaySoundHandle(handle, kPlayLoop, 1);
  }
  backend.SetSoundVolume(0, handle);
}

// A new volume: the current sound goes to it over kVolumeFadeTicks from the level its fade has reached in
// this frame (its volume when no fade runs), so a volume written every frame is followed smoothly and
// never dips. A sound still fading out under it goes on down from where it is, over the same ticks; one
// whose fade is over stays silent. A MIDI piece fades out by 2500 master-volume units from the level of
// its volume, so its place in the fade is kept as the volume it would fade out from.
void SetFadeTarget(LoopedChannel c, int32_t percent, bool oldIsMidi) {
  const int32_t counter = c.fadeCounter;
  if (counter == -1) {
    c.fadeStart = c.volume;
    c.oldVolume = 0;
  } else {
    const int32_t t = std::max(c.fadeTotal, 1);
    c.fadeStart = FadeLevel(c.fadeStart, c.volume, counter, t);
    c.oldVolume = oldIsMidi ? WholePart(c.oldVolume - 100.0 * (t - counter) / t)
                            : WholePart(c.oldVolume * (static_cast<double>(counter) / t));
  }
  c.volume = percent;
  c.fadeCounter = c.fadeTotal = kVolumeFadeTicks;
}

}  // namespace

int32_t MidiTempoDepthForSpeed(int32_t percent) {
  const int64_t p = percent;
  return SaturateToInt(p < 100 ? 2 * p - 200 : (p - 100) / 2);
}

SoundManager Sounds TARV_GLOBAL_ORDER(8);

void PrepareSoundEffects() {
  constexpr int32_t kPreparedCount = 8;
  const int32_t type = kChannelSe + 1;
  if (!ChannelAllowed(kChannelSe) || SystemDb.GetContentKind(type, 0) != 2) return;
  const int32_t count = std::min(SystemDb.GetDataCount(type), kPreparedCount);
  for (int32_t number = 0; number < count; ++number) {
    const std::string name = SystemDb.GetString(type, number, 0);
    if (!name.empty() && !IsMp3Name(name)) Backend().PrepareSound(DataFolder + name, kSeVoices);
  }
}

void SoundControl(int channel, int number) { Sounds.SoundControl(channel, number); }

void SoundManager::SoundControl(int channel, int number) {
  if (channel < kChannelBgm || channel > kChannelSe || !ChannelAllowed(channel)) return;
  // Negative numbers name no record.
  if (number < 0) return;
  SoundBackend& backend = Backend();
  backend.SetSoundLoadMode(channel == kChannelSe ? 0 : 2);
  const std::string name = SystemDb.GetString(channel + 1, number, 0);
  std::map<int32_t, int32_t>& cache = handleCache[channel];
  if (Cached(cache, number) != 0) return;
  const std::string path = DataFolder + name;
  const std::optional<std::vector<uint8_t>> bytes = ReadWholeDataFile(path);
  if (!bytes) {
    if (!name.empty()) ReportMissingFile(channel + 1, number, path);
    return;
  }
  const int64_t size = static_cast<int64_t>(bytes->size());
  int handle = channel == kChannelSe ? backend.CreateSoundFromMemoryWithBuffers(bytes->data(), size, kSeVoices, -1)
                                     : backend.CreateSoundFromMemory(bytes->data(), size, -1);
  if (IsMp3Name(name)) {
    backend.DeleteSound(handle, 0);
    handle = -1;
  }
  cache[number] = handle;
  if (channel == kChannelSe) ++seLoadCount;
}

void SoundManager::PlayChannel(int channel, int number, int fade, int start) {
  if (channel < kChannelBgm || channel > kChannelSe) return;
  // 65535 is the stop value; taken as -1 before anything else, so that a stop made while music is off
  // records -1 (no music) rather than a number that names no record.
  if (number == 65535) number = -1;
  if (!ChannelAllowed(channel)) {
    if (number >= -1) {
      if (channel == kChannelBgm) CurrentMusic.bgmNumber = number;
      if (channel == kChannelBgs) CurrentMusic.bgsNumber = number;
    }
    return;
  }
  if (!midiListBuilt) BuildMidiList();
  SoundBackend& backend = Backend();

  // Numbers below -1 name neither a record nor the stop request: they change nothing (a game sets the
  // choice window's sounds to -2 for none).
  if (number < -1) return;

  if (channel == kChannelSe) {
    const bool stop = number == -1;
    int32_t handle = -1;
    int32_t release = 0;
    if (!stop) {
      SoundControl(kChannelSe, number);
      handle = Cached(handleCache[kChannelSe], number);
      release = Content(kChannelSe, number, 3);
    }
    seQueueHandles.push_back(handle);
    seQueueDelays.push_back(std::max(fade, 0));  // a negative delay would never play
    seQueueReleaseFlags.push_back(release);
    seQueueStopFlags.push_back(stop ? 1 : 0);
    if (!stop) {
      backend.SetSoundVolume(PercentOr100(Content(kChannelSe, number, 1)), handle);
      const int32_t speed = Content(kChannelSe, number, 2);
      backend.SetSoundFrequency(speed != 0 ? ScaledFrequency(handle, speed) : -1, handle);
    }
    return;
  }

  if (channel == kChannelBgs) {
    if (number == CurrentMusic.bgsNumber) return;
    ReleaseHandle(kChannelBgs, oldBgsHandle);
    if (number >= 0) SoundControl(kChannelBgs, number);
    oldBgsHandle = bgsHandle;
    const int32_t handle = number >= 0 ? Cached(handleCache[kChannelBgs], number) : 0;
    if (handle > 0) {
      CurrentMusic.bgsNumber = number;
      bgsHandle = handle;
      StartLooped(kChannelBgs, number, handle, start, fade, BgsChannel(*this));
    } else {
      CurrentMusic.bgsNumber = -1;
      bgsHandle = 0;
      BeginChange(BgsChannel(*this), 0, fade);
    }
    return;
  }

  // BGM.
  if (number == CurrentMusic.bgmNumber) return;
  ReleaseHandle(kChannelBgm, oldBgmHandle);
  if (oldBgmIsMidi && !bgmIsMidi) backend.MidiStop();
  oldBgmIsMidi = bgmIsMidi;
  oldBgmHandle = bgmHandle;
  CurrentMusic.bgmNumber = number;

  if (number == -1) {
    bgmIsMidi = 0;
    bgmHandle = 0;
    BeginChange(BgmChannel(*this), 0, fade);
    return;
  }

  if (static_cast<size_t>(number) < midiFlags.size() && midiFlags[static_cast<size_t>(number)] == 1) {
    if (oldBgmIsMidi) backend.MidiStop();  // one MIDI piece at a time, no fade between two
    bgmIsMidi = 1;
    bgmHandle = 0;
    backend.MidiSetMasterVolume(kMidiSilent);
    const int32_t speed = PercentOr100(Content(kChannelBgm, number, 2));
    bgmSpeed = speed;
    backend.MidiSetTempoDepth(MidiTempoDepthForSpeed(speed));
    midiTempoCountdown = kMidiTempoResend;
    backend.MidiPlay(1, number + 1, start);
    BeginChange(BgmChannel(*this), PercentOr100(Content(kChannelBgm, number, 1)), fade);
    return;
  }

  bgmIsMidi = 0;
  SoundControl(kChannelBgm, number);
  const int32_t handle = Cached(handleCache[kChannelBgm], number);
  if (handle > 0) {
    bgmHandle = handle;
    StartLooped(kChannelBgm, number, handle, start, fade, BgmChannel(*this));
  } else {
    // File missing or refused: the earlier music fades out.
    CurrentMusic.bgmNumber = -1;
    bgmHandle = 0;
    BeginChange(BgmChannel(*this), 0, fade);
  }
}

void SoundManager::ReleaseHandle(int channel, int handle) {
  if (handle == 0 || channel < kChannelBgm || channel > kChannelSe) return;
  if (channel == kChannelBgm && handle == bgmHandle) return;
  if (channel == kChannelBgs && handle == bgsHandle) return;
  const int32_t count = SystemDb.GetDataCount(channel + 1);
  std::map<int32_t, int32_t>& cache = handleCache[channel];
  for (auto it = cache.begin(); it != cache.end() && it->first < count; ++it) {
    if (it->second == handle) {
      cache.erase(it);
      Backend().StopSoundHandle(handle);
      Backend().DeleteSound(handle, 0);
      return;
    }
  }
}

bool SoundManager::ReleaseSlot(int channel, int number) {
  if (channel < kChannelBgm || channel > kChannelSe || number < 0) return false;
  std::map<int32_t, int32_t>& cache = handleCache[channel];
  const int32_t handle = Cached(cache, number);
  if (handle == 0 || handle == bgmHandle || handle == bgsHandle) return false;
  Backend().StopSoundHandle(handle);
  Backend().DeleteSound(handle, 0);
  cache.erase(number);
  return true;
}

void SoundManager::ReleaseIdleSounds(bool forced) {
  SoundBackend& backend = Backend();
  for (int channel = kChannelBgm; channel <= kChannelSe; ++channel) {
    const int32_t count = SystemDb.GetDataCount(channel + 1);
    std::map<int32_t, int32_t>& cache = handleCache[channel];
    for (auto it = cache.begin(); it != cache.end() && it->first < count;) {
      const int32_t handle = it->second;
      bool release = handle != 0 && forced;
      if (handle != 0 && !forced && !backend.IsSoundPlaying(handle)) {
        release = channel != kChannelSe ||
                  std::find(seQueueHandles.begin(), seQueueHandles.end(), handle) == seQueueHandles.end();
      }
      if (release) {
        backend.DeleteSound(handle, 0);
        it = cache.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (forced) backend.DeleteAllSounds(0);
}

int SoundManager::CountLoadedSounds() const {
  int count = 0;
  for (const auto& cache : handleCache) {
    for (const auto& [number, handle] : cache) count += handle != 0 ? 1 : 0;
  }
  return count;
}

void SoundManager::BuildMidiList() {
  midiFlags.clear();
  const int32_t count = std::max(SystemDb.GetDataCount(1), 0);
  midiFlags.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    const std::string path = "Data\\" + SystemDb.GetString(1, i, 0);
    // ".mid" or ".MID" among the last five characters, so one character after the extension still counts.
    const std::string tail = path.substr(path.size() > 5 ? path.size() - 5 : 0);
    if (tail.find(".mid") == std::string::npos && tail.find(".MID") == std::string::npos) continue;
    midiFlags[static_cast<size_t>(i)] = 1;
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeDataFile(path);
    if (!bytes) {
      ReportMissingFile(1, i, path);
      continue;
    }
    // A file that holds no piece to play is silent like a MIDI record without the synthesizer library; a
    // test play says so.
    const bool fits = bytes->size() <= static_cast<size_t>(std::numeric_limits<int>::max());
    const int read = fits ? Backend().MidiReadList(bytes->data(), static_cast<int>(bytes->size()), 1, i + 1) : 0;
    if (read == kMidiFileRefused && TestPlayFlag) {
      ReportError(kSoundFileReadError, FormatSoundText(kMidiFileRefusedFormat, 1, i, path.c_str()),
                  MidiRefusalText(bytes->data(), bytes->size()));
    }
  }
  midiListBuilt = 1;
}

void SoundManager::Update() {
  SoundBackend& backend = Backend();

  if (bgmFadeCounter != -1) {
    const int32_t c = bgmFadeCounter;
    const int32_t t = std::max(bgmFadeTotal, 1);
    const double level = FadeLevel(bgmFadeStart, bgmVolume, c, t);
    const double falling = static_cast<double>(c) / t;
    if (CurrentMusic.bgmNumber == -1) {
      if (oldBgmIsMidi) {
        backend.MidiSetMasterVolume(MidiFadeOutVolume(oldBgmVolume, c, t));
        if (c == 0) backend.MidiStop();
      } else if (oldBgmHandle != 0) {
        // The stopped handle stays, silent, until the next BGM request releases it.
        backend.SetSoundVolume(WholePart(oldBgmVolume * falling), oldBgmHandle);
      }
    } else {
      if (oldBgmIsMidi && !bgmIsMidi) {
        backend.MidiSetMasterVolume(MidiFadeOutVolume(oldBgmVolume, c, t));
        if (c == 0) backend.MidiStop();
      } else if (oldBgmHandle != 0) {
        backend.SetSoundVolume(WholePart(oldBgmVolume * falling), oldBgmHandle);
        if (c == 0) {
          ReleaseHandle(kChannelBgm, oldBgmHandle);
          oldBgmHandle = 0;
        }
      }
      if (bgmIsMidi) {
        const int64_t master = WholePart(level - 100.0);
        backend.MidiSetMasterVolume(SaturateToInt(25 * master));
        if (midiTempoCountdown >= 0) {
          --midiTempoCountdown;
          if (midiTempoCountdown == 0) backend.MidiSetTempoDepth(MidiTempoDepthForSpeed(bgmSpeed));
        }
      } else if (bgmHandle != 0) {
        backend.SetSoundVolume(WholePart(level), bgmHandle);
      }
    }
    bgmFadeCounter = StepFadeCounter(c);
  }

  if (bgsFadeCounter != -1) {
    const int32_t c = bgsFadeCounter;
    const int32_t t = std::max(bgsFadeTotal, 1);
    if (oldBgsHandle != 0) backend.SetSoundVolume(WholePart(oldBgsVolume * (static_cast<double>(c) / t)), oldBgsHandle);
    if (bgsHandle != 0) backend.SetSoundVolume(WholePart(FadeLevel(bgsFadeStart, bgsVolume, c, t)), bgsHandle);
    if (c == 0) {
      ReleaseHandle(kChannelBgs, oldBgsHandle);
      oldBgsHandle = 0;
    }
    bgsFadeCounter = StepFadeCounter(c);
  }

  for (size_t i = 0; i < seQueueHandles.size();) {
    const int32_t handle = seQueueHandles[i];
    if (handle > 0 && !backend.IsSoundPlaying(handle)) backend.StopSoundHandle(handle);
    int32_t& delay = seQueueDelays[i];
    bool remove = false;
    if (delay == 0) {
      if (seQueueStopFlags[i]) {
        seQueueHandles.clear();
        seQueueDelays.clear();
        seQueueReleaseFlags.clear();
        seQueueStopFlags.clear();
        const int32_t count = SystemDb.GetDataCount(3);
        for (const auto& [number, cached] : handleCache[kChannelSe]) {
          if (number >= count) break;
          if (cached != 0) backend.StopSoundHandle(cached);
        }
        return;
      }
      backend.PlaySoundHandle(handle, kPlayOnce, 1);
      remove = seQueueReleaseFlags[i] <= 0;
    } else if (delay < 0) {
      if (!backend.IsSoundPlaying(handle)) {
        ReleaseHandle(kChannelSe, handle);
        remove = true;
      }
    }
    if (remove) {
      seQueueHandles.erase(seQueueHandles.begin() + static_cast<ptrdiff_t>(i));
      seQueueDelays.erase(seQueueDelays.begin() + static_cast<ptrdiff_t>(i));
      seQueueReleaseFlags.erase(seQueueReleaseFlags.begin() + static_cast<ptrdiff_t>(i));
      seQueueStopFlags.erase(seQueueStopFlags.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    delay = delay > 0 ? std::max(delay - TicksPerFrame, 0) : -1;
    ++i;
  }
}

int32_t SoundManager::CachedHandle(int channel, int number) const {
  if (channel < kChannelBgm || channel > kChannelSe) return 0;
  return Cached(handleCache[channel], number);
}

int32_t SoundManager::Volume(int channel) const {
  if (channel == kChannelBgm) return bgmVolume;
  if (channel == kChannelBgs) return bgsVolume;
  return 0;
}

void SoundManager::SetVolume(int channel, int32_t percent) {
  // A MIDI piece before the current BGM fades out in the update while the music stops or a wave BGM
  // replaces it.
  const bool midiFadesOut = oldBgmIsMidi && (CurrentMusic.bgmNumber == -1 || !bgmIsMidi);
  if (channel == kChannelBgm) SetFadeTarget(BgmChannel(*this), percent, midiFadesOut);
  if (channel == kChannelBgs) SetFadeTarget(BgsChannel(*this), percent, false);
}

int32_t SoundManager::Speed(int channel) const {
  if (channel == kChannelBgm) return bgmSpeed;
  if (channel == kChannelBgs) return bgsSpeed;
  return 0;
}

void SoundManager::SetSpeed(int channel, int32_t percent) {
  SoundBackend& backend = Backend();
  int32_t handle = 0;
  if (channel == kChannelBgm) {
    bgmSpeed = percent;
    if (bgmIsMidi) {
      midiTempoCountdown = -1;
      backend.MidiSetTempoDepth(MidiTempoDepthForSpeed(percent));
      return;
    }
    handle = bgmHandle;
  } else if (channel == kChannelBgs) {
    bgsSpeed = percent;
    handle = bgsHandle;
  }
  if (handle > 0) backend.SetSoundFrequency(SoundSpeedFrequency(backend.GetSoundNativeFrequency(handle), percent), handle);
}

int32_t SoundSpeedFrequency(int32_t ownRate, int32_t percent) {
  const int64_t scaled = CheckedDiv64(static_cast<int64_t>(ownRate) * percent, 100);
  return SaturateToInt(ClampInt64(scaled, 1, INT32_MAX));
}

void StopMidi() { Backend().MidiStop(); }
