// Render to bitmap: a scene node drawn with its own observer into an off-screen colour target
// of a fixed size and copied into one of a set of bitmaps, which materials then show like any
// texture. eRenderToBitmapHelper is the platform-neutral interface; createRenderToBitmapHelper
// makes the device's. One picture is begin, draw, end, in that order; between them the device
// draws into the helper's target, and afterwards its previous target, depth buffer, letterbox
// and drawn layers are back. The helper's device objects follow device loss through the texture
// manager. Main thread only.
#pragma once

#include "engine/render/texture_manager.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>

class eBitmap;
class eGfxSurface;
class eDrawContext;
class eMaterial;
class eNode;
class eObserver;

class eRenderToBitmapHelper : public eRefCounter {
public:
    // Appends count bitmaps of width x height ("RenderToBitmapHelper: #<i>") sharing one target.
    virtual void createTargets(int count, int width, int height) = 0;
    // The bitmap at index; an index out of range is fatal.
    virtual eBitmap* getBitmap(int index) = 0;
    // How many bitmaps createTargets made: the indices below it are in range.
    virtual int targetCount() const = 0;
    // The material (cloned first when shared, and its layer-0 texture likewise) showing bitmap
    // index; other users of the material keep their picture.
    virtual eRef<eMaterial> showInMaterial(eMaterial* material, int index);
    virtual void begin(float r, float g, float b, float a) = 0;
    // The node's two passes from the observer.
    virtual void draw(eDrawContext* context, eNode* node, eObserver* observer) = 0;
    // Copies the picture into bitmap index and gives the device its own target back.
    virtual void end(int index) = 0;
};

// The device's helper: one colour target and one depth-stencil surface of the size shared by all
// its bitmaps, whose textures are render targets. Registered with the renderer's texture manager,
// which releases the device objects on a device loss and makes them again after the reset.
class eDXRenderToBitmapHelper final : public eRenderToBitmapHelper, public eDeviceObjectHolder {
public:
    eDXRenderToBitmapHelper();
    ~eDXRenderToBitmapHelper() override;

    void createTargets(int count, int width, int height) override;
    eBitmap* getBitmap(int index) override;
    int targetCount() const override { return _bitmaps.count(); }
    void begin(float r, float g, float b, float a) override;
    void draw(eDrawContext* context, eNode* node, eObserver* observer) override;
    void end(int index) override;

    void createDeviceObjects() override;
    void releaseDeviceObjects() override;
    eGfxSurface* getTarget() const noexcept { return _target; }

private:
    eGfxSurface* _target = nullptr;
    eGfxSurface* _depthStencil = nullptr;
    eGfxSurface* _savedTarget = nullptr;
    eGfxSurface* _savedDepthStencil = nullptr;
    eArray<eRef<eBitmap>> _bitmaps;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    bool _savedLetterbox = false;
    std::uint32_t _savedVisibilityMask = 0;
};

eRef<eRenderToBitmapHelper> createRenderToBitmapHelper();
