#pragma once
// The platform layer: the operations the game code calls for its window, drawing, images, fonts,
// input, sound, files and the operating-system services. One backend: SDL2 for the window, events,
// input and audio output, a software renderer over a 32-bit frame buffer, libpng/libjpeg for images,
// FreeType and fontconfig for text. Every operation is harmless before InitializeKit and after ShutDownKit.
#include "platform/window.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "platform/input.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/sound.h"
#include "platform/text_entry.h"
