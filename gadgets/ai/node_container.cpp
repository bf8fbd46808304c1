/*
 * Builds a name-sorted list of scene nodes when the gadget begins and passes script messages on to
 * them. begin() settles the prefix, walks the tree through collect(), which asks wanted() about
 * each node, and then sorts what was kept. The sorted order gives indexes their meaning:
 * setObjectIndex() picks the place that the next forwardMsg() sends to and uses up. Scripts get in
 * through meta(), which lists the properties and methods and dispatches three of the forwards as
 * messages.
 */
#include "gadgets/ai/node_container.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

E_TABLE_CLASS_RECORD(eNodeContainer, Gadget, eCreate<eNodeContainer>, eNodeContainer::meta);

namespace {

std::string lower(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// The class is tested first, then the name, and both must pass. A flags value of 0 skips the class
// test, so any node qualifies, while the default 31 = 1+2+4+8+16 asks for at least one of the five
// classes.
bool eNodeContainer::wanted(eNode* node) const {
    if (flags != 0) {
        bool kind = ((flags & FLAG_TRANSFORM) && node->isKindOf(&eTransform::typeInfo)) ||
                    ((flags & FLAG_GROUP) && node->isKindOf(&eGroup::typeInfo)) ||
                    ((flags & FLAG_TRIMESH) && node->isKindOf(&eTriMesh::typeInfo)) ||
                    ((flags & FLAG_ACTOR) && node->isKindOf(&Actor::typeInfo)) ||
                    ((flags & FLAG_SPLINE) && node->isKindOf(&eBezierSplineNode::typeInfo));
        if (!kind)
            return false;
    }
    if (prefix.isEmpty())
        return true;
    // Only the node's name is lowered here, since begin() has already lowered prefix. Searching
    // back from position 0 can match only at the start: "door" accepts "Door_01" but not
    // "BigDoor".
    return lower(node->getName().c_str()).rfind(prefix.c_str(), 0) == 0;
}

void eNodeContainer::collect(eNode* node) {
    if (!node)
        return;
    if (wanted(node))
        nodes.emplace_back(node);
    // The descent does not depend on wanted(): a refused group still has its children searched,
    // and an accepted one is listed ahead of them.
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            collect(group->child(i));
    }
}

Actor* eNodeContainer::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // A gadget declared in a state reads its prefix from that state, otherwise from the owner's
    // script. With no owner, prefix keeps the value it had.
    const State* declaring = state ? state : (owner ? owner->script() : nullptr);
    if (declaring && owner)
        prefix = declaring->getGadgetProperty(owner, this, "prefix", prefix);
    prefix = eString(lower(prefix.c_str()).c_str());
    // A local search starts at the owner itself, so the owner can appear in its own list.
    // collect() ignores a null root.
    eNode* root = localSearch ? static_cast<eNode*>(owner) : static_cast<eNode*>(eScene::current());
    collect(root);
    // Indexes count in this order. strcmp compares bytes, so "Zed" sorts before "apple"; the
    // stable sort keeps nodes of equal name in tree order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const eRef<eNode>& a, const eRef<eNode>& b) {
        return std::strcmp(a->getName().c_str(), b->getName().c_str()) < 0;
    });
    if (dumpEnabled) {
        std::printf("DUMP RESULTS (flags=0x%016x, prefix=\"%s\")\n", unsigned(flags), prefix.c_str());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            std::printf("%zu. %s\t%s\n", i, nodes[i]->getName().c_str(), nodes[i]->getTypeInfo()->name());
    }
    if (nodes.empty() && !allowEmpty) {
        const Script* script = owner ? owner->script() : nullptr;
        setConsoleColorRed();
        std::printf("WARNING: no nodes found (prefix='%s', name=%s, script=%s )\n", prefix.c_str(),
                    name().c_str(), script ? script->name().c_str() : "");
        setConsoleColorDefault();
    }
    return result;
}

void eNodeContainer::forward(eNode* node, const eString& message) {
    if (node)
        sendMsg(node, message.c_str());
}

void eNodeContainer::forwardMsgToAll(const eString& message) {
    // The copy holds its own references, so a receiver that changes nodes while handling the
    // message neither upsets this loop nor frees a node still to be reached.
    const std::vector<eRef<eNode>> targets = nodes;
    for (const eRef<eNode>& node : targets)
        forward(node.get(), message);
}

