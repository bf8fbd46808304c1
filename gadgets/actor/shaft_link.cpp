/*
 * Keeps the current strip maker behind a pointer that is never null: null selects the empty maker.
 */
#include "gadgets/actor/shaft_link.h"

namespace {

eShaftLink theEmptyLink;
eShaftLink* theLink = &theEmptyLink;

} // namespace

eRef<eShaftStrip> eShaftLink::makeShaft(eMaterial*, eNode*, int, eGroup*) {
    return nullptr;
}

void setShaftLink(eShaftLink* link) {
    theLink = link ? link : &theEmptyLink;
}

eShaftLink& shaftLink() {
    return *theLink;
}
