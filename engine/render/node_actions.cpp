/*
 * Offers scripts two operations on nodes through one static object. The native methods do the
 * work, and meta() describes their names, argument types and return types when an "enum" message
 * asks for them.
 */
#include "engine/render/node_actions.h"

#include "engine/scene/core/node.h"
#include "script/runtime/code/script_objects.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eNodeActions, Gadget, eCreate<eNodeActions>, eNodeActions::meta);

eNodeActions theNodeActions;

eNodeActions::eNodeActions() {
    setName(eString("theNodeActions"));
}

void eNodeActions::detach(eRefCounter* nodes) {
    if (!nodes || !nodes->isKindOf(&TRefArray::typeInfo))
        return;
    auto* array = static_cast<TRefArray*>(nodes);
    ScriptWord* items = array->items();
    for (int i = 0; i < array->count(); ++i) {
        eRefCounter* element = wordObject(items[i]);
        // This reference keeps the element alive once the array's own is released, so detach()
        // below still has a valid node; it ends with each pass of the loop.
        eRef<eRefCounter> held(element);
        scriptRelease(element);
        // The slot is emptied before the node is detached, so the array never shows an element
        // whose reference it has given up.
        items[i] = objectWord(nullptr);
        if (element && element->isKindOf(&eNode::typeInfo))
            static_cast<eNode*>(element)->detach();
    }
    array->clear();
}

eNode* eNodeActions::setUpdatable(eNode* node, bool updatable) {
    if (node)
        node->setFlags(eNode::UPDATE, updatable);
    return node;
}

int eNodeActions::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFunction("detach", nativeMethod(&eNodeActions::detach), &eNodeActions::typeInfo,
                              nativeAdapter<decltype(&eNodeActions::detach)>, ST_VOID, {ST_OBJECT});
        visitor->enumFunction("setUpdatable", nativeMethod(&eNodeActions::setUpdatable),
                              &eNodeActions::typeInfo, nativeAdapter<decltype(&eNodeActions::setUpdatable)>,
                              scriptTypeWord(&eNode::typeInfo), {scriptTypeWord(&eNode::typeInfo), ST_BOOL});
    }
    // Reached for every message, "enum" included, so the default handler also runs after the
    // methods are listed.
    return noMsgHandler(object, msg);
}
