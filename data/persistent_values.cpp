#include "data/persistent_values.h"

namespace {

float noFloat(int) {
    return 0.0f;
}
void dropValue(int, float) {}

constexpr PersistentValueAccess NO_ACCESS{noFloat, dropValue, dropValue};
const PersistentValueAccess* theAccess = &NO_ACCESS;

} // namespace

void setPersistentValueAccess(const PersistentValueAccess* access) {
    theAccess = access ? access : &NO_ACCESS;
}

float getPersistentFloat(int index) {
    return theAccess->getPersistentFloat(index);
}

void setPersistentFloat(int index, float value) {
    theAccess->setPersistentFloat(index, value);
}

void setGameProgressField(int index, float value) {
    theAccess->setGameProgressField(index, value);
}
