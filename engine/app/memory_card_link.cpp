/*
 * Keeps a pointer to the installed card link and falls back to a static object whose methods do
 * nothing, so callers need no null test.
 */
#include "engine/app/memory_card_link.h"

namespace {

eMemoryCardLink theNoCard;
eMemoryCardLink* theInstalledCard = nullptr;

} // namespace

eMemoryCardLink::~eMemoryCardLink() = default;

void eMemoryCardLink::createMemoryCard() {}

void eMemoryCardLink::releaseMemoryCard() {}

eMemoryCardLink& memoryCardLink() {
    return theInstalledCard ? *theInstalledCard : theNoCard;
}

void setMemoryCardLink(eMemoryCardLink* link) {
    theInstalledCard = link;
}
