// eFootPrints: prints and dust under up to four feet of its owner. When a foot's bone comes down
// it lays the oldest print of a ring (made once at begin) on the ground under the foot, tilted to
// the slope, restarts the foot's emitter for the kind of ground there, and notes whether the foot
// is under water. While the owner stands in water it plays its waterFX effect at the surface at a
// fixed interval. The ground kind comes from the owner's eHistory when there is one, from the
// traced triangle's material, and on "Terrain3+s_RGB" terrain from two texture layers and the
// owner's speed. Nothing is loaded while the actor walks. Main thread only.
#pragma once

#include "engine/scene/nodes/traces.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eAddFX;
class eGroup;
class eHistory;
class eNode;
class eOde_horse;
class eParticleEmiter;
class eTransform;

class eFootPrints : public Gadget {
    E_CLASS(eFootPrints)

    static constexpr int FEET = 4;
    // Emitter rows, by step surface.
    enum Row { ROW_SNOW, ROW_SAND, ROW_GRASS, ROW_WOOD, ROW_STONE, ROW_METAL, ROWS };
    // A foot lays a print when its bone comes below this height over the owner's origin.
    static constexpr float STEP_HEIGHT = 5.0f;
    // Attempts in a row this close to the last print are limited to CLOSE_ATTEMPTS.
    static constexpr float CLOSE_DISTANCE = 16.0f;
    static constexpr int CLOSE_ATTEMPTS = 3;
    static constexpr int GROUND_KIND = 56;

    eFootPrints();
    ~eFootPrints() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State*) override {}
    void update(eAnimate* animation) override;
    void restart() override;

    // The emitter row of a step surface, or -1 for a surface that plays nothing.
    static int rowOf(std::uint32_t stepSurface) noexcept;
    // The terrain rule: the row for the two layer colours (as the sampler packs them, first
    // channel in the low byte) at that speed, or -1 for none.
    static int terrainRow(std::uint32_t layer4, std::uint32_t layer3, float speed, bool inWater) noexcept;

    eParticleEmiter* loadParticle(const eString& name, eNode* parent);
    void playSurfaceParticle(std::uint32_t stepSurface, int foot);
    // Whether water lies above the node (within 128), and where.
    bool traceWater(eNode* node, ePoint3& waterPoint);
    void emitParticles(int foot);
    void checkFeet();
    void updateWaterFX();
    void detachPrints();
    int getUnderWaterCount();

    static int meta(eObject* object, eMsg* msg);

    eArray<eRef<eTransform>> prints;
    eString boneName[FEET];
    eString meshName{"footPrint.ar"};
    std::int32_t numPrints = 20;
    eTransform* bones[FEET] = {};
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float timeFire = 1.0f;
    std::int32_t nextPrint = 0;
    eTransform* waterMarks[FEET] = {};
    eVerticalTrace waterTrace;
    eRef<eParticleEmiter> emitters[ROWS][FEET];
    eString grassParticleName;
    eString woodParticleName;
    eString stoneParticleName;
    eString snowParticleName;
    eString metalParticleName;
    eString sandParticleName;
    bool canUseHistory = true;
    eHistory* history = nullptr;
    float prevHeight[FEET] = {-100.0f, -100.0f, -100.0f, -100.0f};
    std::uint8_t underWater[FEET] = {};
    Gadget* waterFX = nullptr;
    ePoint3 lastPrintPos{0.0f, 0.0f, -1e12f};
    std::int32_t closePrints = 0;
    eGroup* printGroup = nullptr;
    float waterTimer = 0.0f;
    eOde_horse* horse = nullptr;
};
