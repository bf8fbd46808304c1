// eTexture: a texture layer of a material: a bitmap, addressing and filtering flags (bit 0
// clamp U, bit 1 clamp V, bit 2 linear magnification, bit 3 no mipmaps; 4 by default) and an
// optional texture-coordinate transform. eTexTransform: the transform's U and V scales and
// offsets at a time, from four animation controllers (each may be absent: scales 1, offsets 0).
// Applying a layer binds its bitmap's device texture to a stage and sets the stage's sampler
// states and texture matrix through the draw context, by way of the renderer's material device
// (nothing without one). Layers can be sampled on the CPU. Main thread only.
#pragma once

#include "engine/material/bitmap.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>

class Archive;
class eDrawContext;
class eGfxTexture;

class eTexTransform : public eRefCounter {
    E_CLASS(eTexTransform)

    enum Channel { SCALE_U, SCALE_V, OFFSET_U, OFFSET_V, CHANNELS };

    // The class of the controllers that follow their actor's time: clones clone them.
    static constexpr const char* ACTOR_TIME_WRAPPER = "eFloatCtrlActorTimeWrapper";

    // A float controller's value at a time in frames, as the animation library evaluates it;
    // installed by that library. Until then controllers give their channel's default.
    using ControllerValue = float (*)(eRefCounter* controller, float time, float fallback);
    static void setControllerValue(ControllerValue evaluate);

    eTexTransform() = default;
    // Shares every controller except those following their actor's time, which are cloned.
    eTexTransform(const eTexTransform& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override;
    // The four controllers as object references: U scale, V scale, U offset, V offset.
    void serialize(Archive& archive) override;

    eRefCounter* getController(Channel channel) const noexcept { return _controllers[channel]; }
    void setController(Channel channel, eRefCounter* controller) { _controllers[channel] = controller; }
    // A channel made constant in memory (not archived): it then ignores its controller.
    void setValue(Channel channel, float value);
    void clearValue(Channel channel);

    float getScaleU(float time) const { return value(SCALE_U, 1.0f, time); }
    float getScaleV(float time) const { return value(SCALE_V, 1.0f, time); }
    float getOffsetU(float time) const { return value(OFFSET_U, 0.0f, time); }
    float getOffsetV(float time) const { return value(OFFSET_V, 0.0f, time); }

private:
    float value(Channel channel, float otherwise, float time) const;

    eRef<eRefCounter> _controllers[CHANNELS];
    float _values[CHANNELS] = {};
    std::uint8_t _constant[CHANNELS] = {};
};

class eTexture : public eRefCounter {
    E_CLASS(eTexture)

    static constexpr std::uint32_t CLAMP_U = 0x1;
    static constexpr std::uint32_t CLAMP_V = 0x2;
    static constexpr std::uint32_t LINEAR_MAG = 0x4;
    static constexpr std::uint32_t NO_MIPMAPS = 0x8;

    static const std::int32_t& liveCount() noexcept;

    eTexture();
    explicit eTexture(eBitmap* bitmap);
    // Flags and reserved value copied; the bitmap shared while the cloner shares resources; the
    // transform cloned through the cloner.
    eTexture(const eTexture& source, eCloner& cloner);
    ~eTexture() override;

    eObject* clone(eCloner& cloner) override;
    // Bitmap, flags (two repeat words before version 88), transform, reserved (version 109 on).
    void serialize(Archive& archive) override;
    // "0x%08X " with the address, the bitmap's description, " CLAMP" or " REPEAT" for U, " / "
    // and the same for V.
    eString describe() const override;

    // The bitmap (its frame for the context's time) on the stage, then the stage's sampler
    // states and texture matrix.
    void apply(eDrawContext* context, int stage);

    // The bitmap's pixel at (u, v), wrapping along an axis whose clamp bit is clear. Opaque
    // white without a bitmap.
    std::uint32_t sample(float u, float v) const;
    // The four texels around (width x u, height x v) blended with 11-bit weights.
    std::uint32_t sampleBilinear(float u, float v) const;

    // Repeat clears both clamp bits, else sets both.
    void setRepeat(bool on) noexcept {
        flags = on ? flags & ~(CLAMP_U | CLAMP_V) : flags | CLAMP_U | CLAMP_V;
    }

    std::uint32_t flags = LINEAR_MAG;
    eRef<eTexTransform> transform;
    eRef<eBitmap> bitmap;
    std::int32_t reserved = 0;
};

// A bitmap of two-colour cells: pixel (x, y) takes colourB where (y / cellHeight) xor
// (x / cellWidth) is odd, colourA elsewhere. RGBA8 and RGBX8 store the colours; the palettised
// forms store indices 1 and 2 over a palette of bytes 255 whose entries 1 and 2 are the colours;
// other formats are left unset. It has no class of its own: it reports and stores itself as an
// eBitmap.
class eCheckerboard : public eBitmap {
public:
    eCheckerboard(int width, int height, int cellWidth, int cellHeight, std::int32_t format,
                  std::uint32_t colourA, std::uint32_t colourB);
};

// The device texture of a layer's bitmap, made on first use; null without a bitmap (and while
// nothing makes textures).
eGfxTexture* textureOfLayer(eTexture& texture);
