/*
 * Shares two map pictures and their world rectangles through one global gadget: a setter stores
 * picture and bounds together, and readers fetch both.
 */
#include "ui/map_manager.h"

#include "engine/material/bitmap.h"

eMapManager theMapManager;

eMapManager::eMapManager() {
    setName(eString("theMapManager"));
}

eMapManager::~eMapManager() = default;

void eMapManager::end(Actor* owner, State* state) {
    // Only the pictures are dropped; the rectangles keep their last values, so they mean something
    // only while a picture is set.
    _levelMap = nullptr;
    _hubMap = nullptr;
    Gadget::end(owner, state);
}

eRef<eBitmap> eMapManager::getLevelMap() const {
    return _levelMap;
}

eRef<eBitmap> eMapManager::getHubMap() const {
    return _hubMap;
}

void eMapManager::setLevelMap(eBitmap* bitmap, const ePoint2& maximum, const ePoint2& minimum) {
    _levelMap = bitmap;
    levelMapMax = maximum;
    levelMapMin = minimum;
}

void eMapManager::setHubMap(eBitmap* bitmap, const ePoint2& maximum, const ePoint2& minimum) {
    _hubMap = bitmap;
    hubMapMax = maximum;
    hubMapMin = minimum;
}
