/*
 * Registers three scene classes that act at different moments: one files a collision request when
 * its actor begins, one picks a detail level from the application's post-update callback, and one
 * brackets the drawing of its subtree with texture-coordinate generation. The level setter runs
 * from begin, which registers the callback, finds the nodes and prunes updates, through
 * onPostUpdate and choose, to end or the destructor, which unregister it. Its current level is -1
 * while none has been chosen.
 */
#include "engine/render/scene_setters.h"

#include "engine/render/draw_context.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/world/collision_mgr.h"
#include "lang/cloner.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(eALBoxEntryCreator, Gadget, eCreate<eALBoxEntryCreator>, eALBoxEntryCreator::meta);
E_TABLE_CLASS_RECORD(eLODSetter, Gadget, eCreate<eLODSetter>, eLODSetter::meta);
E_TABLE_CLASS_RECORD(eTexGenSwitcher, eGroup, eCreate<eTexGenSwitcher>, eTexGenSwitcher::meta);

namespace {

// Static storage keeps the span from sceneSetterClassRegistrations valid for the whole run.
constexpr eClassRegistration SCENE_SETTER_CLASSES[] = {
    eRegistrationOf<eALBoxEntryCreator>(),
    eRegistrationOf<eLODSetter>(),
    eRegistrationOf<eTexGenSwitcher>(),
};

void copyPoint(float* to, const ePoint3& from) {
    to[0] = from.x;
    to[1] = from.y;
    to[2] = from.z;
    to[3] = 0.0f;
}

ePoint3 pointOf(const float* stored) {
    return ePoint3(stored[0], stored[1], stored[2]);
}

} // namespace

Actor* eALBoxEntryCreator::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eScene* scene = eScene::current();
    if (!owner || !owner->getALBox() || !scene)
        return result;
    eRef<AxisListEntryRequest> request(new AxisListEntryRequest());
    request->owner = this;
    request->node = owner;
    // The bounds are taken once, here, as minimum x, y, z and then maximum x, y, z; a box that
    // changes later does not alter the request.
    eBox3 box = owner->getALBox()->getBox();
    const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                             box.maximum.x, box.maximum.y, box.maximum.z};
    std::copy(bounds, bounds + 6, request->bounds);
    scene->collisionMgr().addRequest(request.get());
    return result;
}

eLODSetter::eLODSetter() : lod1Name("+LOD_1"), lod2Name("+LOD_2"), lod3Name("+LOD_3") {}

eLODSetter::~eLODSetter() {
    // The application was given a pointer to this object, so the callback has to be withdrawn
    // before the memory goes; the null test covers an application that is already gone.
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
}

Actor* eLODSetter::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The flag keeps a second begin without an end from registering the callback twice.
    if (theApplication && !_registered) {
        theApplication->addPostUpdateCallback(this);
        _registered = true;
    }
    lod1 = owner ? owner->findNode(lod1Name) : nullptr;
    lod2 = owner ? owner->findNode(lod2Name) : nullptr;
    lod3 = owner ? owner->findNode(lod3Name) : nullptr;
    current = -1;
    if (owner)
        pruneUpdates(owner);
    return result;
}

void eLODSetter::end(Actor* owner, State* state) {
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
    _registered = false;
    Gadget::end(owner, state);
}

void eLODSetter::restart() {
    // With no current level, the next onPostUpdate widens no limit and applies its choice even if
    // it is the level already shown.
    current = -1;
}

void eLODSetter::onPostUpdate() {
    Actor* actor = owner();
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!actor || !observer)
        return;
    ePoint3 offset = actor->getWorldSRP().position - observer->getPosition();
    float d = offset.length();
    float l1 = lod1D;
    float l2 = lod2D;
    float l3 = lod3D;
    // Example with limits 50, 100 and 200 and a buffer of 10: level 1 holds until the distance
    // reaches 60, and level 2 then gives way to level 1 only below 50. Where none of the cases
    // below fits, as at 250, the level shown stays.
    if (current == 1)
        l1 += bufferSize;
    else if (current == 2)
        l2 += bufferSize;
    else if (current == 3)
        l3 += bufferSize;
    bool belowL2 = d < l2 || l2 == -1.0f;
    bool belowL3 = d < l3 || l3 == -1.0f;
    if ((l1 > d || l1 == -1.0f) && belowL2 && belowL3 && current != 1)
        choose(1);
    else if (l1 <= d && belowL2 && current != 2)
        choose(2);
    else if (l1 <= d && d >= l2 && belowL3 && current != 3)
        choose(3);
}

