// The heroes' pads fed from the window layer's first pad: until the pad gadget reads the pads
// itself, after every frame each local hero's pad gadget takes the left stick (x, and y turned so
// that -y is forward) for the next frame's movement. Remote heroes (moved by their replicas) are
// left alone. Main thread only; installed once at start-up.
#pragma once

class eApplication;

void installHeroPadFeed(eApplication& application);
