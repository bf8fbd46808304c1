// The preparation steps the level loader runs on a loaded scene, each a named call so the
// loader's order stays fixed while the steps grow. Textures are fetched again and collision is
// switched off with the scene library's actions; navigation, visibility, shadows and the track
// optimiser are not built yet and leave the scene as it is. Rebuilding a level's build is
// refused with a message. Main thread only, inside a level load.
#pragma once

#include "lang/string.h"

class eGroup;
class eScene;

// The layer bitmaps still empty after loading are fetched again, actors' included.
void reloadSceneTextures(eScene* scene);
// The navigation world of the level at path (a game level's or another's).
void loadNaviWorld(const eString& path, bool gameLevel);
void buildVis3_computeVisMasksForInstances(eScene* scene);
// The whole subtree, its root included, collides with nothing; geometry keeps its bounds trees.
void turnCollisionOff(eGroup* subtree);
void prepareShadows(eScene* scene);
// Removes animation tracks, controllers and nodes that nothing uses.
void trackOptimizer(eScene* scene);
// "-rebuildlevel": the level build pipeline does not exist here.
void refuseLevelRebuild(const eString& base);
// The bitmap layer's loading flag.
void setBitmapLoading(bool on);
int liveObjectCount();
