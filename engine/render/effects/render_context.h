// eRenderContext: what the effects and the GL-style layer below the renderer need of it, handed
// down instead of reached through the renderer: the device, the effect pool, the fixed-function
// emulation state (this is its one owner) with the stack of saved copies and device state blocks
// behind glPushAttrib, the emulation effect, the view matrix of the camera being drawn, the
// statistics record that draws count into, the effect of the current material, and what the
// frame's first clear draws into. The renderer owns exactly one and fills it as its device comes
// and goes; the draw context points it at its view, its statistics and its material's effect.
// Main thread only.
#pragma once

#include "engine/render/effects/render_state.h"
#include "lang/math/matrix4.h"

#include <cstdint>
#include <vector>

class eEffect;
class eFXFFPEmulator;
class eFxPool;
class eGfxDevice;
class eGfxStateBlock;

// Counters of what was drawn, by index.
struct DrawStats {
    static constexpr int PRIMITIVES = 1;
    static constexpr int POSITION_TRIANGLES = 5;
    static constexpr int SET_MATERIAL_CALLS = 6;
    static constexpr int MATERIAL_CHANGES = 7;
    static constexpr int INDEXED_DRAWS = 10;
    static constexpr int NON_INDEXED_DRAWS = 11;
    static constexpr int IMMEDIATE_DRAWS = 13;
    static constexpr int IMMEDIATE_BATCHES = 14;
    static constexpr int COUNTERS = 15;

    std::int32_t counters[COUNTERS];
};

// What the frame's first clear asks of the renderer above this layer before it clears: to point
// the device at what the frame draws into (the renderer's colour buffer while it post-processes).
// The renderer installs itself in its context; by default the frame draws into the back buffer.
class eFrameTargetLink {
public:
    virtual ~eFrameTargetLink();
    virtual void beginFrameTarget();
};

class eRenderContext {
public:
    eRenderContext() = default;
    ~eRenderContext();
    eRenderContext(const eRenderContext&) = delete;
    eRenderContext& operator=(const eRenderContext&) = delete;

    // Makes an effect current; when it changes, a pass the previous one held open is closed and
    // the technique last set is forgotten.
    void setCurrentEffect(eEffect* effect, bool autoBegin);
    // glPushAttrib / glPopAttrib: a device state block captured with a copy of the emulation
    // state, and the last one restored and released.
    void pushState();
    void popState();
    // The pushed state blocks released (before a device reset: nothing is left to restore) or,
    // with forget, their list emptied as well (the device goes).
    void releaseStateBlocks(bool forget);
    // What glPushAttrib saved: copies of the emulation state and the device's blocks (null once
    // released).
    int savedStateCount() const noexcept { return int(_stateStack.size()); }
    const std::vector<eGfxStateBlock*>& savedStateBlocks() const noexcept { return _stateBlocks; }

    const eMatrix4& viewMatrix() const noexcept { return view ? *view : IDENTITY; }
    // The inverses of the view and of the state's model-view matrix, worked out again only when
    // their matrix has changed (the identity for a singular one).
    const eMatrix4& inverseView() { return _inverseView.of(viewMatrix()); }
    const eMatrix4& inverseWorldView() { return _inverseWorldView.of(state.worldView); }
    void count(int counter, int n = 1) noexcept {
        if (stats && *stats)
            (*stats)->counters[counter] += n;
    }

    eGfxDevice* device = nullptr;
    eFxPool* effectPool = nullptr;
    eRenderState state;
    eFXFFPEmulator* ffpEffect = nullptr;
    // The camera's view: the bottom entry of the draw context's stack (null: the identity).
    const eMatrix4* view = nullptr;
    // The draw context's current statistics record, which it switches while it flushes instance
    // batches (null: nothing is counted).
    DrawStats* const* stats = nullptr;
    // The effect of the current material's shader data; null draws immediate primitives with
    // the emulation effect.
    eEffect* materialEffect = nullptr;
    // The installed link, or the one that leaves the device drawing into the back buffer.
    eFrameTargetLink& frameTarget() const noexcept;
    // Not owned; null goes back to the back buffer.
    void setFrameTargetLink(eFrameTargetLink* link) noexcept { _frameTarget = link; }

private:
    static const eMatrix4 IDENTITY;

    struct KeptInverse {
        eMatrix4 source;
        eMatrix4 inverse;
        bool valid = false;
        const eMatrix4& of(const eMatrix4& matrix);
    };
    KeptInverse _inverseView;
    KeptInverse _inverseWorldView;

    std::vector<eRenderState> _stateStack;
    std::vector<eGfxStateBlock*> _stateBlocks;
    eFrameTargetLink* _frameTarget = nullptr;
};
