// The level-wide steps a level load runs on a freshly loaded scene, shared by the game's level
// loader and the engine's own tools, so both prepare a level alike. In load order, with the
// game's own steps between them: the geoproxy degradation list is read, proxies are filled and
// their textures fetched, textures are reloaded, water meshes are fixed up, the scene begins (no-
// collide flags, the level and menu roots begun, collision-only meshes greyed), the scene is
// compiled for drawing (needs the display), and the degradation list is emptied. Each step opens
// its memory-tracker scope. Main thread only.
#pragma once

#include <cstdint>

class eNode;
class eScene;

// The proxy categories a tool fills: only level geometry (the others need the game's actors).
constexpr std::uint32_t GEOPROXY_CATEGORY_MASK = 1u << 5;

// "attachWaterModifiers".
void fixUpLevelMeshes(eScene* scene);
// "setupNoCollisionFlags", "beginScene" (the world-space group controllers inserted and the
// billboard targets prepared after it) and "menu" (each
// root that is not null), then the collision-only meshes greyed.
void beginLevelScene(eScene* scene, eNode* popupRoot, eNode* menuRoot);
// The shared scenes prepared, then "compileScene": prepared for drawing, the model sets and the
// mesh-instance prototypes with it.
void compileLevelScene(eScene* scene);

// A whole level load for a caller with no steps of its own between them, up to the compile:
// degradation list, proxies of the categories, textures, water, begin, degradation list emptied.
void runLevelSteps(eScene* scene, std::uint32_t proxyCategories);
