// eTextureManager: the renderer's list of every bitmap that has a device texture. It holds plain
// pointers: a bitmap enters when its texture is made and leaves when the texture is released,
// which the bitmap's destructor does. Once a frame, after the present, the textures of dynamic
// bitmaps whose pixels changed are refreshed; dynamic textures (the device's default pool) are
// released before a device reset; at the renderer's shutdown every texture goes, since none
// may outlive the device. Main thread only.
#pragma once

#include "lang/array.h"

class eBitmap;
class eDrawContext;

// Device objects besides bitmaps' textures that follow a device loss: the render-to-bitmap
// helpers (render_to_bitmap.h). Declared here so that the list needs nothing from its members.
class eDeviceObjectHolder {
public:
    virtual void createDeviceObjects() = 0;
    virtual void releaseDeviceObjects() = 0;

protected:
    ~eDeviceObjectHolder() = default;
};

class eTextureManager {
public:
    eTextureManager() = default;
    eTextureManager(const eTextureManager&) = delete;
    eTextureManager& operator=(const eTextureManager&) = delete;

    void add(eBitmap* bitmap);
    // The last entry takes the bitmap's place; the list's memory goes with its last entry. An
    // absent bitmap is ignored.
    void remove(eBitmap* bitmap);
    // Dynamic bitmaps with dirty bit 0 copy their pixels into their textures; their dirty
    // masks are cleared.
    void refreshDirty();
    // Every dynamic bitmap releases its texture (and so leaves the list), and every
    // render-to-bitmap helper its device objects.
    void onLostDevice();
    // The dynamic bitmaps still listed are uploaded again; the helpers make their objects again.
    void onResetDevice();
    // Render-to-bitmap helpers, held by plain pointers while they live.
    void addRenderToBitmapHelper(eDeviceObjectHolder* helper);
    void removeRenderToBitmapHelper(eDeviceObjectHolder* helper);
    // Every bitmap releases its texture.
    void releaseAll();

    // The texture-memory viewer over the whole screen (texture_viewer.h).
    void drawViewer(eDrawContext* drawContext);

    const eArray<eBitmap*>& bitmaps() const noexcept { return _bitmaps; }

private:
    eArray<eBitmap*> _bitmaps;
    eArray<eDeviceObjectHolder*> _helpers;
};
