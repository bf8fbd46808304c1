/*
 * Walks a scene depth first, handing world transforms and the force flag down and a needs-update
 * answer back up. visitGroup looks up each child in DISPATCH, calls the matching visit method
 * through a class-checked handler and writes the answer into the child's flag. Transforms, pivots
 * and groups call visitGroup again for their own children, so the recursion runs through the
 * table. The one state a pass keeps is root, which visitPivot compares against; external scenes
 * therefore get a pass object of their own.
 */
#include "game/framework/gamelet/validate_everything.h"

#include "engine/anim/ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/zone.h"
#include "engine/world/al_box.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"

#include <array>
#include <cstdio>

namespace {

// The answer, or UNRECOGNIZED when the node is not of the class the handler takes (a class
// registered under the entry's name but not built as such).
using Handler = int (*)(eValidateEverything& pass, eNode* node, const eSRP& world, bool force);

// Classes built in this program are tested by their own record; the others by the class table's
// row of that name, which no node carries until the class is built.
struct Dispatch {
    // Null for a class that is looked up by className at each dispatch; when set, className is not
    // consulted.
    const eTypeInfo* type;
    const char* className;
    Handler handler;
};

// Differs from the 0 and 1 that a handler makes of a bool, and is nonzero, so visitGroup leaves
// such a node updating.
constexpr int UNRECOGNIZED = -1;

// The lambda captures nothing, so it converts to the plain Handler pointer. It calls a virtual
// method through pass, so an override in a derived pass takes effect.
#define E_VISIT_AS(Type, call)                                                                               \
    [](eValidateEverything& pass, eNode* node, const eSRP& world, bool force) {                              \
        Type* typed = dynamic_cast<Type*>(node);                                                             \
        return typed ? int(pass.call(typed, world, force)) : UNRECOGNIZED;                                   \
    }

// The first entry whose class the child is (or derives from) picks its handler, so derived
// classes come before their bases.
const std::array<Dispatch, 22> DISPATCH = {{
    {&Actor::typeInfo, "Actor", E_VISIT_AS(Actor, visitActor)},
    {nullptr, "eXRefProxy", E_VISIT_AS(eNode, visitXRefProxy)},
    {nullptr, "eDrawProxy", E_VISIT_AS(eNode, visitDrawProxy)},
    {nullptr, "eAnimBillboardProxy", E_VISIT_AS(eNode, visitAnimBillboardProxy)},
    {&eProxy::typeInfo, "eProxy", E_VISIT_AS(eProxy, visitProxy)},
    {&eXRefManager::typeInfo, "eXRefManager", E_VISIT_AS(eXRefManager, visitXRefManager)},
    {nullptr, "eParticleEmiter", E_VISIT_AS(eGroup, visitParticleEmiter)},
    {nullptr, "eSndEmiter", E_VISIT_AS(eTransform, visitSndEmiter)},
    {&eObserver::typeInfo, "eObserver", E_VISIT_AS(eObserver, visitObserver)},
    {&ePivot::typeInfo, "ePivot", E_VISIT_AS(ePivot, visitPivot)},
    {&eBillboard::typeInfo, "eBillboard", E_VISIT_AS(eBillboard, visitBillboard)},
    {&eTransform::typeInfo, "eTransform", E_VISIT_AS(eTransform, visitTransform)},
    {nullptr, "eWSGroup", E_VISIT_AS(eGroup, visitWSGroup)},
    {&eGroup::typeInfo, "eGroup", E_VISIT_AS(eGroup, visitGroup)},
    {&eBoxZone::typeInfo, "eBoxZone", E_VISIT_AS(eBoxZone, visitBoxZone)},
    {nullptr, "eCylNode", E_VISIT_AS(eGeometry, visitCylNode)},
    {nullptr, "eSphNode", E_VISIT_AS(eGeometry, visitSphNode)},
    {&eGeometry::typeInfo, "eGeometry", E_VISIT_AS(eGeometry, visitGeometry)},
    {&eLight::typeInfo, "eLight", E_VISIT_AS(eNode, visitLight)},
    {nullptr, "eBezierSplineNode", E_VISIT_AS(eNode, visitBezierSplineNode)},
    {nullptr, "eModelProxy", E_VISIT_AS(eNode, visitModelProxy)},
    {nullptr, "eNaviMesh", E_VISIT_AS(eNode, visitNaviMesh)},
}};

#undef E_VISIT_AS

// Tests the rows in table order, so a pivot matches ePivot before it could reach eTransform or
// eGroup. A row whose name has no record is skipped for this call only: the name is looked up
// afresh each time, so a class registered later is found then. Null means that no row fits.
const Dispatch* dispatchOf(const eNode* node) {
    for (const Dispatch& entry : DISPATCH) {
        const eTypeInfo* type = entry.type ? entry.type : ClassTable::recordOf(entry.className);
        if (type && node->isKindOf(type))
            return &entry;
    }
    return nullptr;
}

void reportNode(const char* text, const eNode* node) {
    std::printf("%s[%s]: %s\n", text, node->getTypeInfo()->name(), node->getName().c_str());
}

bool hasVisCtrl(const eNode* node) {
    return node->getVisCtrl() != nullptr;
}

} // namespace

