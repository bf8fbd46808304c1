/*
 * Runs a hero's attack sphere over one frame and turns its contacts into messages. While the
 * killer attacks inside its window, update calls sweep, which takes one query action through up to
 * four sphere positions. At each position the flags are reset, the colliders are visited and the
 * queued "destroy" messages go out; the first position that hits ends the loop, and its flags
 * decide which messages the script gets. Mesh, cylinder and sphere contacts all pass through
 * contact, which sends tree hits back to the gadget for pushing and replication. The live-sphere
 * count and forest list are shared by all instances, so begin and end must pair up.
 */
#include "gadgets/items/attack_sphere.h"

#include "engine/app/net_link.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/surface_material.h"
#include "gadgets/items/enemy_killer.h"
#include "gadgets/items/power_up.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/collision_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eAttackSphere, Gadget, eCreate<eAttackSphere>, eAttackSphere::meta);

namespace {

// A contact whose normal points this much against the hero's back breaks the attack.
constexpr float BREAK_FACING = -0.6f;

int theLiveSpheres = 0;
// An index into this list is half of the replicated tree code, so machines must hold the same
// forests in the same order for a code to reach the right tree.
std::vector<eRef<eForest>> theForests;

// A zero vector comes back unchanged instead of dividing by zero. A degenerate triangle therefore
// gets a zero normal, whose dot product of 0 can never pass the BREAK_FACING test.
ePoint3 unit(const ePoint3& v) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

// A geometry's material decides first; the node's own word counts only when there is no material.
// The word 0xFFFFFF is read as 0, so it carries no surface flags.
std::uint32_t surfaceKindOf(eNode* node) {
    if (auto* geometry = dynamic_cast<eGeometry*>(node))
        if (const eMaterial* material = geometry->getMaterial())
            return material->surface.kind;
    const std::uint32_t word = node->getSurfaceMaterial();
    return word == 0xFFFFFF ? 0u : word;
}

bool isNetAuthority() {
    return mpGame().netIndex() >= 0 && !mpGame().isClient();
}

// Yields the node itself when it is a transform, otherwise its parent transform. A null node gives
// null, on which sweep returns without testing anything.
eTransform* frameOf(eNode* node) {
    if (auto* transform = dynamic_cast<eTransform*>(node))
        return transform;
    return node ? node->getParentTransform() : nullptr;
}

} // namespace

// ---- eZubAttackIsectAction ----

eZubAttackIsectAction::eZubAttackIsectAction(const ePoint3& centre, float radius, eNode* owner,
                                             eEnemyKiller* killer)
    : eSphereIsectAction(centre, radius), _owner(owner), _killer(killer) {
    ignoredNode = owner;
    setTouchListener(owner);
    setCollisionKind(eAttackSphere::HERO_KIND);
}

// Must run before each query, because visitActor switches allowBreak off after a hit and that must
// not carry over to the next position. The destroyed list is not touched here; sendDestroyed
// empties it.
void eZubAttackIsectAction::beginPosition(bool allowBreakSetting) {
    clear();
    allowBreak = allowBreakSetting;
    breakAttack = triangleContact = hitEnemy = hitShowEffect = destroyedSomething = hitHero = false;
}

int eZubAttackIsectAction::visitActor(ePivot* pivot) {
    if (pivot == _owner)
        return 0;
    if (int answer = filterActor(pivot))
        return answer;
    auto* actor = dynamic_cast<Actor*>(pivot);
    // Saved and put back so that an actor visited inside another leaves the outer one current. The
    // mesh and cylinder visits read a null currentActor as static world.
    ePivot* previous = currentActor;
    currentActor = pivot;
    const int before = hitCount();
    int answer = 0;
    // Collision gadgets stand in for the actor's own nodes: when there is at least one, only their
    // shapes are tested. Answers 1 and 2 end the loop, and any other answer leaves this method as
    // 0.
    if (actor && actor->collisionGadgetCount() > 0) {
        for (int i = 0; i < actor->collisionGadgetCount(); ++i) {
            eCollisionShape* shape = actor->collisionGadget(i);
            _gadget = dynamic_cast<eCollision*>(shape);
            answer = shape->acceptIsect(*this);
            _gadget = nullptr;
            if (answer == 1 || answer == 2)
                break;
        }
    } else {
        answer = visitPivot(pivot);
    }
    currentActor = previous;
    if (actor && playerIndexOfHero(actor) >= 0)
        hitHero = true;
    // The count is compared with its value on entry, so hits from actors visited earlier in the
    // query are not credited to this one.
    if (hitCount() > before) {
        hitEnemy = true;
        if (actor && actor->hasFlags(eEnemyKiller::ATTACKABLE) && _killer)
            _owner->sendMsg(actor, "attacked_by_merek", _killer);
        // A hit on an actor outranks a wall. This drops a break already noted at this position,
        // including one from the actor's own mesh, and stops later surfaces from raising another.
        breakAttack = false;
        allowBreak = false;
    }
    return answer == 1 || answer == 2 ? answer : 0;
}

