// A developer aid of the cameras: a node marked for debugging draws in one colour channel only
// and is never culled, so it shows wherever the camera looks. Main thread only.
#pragma once

class eNode;

// Channel 0, 1 or 2 (red, green, blue; others are clamped). With `mark` the node's layer mask
// becomes that channel's byte and the node and its ancestors up to a switch group or the scene
// root get a static bound large enough to hold any level; without, the mask is all layers again
// and the bounds follow their children once more.
void debugMarkNode(eNode* node, int channel, bool mark);
