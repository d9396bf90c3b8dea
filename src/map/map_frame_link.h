#pragma once
// Hands CurrentMap and Hero to the title/reset loop and the frame driver: fills the map and hero entries of
// FrameLink (replace, current map number, load, map sounds, page refresh, the map update and the events'
// second update, the camera; replace the hero, its movement settings, its update, placement after a
// transfer, gathering the followers). Both objects are globals, so the entries stay valid for the life of
// the program. DisconnectMapAndHero puts the stand-ins back.
void ConnectMapAndHero();
void DisconnectMapAndHero();
