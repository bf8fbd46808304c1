// eGrassReplicator: thickens the level's grass. At begin every mesh of the current scene named
// "+trawa..." stops colliding and gets numReplicatedLayers copies stacked step apart above it,
// each under a transform appended to the mesh's parent; then every geometry whose name holds an
// at sign is pinned to draw pass 1 with its material locked, so no later material change moves
// it. The copies belong to the scene. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eScene;

class eGrassReplicator : public Gadget {
    E_CLASS(eGrassReplicator)

    eGrassReplicator();

    Actor* begin(Actor* owner, State* state) override;

    // The replication and the pass lock on a scene (begin does it on the current one).
    void replicate(eScene* scene);

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    int numReplicatedLayers = 5;
    float step = 10.0f;
};
