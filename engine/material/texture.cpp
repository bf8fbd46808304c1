/*
 * Implements texture layers and their coordinate transforms: archiving, cloning, CPU sampling and
 * handing a layer to the material device. A transform channel is resolved at each query from a
 * constant, a controller or a default, and controllers are evaluated through a function installed
 * at run time. That function pointer and the count of live textures are plain globals without
 * locking. Serialization branches on the archive version, so the order of its fields is part of
 * the format.
 */
#include "engine/material/texture.h"

#include "engine/material/material_device.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"

#include <cmath>
#include <cstring>

E_TABLE_CLASS_RECORD(eTexTransform, eRefCounter, eCreate<eTexTransform>, noMsgHandler);
E_TABLE_CLASS_RECORD(eTexture, eRefCounter, eCreate<eTexture>, noMsgHandler);

namespace {

// Raised by each eTexture constructor and lowered by the destructor; a new constructor must raise
// it too.
std::int32_t theLiveCount = 0;

} // namespace

// Returns a reference, so a caller that keeps it sees later changes.
const std::int32_t& eTexture::liveCount() noexcept {
    return theLiveCount;
}

namespace {

eTexTransform::ControllerValue controllerValue = nullptr;

// Archives before this version store two repeat words instead of the flags.
constexpr int FLAGS_VERSION = 88;
// Older archives hold no reserved word.
constexpr int RESERVED_VERSION = 109;

} // namespace

// Replaces the evaluator for all transforms at once; null puts controller-driven channels back on
// their defaults.
void eTexTransform::setControllerValue(ControllerValue evaluate) {
    controllerValue = evaluate;
}

eTexTransform::eTexTransform(const eTexTransform& source, eCloner& cloner) : eRefCounter(source, cloner) {
    const eTypeInfo* actorTime = nullptr;
    // Looks the class up by name, and just when there is a controller to test. If the name is not
    // registered, actorTime stays null and every controller is shared.
    for (const eRef<eRefCounter>& controller : source._controllers)
        if (controller && !actorTime)
            actorTime = TypeInfo::getTypeInfoByName(ACTOR_TIME_WRAPPER);
    for (int i = 0; i < CHANNELS; ++i) {
        eRefCounter* controller = source._controllers[i];
        if (controller && actorTime && controller->isKindOf(actorTime))
            _controllers[i] = static_cast<eRefCounter*>(cloner.clone(controller));
        else
            _controllers[i] = controller;
        _values[i] = source._values[i];
        _constant[i] = source._constant[i];
    }
}

eObject* eTexTransform::clone(eCloner& cloner) {
    return new eTexTransform(*this, cloner);
}

void eTexTransform::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    // Array order is archive order, so reordering Channel would assign stored controllers to the
    // wrong channels.
    for (eRef<eRefCounter>& controller : _controllers)
        archive.serializeRef(controller);
}

void eTexTransform::setValue(Channel channel, float v) {
    _values[channel] = v;
    _constant[channel] = 1;
}

void eTexTransform::clearValue(Channel channel) {
    // Drops the flag alone; the controller was kept all along and takes over again.
    _constant[channel] = 0;
}

// A constant wins over a controller, and a controller over the default. SCALE_U with neither gives
// 1.
float eTexTransform::value(Channel channel, float otherwise, float time) const {
    if (_constant[channel])
        return _values[channel];
    if (_controllers[channel] && controllerValue)
        return controllerValue(_controllers[channel], time, otherwise);
    return otherwise;
}

eTexture::eTexture() {
    ++theLiveCount;
}

eTexture::eTexture(eBitmap* bitmap_) : bitmap(bitmap_) {
    ++theLiveCount;
}

eTexture::eTexture(const eTexture& source, eCloner& cloner)
    : eRefCounter(source, cloner), flags(source.flags), reserved(source.reserved) {
    // The copy is counted as well, because its destructor will lower the count.
    ++theLiveCount;
    bitmap = cloner.sharesResources() ? source.bitmap.get()
                                      : static_cast<eBitmap*>(cloner.clone(source.bitmap.get()));
    transform = static_cast<eTexTransform*>(cloner.clone(source.transform.get()));
}

eTexture::~eTexture() {
    --theLiveCount;
}

eObject* eTexture::clone(eCloner& cloner) {
    return new eTexture(*this, cloner);
}

void eTexture::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializeRef(bitmap);
    if (archive.version() < FLAGS_VERSION) {
        // The old words mean the reverse of the clamp bits: 1 repeats, 0 clamps. Reading 0 for U
        // and 1 for V gives flags 0x5, clamp U plus linear magnification. NO_MIPMAPS has no place
        // in this form and is lost.
        std::int32_t repeatU = (flags & CLAMP_U) ? 0 : 1;
        std::int32_t repeatV = (flags & CLAMP_V) ? 0 : 1;
        archive.serialize(repeatU);
        archive.serialize(repeatV);
        if (archive.isReading())
            flags = LINEAR_MAG | (repeatU == 0 ? CLAMP_U : 0) | (repeatV == 0 ? CLAMP_V : 0);
    } else {
        archive.serialize(flags);
    }
    archive.serializeRef(transform);
    // Reading an older archive resets the value, so nothing the object held before is left over.
    if (archive.version() >= RESERVED_VERSION)
        archive.serialize(reserved);
    else if (archive.isReading())
        reserved = 0;
}

