/*
 * Moves the gadget's owner to the front of the current scene when it begins, and can then keep it
 * at the observer's position. begin() checks the parent transform first. It then places the owner
 * in an eDepthless group of matching far distance, where its layers are also sorted and its meshes
 * prepared, or puts it directly at child 0 of the scene. If inheritObserverPos is set, begin()
 * registers a post-update callback, and onPostUpdate() moves and updates the owner from then on.
 * The flag following records that registration, and end() or the destructor withdraws it.
 */
#include "particle/sky_manager.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/alternative_projection.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/math/print.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

E_TABLE_CLASS_RECORD(eSkyManager, Gadget, eCreate<eSkyManager>, eSkyManager::meta);

namespace {

constexpr float UNBOUNDED = 1000000000.0f;
constexpr std::uint32_t NEVER_CULLED = 0x20;
constexpr std::uint32_t SKY_GEOSET = 0x8000;
constexpr std::uint32_t SKY_GEOMETRY = 0x80000000;

// Strictly greater, so equal names count as equivalent, as std::stable_sort requires. The order is
// by bytes: "layer2" comes before "layer10" because '2' is above '1'.
bool namesDescending(const eNode* a, const eNode* b) {
    return std::strcmp(a->getName().c_str(), b->getName().c_str()) > 0;
}

// Moves a node to index at of group, even when it is already one of its children.
void reattach(eGroup* group, eNode* node, int at) {
    // Detaching could drop the last reference to the node, so one is held until it is attached
    // again. The index counts the children that remain after the detach.
    eRef<eNode> keep(node);
    if (node->getParent())
        node->detach();
    group->attachChild(node, at);
}

// The kind checks are separate ifs, so a node of several kinds gets every treatment that fits it
// before its children are visited.
void prepareSkyNode(eNode* node) {
    if (node->hasFlags(eNode::DRAW_PASS_2))
        node->setDrawPassFlags((node->getFlags() & 0x50000000) | eNode::DRAW_PASS_1);
    if (node->isKindOf(&eTriMesh::typeInfo)) {
        auto* mesh = static_cast<eTriMesh*>(node);
        mesh->setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), UNBOUNDED);
        mesh->setStaticBound(true);
        mesh->setLocalBox(
            eBox3(ePoint3(-UNBOUNDED, -UNBOUNDED, -UNBOUNDED), ePoint3(UNBOUNDED, UNBOUNDED, UNBOUNDED)));
        mesh->setFlags(NEVER_CULLED, true);
        if (eGeoSet* set = mesh->getGeoSet())
            set->flags |= SKY_GEOSET;
    }
    if (node->isKindOf(&eGeometry::typeInfo)) {
        auto* geometry = static_cast<eGeometry*>(node);
        geometry->setFlags(SKY_GEOMETRY, true);
        if (eMaterial* material = geometry->getMaterial()) {
            // The sky's materials are its own, so that preparing them touches no other mesh.
            eCloner cloner;
            eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
            geometry->setMaterial(copy.get());
        }
    }
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            prepareSkyNode(group->child(i));
    }
}

} // namespace

// Children come first, so names resolve from the bottom up: with "#a" holding "#b" holding
// "layer2", first "#b" and then "#a" becomes "layer2".
void sortSkyLayers(eGroup* group) {
    for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->isKindOf(&eGroup::typeInfo))
            sortSkyLayers(static_cast<eGroup*>(group->child(i)));
    // The name is taken before this group's own children are sorted, so it is that of the child
    // that stood first until now, which need not be the one that sorts first.
    if (group->getName().c_str()[0] == '#' && group->childCount() > 0)
        group->setName(group->child(0)->getName());
    // These references keep the children alive while they have no parent, and let the group be
    // emptied without changing the list being walked.
    std::vector<eRef<eNode>> children;
    for (int i = 0; i < group->childCount(); ++i)
        children.emplace_back(group->child(i));
    for (const eRef<eNode>& child : children)
        group->detachChild(child.get());
    // Children of equal name keep their present order.
    std::stable_sort(children.begin(), children.end(), [](const eRef<eNode>& a, const eRef<eNode>& b) {
        return namesDescending(a.get(), b.get());
    });
    for (const eRef<eNode>& child : children)
        group->attachChild(child.get());
}

void prepareSkyMeshes(eNode* root) {
    if (root)
        prepareSkyNode(root);
}

// If the gadget is destroyed without end(), the application would otherwise keep a callback
// pointer to a destroyed object.
eSkyManager::~eSkyManager() {
    if (following && theApplication)
        theApplication->removePostUpdateCallback(this);
}

// Only reports; begin() carries on either way. A null parent, an identity transform or
// ignoreNonIdentityXform skips the report.
void eSkyManager::checkIdentity(eNode* parentTransform) {
    auto* x = static_cast<eTransform*>(parentTransform);
    if (ignoreNonIdentityXform || !x || x->getWorldSRP().isIdentity())
        return;
    std::clog << "\x1b[31mparentXform->getSRP() = ";
    printSRP(std::clog, x->getWorldSRP());
    std::clog << "\x1b[0m" << std::endl;
    eScene* applicationScene = theApplication ? theApplication->scene.get() : nullptr;
    eScene* scene = eScene::current();
    std::printf(
        "Parent transform is not identity.\n    -   parent transform of actor:           %p %s.\n    -  "
        " eApplication::current()->getScene(): %p %s.\n    -   eScene::current()->getScene():       %p "
        "%s.\n",
        static_cast<void*>(x), x->getFullName().c_str(), static_cast<void*>(applicationScene),
        applicationScene ? applicationScene->getFullName().c_str() : "", static_cast<void*>(scene),
        scene ? scene->getFullName().c_str() : "");
    // The Polish text says that the sky has to stand exactly at the world origin and asks the user
    // to remove its position, rotation and scale in the modelling program.
    eWarningf("Niebo '%s'\nmusi się znajdować dokładnie w (0,0,0) świata (pozycja/rotacja/skala).\n\nUsuń "
              "pozycję/rotację/skalę w 3dsMAX.",
              owner()->getFullName().c_str());
}

