/*
 * Supplies the default behaviour of gadgets: hooks that do nothing or answer a fixed value, an
 * owner pointer set by begin and cleared by end, and a count of live instances. The reporting
 * functions all build their text in formatContext, which adds the owner's details while there is
 * one. findGadget also depends on the owner, since it searches that actor's script and slot table.
 */
#include "script/runtime/actor/gadget.h"

#include "lang/object_table.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <cstdio>
#include <iostream>

constinit eTypeInfo Gadget::typeInfo{"Gadget",       0x00020000,   &eRefCounter::typeInfo,
                                     eCreateNothing, noMsgHandler, eTypeInfo::ABSTRACT};
constinit std::uint32_t Gadget::classId = 0;

namespace {

std::int32_t liveGadgets = 0;

constexpr int CONTEXT_BUFFER_SIZE = 1024;

} // namespace

const std::int32_t& Gadget::liveCount() noexcept {
    return liveGadgets;
}

Gadget::Gadget() {
    ++liveGadgets;
}

Gadget::Gadget(const Gadget& source, eCloner& cloner) : eRefCounter(source, cloner), _name(source._name) {
    ++liveGadgets;
}

Gadget::~Gadget() {
    --liveGadgets;
    // Ending a gadget through NotifyComponentsAction unregisters it as well; doing it here covers
    // one destroyed without an end, so the table keeps no pointer to it.
    unregisterObjectInTheObjects(this);
}

// CreateGadgetsAction probes this to decide on sharing: null gives each actor an instance of its
// own, while a class that answers itself is shared through its declaration.
eObject* Gadget::clone(eCloner&) {
    return nullptr;
}

Actor* Gadget::begin(Actor* owner, State*) {
    _owner = owner;
    return owner;
}

void Gadget::end(Actor*, State*) {
    _owner = nullptr;
}

bool Gadget::status(const eString& name, eObject*) {
    eErrorf("Undefined status %s", name.c_str());
}

void Gadget::onStateEnter(State*) {}
void Gadget::setShiftParams(State*, const ShiftRecord&) {}
void Gadget::onStateLeave(State*) {}
void Gadget::update(eAnimate*) {}
void Gadget::restart() {}
void Gadget::restartSession() {}
bool Gadget::queryFalse() {
    return false;
}
bool Gadget::wantsScriptUpdate() {
    return false;
}
bool Gadget::onConfigApplied() {
    return false;
}
int Gadget::replicatedCall(int, eRefCounter*) {
    return -1;
}

eString Gadget::formatContext(const char* fmt, va_list args) {
    // Messages longer than the buffer are cut, never overrun.
    char message[CONTEXT_BUFFER_SIZE];
    // This consumes args, so a caller must not read them again. At most 1023 characters are kept,
    // plus the terminator.
    std::vsnprintf(message, sizeof message, fmt, args);
    eString text = eString(message) + "\n\n";
    if (_owner) {
        text += eString::format("actor:  %s\nscript: %s\n", _owner->getFullName().c_str(),
                                _owner->getDefName(false).c_str());
    }
    text += eString::format("gadget: %s %s", getTypeInfo()->name(), _name.c_str());
    return text;
}

void Gadget::errorf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    eString text = formatContext(fmt, args);
    va_end(args);
    // The finished text goes through "%s" because it may itself contain percent signs, which would
    // be read as conversions if it were the format.
    eErrorf("%s", text.c_str());
}

void Gadget::continuableErrorf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    eString text = formatContext(fmt, args);
    va_end(args);
    eContinuableErrorf("%s", text.c_str());
}

void Gadget::warningf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    eString text = formatContext(fmt, args);
    va_end(args);
    eWarningf("%s", text.c_str());
}

void Gadget::infof(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    eString text = formatContext(fmt, args);
    va_end(args);
    const char* rule = " ------------------------ ";
    std::cout << colorDefault << rule << std::endl;
    std::cout << colorGreen << "INFO: " << text << colorDefault << std::endl;
    std::cout << rule << std::endl;
    // The log stream gets the same text without the colour codes.
    std::clog << rule << "\n"
              << "INFO: " << text << "\n"
              << rule << std::endl;
}

Gadget* Gadget::findGadget(State* start, const eTypeInfo* gadgetClass) const {
    Actor* actor = _owner;
    Script* script = actor ? actor->script() : nullptr;
    if (!script)
        return nullptr;
    // The nearest match wins. For a state B inside A, the order is B, the states B extends, A,
    // then the states A extends.
    for (State* state = start; state; state = state->getEnclosingState(script)) {
        for (State* chain = state; chain; chain = chain->baseState()) {
            for (int i = 0; i < chain->gadgetDeclCount(); ++i) {
                const GadgetDecl& decl = chain->gadgetDecl(i);
                if (!decl.gadgetClass || !decl.gadgetClass->isDerivedFrom(gadgetClass))
                    continue;
                Gadget* gadget = actor->gadget(decl.slot);
                // A gadget has an owner only between begin and end, so a search made from a begin
                // must not hit one that begins later. Within a state, notifyGadgets begins the
                // base states' gadgets first, then the rest in declaration order.
                if (!gadget || !gadget->owner())
                    eErrorf("Gadget not initialized correctly. Check hierarchy! State: %s. Gadget: %s.",
                            state->getFullName(script).c_str(), gadgetClass->name());
                return gadget;
            }
        }
    }
    return nullptr;
}
