/*
 * Keeps an object's slot in the table and the index in its reference word in step: registering
 * appends and writes the index, unregistering nulls the slot and marks the word.
 */
#include "lang/object_table.h"

#include "platform/fatal_error.h"

#include <iostream>

constinit eArray<eRefCounter*> theObjects;

void registerObjectInTheObjects(eRefCounter* object) {
    if (object->objectIndex() >= 0)
        return;
    int index = theObjects.count();
    // Checked before appending, so a report that throws leaves no slot behind.
    if (index > MAX_OBJECTS - 1)
        eErrorf("registerObjectInTheObjects: too many objects. Max: %i.", MAX_OBJECTS);
    theObjects.push(object);
    // The mask keeps bits 0 to 14, so only the index changes; slot 3 goes in as 3 << 15 = 0x18000.
    object->_refWord = (object->_refWord & 0x7FFF) | (std::uint32_t(index) << eRefCounter::INDEX_SHIFT);
}

void unregisterObjectInTheObjects(eRefCounter* object) {
    int index = object->objectIndex();
    if (index < 0)
        return;
    // After clearTheObjects at shutdown the slot no longer exists.
    if (index < theObjects.count())
        theObjects[index] = nullptr;
    object->_refWord |= eRefCounter::NO_INDEX << eRefCounter::INDEX_SHIFT;
}

void compactTheObjects() {
    int used = theObjects.count();
    // {A, null, B, null} gives 3: the null before B stays, since B's index must not change.
    while (used > 0 && theObjects[used - 1] == nullptr)
        --used;
    theObjects.setCapacity(used);
}

void clearTheObjects() {
    if (theObjects.capacity() > 0)
        theObjects.clear();
}

void printTheObjectsLength() {
    std::cout << "theObjects.length() = " << theObjects.count() << "\n";
}
