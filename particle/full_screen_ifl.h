// eEFullScreenIFL: an animated image list faded over the whole screen. "start" fades it in,
// "stop" fades it out; it draws through an eDrawProxy "iflFullScreenEffect" in the user
// interface's branch, and nothing while it is nearly transparent. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "ui/draw_proxy.h"

#include <cstdint>

class eIfl;

class eEFullScreenIFL : public Gadget, public eDrawProxyTarget {
    E_CLASS(eEFullScreenIFL)

    // Opacity steps per frame of the actor's time.
    static constexpr float FADE_IN = 0.03f;
    static constexpr float FADE_OUT = 0.1f;
    // At or below it nothing is drawn.
    static constexpr float INVISIBLE = 0.05f;

    eEFullScreenIFL() = default;
    ~eEFullScreenIFL() override;

    // The proxy in the interface's branch and the list loaded blended and clamped.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    // The list's image of speed x the context's time over the screen at the strength.
    void draw(eSceneDraw& context) override;

    void start() { running = 1; }
    void stop() { running = 0; }

    static int meta(eObject* object, eMsg* msg);

    eString iflName{"undefined.tga"};
    float speed = 1.0f;
    eRef<eIfl> imageList;
    std::uint8_t running = 0;
    float strength = 0.0f;
    eRef<eDrawProxy> proxy;
};
