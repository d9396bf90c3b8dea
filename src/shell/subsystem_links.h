#pragma once
// Start-up hands the game's global subsystems to the title/reset loop, the frame driver and the event
// commands: it fills the frame link's entries of the map and the hero (ConnectMapAndHero), of the pictures
// and the screen effects (ConnectPicturesAndScreenEffects), of the sound manager and the MIDI player
// (ConnectSoundManager), of the kit's keyboard text entry and of the download job; it installs the
// commands of the graphics module, the download and the scenario module as the interpreter's handlers.
// The scene object connects its own parts (the windows, the map view) when it builds them. Disconnecting
// puts the stand-ins back, so that a test that runs the whole player leaves the links as it found them.
void ConnectGameSubsystems();
void DisconnectGameSubsystems();
