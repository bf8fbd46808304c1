/*
 * Compares the requested material and pass with what was applied last and skips work its records
 * show to be done. setMaterial chooses the stage textures, adjusts the transparency bits, then
 * goes through applyFlags and setMaterialState before telling the target which material is
 * current. Materials, states and textures are remembered as plain pointers that hold no reference,
 * so forget has to run when a current material is destroyed.
 */
#include "engine/material/material_switch.h"

#include "engine/material/material.h"

#include <algorithm>
#include <cstdint>

// An address no texture has, kept apart from null because null is a valid record of an empty
// stage. It is only compared, never dereferenced.
eTexture* const eMaterialSwitch::NOT_CACHED = reinterpret_cast<eTexture*>(std::intptr_t(-1));

eMaterialTarget::~eMaterialTarget() = default;

namespace {

constexpr std::int32_t MODE_MASK = std::int32_t(eMaterial::BLEND_MASK);
constexpr std::int32_t ALPHA_TEST = std::int32_t(eMaterial::ALPHA_TEST);
constexpr std::int32_t UNTEXTURED = std::int32_t(eMaterial::UNTEXTURED);
constexpr std::int32_t TWO_SIDED = std::int32_t(eMaterial::TWO_SIDED);

int modeOf(std::int32_t flags) {
    return (flags & MODE_MASK) >> 1;
}

} // namespace

void eMaterialSwitch::setMaterial(eMaterial* material, int pass, eMaterialTarget& target) {
    bool same = material == _material && pass == _pass;
    target.countMaterialCall(!same);
    if (same)
        return;

    std::int32_t flags;
    if (!material) {
        target.bindWhiteTexture();
        target.clearStages();
        std::fill(std::begin(_stageTexture), std::end(_stageTexture), nullptr);
        flags = UNTEXTURED;
    } else if (pass >= material->layers.count()) {
        flags = std::int32_t(material->flags) | UNTEXTURED;
        target.bindWhiteTexture();
        _stageTexture[0] = nullptr;
    } else {
        flags = std::int32_t(material->flags);
        // The cache has five entries, so layers past the fifth are not applied.
        for (int i = 0; i < material->layers.count() && i < 5; ++i) {
            eTexture* layer = material->layers[i];
            if (_stageTexture[i] != layer) {
                if (layer)
                    target.applyLayer(i, *layer);
                _stageTexture[i] = layer;
            }
        }
        // Done after the layers, so the normal map takes stage 3 even from a fourth layer.
        if ((material->flags & eMaterial::HAS_NORMAL_MAP) && _stageTexture[3] != material->normalMap) {
            if (material->normalMap)
                target.applyLayer(3, *material->normalMap);
            _stageTexture[3] = material->normalMap;
        }
        if (material->shaderData && material->shaderData->description)
            target.applyShaderData(*material->shaderData);
    }

    // Blending with the alpha test draws as the test alone; later passes and forced blending
    // blend what is opaque.
    int mode = modeOf(flags);
    // Flags 0xA (blend and test) become 0x8. An opaque 0x9 (two-sided and test) on pass 1 becomes
    // 0x3: the test is dropped and blend set.
    if (mode == eMaterial::TM_BLEND && (flags & ALPHA_TEST))
        flags &= ~MODE_MASK;
    else if ((pass > 0 || _forceBlend) && mode == eMaterial::TM_OPAQUE)
        flags = (flags & ~MODE_MASK & ~ALPHA_TEST) | (eMaterial::TM_BLEND << 1);
    applyFlags(flags, material ? material->alphaRef : 0.0f, target);

    setMaterialState(material ? material->materialState.get() : nullptr, target);
    _material = material;
    _pass = pass;
    target.materialMadeCurrent(material);
}

void eMaterialSwitch::applyFlags(std::int32_t flags, float alphaRef, eMaterialTarget& target) {
    std::int32_t changed = _flags ^ flags;
    bool alphaTest = (flags & ALPHA_TEST) != 0;
    // The reference matters only while the test is on. The initial -1 differs from any reference
    // in 0 to 1, so the first tested material sends its own.
    bool newReference = alphaTest && alphaRef != _alphaRef;
    if (newReference)
        changed |= ALPHA_TEST;
    if (!changed)
        return;
    if (changed & TWO_SIDED)
        target.setTwoSided((flags & TWO_SIDED) != 0);
    if (changed & ALPHA_TEST) {
        // The conversion truncates: 0.5 gives 127.
        target.setAlphaTest(alphaTest, int(alphaRef * 255.0f), newReference);
        if (newReference)
            _alphaRef = alphaRef;
    }
    // Leaving before _flags is stored keeps the old flags as the base of comparison, so texturing
    // and blending bits that still differ are sent by a later call.
    if (!target.isDeviceReady())
        return;
    if (changed & UNTEXTURED)
        target.setTexturing((flags & UNTEXTURED) == 0);
    // The previous mode comes from _flags, which therefore must not be updated until after this
    // call.
    if (changed & MODE_MASK)
        target.setBlendMode(modeOf(flags), modeOf(_flags) == eMaterial::TM_OPAQUE);
    _flags = flags;
}

void eMaterialSwitch::setMaterialState(eMaterialState* state, eMaterialTarget& target) {
    if (state == _state)
        return;
    // Read before _state changes, since isLit looks at _state; the lights are then switched only
    // on a real change.
    bool wasLit = isLit();
    _state = state;
    if (state) {
        target.setSpecular(state->specular, state->shininess);
        bool lit = state->a3d != 0;
        if (lit != wasLit)
            target.setSceneLights(lit);
    } else {
        target.setSpecular(ePoint4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
        if (wasLit)
            target.setSceneLights(false);
    }
}

void eMaterialSwitch::setForceBlend(bool on, eMaterialTarget& target) {
    if (_forceBlend == on)
        return;
    _forceBlend = on;
    int mode = _material ? _material->getTranspMode() : eMaterial::TM_OPAQUE;
    // Materials with another mode draw the same either way. For opaque ones, pass -1 defeats the
    // early return in setMaterial, and a pass not yet set becomes 0.
    if (mode == eMaterial::TM_OPAQUE) {
        int pass = _pass;
        _pass = -1;
        setMaterial(_material, pass < 0 ? 0 : pass, target);
    }
}

void eMaterialSwitch::forget(eMaterial* material, eMaterialTarget& target) {
    // Setting null also clears the remembered state and stage textures, so no pointer obtained
    // through the material remains.
    if (material == _material)
        setMaterial(nullptr, 0, target);
}

void eMaterialSwitch::resetStageCache() {
    std::fill(std::begin(_stageTexture), std::end(_stageTexture), NOT_CACHED);
    // No valid pass equals -1, so even the same material goes through setMaterial again; flags,
    // state and alpha reference stay remembered.
    _pass = -1;
}

void eMaterialSwitch::beginView() {
    std::fill(std::begin(_stageTexture), std::end(_stageTexture), NOT_CACHED);
    _alphaRef = -1.0f;
}

bool eMaterialSwitch::isLit() const noexcept {
    return _state && _state->a3d;
}
