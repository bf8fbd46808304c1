// eIflBitmap: an image list (".ifl") as a bitmap. It holds the frame bitmaps of a flip-book
// animation and, whenever it is drawn, stands for the frame of the draw context's current time.
// Copies share the frames but keep their own clock, which is why loadSharedBitmap hands out a
// copy to every user. Main thread only.
#pragma once

#include "engine/material/bitmap.h"
#include "lang/array.h"

class eIflBitmap : public eBitmap {
    E_CLASS(eIflBitmap)

    eIflBitmap();
    // Names the bitmap after the list and reads the list (parseIflFile).
    explicit eIflBitmap(const char* fileName);
    // The same clock settings, the same frames (one more reference each).
    eIflBitmap(const eIflBitmap& source, eCloner& cloner);
    ~eIflBitmap() override;

    eObject* clone(eCloner& cloner) override;
    // True when every frame is.
    bool isUploadable() const override;
    // The animation starts at the draw context's current time.
    void startAnimation() override;
    // Takes a copy of another image list's frames, releasing its own.
    void copy(const eBitmap& other) override;
    void upload() override;
    void releaseTexture() override;
    eBitmap* getFrame(eDrawContext* context) override;

    // The frame for a draw-context time: (time - start) x speed + offset, wrapped into the list.
    eBitmap* getFrameAt(float time) const;
    void setSpeed(float speed) noexcept { _speed = speed; }
    void setOffset(float offset) noexcept { _offset = offset; }
    float getStartTime() const noexcept { return _startTime; }
    const eArray<eRef<eBitmap>>& frames() const noexcept { return _frames; }

private:
    float _startTime = 0.0f;
    float _offset = 0.0f;
    float _speed = 1.0f;
    eArray<eRef<eBitmap>> _frames;
};

// Appends the pictures of the list fileName to frames, each as often as its count says, loaded
// with loadSharedBitmap relative to the list's folder. An empty list is fatal.
void parseIflFile(eArray<eRef<eBitmap>>& frames, const char* fileName);
