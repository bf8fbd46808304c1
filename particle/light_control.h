// eLightControl: the day light of a level. It takes over the animated multipliers of six named
// lights, evaluates them at one day time every frame and scales each light's colours by its
// multiplier; from the master ambient light it derives the night ratio that blends the fog toward
// the night fog colour, and it publishes the level's ambient colour (both through the draw
// context's light tint, from begin to end). The owner's animation is put at the same day time.
// "-day" fixes the day time at mid-day. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eLight;
template <class K>
class eLeafCtrl;
struct eFloatKey;

// How light the day is; the light control answers it.
class eDaytimeState {
public:
    // 1 at full day, 0 where the master multiplier is at its start value.
    virtual float getDaylight() = 0;
    // The master curve's slope at the day time (per unit of its segment).
    virtual float getDaylightRate() = 0;

protected:
    ~eDaytimeState() = default;
};

// "-day": the day time is always half the source period.
extern bool dayLightFixed;
// The day clock in seconds; nothing advances it, so the day stays at its middle.
extern float dayClockSeconds;

// The derivative of the key curve with respect to the segment parameter at frame t: 0 with fewer
// than two keys or where a holding out-of-range mode applies; repeating modes wrap t into the keys;
// at or past the last key the last key's out-tangent.
float keyCurveRate(const eLeafCtrl<eFloatKey>& ctrl, float t);

class eLightControl : public Gadget, public eDaytimeState {
    E_CLASS(eLightControl)

    enum Record {
        MASTER_AMBIENT,
        GROUND_AMBIENT,
        MASTER_PROXY_DIFFUSE,
        SECONDARY_PROXY_DIFFUSE,
        SKY_AMBIENT_1,
        SKY_AMBIENT_2,
        RECORD_COUNT
    };

    struct LightRecord {
        ePoint4 baseAmbient{0.0f, 0.0f, 0.0f, 0.0f};
        ePoint4 baseDiffuse{0.0f, 0.0f, 0.0f, 0.0f};
        eRef<eCtrl<float>> multiplier;
        eLight* light = nullptr;
        float current = 0.0f;
    };

    eLightControl() = default;

    // Takes the found lights' multipliers over; a master ambient light without a key controller
    // that starts negative is fatal.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;

    float getDaylight() override;
    float getDaylightRate() override;

    // The day time in controller frames.
    float dayTime() const;

    static int meta(eObject* object, eMsg* msg);

    eLight* treesAddLight = nullptr;
    eString treesLightAddName;
    float treesAddInitial = 0.0f;
    eLight* treesMulLight = nullptr;
    eString treesLightMulName;
    std::uint32_t fogColorNight = 0xFF000066;
    float masterInitial = 0.0f;
    float targetPeriod = 9000.0f;
    float sourcePeriod = 1000.0f;
    LightRecord records[RECORD_COUNT];
    // The records' light paths, in record order.
    eString lightNames[RECORD_COUNT];
    std::uint8_t verbose = 0;

private:
    eLight* resolveLight(const char* property, const eString& path);
    void reportAnimatedLights();
};