void eSkyManager::placeInDepthless(Actor* owner, eNode* parentTransform) {
    eScene* scene = eScene::current();
    eDepthless* group = nullptr;
    // flushXRefManager skips the search, so such a sky gets a new group even where one would
    // match. The far distances must be exactly equal: 5000 and 5000.5 lead to separate groups.
    if (!flushXRefManager)
        for (int i = 0; i < scene->childCount() && !group; ++i) {
            eNode* child = scene->child(i);
            if (child->isKindOf(&eDepthless::typeInfo) &&
                static_cast<eDepthless*>(child)->zFar == altDepthFar)
                group = static_cast<eDepthless*>(child);
        }
    eRef<eDepthless> made;
    if (!group) {
        made = new eDepthless();
        made->setProjectionFar(altDepthFar);
        group = made.get();
    }
    // A group that was found is moved as well, which puts it ahead of anything placed at child 0
    // since.
    reattach(scene, group, 0);

    // With masterLayer 1 and a parent named "sky" the owner becomes "1sky"; an owner directly
    // under the scene keeps its name. The number is later compared as text, so "2sky" stands
    // before "10sky".
    if (parentTransform != scene) {
        char layer[16];
        std::snprintf(layer, sizeof layer, "%d", masterLayer);
        owner->setName(eString(layer) + parentTransform->getName());
    }
    eRef<eNode> keep(owner);
    owner->detach();
    // Keeps the group in descending name order, an equal name going behind those already there:
    // with "3a" and "1a" present, "2b" lands at index 1.
    int at = 0;
    while (at < group->childCount() &&
           std::strcmp(group->child(at)->getName().c_str(), owner->getName().c_str()) >= 0)
        ++at;
    group->attachChild(owner, at);

    // The rename has to precede the sort, so that the node is ordered by its new name.
    if (eNode* sun = findNode(owner, "sun / sun"))
        sun->setName("niebo_warstwa01 / sun");
    sortSkyLayers(owner);
    prepareSkyMeshes(owner);
}

Actor* eSkyManager::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    eScene* scene = eScene::current();
    if (!owner || !scene)
        return owner;
    eTransform* x = owner->getParentTransform();
    // Has to run before the owner is moved, because the move takes it out from under this parent.
    checkIdentity(x);
    const bool inDepthless = owner->getParent() && owner->getParent()->isKindOf(&eDepthless::typeInfo);
    // An owner already in an eDepthless stays where it is, so a repeated begin() does not prefix
    // its name or copy its materials again.
    if (altDepthFar > 0.0f) {
        if (!inDepthless)
            placeInDepthless(owner, x);
    } else {
        // On this path the layers keep their order, bounds and materials, since sorting and
        // preparing belong to placeInDepthless().
        reattach(scene, owner, 0);
    }
    if (inheritObserverPos) {
        owner->setFlags(eNode::UPDATE, false);
        owner->setALBox(nullptr);
        // The check of following keeps a second begin() without an end() in between from
        // registering the callback twice.
        if (theApplication && !following)
            theApplication->addPostUpdateCallback(this);
        following = 1;
    }
    return owner;
}

// Takes back the callback only: the owner keeps the place, names and materials that begin() gave
// it.
void eSkyManager::end(Actor* owner, State* state) {
    if (following) {
        if (theApplication)
            theApplication->removePostUpdateCallback(this);
        following = 0;
    }
    Gadget::end(owner, state);
}

void eSkyManager::onPostUpdate() {
    Actor* actor = owner();
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!actor || !observer)
        return;
    ePoint3 p = observer->getPosition();
    if (offset != 0.0f)
        p = p + observer->getForward() * offset;
    eSRP srp = actor->getLocalSRP();
    // The height is restored after the offset, so the vertical part of the view direction is
    // dropped too. With the observer at (0, 0, 50), forward (0, 0.6, 0.8), offset 100 and the
    // owner at height 5, p goes from (0, 60, 130) to (0, 60, 5).
    if (!allowZMovement)
        p.z = srp.position.z;
    srp.position = p;
    actor->setSRP(srp);
    if (eScene* scene = eScene::current())
        actor->updateFrame(scene->animation(), frameStep * 30.0f, scene->time, nullptr, true);
}

int eSkyManager::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        // The last argument of each property equals the field's initial value in the class, so the
        // two have to be changed together. following is left out because it is run-time state. The
        // message then goes on to Gadget's handler as well.
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("inheritObserverPos", propertyOffset(&eSkyManager::inheritObserverPos), true);
        e->enumBoolProp("allowZMovement", propertyOffset(&eSkyManager::allowZMovement), true);
        e->enumBoolProp("ignoreNonIdentityXform", propertyOffset(&eSkyManager::ignoreNonIdentityXform),
                        false);
        e->enumFloatProp("altDepthFar", propertyOffset(&eSkyManager::altDepthFar), -1.0f);
        e->enumFloatProp("offset", propertyOffset(&eSkyManager::offset), 0.0f);
        e->enumBoolProp("flushXRefManager", propertyOffset(&eSkyManager::flushXRefManager), false);
        e->enumIntProp("masterLayer", propertyOffset(&eSkyManager::masterLayer), 1);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
