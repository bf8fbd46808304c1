// eBelka: the bar of a jump obstacle, a capsule along its x ten shorter than the bar. Its body
// rests disabled on the supports until the script says "enterHit"; the next sub-step kicks it with
// the "$hero" horse's momentum, it falls and bounces under the bar contact rule, tells its actor
// "hitGround" once per fall and goes to rest where it lies after 300 frames. The bar's length comes
// from the name of its actor's parent, "g_obstacle_<h>_<length>_<r>". Body and geom belong to the
// global world. Main thread only.
#pragma once

#include "gadgets/hero/physicable.h"

class eOde_horse;

class eBelka : public ePhysicable {
    E_CLASS(eBelka)

    // Every bar carries the same geom id (kind BELKA of owner 0): all bars share one touch word.
    static constexpr int GEOM_ID = 6;
    static constexpr float REST_RADIUS = 15.0f;
    static constexpr float THIN_RADIUS = 5.0f;
    static constexpr float REST_FRAMES = 300.0f;
    static constexpr float THIN_FRAMES = 30.0f;

    eBelka() = default;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void beforeStep(float frames, eOdeWorldBase* world) override;
    void afterStep(float frames, eOdeWorldBase* world) override;

    // The horse knocked the bar: the next sub-step kicks it, again when it is falling already.
    void enterHit();

    // The second number of a name of the form "g_obstacle_%d_%d_%d"; false for any other name.
    static bool parseBarLength(const eString& name, float& length);

    float mass = 1.0f;

    float barLength() const noexcept { return _barLength; }
    float fallFrames() const noexcept { return _fallTimer; }
    bool isHit() const noexcept { return _hit; }
    bool isGroundReported() const noexcept { return _groundReported; }
    dxBody* body() const noexcept { return _body; }
    dxGeom* capsule() const noexcept { return _capsule; }

private:
    void rest();
    void handleHit(float frames);
    void findHorse();

    dxBody* _body = nullptr;
    dxSpace* _space = nullptr;
    dxGeom* _capsule = nullptr;
    eOde_horse* _horse = nullptr;
    float _barLength = 0.0f;
    float _fallTimer = 0.0f;
    bool _hit = false;
    bool _groundReported = false;
    bool _hitHandled = true;
};
