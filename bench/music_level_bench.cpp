// How loud the music plays: real MIDI songs at full master volume beside wave music (Ogg Vorbis) at
// volume 100 %, each rendered once from the top through the sound layer without a device at 44.1 kHz.
//
// Counters: "peak" is the largest magnitude the mix reached before the mixer's output stage (1 is full
// scale), "peak_dB" and "rms_dB" the peak and the mean (RMS) level in dB of full scale, "limited" the
// frames the output stage had to change (0 when the music stays below its threshold on its own), and
// "seconds" how much was rendered (a song once through, at most kMostSeconds). A table at the end
// gives each group's spread.
//
// The MIDI songs: the sample game's tune and the standard MIDI files of the folders below (Debian's
// game music packages `openttd-openmsx` and `planetblupi-music-midi`); the wave music: the sample game's
// brook, the project's own Ogg test sound and the Ogg files of `planetblupi-music-ogg` (the same songs as
// the MIDI ones, recorded), `singularity-music` and `hyperrogue-music`. Folders that are missing are
// skipped; TARV_MUSIC_FOLDERS (folders separated by ':') adds more, of either kind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "sample/audio.h"
#include "sound/midi_player.h"
#include "sound/midi_timing.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;
constexpr double kMostSeconds = 300.0;

const char* const kMusicFolders[] = {
    "/usr/share/games/openttd/baseset/openmsx",
    "/usr/share/planetblupi/music",
    "/usr/share/games/singularity/music",
    "/usr/share/hyperrogue/music",
};

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

enum class Kind { Midi, Wave };

struct Music {
  std::string name;
  Kind kind;
  std::vector<uint8_t> bytes;
  int listNumber = 0;
};

struct Level {
  std::string name;
  Kind kind;
  double peak = 0, rms = 0, seconds = 0;
  int64_t limited = 0;
};

std::vector<Music>& Songs() {
  static std::vector<Music> songs;
  return songs;
}

std::vector<Level>& Levels() {
  static std::vector<Level> levels;
  return levels;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

void AddFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string extension = Lower(file.extension().string());
    const Kind kind = extension == ".mid" ? Kind::Midi : Kind::Wave;
    if (extension != ".mid" && extension != ".ogg") continue;
    Songs().push_back({file.parent_path().filename().string() + "/" + file.filename().string(), kind, ReadFile(file)});
  }
}

void FindMusic() {
  Songs().push_back({"sample/Village.mid", Kind::Midi, sample::VillageTune()});
  Songs().push_back({"sample/Brook.ogg", Kind::Wave,
                     sample::EncodeOggVorbis(sample::BrookAmbience(), 2, sample::kAmbienceRate, 0.3f)});
  fs::path assets = fs::path(__FILE__).parent_path() / ".." / "tests" / "assets" / "sounds";
  if (const char* env = std::getenv("TARV_TEST_ASSETS")) assets = fs::path(env) / "sounds";
  Songs().push_back({"assets/complete.ogg", Kind::Wave, ReadFile(assets / "complete.ogg")});
  for (const char* folder : kMusicFolders) AddFolder(folder);
  if (const char* more = std::getenv("TARV_MUSIC_FOLDERS")) {
    std::string list = more;
    for (size_t from = 0; from <= list.size();) {
      const size_t to = std::min(list.find(':', from), list.size());
      if (to > from) AddFolder(list.substr(from, to - from));
      from = to + 1;
    }
  }
}

// The length of a MIDI song in seconds: its last event, at the tempo changes before it.
double MidiSeconds(const std::vector<uint8_t>& file) {
  const int division = file.size() >= 14 ? (file[12] << 8 | file[13]) : 0;
  if (division <= 0 || (division & 0x8000)) return 0;
  // Where each tick falls in time: a step past the last event in whole seconds is enough.
  double low = 0, high = kMostSeconds;
  if (MidiTickAtMilliseconds(file.data(), file.size(), static_cast<int64_t>(high * 1000)) > 0) return high;
  while (high - low > 0.05) {
    const double middle = (low + high) / 2;
    (MidiTickAtMilliseconds(file.data(), file.size(), static_cast<int64_t>(middle * 1000)) > 0 ? low : high) = middle;
  }
  return high;
}

