// The preparation steps the level loader runs on a loaded scene that belong to no subsystem's
// folder yet, each a named call so the loader's order stays fixed while the steps grow. Textures
// are fetched again with the scene library's action; shadows run the preparation the effects
// install at start-up (nothing before); the bitmap layer's loading flag is a stand-in that changes
// nothing. Main thread only, inside a level load.
#pragma once

class eScene;

// The layer bitmaps still empty after loading are fetched again, actors' included.
void reloadSceneTextures(eScene* scene);
// After the actors have begun: the shadow manager's preparation of the scene.
void prepareShadows(eScene* scene);
// Null goes back to doing nothing.
void setShadowPreparation(void (*prepare)(eScene* scene));
// The bitmap layer's loading flag.
void setBitmapLoading(bool on);
int liveObjectCount();
