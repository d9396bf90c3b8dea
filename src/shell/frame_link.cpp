/*
 * Holds the one FrameSubsystems table that the shell's calls to other subsystems go through.
 */
#include "shell/frame_link.h"

FrameSubsystems FrameLink;
