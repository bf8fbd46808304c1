// ePhotoCamera: a gadget that takes photos of the world. A shot requested by a script is taken
// just before the interface draws, so the picture holds no interface: the frame is scaled to
// 512 x 336, compressed to DXT1 and stored in the first free slot of the save's nine-slot album.
// With the album full, the owner's photo viewer opens and the player picks the slot to replace
// (or cancels). Scripts also ask whether a target lies in the camera's view cone and inside the
// owning actor's box. Main thread only.
#pragma once

#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"
#include "ui/ui_drawer.h"

class eBitmap;
class eTransform;
class eUIPhotoViewer;

class ePhotoCamera : public Gadget, public eIPreDrawInterfaceCallback {
    E_CLASS(ePhotoCamera)

    static constexpr int PHOTO_WIDTH = 512;
    static constexpr int PHOTO_HEIGHT = 336;

    // Where the photo's pixel (x, y) samples the capture: at ((x sx + ox) / W, (y sy + oy) / H).
    struct Fit {
        float sx = 1.0f, sy = 1.0f;
        int ox = 0, oy = 0;
    };

    ePhotoCamera();
    ~ePhotoCamera() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void onPreDrawInterface() override;

    void shut();
    bool isPhotoScheduledToSave() const noexcept { return _scheduled; }
    void setViewAngle(float first, float second);
    bool isVisibleInCone(eTransform* camera, eTransform* target);

    // A wide display keeps the full height and a centred band of the width, a narrow one the full
    // width and a centred band of the height.
    static Fit fitFor(int width, int height, float aspect);
    // The 512 x 336 DXT1 photo of a capture.
    static eRef<eBitmap> makePhoto(eBitmap* capture, float aspect);
    // Stores a photo in the first free slot; false when the album is full.
    static bool storeInFreeSlot(const eBitmap* photo);

    // The viewer the album opens in (found in the owner at begin).
    void setViewer(eUIPhotoViewer* viewer);
    // Files a photo: the first free slot, else the viewer opens for a choice.
    void file(eBitmap* photo);

    static int meta(eObject* object, eMsg* msg);

    float firstViewAngle = 15.0f;
    float secondViewAngle = 20.0f;

protected:
    virtual void notifyOwner(const char* event);

private:
    bool _shotRequested = false;
    bool _scheduled = false;
    bool _applied = false;
    eRef<eBitmap> _pending;
    eRef<eUIPhotoViewer> _viewer;
    bool _callbackSet = false;
};