// Renders `seconds` of the mix and measures it.
Level Measure(double seconds) {
  sound_testing::TakeOutputStageWork();
  std::vector<float> buffer(static_cast<size_t>(kBlock) * 2);
  const int64_t frames = static_cast<int64_t>(seconds * kRate);
  double sum = 0;
  for (int64_t done = 0; done < frames; done += kBlock) {
    sound_testing::MixInto(buffer.data(), kBlock);
    for (float v : buffer) sum += static_cast<double>(v) * v;
  }
  const sound_testing::OutputStageWork stage = sound_testing::TakeOutputStageWork();
  Level level;
  level.peak = stage.peak;
  level.limited = stage.limitedFrames;
  level.rms = std::sqrt(sum / static_cast<double>(std::max<int64_t>(frames, 1) * 2));
  level.seconds = static_cast<double>(frames) / kRate;
  return level;
}

double Decibels(double amplitude) { return amplitude > 0 ? 20.0 * std::log10(amplitude) : -200.0; }

void Silence() {
  MidiStop();
  DeleteAllSounds(0);
  std::vector<float> buffer(static_cast<size_t>(kRate) * 2 * 2);
  sound_testing::MixInto(buffer.data(), kRate * 2);  // the last notes die away
}

void BM_Level(benchmark::State& state, const Music* music) {
  Level level;
  for (auto _ : state) {
    Silence();
    if (music->kind == Kind::Midi) {
      if (music->listNumber == 0 || MidiPlay(1, music->listNumber, 0) != 0) {
        state.SkipWithError("the piece does not play (no synthesizer or sound font, or a refused file)");
        return;
      }
      level = Measure(std::min(MidiSeconds(music->bytes), kMostSeconds));
    } else {
      SetSoundLoadMode(2);
      const int handle = CreateSoundFromMemory(music->bytes.data(), static_cast<int64_t>(music->bytes.size()));
      if (handle <= 0) {
        state.SkipWithError("the file is no sound");
        return;
      }
      SetSoundVolume(100, handle);
      PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1);
      level = Measure(std::min(GetSoundLength(handle) / 1000.0, kMostSeconds));
    }
  }
  level.name = music->name;
  level.kind = music->kind;
  Levels().push_back(level);
  state.counters["peak"] = level.peak;
  state.counters["peak_dB"] = Decibels(level.peak);
  state.counters["rms_dB"] = Decibels(level.rms);
  state.counters["limited"] = static_cast<double>(level.limited);
  state.counters["seconds"] = level.seconds;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(std::lround(share * static_cast<double>(values.size() - 1)))];
}

void PrintTable() {
  std::printf("\n%-26s %6s %9s %9s %9s %9s %8s %10s\n", "group", "songs", "rms min", "rms med", "rms max",
              "peak med", "peak max", "over 0 dB");
  for (Kind kind : {Kind::Midi, Kind::Wave}) {
    std::vector<double> rms, peak;
    int over = 0;
    for (const Level& level : Levels()) {
      if (level.kind != kind) continue;
      rms.push_back(Decibels(level.rms));
      peak.push_back(Decibels(level.peak));
      over += level.peak >= 1.0;
    }
    std::printf("%-26s %6zu %9.1f %9.1f %9.1f %9.1f %8.1f %10d\n",
                kind == Kind::Midi ? "MIDI, master volume 0" : "wave music, volume 100", rms.size(),
                Percentile(rms, 0), Percentile(rms, 0.5), Percentile(rms, 1), Percentile(peak, 0.5), Percentile(peak, 1),
                over);
  }
  std::printf("(dB of full scale; the peak is the mix before the output stage)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  sound_testing::UseManualMixing(kRate);
  FindMusic();
  // Every song is known before the sound font loads, so that the synthesizer holds all their instruments.
  const bool midi = MidiSetDevice(-1, 0) == 0;
  int listNumber = 1;
  for (Music& music : Songs()) {
    if (music.kind != Kind::Midi || !midi) continue;
    if (MidiReadList(music.bytes.data(), static_cast<int>(music.bytes.size()), 1, listNumber) == 0) {
      music.listNumber = listNumber++;
    }
  }
  if (midi) {
    MidiLoadSoundFont();
    sound_testing::WaitForMidiSoundFont(600000);
    MidiSetMasterVolume(0);
  }
  for (const Music& music : Songs()) {
    benchmark::RegisterBenchmark(("BM_Level/" + music.name).c_str(), BM_Level, &music)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  Silence();
  MidiUnload();
  return 0;
}
