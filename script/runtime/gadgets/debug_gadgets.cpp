/*
 * Implements the script gadgets used during development: property printing, a per-track history
 * kept for an owner's animation, and a growable integer array. Scripts reach them through the meta
 * functions, which declare properties, messages or functions when they get "enum". Printing reuses
 * that protocol: PropDumper answers "dumpProps" by sending the target gadget an enumeration
 * message whose callbacks print instead of register. AnimDumper sits on the runtime link's
 * post-update callback list between begin and end, and its flag keeps adding and removing in step.
 * The integer array loses its content when its state ends.
 */
#include "script/runtime/gadgets/debug_gadgets.h"

#include "engine/scene/core/node.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/vocabulary/native_adapter.h"

#include <cstring>
#include <iostream>

// The two markers declare no properties or messages of their own, so they share the default
// handler.
E_TABLE_CLASS_RECORD(MsgDumper, Gadget, eCreate<MsgDumper>, noMsgHandler);
E_TABLE_CLASS_RECORD(StateDumper, Gadget, eCreate<StateDumper>, noMsgHandler);
E_TABLE_CLASS_RECORD(AnimDumper, Gadget, eCreate<AnimDumper>, AnimDumper::meta);
E_TABLE_CLASS_RECORD(PropDumper, Gadget, eCreate<PropDumper>, PropDumper::meta);
E_TABLE_CLASS_RECORD(eIntArray, Gadget, eCreate<eIntArray>, eIntArray::meta);

// Covers a gadget destroyed without end having run: the runtime link would otherwise keep a
// pointer to a dead callback. After end the flag is false and nothing is removed twice.
AnimDumper::~AnimDumper() {
    if (_registered)
        runtimeLink().removePostUpdateCallback(this);
}

Actor* AnimDumper::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The flag keeps a repeated begin from putting the same callback on the link a second time.
    if (!_registered) {
        runtimeLink().addPostUpdateCallback(this);
        _registered = true;
    }
    // Clearing first makes the history hold exactly one blank entry per animation track even when
    // begin runs again. Without an owner it stays empty.
    _history.clear();
    int tracks = owner ? owner->animation()->trackCount() : 0;
    _history.addCopies(History{}, tracks);
    _frame = 0;
    return result;
}

void AnimDumper::end(Actor* owner, State* state) {
    if (_registered) {
        runtimeLink().removePostUpdateCallback(this);
        _registered = false;
    }
    _history.clear();
    Gadget::end(owner, state);
}

void AnimDumper::call() {
    Actor* actor = owner();
    // An empty filter accepts any owner; otherwise the owner's name must equal the filter exactly,
    // not just contain it.
    if (!actor || (!nameFilter.isEmpty() && nameFilter != actor->getName()))
        return;
    // The owner's play records: an animation part without tracks plays none, so there is no
    // record to log yet.
    if (perFrameLog)
        ++_frame;
}

int AnimDumper::meta(eObject*, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStringProp("name", propertyOffset(&AnimDumper::nameFilter), nullptr);
        visitor->enumBoolProp("perFrameLog", propertyOffset(&AnimDumper::perFrameLog), false);
    }
    return -1;
}

namespace {

// Prints one line per declared property that has storage in the gadget.
class PropDumperEnumMsg : public eEnumMsg {
public:
    explicit PropDumperEnumMsg(Gadget* gadget) : _gadget(gadget) {}

