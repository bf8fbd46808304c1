/*
 * Works on two lists: the registered icons, and the stack of those shown now. Priorities are
 * written to the registered entry, showing an icon copies that entry to the stack, and amITop
 * compares the copies. An icon therefore has to be registered first, then given its priority, then
 * shown.
 */
#include "game/rules/ui_icon_manager.h"

#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/native_adapter.h"

#include <iostream>

int uiIconManagerMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        enumNativeMethod<eUIIconManager>(static_cast<eEnumMsg*>(msg), "clearStack",
                                         &eUIIconManager::clearStack, ST_VOID, {});
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eUIIconManager, Gadget, eCreateNothing, uiIconManagerMsgHandler);

eUIIconManager theUIIconManager;

eUIIconManager::eUIIconManager() {
    setName("theUIIconManager");
}

// The result points into the vector, so it must not be kept across a push or an erase.
eIconEntry* eUIIconManager::entryOf(std::vector<eIconEntry>& list, const Gadget* icon) {
    for (eIconEntry& entry : list)
        if (entry.icon.get() == icon)
            return &entry;
    return nullptr;
}

void eUIIconManager::registerIcon(Gadget* icon) {
    // A second registration is ignored, so it does not reset the priority already reported.
    if (!icon || entryOf(_registered, icon))
        return;
    _registered.push_back({icon, UNREPORTED, false});
}

void eUIIconManager::setIconPriority(Gadget* icon, float priority) {
    if (eIconEntry* entry = entryOf(_registered, icon))
        entry->priority = priority;
}

void eUIIconManager::unregisterIcon(Gadget* icon) {
    for (auto it = _registered.begin(); it != _registered.end(); ++it)
        if (it->icon.get() == icon) {
            // The erase invalidates the iterator, so the loop has to end here.
            _registered.erase(it);
            return;
        }
}

void eUIIconManager::setIconVisible(Gadget* icon, bool visible) {
    eIconEntry* entry = entryOf(_registered, icon);
    if (!entry)
        return;
    entry->visible = visible;
    if (visible) {
        if (!entryOf(_stack, icon))
            _stack.push_back(*entry);
        return;
    }
    for (auto it = _stack.begin(); it != _stack.end(); ++it)
        if (it->icon.get() == icon) {
            _stack.erase(it);
            return;
        }
}

bool eUIIconManager::amITop(Gadget* icon) {
    if (_stack.empty())
        return true;
    // The strict comparison below keeps the earlier entry on a tie: priorities 5, 3, 3 make the
    // second entry the top.
    const eIconEntry* top = &_stack.front();
    for (const eIconEntry& entry : _stack)
        if (entry.priority < top->priority)
            top = &entry;
    if (top->icon.get() == icon)
        return true;
    const Actor* owner = top->icon ? top->icon->owner() : nullptr;
    std::cout << "eUIIconManager::amITop  ---- top icon is: " << (owner ? owner->getName().c_str() : "")
              << "\n";
    std::cout.flush();
    return false;
}

// Forgets the registrations too: after a restart an icon must register again before setIconVisible
// has any effect on it.
void eUIIconManager::clearStack() {
    _stack.clear();
    _registered.clear();
}
