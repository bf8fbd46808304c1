// eMirrorActor: draws its actor a second time, mirrored in the plane y = 240, through a draw
// proxy it places right after the actor in the actor's parent. The proxy belongs to the scene;
// it points at this gadget, which clears that link when it ends so the proxy never draws through
// a gadget that has gone. Main thread only.
#pragma once

#include "lang/math/srp.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"
#include "ui/draw_proxy.h"

class eMirrorActor : public Gadget, public eDrawProxyTarget {
    E_CLASS(eMirrorActor)

    // Draw passes 1 and 2.
    static constexpr std::uint32_t PROXY_DRAW_PASSES = 0x30000000;
    // Twice the height of the mirror plane.
    static constexpr float MIRROR_Y = 480.0f;

    eMirrorActor();
    ~eMirrorActor() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void draw(eSceneDraw& context) override;

    // The transform the mirrored copy is drawn with, from the owner's world transform.
    static eSRP mirrored(const eSRP& world);

    eDrawProxy* proxy() const noexcept { return _proxy.get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    eRef<eDrawProxy> _proxy;
};
