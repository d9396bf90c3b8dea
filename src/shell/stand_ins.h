#pragma once
// Stand-ins for the parts of other subsystems that the shell calls before those parts exist. Each one is
// as small as the shell needs and is removed by the change that brings the real part; the call sites in
// the shell then switch to the real names.

// The scene object's map view and windows.
struct StandInMapView {
  void Rebuild() {}
};
struct StandInMessageWindow {
  void Close() {}
};
struct StandInChoiceWindow {
  void Close() {}
};

// The function keys, handled after every frame.
int StandInHandleFunctionKeys(int query);

// MIDI library: 0 when the device could be opened.
int StandInMidiSetDevice(int device, int flags);
void StandInMidiUnload();

// Text icons and the graphics restore callback.
void StandInLoadTextIcons();
void StandInRestoreGraphics();
