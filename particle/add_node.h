// eAddNode puts one node under a group of its owner while its state is active: a particle
// emitter, an empty transform, a mesh from an effect archive, a scene object (reusing a child of
// the same name and class), or an existing scene node found by path. The node is made or found at
// begin and detached at end. Its three names are the state's properties bound to the gadget, read
// at begin, not fields. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eNode;

class eAddNode : public Gadget {
    E_CLASS(eAddNode)

    enum Type { PARTICLE = 0, TRANSFORM = 1, TRIMESH = 2, SCENE = 3 };

    eAddNode();
    ~eAddNode() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;

    // What begin does once it has read the names.
    void spawn(Actor* owner, const eString& nodeName, const eString& arName, const eString& sceneNodeName);
    eNode* getTarget() { return target.get(); }

    static int meta(eObject* object, eMsg* msg);

    eRef<eNode> target;
    std::int32_t type = PARTICLE;
    bool createXformForParticle = false;
};