void eLODSetter::choose(int level) {
    current = level;
    eNode* nodes[3] = {lod1, lod2, lod3};
    // Missing nodes are skipped, so choosing a level without a node just disables the others.
    for (int i = 0; i < 3; ++i)
        if (nodes[i])
            nodes[i]->setEnabled(i + 1 == level);
}

int eLODSetter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFloatProp("lod1D", propertyOffset(&eLODSetter::lod1D), -1.0f);
        visitor->enumFloatProp("lod2D", propertyOffset(&eLODSetter::lod2D), -1.0f);
        visitor->enumFloatProp("lod3D", propertyOffset(&eLODSetter::lod3D), -1.0f);
        visitor->enumStringProp("lod1Name", propertyOffset(&eLODSetter::lod1Name), "+LOD_1");
        visitor->enumStringProp("lod2Name", propertyOffset(&eLODSetter::lod2Name), "+LOD_2");
        visitor->enumStringProp("lod3Name", propertyOffset(&eLODSetter::lod3Name), "+LOD_3");
        visitor->enumFloatProp("bufferSize", propertyOffset(&eLODSetter::bufferSize), 10.0f);
    }
    // The base handler gets every message, enum included, so its own properties follow the ones
    // above.
    return Gadget::typeInfo.handler()(object, msg);
}

bool pruneUpdates(eNode* node) {
    bool needed = node->getVisCtrl() != nullptr;
    if (node->isKindOf(&eGroup::typeInfo)) {
        if (node->isKindOf(&eTransform::typeInfo)) {
            const eTypeInfo* type = node->getTypeInfo();
            // Only the exact types eTransform and eBillboard are judged by their controller; a
            // class derived from them may have work of its own to do, so it counts as needing
            // updates.
            if (type != &eTransform::typeInfo && type != &eBillboard::typeInfo)
                needed = true;
            else if (static_cast<eTransform*>(node)->getSRPCtrl())
                needed = true;
        }
        auto* group = static_cast<eGroup*>(node);
        // The recursive call stands left of || so that it runs for each child; the other way
        // round, the first child in need would end the pruning of its later siblings.
        for (int i = 0; i < group->childCount(); ++i)
            needed = pruneUpdates(group->child(i)) || needed;
    }
    if (!needed)
        node->setFlags(eNode::UPDATE, false);
    return needed;
}

eTexGenSwitcher::eTexGenSwitcher(const eTexGenSwitcher& source, eCloner& cloner) : eGroup(source, cloner) {
    std::copy(source._origin, source._origin + 4, _origin);
    std::copy(source._pointU, source._pointU + 4, _pointU);
    std::copy(source._pointV, source._pointV + 4, _pointV);
}

void eTexGenSwitcher::setPlanes(const ePoint3& origin, const ePoint3& pointU, const ePoint3& pointV) {
    copyPoint(_origin, origin);
    copyPoint(_pointU, pointU);
    copyPoint(_pointV, pointV);
}

void eTexGenSwitcher::drawNode(eSceneDraw& context) {
    // Generated coordinates must not reach instances batched before or inside the switcher.
    context.flushInstances(context.getEnvironment());
    auto* device = dynamic_cast<eDrawContext*>(&context);
    if (device)
        device->setTexGenPlanes(pointOf(_origin), pointOf(_pointU), pointOf(_pointV));
    eNode::drawNode(context);
    // This flush has to come before disableTexGen, so that nothing the subtree batched is still
    // waiting when the generation state changes.
    context.flushInstances(context.getEnvironment());
    if (device)
        device->disableTexGen();
}

std::span<const eClassRegistration> sceneSetterClassRegistrations() {
    return SCENE_SETTER_CLASSES;
}
