// eButterflies: fills a zone around its actor with butterflies that loop around the zone's
// centre, bob, flee from the hero (or a chosen node), land after a while and take off again when
// disturbed. Butterflies far from the viewer fade out and are switched off; with the viewer far
// from the whole zone the gadget does no work. The butterflies are made at begin as children of
// the gadget's actor (which owns them; they stay when the gadget ends) and drawn their start state
// right away, as the scene launches. The count made at begin holds for the gadget's life. Main
// thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <functional>

class eNode;
class eTransform;

class eButterflies : public Gadget {
    E_CLASS(eButterflies)

    enum : int { FLYING = 0, LANDED = 1, LANDING = 2, TAKING_OFF = 3 };

    struct Butterfly {
        eTransform* actor = nullptr;
        ePoint3 velocity{0.0f, 0.0f, 0.0f};
        int state = FLYING;
        float phase = 0.0f;
        float timer = 0.0f;
        float ground = 0.0f;
        float scale = 1.0f;
    };

    // The viewer farther than this beyond the zone's radius leaves the butterflies alone.
    static constexpr float IDLE_DISTANCE = 8000.0f;
    // The fade from the viewer: from FADE_START on, over FADE_LENGTH.
    static constexpr float FADE_START = 5000.0f;
    static constexpr float FADE_LENGTH = 3000.0f;
    static constexpr float DISTURBED = 0.04f;

    // Builds one butterfly actor from its script; the program's own loads it through the resource
    // cache. Tests put in one that builds in memory.
    using Maker = eRef<eNode> (*)(const char* path);
    static void setMaker(Maker maker);
    // The ground height under a point; the program's own traces the actor's colliders.
    using GroundProbe = std::function<float(const ePoint3&)>;
    void setGroundProbe(GroundProbe probe) { _ground = std::move(probe); }

    eButterflies();
    ~eButterflies() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;

    // Draws every butterfly's start state (the scene's launch).
    void reset();
    // One update with a frame step of dt frames, the viewer at v.
    void step(float dt, const ePoint3& viewer);

    // Script interface.
    void setAvatarOverride(eTransform* node);
    void activate();

    int count() const noexcept { return _records.count(); }
    const Butterfly& butterfly(int i) const noexcept { return _records[i]; }
    bool isWaiting() const noexcept { return _waiting; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    float liveZoneRadius = 2000.0f;
    eString actorName;
    int numButterflies = 50;
    bool waitForEvent = false;
    float scale = 1.0f;

private:
    void spawn();
    float groundHeight(const ePoint3& at);

    eArray<Butterfly> _records;
    eNode* _target = nullptr;
    int _cursor = 0;
    bool _waiting = false;
    GroundProbe _ground;
};
