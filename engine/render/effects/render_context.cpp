/*
 * Switches the current effect, saves and restores the emulation state together with the device
 * state, and keeps inverses until their matrix changes. pushState and popState move two stacks in
 * step, one of state copies and one of device blocks. A block may have been released and nulled in
 * between; popState then restores the emulation state only.
 */
#include "engine/render/effects/render_context.h"

#include "engine/render/device/gfx_device.h"
#include "engine/render/effects/effect.h"
#include "engine/render/effects/matrix_ops.h"

#include <cstring>

const eMatrix4 eRenderContext::IDENTITY = eMatrix4::identity();

namespace {

eFrameTargetLink theBackBuffer;

} // namespace

eFrameTargetLink::~eFrameTargetLink() = default;

void eFrameTargetLink::beginFrameTarget() {}

eFrameTargetLink& eRenderContext::frameTarget() const noexcept {
    return _frameTarget ? *_frameTarget : theBackBuffer;
}

const eMatrix4& eRenderContext::KeptInverse::of(const eMatrix4& matrix) {
    // Compares bytes, not values: an unchanged matrix that holds a NaN still counts as the same.
    if (!valid || std::memcmp(source.m, matrix.m, sizeof source.m) != 0) {
        source = matrix;
        matrixInverse(inverse, matrix);
        valid = true;
    }
    return inverse;
}

eRenderContext::~eRenderContext() {
    state.effect = nullptr;
    _stateStack.clear();
}

void eRenderContext::setCurrentEffect(eEffect* effect, bool autoBegin) {
    if (effect != state.effect.get()) {
        // Has to come before the assignment below, while state.effect still refers to the effect
        // that holds the pass.
        if (state.effect)
            state.effect->endPassIfOpen();
        state.lastTechnique = NO_TECHNIQUE;
    }
    state.autoBegin = autoBegin ? 1 : 0;
    state.effect = effect;
}

void eRenderContext::pushState() {
    // Starts as null and is pushed even if the device fills in nothing, so both stacks stay
    // equally deep.
    eGfxStateBlock* block = nullptr;
    device->createStateBlock(gfx::STATEBLOCK_ALL, &block);
    _stateBlocks.push_back(block);
    _stateStack.push_back(state);
}

void eRenderContext::popState() {
    if (_stateStack.empty())
        return;
    state = _stateStack.back();
    // A block that device loss released has nothing to restore.
    if (eGfxStateBlock* block = _stateBlocks.back()) {
        block->apply();
        block->release();
    }
    _stateBlocks.pop_back();
    _stateStack.pop_back();
}

void eRenderContext::releaseStateBlocks(bool forget) {
    for (eGfxStateBlock*& block : _stateBlocks)
        releaseAndNull(block);
    if (forget)
        _stateBlocks.clear();
}
