/*
 * Forwards map sound requests unchanged to FrameLink's playChannel entry.
 */
#include "map/map_sound.h"

#include "core/frame_link.h"

void PlayMapSound(int channel, int number, int fade, int start) {
  FrameLink.playChannel(channel, number, fade, start);
}