// root has to be set before visitPivot runs, because that comparison is what keeps the starting
// pivot from counting as moving. The visit's answer is dropped, as the flag is set in either case.
void eValidateEverything::validate(ePivot* node) {
    root = node;
    visitPivot(node, eSRP::identity(), false);
    node->setFlags(eNode::UPDATE, true);
}

// A count of 1 is taken as the parent's own hold, so 2 or more means another holder.
bool eValidateEverything::isReferenced(eNode* node) {
    return hasVisCtrl(node) || node->refCount() > 1;
}

bool eValidateEverything::updateCollisionBox(eGeometry* node, const eSRP& world) {
    eALBox* box = node->getALBox();
    if (!box)
        return false;
    // Reading the box recomputes a dirty one.
    const eBox3& local = node->getLocalBox();
    // Only x tells an empty box: minimum 1 with maximum -1 fails, while equal values pass as a
    // flat box. On failure the collision box is not written and the pass goes on.
    if (local.maximum.x >= local.minimum.x) {
        eBox3 placed = world.transformBox(local);
        box->setBounds(placed.minimum, placed.maximum);
    } else {
        reportNode("WARNING: invalid box bound for ", node);
    }
    // Also true after the warning: the answer says that a collision box exists, not that it was
    // placed.
    return true;
}

bool eValidateEverything::visitSphNode(eGeometry* node, const eSRP& world, bool force) {
    return visitGeometry(node, world, force);
}

// The box is marked dirty first, so that the read in updateCollisionBox recomputes it instead of
// using stored bounds.
bool eValidateEverything::visitCylNode(eGeometry* node, const eSRP& world, bool force) {
    node->invalidateBox();
    return visitGeometry(node, world, force);
}

// Camera actions of a zone find the camera when they run, through the player's observer, and
// carry the placed camera as their parameter.
void eValidateEverything::redirectCameraActions(eActionTable& table) {
    // Beside the cuts and blends, the game camera's own messages.
    static const char* const GAME_CAMERA_MESSAGES[] = {"cut_to_game_camera", "blend_to_game_camera",
                                                       "look_at_zub", "look_at", "look_at_nothing"};
    for (int i = 0; i < table.count(); ++i) {
        eAction& action = table.action(i);
        eRefCounter* target = action.target();
        if (!target || !target->isKindOf(&eCamera::typeInfo))
            continue;
        bool cameraMessage = eCamera::isCutOrBlend(action.message());
        for (const char* name : GAME_CAMERA_MESSAGES)
            cameraMessage = cameraMessage || action.message() == name;
        if (!cameraMessage)
            continue;
        // Holds the camera across setTargetName, so it stays alive until it is stored as the
        // parameter even if the action drops its old target.
        eRef<eRefCounter> camera(target);
        action.setTargetName(eString("$observer"));
        action.setParameter(camera);
    }
}

bool eValidateEverything::visitBoxZone(eBoxZone* zone, const eSRP& world, bool) {
    redirectCameraActions(zone->enterActions());
    redirectCameraActions(zone->leaveActions());
    zone->updateBox(world);
    return true;
}

// The box is placed before the answer is formed, because a referenced node needs that too. A box
// below a moving ancestor has to follow it, hence the second condition; without a box, force alone
// does not keep the node updating.
bool eValidateEverything::visitGeometry(eGeometry* node, const eSRP& world, bool force) {
    bool boxed = updateCollisionBox(node, world);
    return isReferenced(node) || (boxed && force);
}

bool eValidateEverything::bakeStaticController(eTransform* node) {
    eCtrl<eSRP>* ctrl = node->getSRPCtrl();
    if (!ctrl)
        return false;
    if (ctrl->isAnimated())
        return true;
    // The value is taken before the controller is detached, since the node may hold the last
    // reference to it.
    node->setSRP(ctrl->evaluate(0.0f));
    node->setSRPCtrl(nullptr);
    return false;
}

// Sets the node's own transforms before descending, because the children build on nodeWorld.
// Without INHERIT_SRP the ancestors are ignored and the local transform serves as the world
// transform.
bool eValidateEverything::visitPivot(ePivot* node, const eSRP& world, bool force) {
    eSRP parent = node->hasFlags(eNode::INHERIT_SRP) ? world : eSRP::identity();
    bool animated = bakeStaticController(node);
    // A pivot other than root counts as moving even without a controller. In a pass that did not
    // start through validate, root is null and the test holds for each pivot met.
    bool d = node != root || animated;
    node->setSRP(node->getInitialSRP());
    eSRP nodeWorld = node->getLocalSRP() * parent;
    node->setWorldSRP(nodeWorld);
    // Current and previous transform start out equal, so the difference between them shows no
    // movement.
    node->setPrevWorldSRP(nodeWorld);
    node->markBoundDirty();
    // The box is moved by its centre alone; its bounds are not derived from a local box as in
    // updateCollisionBox.
    if (eALBox* box = node->getALBox())
        box->setCenter(nodeWorld.position);
    // For a pivot below the root d is true, so its children get force = true, and an unreferenced
    // geometry with a collision box there answers true. Directly below an unanimated root the same
    // geometry gets false and answers false.
    bool g = visitGroup(node, nodeWorld, force || d);
    return d || g;
}

