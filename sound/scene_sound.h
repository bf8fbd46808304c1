// Scene-wide emitter services: the scene's ambient emitter "&SceneAmbSndEmtr", found or made, and
// the release of every emitter's sound tracks in a subtree. Main thread only.
#pragma once

class eGroup;
class eNode;
class eSndEmiter;

// The node named "&SceneAmbSndEmtr" in root's subtree; when there is none, a new ambient emitter of
// that name becomes the current scene's first child (null without a current scene).
eSndEmiter* getSceneAmbientSoundEmitter(eNode* root);
// Every emitter of the subtree, the root included, releases its sound tracks.
void removeSoundKeys(eGroup* root);
