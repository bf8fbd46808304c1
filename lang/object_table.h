// theObjects: the global table of registered objects, which the network replicator and
// the net manager address by index. An object's slot index lives in bits 15-31 of its
// reference word. Slots are never reused or moved before compaction, so indices stay
// valid; registration is independent of the reference count. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"

// One more than the highest slot index the reference word can hold.
constexpr int MAX_OBJECTS = 131071;

extern eArray<eRefCounter*> theObjects;

// Appends the object and stores its slot in the reference word; nothing when it is
// registered already. Fatal when the slot would be MAX_OBJECTS or more.
void registerObjectInTheObjects(eRefCounter* object);
// Clears the object's slot (the table keeps its length) and marks it unregistered.
void unregisterObjectInTheObjects(eRefCounter* object);
// Drops the null slots at the end; frees the storage when every slot is null.
void compactTheObjects();
// Frees the storage when the table holds any slot.
void clearTheObjects();
// Prints "theObjects.length() = <slots>" to the console.
void printTheObjectsLength();
