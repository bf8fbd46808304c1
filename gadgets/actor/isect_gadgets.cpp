/*
 * Runs collision queries around an actor on request and sends messages to what they find. The
 * cylinder and sphere gadgets take their shape from a node found by name in begin or handed over
 * by message, then isectAll places the query, walks the colliders around the actor's box and sends
 * "destroy" to the nodes collected. The generic gadget needs no node: it collects actors of one
 * script kind and sends them a configurable message. In all three, messages go out only after the
 * walk has finished, so handlers never run in the middle of it.
 */
#include "gadgets/actor/isect_gadgets.h"

#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

E_TABLE_CLASS_RECORD(eCylinderIsectGadget, Gadget, eCreate<eCylinderIsectGadget>, eCylinderIsectGadget::meta);
E_TABLE_CLASS_RECORD(eSphereIsectGadget, Gadget, eCreate<eSphereIsectGadget>, eSphereIsectGadget::meta);
E_TABLE_CLASS_RECORD(eGenericIsectAction, Gadget, eCreate<eGenericIsectAction>, eGenericIsectAction::meta);

namespace {

constexpr const char* NO_NAME = "<none>";

// Destroyable kinds are the negative ones (DESTROYABLE is 0x80000000).
bool isDestroyable(const eGeometry* geometry) {
    // Geometry without a material counts as not destroyable.
    const eMaterial* material = geometry ? geometry->getMaterial() : nullptr;
    return material && std::int32_t(material->surface.kind) < 0;
}

template <class T>
T* as(eObject* object) {
    return object && object->isKindOf(&T::typeInfo) ? static_cast<T*>(object) : nullptr;
}

eString declaredName(Actor* owner, State* state, Gadget* gadget, const char* property) {
    const State* declaring = state ? state : (owner ? owner->script() : nullptr);
    return declaring ? declaring->getGadgetProperty(owner, gadget, property, eString(NO_NAME))
                     : eString(NO_NAME);
}

// The node's nearest transform places it; without one, the identity.
eSRP placement(eNode* node) {
    eTransform* frame = node->getParentTransform();
    return frame ? frame->getWorldSRP() : eSRP::identity();
}

// Runs the query's touch of one mesh; whether it touched.
template <class Query>
bool touches(Query& query, eTriMesh* mesh) {
    if (query.filterNode(mesh))
        return false;
    // The visit's own answer is not used; a touch shows only as a rise in the hit count, so the
    // count has to be taken before the visit.
    int before = query.hitCount();
    query.visitCollisionMesh(mesh, mesh);
    return query.hitCount() > before;
}

} // namespace

void eDestroyList::add(eNode* node) {
    // A node can be reached more than once in a query, and listing it once keeps it from getting
    // two "destroy" messages.
    for (const eRef<eNode>& listed : _nodes)
        if (listed.get() == node)
            return;
    _nodes.emplace_back(node);
}

void eDestroyList::send(eObject* sender) {
    // The list keeps each node alive while the handlers run.
    std::vector<eRef<eNode>> nodes = std::move(_nodes);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Nodes added by a
    // handler then land in a fresh list and do not disturb the loop below.
    _nodes.clear();
    for (const eRef<eNode>& node : nodes) {
        eRef<eMsg> msg(new eMsg("destroy"));
        sender->send(node.get(), msg.get());
    }
}

int eCylinderIsectGadget::CylinderActorIA::visitTriMesh(eTriMesh* mesh) {
    // The material is tested first, so meshes that cannot be destroyed are left out of the query
    // altogether and add no hits.
    if (isDestroyable(mesh) && touches(*this, mesh))
        destroyed.add(mesh);
    return 0;
}

int eCylinderIsectGadget::CylinderActorIA::visitCylNode(eCylNode* node) {
    int before = hitCount();
    // The base class does the geometric test for every cylinder node; only the listing for
    // "destroy" depends on the material.
    int answer = eCylinderIsectAction::visitCylNode(node);
    if (hitCount() > before && isDestroyable(node))
        destroyed.add(node);
    return answer;
}

Actor* eCylinderIsectGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    cylinderName = declaredName(owner, state, this, "cylinderName");
    // This replaces a node set earlier through "setCylinder", so such a node has to be set again
    // after each begin that has an owner.
    node = static_cast<eCylNode*>(findNodeByNameStartsWith(owner, cylinderName, &eCylNode::typeInfo));
    // A missing node is an error only if a name was declared; otherwise "setCylinder" is expected
    // to supply it.
    if (!node && cylinderName != NO_NAME)
        continuableErrorf(" cant find eCylNode : %s ", cylinderName.c_str());
    if (!owner->getALBox())
        continuableErrorf(" I need interactive albox.");
    return result;
}

void eCylinderIsectGadget::isectAll() {
    Actor* actor = owner();
    if (!node) {
        warningf(" Node was not set. Use '%s.setCylinder( Ref<eCylNode> )' or 'prop %s.cylinderName'",
                 name().c_str(), name().c_str());
        return;
    }
    if (!actor)
        return;
    eSRP srp = placement(node);
    // A mirrored placement has a negative scale, which must not give a negative size. The query's
    // z is raised by half the scaled height: scale -2, height 50 and radius 10 at z 30 give height
    // 100, radius 20 and z 80.
    float scale = std::fabs(srp.scale);
    float height = scale * node->height();
    float radius = scale * node->radius();
    CylinderActorIA query(radius, height, srp.position.x, srp.position.y, srp.position.z + height / 2.0f);
    query.setFindAll(true);
    query.setTouchListener(actor);
    query.iterateColliders(actor->getALBox());
    query.destroyed.send(actor);
}

