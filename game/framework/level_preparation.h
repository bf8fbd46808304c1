// The preparation steps the level loader runs on a loaded scene, each a named call so the
// loader's order stays fixed while the steps grow. Each does what the libraries below offer
// now: textures, navigation, visibility, collision set-up, water, shadows and the track
// optimiser are not built yet and leave the scene as it is. Rebuilding a level's build is
// refused with a message. Main thread only, inside a level load.
#pragma once

#include "lang/string.h"

class eNode;
class eScene;

void reloadSceneTextures(eScene* scene);
// The navigation world of the level at path (a game level's or another's).
void loadNaviWorld(const eString& path, bool gameLevel);
void buildVis3_computeVisMasksForInstances(eScene* scene);
void setupNoCollisionFlags(eScene* scene);
void turnCollisionOff(eNode* subtree);
void attachWaterModifiers(eScene* scene);
void prepareShadows(eScene* scene);
// Removes animation tracks, controllers and nodes that nothing uses.
void trackOptimizer(eScene* scene);
// "-rebuildlevel": the level build pipeline does not exist here.
void refuseLevelRebuild(const eString& base);
// The bitmap layer's loading flag.
void setBitmapLoading(bool on);
int liveObjectCount();
