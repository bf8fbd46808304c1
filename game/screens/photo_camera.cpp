/*
 * Takes a photo of the game's picture and files it in the album. shut merely raises a flag; the UI
 * drawer's callback, run before the interface is drawn, captures the back buffer, has makePhoto
 * shrink it to a DXT1 photo and passes it to file. If no album slot is free, the photo waits in
 * _pending while update polls the viewer for the player's choice. _scheduled marks that wait and
 * holds off further shots. Apart from this, scripts can ask whether a target lies within the
 * camera's view angles.
 */
#include "game/screens/photo_camera.h"

#include "engine/app/application.h"
#include "engine/material/bitmap.h"
#include "engine/render/screen_capture.h"
#include "engine/scene/core/transform.h"
#include "engine/world/al_box.h"
#include "game/framework/save/memory_card.h"
#include "game/screens/photo_viewer.h"
#include "lang/math/box.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/memory.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/music_driver.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

E_TABLE_CLASS_RECORD(ePhotoCamera, Gadget, eCreate<ePhotoCamera>, ePhotoCamera::meta);

namespace {

constexpr float RADIANS_TO_DEGREES = 57.29577951f;
constexpr char ARENA_OWNER[] = "photoCamera";

// One axis of a bilinear sample of the capture, clamped at its edges: the two texels and the
// second one's weight in 2048ths.
struct Tap {
    // Neighbouring texels, equal only where the clamp at an edge brings them together.
    int first = 0, second = 0;
    std::uint32_t weight = 0;
};

// The photo's pixel i samples the capture at (i scale + offset) / size of its side, computed in
// that order so the photo stays the same to the bit.
Tap tapFor(int i, float scale, int offset, int size) {
    // Without a size there is nothing to divide by and no valid clamp range, so the tap stays at
    // texel 0.
    if (size <= 0)
        return {};
    const float at = float(size) * ((float(i) * scale + float(offset)) / float(size));
    // With i = 3, scale 2.5, offset 10 and size 640, the position is 17.5: texels 17 and 18,
    // weight 1024. floor keeps the weight from going negative for positions left of 0, where a
    // plain cast would round towards zero.
    const float below = std::floor(at);
    const int first = int(below);
    Tap tap;
    tap.first = std::clamp(first, 0, size - 1);
    tap.second = std::clamp(first + 1, 0, size - 1);
    tap.weight = std::uint32_t(std::int64_t((at - below) * 2048.0f));
    return tap;
}

// Fits 32 bits: at most 2048 * 2048 * 255.
std::uint8_t blend(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11,
                   std::uint32_t fx, std::uint32_t fy) {
    // Each weight pair adds up to 2048, so the sum carries a factor of 2 to the 22nd, which the
    // shift removes, rounding down. With fx = 1024 and fy = 0, texels 100 and 200 give 150, and
    // the lower row has no say.
    return std::uint8_t(
        ((2048 - fy) * ((2048 - fx) * c00 + fx * c10) + fy * ((2048 - fx) * c01 + fx * c11)) >> 22);
}

} // namespace

ePhotoCamera::ePhotoCamera() = default;

ePhotoCamera::~ePhotoCamera() {
    // Covers a camera destroyed without end. The comparison leaves the callback alone if another
    // object has taken it over since.
    if (_callbackSet && theUIDrawer.preDrawCallback() == this)
        theUIDrawer.setPreDrawCallback(nullptr);
}

Actor* ePhotoCamera::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    theUIDrawer.setPreDrawCallback(this);
    _callbackSet = true;
    if (owner) {
        // The viewer is looked up among the owner's gadgets; without one the camera still works
        // while the album has a free slot.
        Gadget* viewer = owner->findGadget(&eUIPhotoViewer::typeInfo);
        setViewer(viewer ? static_cast<eUIPhotoViewer*>(viewer) : nullptr);
    }
    return result;
}

void ePhotoCamera::end(Actor* owner, State* state) {
    // A drawer calling into a camera that has gone would read freed memory.
    if (_callbackSet && theUIDrawer.preDrawCallback() == this)
        theUIDrawer.setPreDrawCallback(nullptr);
    // Once this is cleared, the destructor will not touch the drawer again.
    _callbackSet = false;
    Gadget::end(owner, state);
}

void ePhotoCamera::restart() {
    // Drops both a shot not yet taken and the wait for a slot, so update stops polling the viewer.
    _shotRequested = false;
    _scheduled = false;
}

void ePhotoCamera::shut() {
    // Calling again before the next drawn frame still gives one photo. A request made while a slot
    // is being chosen stays raised and is served after the choice.
    _shotRequested = true;
    // Headless or minimised, frames are not drawn unless asked for, and the shot waits for one.
    if (theApplication)
        theApplication->requestDrawnFrame();
}

void ePhotoCamera::setViewer(eUIPhotoViewer* viewer) {
    _viewer = viewer;
}

