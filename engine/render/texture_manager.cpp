#include "engine/render/texture_manager.h"

#include "engine/material/bitmap.h"

void eTextureManager::add(eBitmap* bitmap) {
    _bitmaps.push(bitmap);
}

void eTextureManager::remove(eBitmap* bitmap) {
    int index = _bitmaps.find(bitmap);
    if (index < 0)
        return;
    _bitmaps[index] = _bitmaps.last();
    _bitmaps.removeAt(_bitmaps.count() - 1);
    if (_bitmaps.isEmpty())
        _bitmaps.clear();
}

void eTextureManager::refreshDirty() {
    // A refresh may make a texture anew, which reorders the list: walk a copy.
    eArray<eBitmap*> listed = _bitmaps;
    for (eBitmap* bitmap : listed) {
        if (!bitmap->isDynamic() || (bitmap->getDirtyMask() & 1) == 0)
            continue;
        bitmap->refreshTexture();
        bitmap->clearDirty();
    }
}

void eTextureManager::onLostDevice() {
    for (eDeviceObjectHolder* helper : _helpers)
        helper->releaseDeviceObjects();
    // Each release moves the last entry into the released one's place, which is looked at next.
    for (int i = 0; i < _bitmaps.count();) {
        eBitmap* bitmap = _bitmaps[i];
        if (bitmap->isDynamic())
            bitmap->releaseTexture();
        if (i < _bitmaps.count() && _bitmaps[i] == bitmap)
            ++i;
    }
}

void eTextureManager::onResetDevice() {
    eArray<eBitmap*> listed = _bitmaps;
    for (eBitmap* bitmap : listed)
        if (bitmap->isDynamic())
            bitmap->upload();
    for (eDeviceObjectHolder* helper : _helpers)
        helper->createDeviceObjects();
}

void eTextureManager::addRenderToBitmapHelper(eDeviceObjectHolder* helper) {
    _helpers.push(helper);
}

void eTextureManager::removeRenderToBitmapHelper(eDeviceObjectHolder* helper) {
    for (int i = 0; i < _helpers.count(); ++i)
        if (_helpers[i] == helper) {
            _helpers.removeAt(i);
            return;
        }
}

void eTextureManager::releaseAll() {
    for (eDeviceObjectHolder* helper : _helpers)
        helper->releaseDeviceObjects();
    while (!_bitmaps.isEmpty()) {
        eBitmap* bitmap = _bitmaps.last();
        bitmap->releaseTexture();
        // A release refused while the process exits leaves the entry: drop it all the same.
        if (!_bitmaps.isEmpty() && _bitmaps.last() == bitmap)
            _bitmaps.removeAt(_bitmaps.count() - 1);
    }
    _bitmaps.clear();
}
