// The full-screen operations of the effects: eFSSprite, a coloured overlay over the whole UI
// screen whose opacity is its "alpha" (times the process-wide fade the UI manager drives), and
// eFSMB, whose "alpha" is the renderer's motion-blur strength while it runs. Main thread only.
#pragma once

#include "engine/material/material.h"
#include "lang/ref.h"
#include "ui/fs_op.h"

#include <cstdint>

// "-nofss": no full-screen sprite ever draws.
extern bool noFullScreenSprites;
// Multiplies every full-screen sprite's opacity; 1 after any sprite's restart.
extern float fullScreenSpriteFade;

// The draw-switch bit that lets full-screen sprites draw (on by default).
constexpr std::uint32_t DRAW_SWITCH_FULL_SCREEN_SPRITES = 0x40;

class eFSSprite : public eFSOp {
    E_CLASS(eFSSprite)

    // Gadget name "fsSprite", UI priority 75, a two-sided untextured material.
    eFSSprite();

    // The material's transparency becomes blendMode.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    // Enabled again, and the process-wide fade back at 1.
    void restart() override;
    // A rectangle one unit beyond every edge of the UI screen, in the colour at "alpha" times the
    // fade; nothing while disabled, under "-nofss", with the draw switch off or at "alpha" 0.
    void draw(eDrawContext* context) override;

    // "disableFx", "enableFx", "TM_BLEND", "TM_ADDITIVE", "blendMode"; "-nofss" on "parseOption".
    static int meta(eObject* object, eMsg* msg);

    eRef<eMaterial> material{new eMaterial};
    std::uint8_t disabled = 0;
    std::int32_t blendMode = eMaterial::TM_BLEND;
};

class eFSMB : public eFSOp {
    E_CLASS(eFSMB)

    // Gadget name "fsmb".
    eFSMB();
    ~eFSMB() override;

    // Becomes the motion-blur strength source at strength 0.
    Actor* begin(Actor* owner, State* state) override;
    // Stops being the source (another motion-blur gadget that began since stays the source).
    void end(Actor* owner, State* state) override;
    void draw(eDrawContext*) override {}

    static int meta(eObject* object, eMsg* msg) { return eFSOp::meta(object, msg); }
};

// Lets the UI manager's fade drive fullScreenSpriteFade.
void installFullScreenSpriteFade();
