// Puts every bitmap an asset reaches on the device before the asset is drawn, so that its first
// frame does not stall on texture uploads: the object itself when it is a bitmap, then every
// object its published object references (single and arrays) lead to, depth first in class-chain
// and table order. An object reached along two paths is visited twice (uploading an uploaded
// bitmap does nothing); one reached again along the path that leads to it closes a cycle and is
// not entered again, so a cycle ends the walk instead of running it for ever. Main thread only.
#pragma once

class eObject;

// Null does nothing.
void uploadReachableBitmaps(eObject* object);
