// Animated billboards: camera-facing quads textured with a flip-book (an image-file list), placed in
// great numbers. Each placement is an eAnimBillboardProxy that, when drawn, records its view-space
// position on the shared eAnimBillboardTarget; the external-reference manager draws every target of
// the pass at the end of its own draw, one quad per recorded instance. Opaque targets (mode 0) are
// drawn in pass 1 unsorted, the others in pass 2: mode 1 back to front, mode 2 unsorted. The
// instance array grows with the instances recorded. Main thread only.
#pragma once

#include "engine/material/ifl.h"
#include "engine/scene/core/node.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eSceneDraw;

class eAnimBillboardTarget : public eRefCounter {
    E_CLASS(eAnimBillboardTarget)

    // One recorded instance: the view-space centre and the uniform scale of the proxy.
    struct Instance {
        float x, y, z, scale;
    };

    eAnimBillboardTarget() = default;

    // mode (1 byte), the list's file name, the centre and the two half sizes.
    void serialize(Archive& archive) override;

    // The instance array sized for the registered proxies, the list loaded with the mode as
    // transparency, clamped addressing.
    void prepare();
    // Records the centre seen through the top of the context's matrix stack.
    void addInstance(eSceneDraw& context);
    // One quad per recorded instance with the list's material of the context's time (mode 1: the
    // farthest first); the record is emptied.
    void draw(eSceneDraw& context);

    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    ePoint3 centre = ePoint3(0.0f, 0.0f, 0.0f);
    std::int16_t proxyCount = 0;
    // Wider than the proxy count: the record grows past the registered proxies.
    std::int32_t queued = 0;
    std::vector<Instance> instances;
    eIfl ifl;
    eString name;
    std::uint8_t mode = 1;
    std::uint8_t registered = 0;
};

class eAnimBillboardProxy : public eNode {
    E_CLASS(eAnimBillboardProxy)

    // Flag 0x200 on a proxy: it has registered its target.
    static constexpr std::uint32_t TARGET_REGISTERED = 0x200;

    // Drawn in the opaque pass only.
    eAnimBillboardProxy();
    // Shares the target; the copy registers it again when its scene begins.
    eAnimBillboardProxy(const eAnimBillboardProxy& source, eCloner& cloner);
    ~eAnimBillboardProxy() override;

    // The node's form, then the target as an object reference (shared targets stay shared).
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eAnimBillboardProxy(*this, cloner); }
    void draw(eSceneDraw& context) override;
    // The target's centre with the quad's half diagonal as radius; empty without a target.
    void computeBound() override;
    // Registers the target once; the proxy itself is not entered among the scene's objects.
    void registerObject() override;

    eAnimBillboardTarget* getTarget() const noexcept { return _target; }
    void setTarget(eAnimBillboardTarget* target);

    // Live proxies.
    static std::int32_t liveCount() noexcept;

    static int meta(eObject* object, eMsg* msg);

private:
    eRef<eAnimBillboardTarget> _target;
};

// The pass lists: 0 holds the opaque targets (mode 0), 1 the others; a target joins with its first
// proxy and counts every proxy.
void registerAnimBillboardTarget(eAnimBillboardTarget* target);
const std::vector<eRef<eAnimBillboardTarget>>& animBillboardTargets(int list);
void prepareAnimBillboardTargets();
// The list of the context's pass (1 when the required flags hold the blended pass, else 0).
void drawAnimBillboardTargets(eSceneDraw& context);
// Releases every target of both lists (level unload).
void clearAnimBillboardTargets();
