// The shell's side of reading the input devices: it hands the window layer's pads what the
// frame decides (the step after the speed factor, the players of the multiplayer game, host
// mode and the local display of the net manager). The application's update calls updatePads
// once or twice a frame; level loading and screens call it when they need fresh input.
// Main thread only.
#pragma once

#include "engine/window/pads.h"

// The frame as the pads are told about it now.
ePadFrame currentPadFrame();
// Refreshes the pad records for the current frame (updatePads of the window layer).
void updatePads();
