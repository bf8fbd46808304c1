#include "engine/world/trash.h"

eTrash theTrash;

void eTrash::newFrame() {
    _enabled = _shown != 0;
    clearFrame();
}

void eTrash::clearFrame() {
    _frameShapes = 0;
}

void eTrash::clear() {
    _frameShapes = 0;
    _persistentShapes = 0;
}

void eTrash::showCategory(int bit) {
    _shown |= 1u << bit;
    _enabled = true;
}

void eTrash::toggleCategory(int bit) {
    _shown ^= 1u << bit;
}
