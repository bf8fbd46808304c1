// eAttackSphere turns a hero's attack into hits: while the hero's eEnemyKiller attacks inside its
// frame window, a sphere fixed to one bone is swept from where the bone was on the previous frame
// to where it is now (at most four positions). Enemies hit hear "attacked_by_merek", collision
// shapes are marked as hit by an attack, forest trees sway (replicated to the other machines as a
// tree code), destroyable surfaces get "destroy", and the hero's script hears "enemyContact" (once
// per state entry) and "breakAttack". Every sphere shares one list of the scene's forests, built
// by the first sphere that begins and freed when the last one ends. Main thread only.
#pragma once

#include "engine/scene/core/node.h"
#include "engine/scene/nodes/isect_actions.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eCollision;
class eEnemyKiller;
class eForest;
class eTriMesh;

// One position of the sweep. The flags describe what the sphere met there.
class eZubAttackIsectAction : public eSphereIsectAction {
public:
    eZubAttackIsectAction(const ePoint3& centre, float radius, eNode* owner, eEnemyKiller* killer);

    void moveTo(const ePoint3& centre) { setShape(centre, shapeRadius()); }
    const ePoint3& centre() const { return shapePosition(); }
    // Clears the per-position flags; allowBreak comes back from the gadget's setting.
    void beginPosition(bool allowBreakSetting);

    int visitActor(ePivot* actor) override;
    int visitTriMesh(eTriMesh* mesh) override;
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;
    int visitForest(eForest* forest) override;
    int visitForestInstance(eForest* forest, int instance) override;
    int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) override;
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override;

    bool allowBreak = false;
    bool breakAttack = false;
    bool triangleContact = false;
    bool hitEnemy = false;
    bool hitShowEffect = false;
    bool destroyedSomething = false;
    bool hitHero = false;
    ePoint3 contactNormal{0.0f, 0.0f, 0.0f};
    ePoint3 backDirection{0.0f, -1.0f, 0.0f};
    eForest* forestUnderTest = nullptr;
    int treeUnderTest = -1;
    // Told of each tree the sphere touches.
    class eAttackSphere* sphere = nullptr;
    // Destroyable nodes met, told after the run so that no handler changes the scene mid-query.
    std::vector<eRef<eNode>> destroyed;

    void sendDestroyed(eObject* sender);

protected:
    int onShapeTriangle(eNode* owner, eTriMesh* mesh, const ePoint3 (&corners)[3]) override;

private:
    // What a contact with a mesh or shape node does: the tree, the destroyable surface, the break.
    void contact(eNode* node, const ePoint3& normal);
    int testShapeNode(eNode* node, int answer, const ePoint3& normal);

    eNode* _owner;
    eEnemyKiller* _killer;
    // The collision gadget whose shape is offered, while an actor's gadgets are visited.
    eCollision* _gadget = nullptr;
};

class eAttackSphere : public Gadget {
    E_CLASS(eAttackSphere)

    static constexpr int MAX_FORESTS = 256;
    static constexpr int MAX_TREES = 128;
    static constexpr int MAX_STEPS = 3;
    // The collision kind of a hero's queries.
    static constexpr int HERO_KIND = 32;

    eAttackSphere();
    ~eAttackSphere() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void update(eAnimate* animation) override;
    int replicatedCall(int code, eRefCounter* value) override;

    // The sweep of one frame, when the killer attacks inside its window.
    void sweep();
    // The number of steps between the previous and the current centre (positions tested: one more).
    static int stepCount(float distance, float radius);
    // A tree the sphere touched at point c: it sways, and on the deciding machine of a net game the
    // hit goes to the other machines.
    void hitTree(eForest* forest, int tree, const ePoint3& c);
    // The forest and tree a replicated code addresses.
    static void decodeTree(int code, int& forest, int& tree) {
        forest = code / MAX_TREES;
        tree = code % MAX_TREES;
    }

    // The forests every sphere shares; empty while no sphere lives.
    static const std::vector<eRef<eForest>>& forests();
    static int liveCount();

    static int meta(eObject* object, eMsg* msg);

    eEnemyKiller* killer = nullptr;
    eNode* boneNode = nullptr;
    float radius = 0.0f;
    bool contactSent = false;
    bool scale = false;
    float localOffsetX = 0.0f;
    float localOffsetY = 0.0f;
    float localOffsetZ = 0.0f;
    bool allowBreakMsg = false;
    eString bone;
};
