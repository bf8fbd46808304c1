// The intersection gadgets: on a script message, an actor runs one query over the colliders of its
// collision box. eCylinderIsectGadget and eSphereIsectGadget ("isectAll") place one of the actor's
// cylinder or sphere nodes in the world and send "destroy", from the actor, to the destroyable
// geometry it touches (the sphere, with "isectOnlyDestroyable" off, to every mesh it touches).
// eGenericIsectAction ("updateAllObjectsAround") makes every actor of a script kind among the
// colliders send itself a message. Receivers are gathered over the whole walk and only then sent
// to: a handler may move or remove boxes. Main thread only.
#pragma once

#include "engine/scene/nodes/isect_actions.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eCylNode;
class eNode;
class eSphNode;

// Shared by the two shape gadgets: the nodes to destroy, in the order they were touched.
class eDestroyList {
public:
    void add(eNode* node);
    // "destroy" from the sender to each, once.
    void send(eObject* sender);

private:
    std::vector<eRef<eNode>> _nodes;
};

class eCylinderIsectGadget : public Gadget {
    E_CLASS(eCylinderIsectGadget)

    class CylinderActorIA : public eCylinderIsectAction {
    public:
        using eCylinderIsectAction::eCylinderIsectAction;
        // Only meshes of a destroyable (negative) kind.
        int visitTriMesh(eTriMesh* mesh) override;
        int visitCylNode(eCylNode* node) override;

        eDestroyList destroyed;
    };

    Actor* begin(Actor* owner, State* state) override;
    // Runs the query; a warning and nothing else without a node.
    void isectAll();

    static int meta(eObject* object, eMsg* msg);

    eCylNode* node = nullptr;
    eString cylinderName = "<none>";
};

class eSphereIsectGadget : public Gadget {
    E_CLASS(eSphereIsectGadget)

    class SphereActorIA : public eSphereIsectAction {
    public:
        using eSphereIsectAction::eSphereIsectAction;
        // Only meshes of a destroyable kind while onlyDestroyable.
        int visitTriMesh(eTriMesh* mesh) override;
        int visitCylNode(eCylNode* node) override;

        bool onlyDestroyable = true;
        eDestroyList destroyed;
    };

    Actor* begin(Actor* owner, State* state) override;
    void isectAll();

    static int meta(eObject* object, eMsg* msg);

    eSphNode* node = nullptr;
    eString sphereName = "<none>";
    bool isectOnlyDestroyable = true;
};

// Every actor of a script kind among the colliders; no geometry is ever tested.
class eGenericCylinderIA : public eCylinderIsectAction {
public:
    eGenericCylinderIA(float radius, float height, const ePoint3& position, const eString& kind)
        : eCylinderIsectAction(radius, height, position.x, position.y, position.z), _kind(kind) {}

    int visitActor(ePivot* actor) override;
    int visitNode(eNode*) override { return 0; }
    int visitGroup(eGroup*) override { return 0; }
    int visitTransform(eTransform*) override { return 0; }
    int visitPivot(ePivot*) override { return 0; }
    int visitTriMesh(eTriMesh*) override { return 0; }
    int visitCylNode(eCylNode*) override { return 0; }
    int visitSphNode(eSphNode*) override { return 0; }
    int visitForest(eForest*) override { return 0; }
    int visitCollisionShape(eNode*, const ePoint3&, float, float) override { return 0; }
    int visitCollisionMesh(eNode*, eTriMesh*) override { return 0; }

    std::vector<eRef<Actor>> matches;

private:
    const eString& _kind;
};

class eGenericIsectAction : public Gadget {
    E_CLASS(eGenericIsectAction)

    void updateAllObjectsAround();

    static int meta(eObject* object, eMsg* msg);

    float r = 80.0f;
    float h = 120.0f;
    eString actorKind;
    eString actorMessage;
};
