// Ripples on the water around an actor, and splashes.
//
// eWaterCircle is a pool of ripple meshes made once: spawning pops an idle ripple and only moves,
// scales and enables it; a living ripple grows, spins and fades in the second half of its life.
//
// eWaterCircles ripples around its owner's bone (or the position its eHistory keeps) and, on
// "splash", plays a splash effect, an animated splash object, two bursts of ripples and a sound.
// All gadgets of a scene share one table of SLOTS splash slots, built by the first gadget to
// begin: a gadget takes a free slot at its first splash and gives it back when its ripples have
// died, at restart, and when it ends or is destroyed holding it. A sixth simultaneous splash
// finds no slot and does nothing. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eGroup;
class eHistory;
class eScene;
class eNode;
class eTransform;

class eWaterCircle {
public:
    eWaterCircle() = default;
    eWaterCircle(const eWaterCircle&) = delete;
    eWaterCircle& operator=(const eWaterCircle&) = delete;
    ~eWaterCircle();

    // n copies of the first tri-mesh of the object archive (folder "objects/") and the template
    // itself, all hidden under group. A name that holds no tri-mesh is fatal, naming the file.
    void fill(const char* name, int n, eGroup* group);
    // A ripple at position when spawn is set and the clock moved by more than spawnInterval since
    // the last attempt; then every living ripple ages by dt.
    void update(float t, float dt, const ePoint3& position, const eQuat& rotation, bool spawn);
    // Every ripple idle and hidden, also at restart.
    void clear();
    void release();
    void setParams(float start, float growth, float life, float interval) noexcept {
        startScale = start;
        scaleGrowth = growth;
        lifeTime = life;
        spawnInterval = interval;
    }
    bool hasLiving() const noexcept { return !activeList.empty(); }

    eArray<eRef<eTransform>> circles;
    std::vector<float> ages;
    std::vector<int> freeList;
    std::vector<int> activeList;
    eRef<eGroup> group;
    float lastSpawnTime = 0.0f;
    float startScale = 0.5f;
    float scaleGrowth = 2.5f;
    float lifeTime = 30.0f;
    float spawnInterval = 1.0f;
};

class eWaterCircles : public Gadget {
    E_CLASS(eWaterCircles)

    static constexpr int SLOTS = 5;

    eWaterCircles();
    ~eWaterCircles() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State*) override {}
    void update(eAnimate* animation) override;
    void restart() override;

    // "splash" (node null: at the owner) and "splashAtBone"; the handler's answer.
    int splash(eNode* node);
    void playSplashSound();
    // The splash volume heard at that distance from the listener, before the emitter's factor.
    static float splashVolume(float distance) noexcept;
    void updateAt(float t, float dt);

    // The shared table's pools, for the tests and the scene dump.
    static eWaterCircle& continuousPool(int slot);
    static eWaterCircle& smallPool(int slot);
    static eWaterCircle& bigPool(int slot);
    static eGroup* slotGroup(int slot);
    static eTransform* splashHolder(int slot);
    static eNode* splashPivot(int slot);
    static int freeSlotCount();

    static int meta(eObject* object, eMsg* msg);

    bool splashAtBoneOnly = false;
    eRef<eGroup> waterGroup;
    eString boneName{"Undefined bone i eWaterCircles habdler"};
    std::int32_t numCircles = 32;
    eNode* bone = nullptr;
    bool rippling = false;
    bool smallBurst = false;
    float smallBurstLeft = 0.0f;
    bool bigBurst = false;
    float bigBurstLeft = 0.0f;
    ePoint3 splashPos{0.0f, 0.0f, 0.0f};
    bool initialised = false;
    bool playSound = false;
    std::int32_t slot = -1;
    ePoint3 lastPos{0.0f, 0.0f, 0.0f};
    float zOffset = 0.0f;
    float splashAge = 0.0f;
    float bigCirclesTime = 80.0f;
    float bigCirclesScale = 1.0f;
    float smallCirclesTime = 40.0f;
    float smallCirclesScale = 1.0f;
    Gadget* history = nullptr;
    eString waterSplashName{"water_splash.ar"};

private:
    void buildTable(eScene* scene);
    void refreshBursts();
    void giveBackSlot();
};
