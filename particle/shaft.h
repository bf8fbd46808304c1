// eShaft: the electric weapon of the multiplayer minigames, carried by a hero. While active it
// throws short-lived bolts (eOneShaft): four small ones crackle around the hero, strike bolts hit
// the other heroes in range that the hero can see (each told "shaftTouching" once, the carrier
// "shaftAttack"), and small animals in range die by the electricity. Strikes at one hero stop
// after STRIKE_LIMIT seconds and its touching flag resets after TOUCH_RESET. Every draw comes
// from the engine's shared generator. Runs after every world sub-step. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "particle/one_shaft.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eALBox;
class eGroup;
class eMaterial;

class eShaft : public Gadget, public ePostUpdateCallback {
    E_CLASS(eShaft)

    static constexpr int MAX_PLAYERS = 8;
    static constexpr int SMALL_BOLTS = 4;
    static constexpr int BOLTS = 24;
    static constexpr int STRIKE_SEGMENTS = 20;
    // Small bolts start only while more than this is left; "deactivate" leaves at most this.
    static constexpr float WIND_DOWN = 20.0f;
    static constexpr float STRIKE_LIMIT = 40.0f;
    static constexpr float TOUCH_RESET = 60.0f;
    static constexpr float SIGHT_RAISE = 64.0f;
    static constexpr int TRACE_KIND = 56;
    static constexpr const char* MODEL = "particle//fx//electricity.ar";

    eShaft();
    ~eShaft() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void restart() override;
    void onPostUpdate() override;

    // The 24 bolts with the material and the end effect (may be null), in the shafts group.
    void makeBolts(eMaterial* material, eNode* effect);
    void activate(bool toTheSky);
    void deactivate();
    // One post-update dt long.
    void step(float dt);

    // The distance from `from` towards `to` before something blocks it (the whole distance when
    // nothing does), through the extra box's colliders.
    virtual float tracedDistance(const ePoint3& from, const ePoint3& to);
    // The actors the shaft kills this update: animals in hurtRange of the owner.
    virtual void findVictims(std::vector<Actor*>& out);

    static int meta(eObject* object, eMsg* msg);

    std::vector<eRef<eOneShaft>> bolts;
    std::vector<std::vector<eNode*>> boneLists;
    std::vector<Actor*> victims;
    float cooldown[MAX_PLAYERS] = {};
    bool touching[MAX_PLAYERS] = {};
    float touchTime[MAX_PLAYERS] = {};
    eString textureName{"particle//textures//shaft.bmp"};
    Gadget* extraAlbox = nullptr;
    std::int32_t active = 0;
    float remaining = -1.0f;
    float idleTimer = 0.0f;
    float hurtRange = 300.0f;
    float freeShaftRange = 300.0f;
    float shaftTime = 400.0f;
    eRef<eGroup> shaftsGroup;
    eString bonesToAttach;
    std::int32_t numSegmentsSmallShaft = 12;
    bool isPotionShaft = false;
    bool skyMode = false;
    std::int32_t ownSlot = 0;

private:
    void buildBoneLists();
    // The nodes below root named in the list (separated by ';'); a missing one is fatal.
    std::vector<eNode*> nodesNamed(Actor* root, const char* const* names, int count);
    eNode* randomNode(int slot);
    eOneShaft* firstFreeStrikeBolt();
    // A small bolt's free end: false when the trace is too short or meets nothing.
    bool freeTarget(eNode*& from, ePoint3& end);
    void placeSmallBolts(float dt);
    void strikeAnimals();
    void strikeHeroes(float dt);
    eALBox* traceBox() const;

    bool _registered = false;
};
