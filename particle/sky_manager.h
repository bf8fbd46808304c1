// eSkyManager: the gadget of a sky actor. At begin it moves the sky to the front of the scene,
// optionally into an eDepthless group with its own far plane (skies with the same far share one),
// sorts the sky's layers by name so that they draw in a fixed order, and makes every sky mesh
// unbounded and never culled; afterwards it keeps the sky centred on the camera after every world
// sub-step. A sky not at the world origin is reported as a warning and set up all the same.
// Main thread only.
#pragma once

#include "engine/app/application.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eGroup;
class eNode;

// Every group below first, then a group named "#..." with children takes its first child's name,
// then the children are put in descending byte order of their names.
void sortSkyLayers(eGroup* group);
// Moves draw-pass-2 nodes to pass 1, makes meshes unbounded and never culled and gives geometry a
// copy of its material of its own.
void prepareSkyMeshes(eNode* root);

class eSkyManager : public Gadget, public ePostUpdateCallback {
    E_CLASS(eSkyManager)

    eSkyManager() = default;
    ~eSkyManager() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    // The owner at the camera (moved along the view by offset, its own height kept unless
    // allowZMovement), updated at once.
    void onPostUpdate() override;

    static int meta(eObject* object, eMsg* msg);

    std::uint8_t inheritObserverPos = 1;
    std::uint8_t allowZMovement = 1;
    std::uint8_t ignoreNonIdentityXform = 0;
    float altDepthFar = -1.0f;
    float offset = 0.0f;
    std::uint8_t flushXRefManager = 0;
    std::int32_t masterLayer = 1;
    std::uint8_t following = 0;

private:
    void checkIdentity(eNode* parentTransform);
    void placeInDepthless(Actor* owner, eNode* parentTransform);
};
