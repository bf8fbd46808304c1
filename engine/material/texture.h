// eTexture: a texture layer of a material: a bitmap, addressing and filtering flags (bit 0
// clamp U, bit 1 clamp V, bit 2 linear magnification, bit 3 no mipmaps; 4 by default) and an
// optional texture-coordinate transform. eTexTransform: the transform's U and V scales and
// offsets at a time. Applying a layer binds its bitmap's device texture to a stage and sets the
// stage's sampler states and texture matrix through the draw context, by way of the renderer's
// material device (nothing without one). Main thread only.
#pragma once

#include "engine/material/bitmap.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>

class eDrawContext;
class eGfxTexture;

class eTexTransform : public eRefCounter {
    E_CLASS(eTexTransform)

    enum Channel { SCALE_U, SCALE_V, OFFSET_U, OFFSET_V, CHANNELS };

    eTexTransform() = default;

    // A channel follows a fixed value once set; until then the default (scales 1, offsets 0).
    void setValue(Channel channel, float value);
    void clearValue(Channel channel);

    float getScaleU(float time) const { return value(SCALE_U, 1.0f, time); }
    float getScaleV(float time) const { return value(SCALE_V, 1.0f, time); }
    float getOffsetU(float time) const { return value(OFFSET_U, 0.0f, time); }
    float getOffsetV(float time) const { return value(OFFSET_V, 0.0f, time); }

private:
    float value(Channel channel, float otherwise, float time) const;

    float _values[CHANNELS] = {};
    std::uint8_t _present[CHANNELS] = {};
};

class eTexture : public eRefCounter {
    E_CLASS(eTexture)

    static constexpr std::uint32_t CLAMP_U = 0x1;
    static constexpr std::uint32_t CLAMP_V = 0x2;
    static constexpr std::uint32_t LINEAR_MAG = 0x4;
    static constexpr std::uint32_t NO_MIPMAPS = 0x8;

    static std::int32_t liveCount;

    eTexture();
    explicit eTexture(eBitmap* bitmap);
    ~eTexture() override;

    // The bitmap (its frame for the context's time) on the stage, then the stage's sampler
    // states and texture matrix.
    void apply(eDrawContext* context, int stage);

    std::uint32_t flags = LINEAR_MAG;
    eRef<eTexTransform> transform;
    eRef<eBitmap> bitmap;
    std::int32_t reserved = 0;
};

// The device texture of a layer's bitmap, made on first use; null without a bitmap (and while
// nothing makes textures).
eGfxTexture* textureOfLayer(eTexture& texture);