void ePhotoCamera::setViewAngle(float first, float second) {
    // Both are half angles in degrees: the first limits the angle up or down the camera's z axis,
    // the second the angle along its x axis.
    firstViewAngle = first;
    secondViewAngle = second;
}

bool ePhotoCamera::isVisibleInCone(eTransform* camera, eTransform* target) {
    if (!camera || !target)
        return false;
    const ePoint3 world = target->getWorldSRP().position;
    // In the camera's own space the view runs along negative y, so -p.y is the distance ahead.
    const ePoint3 p = camera->getWorldSRP().inverse().transformPoint(world);
    // A negative distance ahead means the target is behind. The two angles are tested separately,
    // which makes the view a pyramid, not a round cone: p = (10, -100, 0) is about 5.7 degrees off
    // along x and 0 along z.
    bool visible = -p.y >= 0.0f && std::fabs(std::atan2(p.z, -p.y) * RADIANS_TO_DEGREES) <= firstViewAngle &&
                   std::fabs(std::atan2(p.x, -p.y) * RADIANS_TO_DEGREES) <= secondViewAngle;
    eALBox* box = owner() ? owner()->getALBox() : nullptr;
    const eBox3 bounds = box ? box->getBox() : eBox3();
    // The target's position, raised by 32, must also lie in the owner's box. A missing box, or a
    // target outside it, gives the warning and false even when the angles fit.
    if (!box || !eABB(bounds.minimum, bounds.maximum).contains(ePoint3(world.x, world.y, world.z + 32.0f))) {
        warningf("albox is too small");
        return false;
    }
    return visible;
}

ePhotoCamera::Fit ePhotoCamera::fitFor(int width, int height, float aspect) {
    Fit fit;
    if (aspect > 1.5f) {
        // Wide screens keep the full height and lose equal strips left and right. Were the photo
        // 300 by 200, a 1920 by 1080 capture at 16:9 would give both scales 5.4 and ox = (1920 -
        // 1620) / 2 = 150.
        fit.sy = float(height) / float(PHOTO_HEIGHT);
        fit.sx = float(width) / (float(PHOTO_HEIGHT) * aspect);
        fit.ox = (width - int(float(PHOTO_WIDTH) * fit.sx)) / 2;
        fit.oy = 0;
    } else {
        // Narrower screens keep the full width and are cropped above and below instead. The aspect
        // comes in separately from the pixel size, so the two scales differ when the capture's
        // pixels are not square on screen.
        fit.sx = float(width) / float(PHOTO_WIDTH);
        fit.sy = aspect * float(height) / float(PHOTO_WIDTH);
        fit.ox = 0;
        fit.oy = (height - int(float(PHOTO_HEIGHT) * fit.sy)) / 2;
    }
    return fit;
}

eRef<eBitmap> ePhotoCamera::makePhoto(eBitmap* capture, float aspect) {
    // The capture must not be null, and the caller must hold the temp arena's lock: the working
    // pixels come from there and are not freed here.
    const int w = capture->getWidth();
    const int h = capture->getHeight();
    const Fit fit = fitFor(w, h, aspect);
    std::array<Tap, PHOTO_WIDTH> columns;
    // Column taps are the same in each row, so they are worked out once; row taps are made as the
    // rows go by.
    for (int x = 0; x < PHOTO_WIDTH; ++x)
        columns[std::size_t(x)] = tapFor(x, fit.sx, fit.ox, w);
    auto* pixels = static_cast<std::uint8_t*>(tempArea_alloc(PHOTO_WIDTH * PHOTO_HEIGHT * 4));
    const std::int32_t format = capture->getFormat();
    const bool fourByte = format == eBitmap::RGBA8 || format == eBitmap::RGBX8;
    // An RGBX capture's alpha would become opaque on the way to DXT1 anyway.
    const bool opaque = format != eBitmap::RGBA8;
    const std::uint8_t* source = capture->getPixels();
    // Rows are spaced by the storage width, not the picture width, which only bounds the sampling.
    const std::size_t stride = std::size_t(capture->getStorageWidth()) * 4;
    for (int y = 0; y < PHOTO_HEIGHT; ++y) {
        const Tap row = tapFor(y, fit.sy, fit.oy, h);
        std::uint8_t* out = pixels + std::size_t(y) * PHOTO_WIDTH * 4;
        // Four-byte formats are read straight from memory; other formats, or a capture without
        // pixels at hand, go through getPixel below.
        if (fourByte && source && w > 0 && h > 0) {
            const std::uint8_t* upper = source + std::size_t(row.first) * stride;
            const std::uint8_t* lower = source + std::size_t(row.second) * stride;
            const int channels = opaque ? 3 : 4;
            for (int x = 0; x < PHOTO_WIDTH; ++x, out += 4) {
                const Tap& column = columns[std::size_t(x)];
                const std::size_t left = std::size_t(column.first) * 4,
                                  right = std::size_t(column.second) * 4;
                for (int k = 0; k < channels; ++k)
                    out[k] = blend(upper[left + k], upper[right + k], lower[left + k], lower[right + k],
                                   column.weight, row.weight);
                if (opaque)
                    out[3] = 255;
            }
            continue;
        }
        // The slower path yields the same blend, with four getPixel calls for each photo pixel and
        // the channels unpacked from the lowest byte up.
        for (int x = 0; x < PHOTO_WIDTH; ++x, out += 4) {
            const Tap& column = columns[std::size_t(x)];
            const std::uint32_t c00 = capture->getPixel(column.first, row.first, false, false);
            const std::uint32_t c10 = capture->getPixel(column.second, row.first, false, false);
            const std::uint32_t c01 = capture->getPixel(column.first, row.second, false, false);
            const std::uint32_t c11 = capture->getPixel(column.second, row.second, false, false);
            for (int k = 0; k < 4; ++k) {
                auto c = [k](std::uint32_t colour) { return std::uint8_t(colour >> (8 * k)); };
                out[k] = blend(c(c00), c(c10), c(c01), c(c11), column.weight, row.weight);
            }
        }
    }
    eRef<eBitmap> work(new eBitmap(PHOTO_WIDTH, PHOTO_HEIGHT, pixels, eBitmap::RGBA8));
    // Has to happen before the arena is unlocked, since it reads the working pixels.
    work->convertTo(eBitmap::DXT1);
    return work;
}

