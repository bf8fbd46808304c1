/*
 * Supplies the do-nothing defaults of the modifier base and one shared frame number, zero at
 * start, which modifiers read to tell one drawn frame from the next.
 */
#include "engine/scene/nodes/modifier.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eModifier, eRefCounter, eCreateNothing, noMsgHandler);

namespace {

std::int32_t theDrawFrame = 0;

} // namespace

std::int32_t modifierDrawFrame() noexcept {
    return theDrawFrame;
}

void setModifierDrawFrame(std::int32_t frame) noexcept {
    theDrawFrame = frame;
}

void eModifier::remapVertices(eGeoArray<ushort>*) {}

bool eModifier::sharesGeometry() const {
    return false;
}

void eModifier::hook1(void*) {}
void eModifier::hook2(void*) {}
void eModifier::hook3(void*) {}