int eCylinderIsectGadget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        // The offset -1 ties the property to no field; begin fetches the value through
        // declaredName instead.
        visitor->enumStringProp("cylinderName", -1, NO_NAME);
        visitor->enumMessage("isectAll", nullptr);
        visitor->enumMessage("setCylinder", &eCylNode::typeInfo);
    } else if (auto* gadget = as<eCylinderIsectGadget>(object)) {
        if (name == "isectAll") {
            gadget->isectAll();
            return 1;
        }
        if (name == "setCylinder") {
            // An object of another kind clears the node, and isectAll then only warns.
            gadget->node = as<eCylNode>(messageObject(msg));
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

int eSphereIsectGadget::SphereActorIA::visitTriMesh(eTriMesh* mesh) {
    // With onlyDestroyable off, any touched mesh is listed for "destroy". The flag governs meshes
    // alone; cylinder nodes below are still listed by their material.
    if ((!onlyDestroyable || isDestroyable(mesh)) && touches(*this, mesh))
        destroyed.add(mesh);
    return 0;
}

int eSphereIsectGadget::SphereActorIA::visitCylNode(eCylNode* node) {
    int before = hitCount();
    int answer = eSphereIsectAction::visitCylNode(node);
    if (hitCount() > before && isDestroyable(node))
        destroyed.add(node);
    return answer;
}

Actor* eSphereIsectGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    sphereName = declaredName(owner, state, this, "sphereName");
    // As with the cylinder, the search result overwrites a node set by message.
    node = static_cast<eSphNode*>(findNodeByNameStartsWith(owner, sphereName, &eSphNode::typeInfo));
    if (!node && sphereName != NO_NAME)
        continuableErrorf("cant find eSphNode : %s", sphereName.c_str());
    if (!owner->getALBox())
        continuableErrorf(" I need interactive albox.");
    return result;
}

void eSphereIsectGadget::isectAll() {
    Actor* actor = owner();
    if (!node) {
        warningf("Node was not set. Use '%s.setSphere( Ref<eSphNode> )' or 'prop %s.sphereName'",
                 name().c_str(), name().c_str());
        return;
    }
    if (!actor)
        return;
    eSRP srp = placement(node);
    // Unlike the cylinder, the sphere is centred on the placement itself. Scale -0.5 and radius 40
    // give a query radius of 20.
    SphereActorIA query(srp.position, std::fabs(srp.scale) * node->radius());
    // Must be set before iterateColliders, since the visits read it.
    query.onlyDestroyable = isectOnlyDestroyable;
    query.setFindAll(true);
    query.setTouchListener(actor);
    query.iterateColliders(actor->getALBox());
    query.destroyed.send(actor);
}

int eSphereIsectGadget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStringProp("sphereName", -1, NO_NAME);
        visitor->enumBoolProp("isectOnlyDestroyable",
                              propertyOffset(&eSphereIsectGadget::isectOnlyDestroyable), true);
        visitor->enumMessage("isectAll", nullptr);
        visitor->enumMessage("setSphere", &eSphNode::typeInfo);
    } else if (auto* gadget = as<eSphereIsectGadget>(object)) {
        if (name == "isectAll") {
            gadget->isectAll();
            return 1;
        }
        if (name == "setSphere") {
            gadget->node = as<eSphNode>(messageObject(msg));
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

int eGenericCylinderIA::visitActor(ePivot* actor) {
    // An answer of 1 skips just this actor, so it becomes 0 and the walk goes on; other nonzero
    // answers are passed up unchanged.
    if (int answer = eIsectAction::filterActor(actor))
        return answer == 1 ? 0 : answer;
    auto* scripted = dynamic_cast<Actor*>(actor);
    // Counted references keep the matched actors alive until their messages are sent, even if an
    // earlier handler removes one of them.
    if (scripted && scripted->isScriptKindOf(_kind.c_str()))
        matches.emplace_back(scripted);
    return 0;
}

void eGenericIsectAction::updateAllObjectsAround() {
    Actor* actor = owner();
    if (!actor)
        return;
    eGenericCylinderIA query(r, h, actor->getWorldSRP().position, actorKind);
    query.setFindAll(true);
    query.setTouchListener(actor);
    query.iterateColliders(actor->getALBox());
    // Every receiver is known before the first handler runs.
    for (const eRef<Actor>& match : query.matches) {
        eRef<eMsg> message(new eMsg(actorMessage));
        // The matched actor is both sender and receiver, so the handler does not see this gadget's
        // actor as the sender.
        match->send(match.get(), message.get());
    }
}

int eGenericIsectAction::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStringProp("actorKind", propertyOffset(&eGenericIsectAction::actorKind), "");
        visitor->enumStringProp("actorMessage", propertyOffset(&eGenericIsectAction::actorMessage), "");
        visitor->enumFloatProp("r", propertyOffset(&eGenericIsectAction::r), 80.0f);
        visitor->enumFloatProp("h", propertyOffset(&eGenericIsectAction::h), 120.0f);
        visitor->enumMessage("updateAllObjectsAround", nullptr);
    } else if (name == "updateAllObjectsAround") {
        if (auto* gadget = as<eGenericIsectAction>(object)) {
            gadget->updateAllObjectsAround();
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}
