#pragma once
// Start-up hands the game's global subsystems to the title/reset loop and the frame driver: it fills the
// frame link's entries of the map and the hero (ConnectMapAndHero), of the pictures and the screen effects
// (ConnectPicturesAndScreenEffects), of the sound manager and the MIDI player, and of the kit's keyboard
// text entry. The scene object connects its own parts (the
// windows, the map view) when it builds them. Disconnecting puts the stand-ins back, so that a test that
// runs the whole player leaves the link as it found it.
void ConnectGameSubsystems();
void DisconnectGameSubsystems();
