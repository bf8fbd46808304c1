/*
 * Forwards reads and writes of persistent values to whichever link is installed. The base class
 * doubles as the do-nothing link, so callers always get a usable object and need no null check.
 */
#include "data/persistent_values.h"

namespace {

ePersistentValueLink theNoValues;
ePersistentValueLink* theInstalledValues = nullptr;

} // namespace

ePersistentValueLink::~ePersistentValueLink() = default;

float ePersistentValueLink::getPersistentFloat(int) {
    return 0.0f;
}

void ePersistentValueLink::setPersistentFloat(int, float) {}

void ePersistentValueLink::setGameProgressField(int, float) {}

ePersistentValueLink& persistentValueLink() {
    return theInstalledValues ? *theInstalledValues : theNoValues;
}

void setPersistentValueLink(ePersistentValueLink* link) {
    // The pointer is kept as it is, so a link must be uninstalled with null before it is
    // destroyed.
    theInstalledValues = link;
}

float getPersistentFloat(int index) {
    return persistentValueLink().getPersistentFloat(index);
}

void setPersistentFloat(int index, float value) {
    persistentValueLink().setPersistentFloat(index, value);
}

void setGameProgressField(int index, float value) {
    persistentValueLink().setGameProgressField(index, value);
}