bool ePhotoCamera::storeInFreeSlot(const eBitmap* photo) {
    // The lowest free slot wins; false means the album is full and nothing was stored.
    for (int slot = 0; slot < eUIPhotoViewer::SLOTS; ++slot)
        if (!theMC->isPhotoSlotUsed(slot)) {
            theMC->setPhoto(slot, photo);
            return true;
        }
    return false;
}

void ePhotoCamera::file(eBitmap* photo) {
    if (storeInFreeSlot(photo))
        return;
    if (!_viewer) {
        // With nobody to ask, the photo is dropped and no wait begins.
        warningf("the album is full and there is no photo viewer to choose a slot in");
        return;
    }
    _viewer->openForChoice();
    // Keeps the photo alive after onPreDrawInterface lets go of its own reference; update stores
    // or discards it.
    _pending = photo;
    _scheduled = true;
    // Scheduled but not yet applied is the state in which update polls for an answer.
    _applied = false;
    notifyOwner("hideUI");
}

void ePhotoCamera::onPreDrawInterface() {
    if (!_shotRequested || _scheduled)
        return;
    // Lowered before the capture, so a capture that comes back empty is not tried again on the
    // next frame.
    _shotRequested = false;
    eRef<eBitmap> capture = captureBackBuffer();
    // A minimised window has nothing to capture; the warning came with the empty capture.
    if (!capture)
        return;
    tempArea_lock(ARENA_OWNER);
    // makePhoto does all its work within this one frame, so the music driver is given a turn both
    // before and after it.
    theMusicDriver().update();
    eRef<eBitmap> photo = makePhoto(capture.get(), theUIManager.getAspect());
    // Lets go of the full-size capture before the photo is filed.
    capture = nullptr;
    theMusicDriver().update();
    // The DXT1 blocks live on the heap; the working pixels go with the arena.
    file(photo.get());
    photo = nullptr;
    tempArea_unlock(ARENA_OWNER);
}

void ePhotoCamera::update(eAnimate* animation) {
    Gadget::update(animation);
    if (!_scheduled || _applied || !_viewer)
        return;
    const int slot = _viewer->getChosenSlot();
    // The player has not answered yet; the next update asks again.
    if (slot == eUIPhotoViewer::NO_CHOICE)
        return;
    _scheduled = false;
    // A chosen slot has its photo replaced, as the wait only starts with a full album. Cancelling
    // stores nothing but still runs the steps below, so the viewer closes and the interface
    // returns.
    if (slot != eUIPhotoViewer::CANCELLED && _pending)
        theMC->setPhoto(slot, _pending.get());
    _pending = nullptr;
    _applied = true;
    _viewer->closeAfterChoice();
    notifyOwner("showUI");
}

void ePhotoCamera::notifyOwner(const char* event) {
    // Without an owner the event is simply not sent.
    if (owner())
        sendMsg(owner(), event);
}

int ePhotoCamera::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = ePhotoCamera;
        auto* v = static_cast<eEnumMsg*>(msg);
        // Offers these methods to scripts by name. The enum message then goes on to noMsgHandler
        // like any other.
        enumNativeMethod<C>(v, "shut", &C::shut, ST_VOID, {});
        enumNativeMethod<C>(v, "isPhotoScheduledToSave", &C::isPhotoScheduledToSave, ST_BOOL, {});
        enumNativeMethod<C>(v, "setViewAngle", &C::setViewAngle, ST_VOID, {ST_FLOAT, ST_FLOAT});
        enumNativeMethod<C>(v, "isVisibleInCone", &C::isVisibleInCone, ST_BOOL, {ST_OBJECT, ST_OBJECT});
    }
    return noMsgHandler(object, msg);
}