    void enumBoolProp(const char* name, int offset, bool) override {
        if (auto* at = field(offset))
            std::cout << "  bool " << name << " = " << (*at ? "true" : "false") << std::endl;
    }
    void enumFloatProp(const char* name, int offset, float) override {
        if (auto* at = field(offset)) {
            // The property arrives as raw bytes at an offset, so it is copied into a local of the
            // right type rather than read through a cast pointer.
            float value;
            std::memcpy(&value, at, sizeof value);
            std::cout << " float " << name << " = " << value << std::endl;
        }
    }
    void enumIntProp(const char* name, int offset, int) override {
        if (auto* at = field(offset)) {
            int value;
            std::memcpy(&value, at, sizeof value);
            std::cout << "   int " << name << " = " << value << std::endl;
        }
    }
    void enumStringProp(const char* name, int offset, const char*) override {
        if (auto* at = field(offset))
            std::cout << "   str " << name << " = " << *reinterpret_cast<eString*>(at) << std::endl;
    }
    void enumNodeProp(const char* name, int offset, const eTypeInfo*) override {
        if (auto* at = field(offset)) {
            eNode* node;
            std::memcpy(&node, at, sizeof node);
            std::cout << "  node " << name << " = " << (node ? node->getFullName() : eString("<none>"))
                      << std::endl;
        }
    }
    void enumGadgetProp(const char* name, int offset, const eTypeInfo*) override {
        if (auto* at = field(offset)) {
            Gadget* gadget;
            std::memcpy(&gadget, at, sizeof gadget);
            std::cout << "gadget " << name << " = " << (gadget ? gadget->name() : eString("<none>"))
                      << std::endl;
        }
    }

private:
    // Turns a declared offset into an address inside the gadget. The offset is added to the
    // eObject base address, so the cast must come before the byte arithmetic. Offsets below 2 give
    // null, and the callers then print nothing for that property.
    unsigned char* field(int offset) const {
        return offset >= 2 ? reinterpret_cast<unsigned char*>(static_cast<eObject*>(_gadget)) + offset
                           : nullptr;
    }

    Gadget* _gadget;
};

const char* const RULE = "// ----------------------------------------------------------------------------";

} // namespace

void dumpProps(Gadget* gadget) {
    if (!gadget || !gadget->owner())
        return;
    Actor* owner = gadget->owner();
    State* state = owner->innermostState();
    std::cout << RULE << std::endl;
    std::cout << colorWhite << "dumping props for " << colorGreen << gadget->getTypeInfo()->name() << " "
              << gadget->name() << colorEndl;
    std::cout << "actor state: " << (state ? state->getFullName(owner->script()) : eString()) << std::endl;
    std::cout << std::endl;
    // The visitor's overrides print the values while the gadget's own meta function walks its
    // declarations, so a newly declared property shows up here without a change to this function.
    PropDumperEnumMsg visitor(gadget);
    // The visitor lives on the stack, so it holds a reference to itself: a reference taken and
    // released during send must not bring the count to zero and delete it.
    visitor.addRef();
    gadget->send(gadget, &visitor);
    std::cout << RULE << std::endl;
}

int PropDumper::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        static_cast<eEnumMsg*>(msg)->enumMessage("dumpProps", &Gadget::typeInfo);
        return -1;
    }
    if (name == "dumpProps") {
        eRefCounter* carried =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        // A missing object or one that is not a Gadget becomes null, which dumpProps ignores; the
        // message still counts as answered with 1.
        dumpProps(carried && carried->isKindOf(&Gadget::typeInfo) ? static_cast<Gadget*>(carried) : nullptr);
        return 1;
    }
    return noMsgHandler(object, msg);
}

void eIntArray::end(Actor* owner, State* state) {
    _items.clear();
    Gadget::end(owner, state);
}

int eIntArray::get(int index) {
    // Reading never grows the array, so a script may probe an index it has not set.
    return index >= 0 && index < _items.count() ? _items[index] : 0;
}

void eIntArray::set(int index, int value) {
    if (index < 0)
        return;
    // Fills the gap up to the index with zeros before writing. With 2 elements, set(5, 7) appends
    // 5 + 1 - 2 = 4 zeros, giving 6 elements, and then stores 7 in the last one.
    if (index >= _items.count())
        _items.addCopies(0, index + 1 - _items.count());
    _items[index] = value;
}

int eIntArray::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFunction("get", nativeMethod(&eIntArray::get), &eIntArray::typeInfo,
                              nativeAdapter<decltype(&eIntArray::get)>, ST_INT, {ST_INT});
        visitor->enumFunction("set", nativeMethod(&eIntArray::set), &eIntArray::typeInfo,
                              nativeAdapter<decltype(&eIntArray::set)>, ST_VOID, {ST_INT, ST_INT});
        return -1;
    }
    return noMsgHandler(object, msg);
}
