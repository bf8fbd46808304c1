/*
 * Gives the emulation state its starting values and writes texture generation planes into it. The
 * constructor calls reset and then marks everything dirty. reset leaves the dirty bits alone, so
 * resetting a state in use needs markAllDirty as well before the new values are sent.
 */
#include "engine/render/effects/render_state.h"

#include "engine/render/effects/effect.h"

eLightRecord::eLightRecord() : light{}, enabled(0) {
    for (std::uint8_t& c : changed)
        c = 1;
}

eRenderState::eRenderState() {
    reset();
    markAllDirty();
}

void eRenderState::reset() {
    effect = nullptr;
    projection = eMatrix4::identity();
    worldView = eMatrix4::identity();
    for (int i = 0; i < MAX_TEXTURE_STAGES; ++i) {
        textureTransformOn[i] = 0;
        textureTransforms[i] = eMatrix4::identity();
    }
    material.diffuse = gfx::ColorValue{0.8f, 0.8f, 0.8f, 1.0f};
    material.ambient = gfx::ColorValue{0.2f, 0.2f, 0.2f, 1.0f};
    material.specular = gfx::ColorValue{0.0f, 0.0f, 0.0f, 1.0f};
    material.emissive = gfx::ColorValue{0.0f, 0.0f, 0.0f, 1.0f};
    material.power = 0.0f;
    // Packed ARGB: 0x33 is 51, and 51 / 255 = 0.2, the same grey as the material's ambient.
    globalAmbient = 0xFF333333;
    for (eLightRecord& record : lights) {
        record.light = gfx::Light{};
        record.light.type = 3;
        record.light.diffuse = gfx::ColorValue{1.0f, 1.0f, 1.0f, 1.0f};
        record.light.specular = gfx::ColorValue{1.0f, 1.0f, 1.0f, 1.0f};
        record.light.ambient = gfx::ColorValue{0.0f, 0.0f, 0.0f, 1.0f};
        record.light.position = gfx::Vector3{1.0f, 0.0f, 0.0f};
        record.light.direction = gfx::Vector3{0.0f, 0.0f, 1.0f};
        record.enabled = 0;
        for (int i = 0; i < 4; ++i)
            record.changed[i] = 1;
        // Undoes the 1 from the record's constructor; enableLight sets it again.
        record.changed[4] = 0;
    }
    lightingOn = 0;
    texturingOn = 1;
    thirdFlag = 1;
    fogColor = 0;
    fogStart = 0.0f;
    fogEnd = 0.0f;
    fogOn = 0;
    lastTechnique = NO_TECHNIQUE;
    autoBegin = 0;
    passOpen = 0;
}

void eRenderState::setTexGenPlanes(const float* sPlane, const float* tPlane, int stage) {
    for (int row = 0; row < 4; ++row) {
        // With row vectors a column acts as a dot product: the s plane (1, 0, 0, 5) gives x + 5
        // for w = 1. The other two columns keep their values. The stage is not checked and must be
        // 0 to 4.
        textureTransforms[stage].m[4 * row] = sPlane[row];
        textureTransforms[stage].m[4 * row + 1] = tPlane[row];
    }
    dirty |= DIRTY_TEXTURE_TRANSFORMS;
}