void eNodeContainer::forwardMsg(const eString& message) {
    if (childIndex < 0 || childIndex >= int(nodes.size()))
        errorf("Invalid child index (did you forget to call setChildIndex()...?)");
    // A counted copy keeps the node alive through its own message, even if the list drops it
    // meanwhile.
    eRef<eNode> node = nodes[std::size_t(childIndex)];
    forward(node.get(), message);
    // The choice serves a single message, so another forwardMsg() needs another setObjectIndex().
    childIndex = -1;
}

void eNodeContainer::forwardMsgToRnd(const eString& message) {
    const std::vector<eRef<eNode>> targets = nodes;
    // Every node gets its own draw, so one call may reach none of them or all of them.
    for (const eRef<eNode>& node : targets)
        if (randFloat() < 0.5f)
            forward(node.get(), message);
}

void eNodeContainer::forwardMsgToActor(eString message, eString nodeName) {
    const std::vector<eRef<eNode>> targets = nodes;
    // Names need not be unique: each node with this name gets the message.
    for (const eRef<eNode>& node : targets)
        if (node->getName() == nodeName)
            forward(node.get(), message);
    childIndex = -1;
}

void eNodeContainer::setObjectIndex(int index) {
    if (index < 0 || index >= int(nodes.size()))
        errorf("Invalid child index specified");
    childIndex = index;
}

eNode* eNodeContainer::at(int index) {
    return index >= 0 && index < int(nodes.size()) ? nodes[std::size_t(index)].get() : nullptr;
}

int eNodeContainer::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        using C = eNodeContainer;
        // Unlike the properties below, prefix is given no member offset; begin() fetches it by
        // name.
        e->enumStringProp("prefix", -1, "");
        e->enumIntProp("flags", propertyOffset(&C::flags), 31);
        e->enumBoolProp("localSearch", propertyOffset(&C::localSearch), true);
        e->enumBoolProp("dumpEnabled", propertyOffset(&C::dumpEnabled), false);
        e->enumBoolProp("allowEmpty", propertyOffset(&C::allowEmpty), false);
        e->enumIntConst("FLAG_NODE", FLAG_NODE);
        e->enumIntConst("FLAG_TRANSFORM", FLAG_TRANSFORM);
        e->enumIntConst("FLAG_GROUP", FLAG_GROUP);
        e->enumIntConst("FLAG_TRIMESH", FLAG_TRIMESH);
        e->enumIntConst("FLAG_ACTOR", FLAG_ACTOR);
        e->enumIntConst("FLAG_SPLINE", FLAG_SPLINE);
        // These three carry a single string and are dispatched further down; forwardMsgToActor
        // takes two, so it is listed as a native method instead.
        for (const char* message : {"forwardMsgToAll", "forwardMsg", "forwardMsgToRnd"})
            e->enumMessage(message, &eString2::typeInfo);
        enumNativeMethod<C>(e, "setObjectIndex", &C::setObjectIndex, ST_VOID, {ST_INT});
        enumNativeMethod<C>(e, "length", &C::length, ST_INT, {});
        enumNativeMethod<C>(e, "at", &C::at, ST_NODE, {ST_INT});
        enumNativeMethod<C>(e, "forwardMsgToActor", &C::forwardMsgToActor, ST_VOID, {ST_STR, ST_STR});
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (object && object->isKindOf(&eNodeContainer::typeInfo) &&
        (name == "forwardMsgToAll" || name == "forwardMsg" || name == "forwardMsgToRnd")) {
        eRefCounter* payload = messageObject(msg);
        // A missing payload or one of another type is answered with -1 and nothing is forwarded.
        if (!payload || !payload->isKindOf(&eString2::typeInfo))
            return -1;
        auto* self = static_cast<eNodeContainer*>(object);
        eString message = static_cast<eString2*>(payload)->getValue();
        if (name == "forwardMsgToAll")
            self->forwardMsgToAll(message);
        else if (name == "forwardMsg")
            self->forwardMsg(message);
        else
            self->forwardMsgToRnd(message);
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