int eZubAttackIsectAction::visitCollisionShape(eNode* owner, const ePoint3& centre, float radius,
                                               float height) {
    const int before = hitCount();
    const int answer = eSphereIsectAction::visitCollisionShape(owner, centre, radius, height);
    // Only sphere and cylinder gadgets are marked and can set hitShowEffect, which the
    // "enemyContact" test needs for enemies. Mesh gadgets still count as hits through visitActor.
    const bool primitive = _gadget && (_gadget->isKindOf(&eCollisionSphere::typeInfo) ||
                                       _gadget->isKindOf(&eCollisionCylinder::typeInfo));
    if (hitCount() > before && primitive) {
        _gadget->markHit(eCollision::HIT_ATTACK, _owner);
        if (_gadget->canShowEffect)
            hitEnemy = hitShowEffect = true;
    }
    return answer;
}

int eZubAttackIsectAction::visitTriMesh(eTriMesh* mesh) {
    // With allowBreak off, meshes outside actors are skipped completely, so they can neither stop
    // the sweep nor be destroyed.
    if (!allowBreak && !currentActor)
        return 0;
    if (filterNode(mesh))
        return 0;
    // Contacts with the static world are no touches of the hero.
    eNode* listener = touchListener;
    if (!currentActor)
        touchListener = nullptr;
    const int answer = visitCollisionMesh(mesh, mesh);
    touchListener = listener;
    return answer;
}

int eZubAttackIsectAction::visitCollisionMesh(eNode* owner, eTriMesh* mesh) {
    return eSphereIsectAction::visitCollisionMesh(owner, mesh);
}

int eZubAttackIsectAction::onShapeTriangle(eNode* owner, eTriMesh* mesh, const ePoint3 (&corners)[3]) {
    ePoint3 normal = unit((corners[1] - corners[0]).cross(corners[2] - corners[0]));
    // Towards the sphere, whichever way the triangle winds.
    if (normal.dot(centre() - corners[0]) < 0.0f)
        normal = normal * -1.0f;
    const int answer = report(owner);
    contact(mesh, normal);
    return answer;
}

int eZubAttackIsectAction::testShapeNode(eNode* node, int answer, const ePoint3& normal) {
    contact(node, normal);
    return answer;
}

int eZubAttackIsectAction::visitCylNode(eCylNode* node) {
    if (!forestUnderTest && !allowBreak && !currentActor)
        return 0;
    const int before = hitCount();
    const int answer = eSphereIsectAction::visitCylNode(node);
    if (hitCount() == before)
        return answer;
    // The normal is horizontal, running from the parent transform's position, or the world origin
    // without one, to the sphere's centre. A centre straight above that point gives a zero normal,
    // which cannot break the attack.
    eTransform* frame = node->getParentTransform();
    ePoint3 away = centre() - (frame ? frame->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f));
    away.z = 0.0f;
    return testShapeNode(node, answer, unit(away));
}

int eZubAttackIsectAction::visitSphNode(eSphNode* node) {
    if (!forestUnderTest && !allowBreak && currentActor)
        return 0;
    const int before = hitCount();
    const int answer = eSphereIsectAction::visitSphNode(node);
    if (hitCount() == before)
        return answer;
    eTransform* frame = node->getParentTransform();
    return testShapeNode(
        node, answer, unit(centre() - (frame ? frame->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f))));
}

int eZubAttackIsectAction::visitForest(eForest* forest) {
    return forest->offerTrees(*this, false);
}

int eZubAttackIsectAction::visitForestInstance(eForest* forest, int instance) {
    // While these two are set, cylinder and sphere nodes are tested even with allowBreak off, and
    // contact treats a touch as a tree hit. Clearing them afterwards returns later contacts to the
    // ordinary rules.
    forestUnderTest = forest;
    treeUnderTest = instance;
    const int answer = forest->acceptTree(*this, instance);
    forestUnderTest = nullptr;
    treeUnderTest = -1;
    return answer;
}