bool eValidateEverything::visitActor(Actor* node, const eSRP& world, bool force) {
    bool scripted = node->script() != nullptr;
    bool v = visitPivot(node, world, force || scripted);
    return scripted || v;
}

// Passing true forces the whole subtree and also makes visitTransform skip the bake, so a
// controller on the observer stays attached.
bool eValidateEverything::visitObserver(eObserver* node, const eSRP& world, bool) {
    visitTransform(node, world, true);
    return true;
}

// Unlike isReferenced, a second holder does not count here.
bool eValidateEverything::visitDrawProxy(eNode* node, const eSRP&, bool) {
    return hasVisCtrl(node);
}

bool eValidateEverything::visitWSGroup(eGroup* node, const eSRP& world, bool force) {
    return visitGroup(node, world, force);
}

bool eValidateEverything::visitSndEmiter(eTransform* node, const eSRP& world, bool) {
    visitTransform(node, world, true);
    return true;
}

bool eValidateEverything::visitLight(eNode* node, const eSRP&, bool) {
    return hasVisCtrl(node);
}

// The group adds no transform of its own: the children get the parent's world transform, but with
// force set.
bool eValidateEverything::visitParticleEmiter(eGroup* node, const eSRP& world, bool) {
    visitGroup(node, world, true);
    return true;
}

bool eValidateEverything::visitBillboard(eBillboard* node, const eSRP& world, bool force) {
    // An upright billboard turns towards the observer in its per-frame update; a screen-aligned
    // one only while it is drawn.
    bool f = !node->isScreenAligned();
    bool v = visitTransform(node, world, force || f);
    return f || v;
}

bool eValidateEverything::visitTransform(eTransform* node, const eSRP& world, bool force) {
    // The short circuit matters: with force already true the bake is not called, and the
    // controller stays on the node.
    bool d = force || bakeStaticController(node);
    eSRP nodeWorld = node->getLocalSRP() * world;
    node->setWorldSRP(nodeWorld);
    node->setPrevWorldSRP(nodeWorld);
    node->markBoundDirty();
    bool g = visitGroup(node, nodeWorld, d);
    return d || g;
}

bool eValidateEverything::visitBezierSplineNode(eNode*, const eSRP&, bool) {
    return false;
}

// Both conditions must hold for the proxy to count as still: with the loaded flag but 0 children,
// p is true and the subtree is forced.
bool eValidateEverything::visitProxy(eProxy* node, const eSRP& world, bool force) {
    // A proxy whose content is loaded in its place stays still; one still waiting may move.
    bool p = !(node->childCount() > 0 && node->hasFlags(eProxy::PROXY_LOADED));
    bool v = visitTransform(node, world, force || p);
    return p || v;
}

bool eValidateEverything::visitPlainNode(eNode* node, const eSRP&, bool) {
    return isReferenced(node);
}

bool eValidateEverything::visitXRefProxy(eNode* node, const eSRP&, bool) {
    return isReferenced(node);
}

// Each external scene is a pass of its own: its root stands at the origin and is always updated.
bool eValidateEverything::visitXRefManager(eXRefManager* node, const eSRP&, bool) {
    for (int i = 0; i < node->targetCount(); ++i) {
        eGroup* sceneRoot = node->target(i)->getRoot();
        if (!sceneRoot)
            continue;
        // A fresh object lets the nested pass set its own root without disturbing the one of this
        // pass.
        eValidateEverything pass;
        if (sceneRoot->isKindOf(&ePivot::typeInfo))
            pass.validate(static_cast<ePivot*>(sceneRoot));
        else
            pass.visitGroup(sceneRoot, eSRP::identity(), false);
        sceneRoot->setFlags(eNode::UPDATE, true);
    }
    // The scene roots got their flags above, so this answer concerns the manager node alone.
    return false;
}

bool eValidateEverything::visitAnimBillboardProxy(eNode* node, const eSRP&, bool) {
    return isReferenced(node);
}

bool eValidateEverything::visitModelProxy(eNode*, const eSRP&, bool) {
    return true;
}

bool eValidateEverything::visitNaviMesh(eNode*, const eSRP&, bool) {
    return true;
}

bool eValidateEverything::visitGroup(eGroup* group, const eSRP& world, bool force) {
    bool any = false;
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        const Dispatch* entry = dispatchOf(child);
        // Each child is visited before its answer is merged into any, so an early true does not
        // cut off the siblings, whose transforms and boxes still have to be set.
        int answer = entry ? entry->handler(*this, child, world, force) : UNRECOGNIZED;
        if (answer == UNRECOGNIZED)
            reportNode("unrecognized node", child);
        bool update = answer != 0;
        child->setFlags(eNode::UPDATE, update);
        any = any || update;
    }
    // An empty group leaves any false, so only a fade controller or another holder keeps it
    // updating.
    return any || isReferenced(group);
}

void validateEverything(ePivot* root) {
    eValidateEverything pass;
    pass.validate(root);
}
