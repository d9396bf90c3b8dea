#pragma once
// The sample game's sounds, made from code: effects as WAV files, an ambient loop encoded as Ogg Vorbis
// and a tune written note by note as a standard MIDI file.
#include <cstdint>
#include <vector>

namespace sample {

// A WAV file (PCM, 16-bit, mono) of the samples.
std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, int sampleRate);

// Sound effects, mono, at kEffectRate.
inline constexpr int kEffectRate = 22050;
std::vector<int16_t> CursorSound();
std::vector<int16_t> DecideSound();
std::vector<int16_t> CancelSound();
std::vector<int16_t> DoorSound();
std::vector<int16_t> ChimeSound();

// A brook in a meadow with a breeze and a bird now and then, stereo, interleaved, at kAmbienceRate;
// the end joins the start without a seam, so it loops.
inline constexpr int kAmbienceRate = 44100;
std::vector<float> BrookAmbience();
// Ogg Vorbis (variable bit rate) of interleaved samples in -1..1. Empty when the encoder refuses.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels, int sampleRate,
                                     float quality);

// The village tune: a standard MIDI file (format 1) of sixteen bars in F major for flute, harp, bass and
// light percussion, ending exactly at the end of its last bar so that it loops.
std::vector<uint8_t> VillageTune();

}  // namespace sample