// The order of the cases matters: a tree is only pushed, and a destroyable surface is only queued,
// so neither can break the attack.
void eZubAttackIsectAction::contact(eNode* node, const ePoint3& normal) {
    triangleContact = true;
    contactNormal = normal;
    if (forestUnderTest) {
        if (sphere)
            sphere->hitTree(forestUnderTest, treeUnderTest, centre());
        return;
    }
    if (surfaceKindOf(node) & eSurfaceMaterial::DESTROYABLE_FLAG) {
        destroyedSomething = true;
        destroyed.emplace_back(node);
        return;
    }
    // The normal must lie more than about 127 degrees from backDirection. For an unrotated hero
    // that direction is (0, -1, 0): a normal of (0, 1, 0) gives -1 and breaks, while (1, 0, 0)
    // gives 0 and does not.
    if (allowBreak && normal.dot(backDirection) < BREAK_FACING)
        breakAttack = true;
}

void eZubAttackIsectAction::sendDestroyed(eObject* sender) {
    // Held until the handlers ran: a destroyed node may leave the scene.
    std::vector<eRef<eNode>> nodes = std::move(destroyed);
    // A moved-from vector has an unspecified content, so it is emptied explicitly before handlers
    // run and the next position adds to it.
    destroyed.clear();
    for (const eRef<eNode>& node : nodes)
        sender->sendMsg(node.get(), "destroy");
}

// ---- eAttackSphere ----

eAttackSphere::eAttackSphere() = default;
eAttackSphere::~eAttackSphere() = default;

const std::vector<eRef<eForest>>& eAttackSphere::forests() {
    return theForests;
}

int eAttackSphere::liveCount() {
    return theLiveSpheres;
}

Actor* eAttackSphere::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    killer = enemyKillerOf(owner);
    contactSent = false;
    // Only the step from 0 to 1 live spheres builds the list. Later spheres reuse it, which keeps
    // forest indices stable while any sphere lives.
    if (theLiveSpheres++ == 0) {
        theForests.clear();
        if (eScene* scene = eScene::current()) {
            eArray<eNode*> found;
            collectNodesByNameStartsWith(found, scene, eString(""), &eForest::typeInfo);
            for (eNode* node : found)
                theForests.emplace_back(static_cast<eForest*>(node));
        }
    }
    // Without a state the owner's script supplies the property; with neither, bone keeps the value
    // it already had.
    const State* declaring = state ? state : (owner ? static_cast<const State*>(owner->script()) : nullptr);
    if (declaring)
        bone = declaring->getGadgetProperty(owner, this, "bone", bone);
    if (bone.isEmpty()) {
        const eString where = state && owner ? state->getFullName(owner->script()) : eString("");
        errorf("Gadget eAttackSphere without bone in state: %s", where.c_str());
    }
    if (bone == ".") {
        boneNode = owner;
    } else {
        boneNode = owner ? owner->findNode(bone) : nullptr;
        if (!boneNode)
            errorf("no bone named : '%s'.", bone.c_str());
    }
    return result;
}

void eAttackSphere::end(Actor* owner, State* state) {
    // The test for a positive count keeps an extra end from driving it below zero, which would
    // stop the next begin from rebuilding the list.
    if (theLiveSpheres > 0 && --theLiveSpheres == 0)
        theForests.clear();
    killer = nullptr;
    boneNode = nullptr;
    Gadget::end(owner, state);
}

void eAttackSphere::onStateEnter(State* entered) {
    Gadget::onStateEnter(entered);
    // Allows one more "enemyContact" for the new state.
    contactSent = false;
}

void eAttackSphere::update(eAnimate*) {
    if (killer && killer->isAttacking() && killer->isInAttackWindow())
        sweep();
}

// Steps are at most one radius long until the cap of MAX_STEPS: distance 2.5 with radius 1 gives
// 3, and distance 10 also gives 3, with wider gaps. The negated comparisons also catch NaN, and
// the result is never 0, so sweep can divide by it.
int eAttackSphere::stepCount(float distance, float radius) {
    if (!(radius > 0.0f))
        return 1;
    const float steps = std::ceil(distance / radius);
    if (!(steps >= 1.0f))
        return 1;
    return steps > float(MAX_STEPS) ? MAX_STEPS : int(steps);
}

