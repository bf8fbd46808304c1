// eBillboard: a transform whose rotation turns its subtree towards the camera, again for each
// view drawn: upright billboards turn about the vertical axis only, screen-aligned ones face the
// screen. Position and scale come from the local transform and the parents. The debug key 'R'
// makes billboards plain transforms; draw switch 0x20 off hides them (they still update).
#pragma once

#include "engine/scene/core/transform.h"

class eBillboard : public eTransform {
    E_CLASS(eBillboard)

    // The archive version from which the screen-aligned byte is stored.
    static constexpr int SCREEN_ALIGNED_VERSION = 87;

    eBillboard() = default;
    explicit eBillboard(const eString& name, eGroup* parent = nullptr) : eTransform(name, parent) {}
    eBillboard(const eBillboard& source, eCloner& cloner);

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eBillboard(*this, cloner); }
    // Faces the application's observer; without one it is a plain transform.
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void drawNode(eSceneDraw& context) override;
    // Faces the observer of the view being drawn.
    void applyLocalTransform(eSceneDraw& context) override;

    bool isScreenAligned() const noexcept { return _screenAligned != 0; }
    void setScreenAligned(bool on) noexcept { _screenAligned = on ? 1 : 0; }

    static int meta(eObject* object, eMsg* msg) { return eTransform::meta(object, msg); }

private:
    std::uint8_t _screenAligned = 0;
};
