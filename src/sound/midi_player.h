#pragma once
// MIDI music: standard MIDI files registered under list numbers and played one at a time by the sound
// layer's General MIDI synthesizer (loaded at run time, so the player runs without it). Every operation
// does nothing (and answers -1 where it answers) while the synthesizer library is not loaded.
#include <cstdint>
#include <string>
#include <vector>

// Loads the synthesizer library when it is not loaded yet.
void MidiLoadLibrary();
// Loads the library first when needed and finds an installed General MIDI sound font, which is read
// later, off the start-up path (MidiLoadSoundFont). The device code is accepted for compatibility. 0 on
// success; -1 when the library or a sound font is missing.
int MidiSetDevice(int device, int flags);
// Starts reading the sound font on a worker thread (after the first frame). Until it is loaded a piece
// asked to play waits, and then starts from the position it was asked to start at.
void MidiLoadSoundFont();
// What MidiReadList answers for bytes that hold no piece to play.
inline constexpr int kMidiFileRefused = -2;
// Registers a whole MIDI file under a list number, in its playable form (PlayableMidiFile: a piece cut
// short plays as far as it reads), and has its instruments loaded before it plays; a later registration
// of the same number replaces it. The option is accepted for compatibility. 0; -1 when the library is not
// loaded; kMidiFileRefused when the bytes hold no piece to play (no track, a length of 0 ticks or of less
// than 25 ms, not a MIDI file ...): the list number then plays nothing, as without the library.
int MidiReadList(const void* bytes, int size, int option, int listNumber);
// Plays the piece of a list number in a loop, from `start` milliseconds (below 1: from the top; a
// position past the end starts at the top). Stops the piece that played. The option is accepted for
// compatibility. 0 (also while the piece waits for the sound font), or -1 when nothing can play.
int MidiPlay(int option, int listNumber, int start);
void MidiStop();
// -2500 (silent) to 0 (full), clamped: the level is that of a sound at volume 100 + value / 25 on the
// sound layer's 0-255 scale, so that a piece at full master volume matches a wave sound at 100 %.
void MidiSetMasterVolume(int value);
// The tempo from a depth: below 0 the speed is 100 + depth / 2 percent (-100: half speed), from 0 on
// 100 + 2 x depth percent (50: double speed). Kept for later pieces.
void MidiSetTempoDepth(int value);
// Stops everything and unloads the library; afterwards every operation does nothing until it is
// loaded again.
void MidiUnload();

namespace midi_testing {
// The sound fonts tried in order by MidiSetDevice (an empty list restores the installed defaults).
void SetSoundFontCandidates(std::vector<std::string> paths);
bool LibraryLoaded();
// The tempo multiplier in use (1.0 at normal speed).
double TempoMultiplier();
}  // namespace midi_testing
