#include "engine/world/trash.h"

eTrash theTrash;

void eTrash::newFrame() {
    _enabled = _shown != 0;
    clearFrame();
}

void eTrash::clearFrame() {
    _frameShapes = 0;
    _frameLines.clear();
}

void eTrash::clear() {
    clearFrame();
    _persistentShapes = 0;
    _persistentLines.clear();
}

void eTrash::add(const eTrashLine& line) {
    if (line.category & _persistent) {
        _persistentLines.push_back(line);
        ++_persistentShapes;
    } else {
        _frameLines.push_back(line);
        ++_frameShapes;
    }
}

void eTrash::showCategory(int bit) {
    _shown |= 1u << bit;
    _enabled = true;
}

void eTrash::toggleCategory(int bit) {
    _shown ^= 1u << bit;
}