eString eTexture::describe() const {
    eString text =
        eString::format("0x%08llX ", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    if (bitmap)
        text += bitmap->describe();
    // Each word brings its own leading space, so clamping U alone gives " CLAMP /  REPEAT" with
    // two spaces after the slash.
    text += (flags & CLAMP_U) ? " CLAMP" : " REPEAT";
    text += " / ";
    text += (flags & CLAMP_V) ? " CLAMP" : " REPEAT";
    return text;
}

void eTexture::apply(eDrawContext* context, int stage) {
    materialDevice().applyTexture(*this, context, stage);
}

std::uint32_t eTexture::sample(float u, float v) const {
    if (!bitmap)
        return 0xFFFFFFFF;
    return bitmap->getPixelUV(u, v, (flags & CLAMP_U) == 0, (flags & CLAMP_V) == 0);
}

std::uint32_t eTexture::sampleBilinear(float u, float v) const {
    if (!bitmap)
        return 0xFFFFFFFF;
    bool wrapU = (flags & CLAMP_U) == 0;
    bool wrapV = (flags & CLAMP_V) == 0;
    float x = float(bitmap->getWidth()) * u;
    float y = float(bitmap->getHeight()) * v;
    // Floor rather than a cast, so negative coordinates keep a fraction of 0 or more: x = -0.25
    // gives texel -1 and weight 1536, where truncation would give texel 0 and a negative weight.
    float x0 = std::floor(x);
    float y0 = std::floor(y);
    std::int64_t fx = std::int64_t((x - x0) * 2048.0f);
    std::int64_t fy = std::int64_t((y - y0) * 2048.0f);
    int ix = int(x0), iy = int(y0);
    std::uint32_t c00 = bitmap->getPixel(ix, iy, wrapU, wrapV);
    // The neighbour may lie one past the edge; the wrap flags passed to getPixel settle which
    // texel that is.
    std::uint32_t c10 = bitmap->getPixel(ix + 1, iy, wrapU, wrapV);
    std::uint32_t c01 = bitmap->getPixel(ix, iy + 1, wrapU, wrapV);
    std::uint32_t c11 = bitmap->getPixel(ix + 1, iy + 1, wrapU, wrapV);
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto c = [shift](std::uint32_t colour) { return std::int64_t(colour >> shift & 0xFF); };
        // The four weights add up to 2048 * 2048 = 2^22, which the shift divides out, rounding
        // down. Halfway between 0 and 255 along U (fx = 1024, fy = 0) gives 127.
        std::int64_t blended = ((2048 - fy) * ((2048 - fx) * c(c00) + fx * c(c10)) +
                                fy * ((2048 - fx) * c(c01) + fx * c(c11))) >>
                               22;
        result |= std::uint32_t(blended & 0xFF) << shift;
    }
    return result;
}

eCheckerboard::eCheckerboard(int width, int height, int cellWidth, int cellHeight, std::int32_t format,
                             std::uint32_t colourA, std::uint32_t colourB)
    : eBitmap(width, height, format) {
    bool direct = format == RGBA8 || format == RGBX8;
    bool paletted = format == PAL8_RGBA8 || format == PAL8_RGBX8;
    if (paletted) {
        // Entries are four bytes each, so offsets 4 and 8 are entries 1 and 2; the rest stay
        // opaque white.
        std::memset(getPalette(), 255, PALETTE_BYTES);
        std::memcpy(getPalette() + 4, &colourA, 4);
        std::memcpy(getPalette() + 8, &colourB, 4);
    }
    if (!direct && !paletted)
        return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The cell sizes are divisors and must not be 0. With 8 x 8 cells, pixel (9, 3) lies
            // in column 1, row 0; 1 xor 0 is odd, so it takes colourB.
            bool odd = (((y / cellHeight) ^ (x / cellWidth)) & 1) != 0;
            std::uint8_t* p = getPixels() + (std::int64_t(y) * width + x) * getBytesPerPixel();
            if (direct)
                std::memcpy(p, odd ? &colourB : &colourA, 4);
            else
                *p = odd ? 2 : 1;
        }
}

// The lookup goes by the bitmap alone; the layer's flags and transform play no part in it.
eGfxTexture* textureOfLayer(eTexture& texture) {
    return texture.bitmap ? textureOfBitmap(*texture.bitmap) : nullptr;
}