void eAttackSphere::sweep() {
    Actor* me = owner();
    eTransform* frame = frameOf(boneNode);
    if (!me || !frame)
        return;
    const eSRP& world = frame->getWorldSRP();
    const eSRP& previous = frame->getPrevWorldSRP();
    // Only the radius follows the bone's scale. The local offset is rotated with the bone but
    // never scaled.
    const float r = scale ? radius * std::fabs(world.scale) : radius;
    const ePoint3 offset(localOffsetX, localOffsetY, localOffsetZ);
    const ePoint3 p = world.rotation.rotate(offset) + world.position;
    const ePoint3 p0 = previous.rotation.rotate(offset) + previous.position;
    const int n = stepCount((p0 - p).length(), r);
    // The step points backwards in time: testing starts at the current centre p and ends at the
    // previous one, p0. With n = 3 the positions lie at 0, 1/3, 2/3 and all of the way back.
    const ePoint3 step = (p0 - p) * (1.0f / float(n));

    eZubAttackIsectAction action(p, r, me, killer);
    action.sphere = this;
    action.backDirection = me->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    bool hit = false;
    for (int i = 0; i <= n && !hit; ++i) {
        action.beginPosition(allowBreakMsg);
        hit = action.iterateColliders(me->getALBox());
        // Sent after the query but before the sphere moves, so the next position is tested against
        // the scene as the handlers left it.
        action.sendDestroyed(me);
        if (!hit)
            action.moveTo(action.centre() + step);
    }
    if (!hit)
        return;
    if (!contactSent) {
        // An enemy contact also needs the killer's agreement, whereas a destroyed surface is
        // enough by itself. The "breakAttack" message below ignores contactSent and can go out on
        // every frame that breaks.
        const bool landed = killer && (killer->hitLanded || action.hitHero) && killer->pacShown;
        if ((action.hitEnemy && action.hitShowEffect && landed) || action.destroyedSomething) {
            sendMsg(me, "enemyContact");
            contactSent = true;
        }
    }
    if (action.breakAttack)
        sendMsg(me, "breakAttack");
}

void eAttackSphere::hitTree(eForest* forest, int tree, const ePoint3& c) {
    forest->pushTree(tree, c);
    // The local push has already happened; only a machine that is in a net game and not a client
    // goes on to replicate it.
    if (!isNetAuthority())
        return;
    const auto at = std::find_if(theForests.begin(), theForests.end(),
                                 [forest](const eRef<eForest>& listed) { return listed.get() == forest; });
    if (at == theForests.end())
        eErrorf("eForest '%s' not found.", forest->getName().c_str());
    const int k = int(at - theForests.begin());
    if (k > MAX_FORESTS - 1)
        eErrorf("%s: too many eForests.", forest->getName().c_str());
    // A larger number would spill into the forest part of the code: forest 0 with tree 128 would
    // decode as forest 1, tree 0.
    if (tree > MAX_TREES - 1)
        eErrorf("%s: too many trees.", forest->getName().c_str());
    eRef<eFloatTriple> point(new eFloatTriple(c));
    // Forest 2 and tree 5 travel as 2 * 128 + 5 = 261, which decodeTree splits back into 2 and 5.
    // The contact point goes along as the value.
    replicator().recordSend(owner(), this, k * MAX_TREES + tree, point.get(), true);
}

int eAttackSphere::replicatedCall(int code, eRefCounter* value) {
    // Negative codes and values of another type belong to the base class. This also keeps both
    // decoded numbers non-negative, so the check below needs only upper bounds.
    if (code < 0 || !value || !value->isKindOf(&eFloatTriple::typeInfo))
        return Gadget::replicatedCall(code, value);
    int forest = 0;
    int tree = 0;
    decodeTree(code, forest, tree);
    // The code comes from another machine: a forest or tree this scene lacks is dropped.
    if (forest >= int(theForests.size()) || tree >= theForests[std::size_t(forest)]->getTreeCount())
        return 1;
    // Calls pushTree directly rather than hitTree, so a received hit is not sent out again.
    theForests[std::size_t(forest)]->pushTree(tree, static_cast<eFloatTriple*>(value)->getValue());
    return 1;
}

int eAttackSphere::meta(eObject* object, eMsg* msg) {
    using A = eAttackSphere;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("sphere.R", propertyOffset(&A::radius), 0.0f);
        e->enumBoolProp("scale", propertyOffset(&A::scale), false);
        e->enumFloatProp("localOffset.x", propertyOffset(&A::localOffsetX), 0.0f);
        e->enumFloatProp("localOffset.y", propertyOffset(&A::localOffsetY), 0.0f);
        e->enumFloatProp("localOffset.z", propertyOffset(&A::localOffsetZ), 0.0f);
        e->enumBoolProp("allowBreakMsg", propertyOffset(&A::allowBreakMsg), false);
        e->enumStringProp("bone", propertyOffset(&A::bone), "");
        e->enumEvent("enemyContact", nullptr);
        e->enumEvent("breakAttack", nullptr);
    }
    // Runs for "enum" as well, so the base gadget handles the message after these properties are
    // listed.
    return Gadget::typeInfo.handler()(object, msg);
}
