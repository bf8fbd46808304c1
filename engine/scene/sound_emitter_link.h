// What the scene graph knows of sound emitters, whose classes live in the sound library above it:
// a node is one when its class derives from the table's "eSndEmiter" row (true whether or not the
// sound library bound that row). Main thread only.
#pragma once

class eNode;

bool isSoundEmitter(const eNode* node);
// The first emitter of a subtree in pre-order (the root included), or null.
eNode* findSoundEmitter(eNode* root);
