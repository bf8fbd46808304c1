// eTrialEffectGadget draws a short-lived trail behind its actor after "startTrial": a textured
// pair of crossed strips from where the actor started to where it is, widening and fading out
// over eight time units (eEnemyBulletModyfier builds and moves the strips). The first update draws
// it fully faded, so nothing shows before there is a direction. All trails of a scene hang in the
// group "$trialEffectGroup". Main thread only.
#pragma once

#include "engine/scene/nodes/modifier.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eGeoSet;
class eGroup;
class eTriMesh;

class eEnemyBulletModyfier : public eModifier {
public:
    // The two strips (8 vertices) given to the mesh, with this modifier on it.
    void init(eTriMesh* mesh, float halfWidth);
    void apply(eGeoSet* geoSet) override;
    bool sharesGeometry() const override { return false; }

    float w = 0.0f;
    float initialW = 0.0f;
    ePoint4 p1;
    ePoint4 p2;
    float c = 0.0f;
};

class eTrialEffectGadget : public Gadget {
    E_CLASS(eTrialEffectGadget)

    // Time units a trail lives.
    static constexpr float LIFE = 8.0f;

    eTrialEffectGadget();
    ~eTrialEffectGadget() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool wantsScriptUpdate() override { return true; }

    // The mesh and its modifier, without a texture (begin adds it).
    void makeTrail();
    void startTrial();
    void stopTrial();
    // One step of dt time units.
    void advance(float dt);

    static int meta(eObject* object, eMsg* msg);

    eRef<eEnemyBulletModyfier> modifier;
    eRef<eTriMesh> mesh;
    ePoint3 start{0.0f, 0.0f, 0.0f};
    ePoint3 end{0.0f, 0.0f, 0.0f};
    eString textureName;
    bool running = false;
    std::int32_t count = 0;
    float elapsed = 0.0f;
    eRef<eGroup> group;
};
