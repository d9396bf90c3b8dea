#pragma once
// The map's sounds go through the sound manager's PlayChannel (channel 0 BGM, 1 BGS, 2 SE; number -1 stops).
void PlayMapSound(int channel, int number, int fade, int start);
