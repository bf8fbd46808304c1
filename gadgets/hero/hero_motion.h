// eHeroMotion: the part of an actor's motion history that the movement gadgets read and write
// during the hero frame: the surface kinds under and above the actor, the environment flags, the
// velocity kept on the actor, the rotation rates, the shape and detection properties, and the
// placement services (ground-and-ceiling trace, the carry of a moving ground, the ground node and
// the end-of-frame surface events). The motion history gadget derives from it; the movement
// gadgets find it among the actor's gadgets. Main thread only.
#pragma once

#include "engine/world/surface_material.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"

#include <cstdint>

class eNode;

// What a vertical trace through a point finds; a kind of -1 is nothing (the point is then the
// segment's end, the normal pointing back along it).
struct eGroundAndCeiling {
    std::int32_t ceilingKind = -1;
    ePoint3 ceilingPoint{0.0f, 0.0f, 0.0f};
    ePoint3 ceilingNormal{0.0f, 0.0f, -1.0f};
    std::int32_t groundKind = -1;
    ePoint3 groundPoint{0.0f, 0.0f, 0.0f};
    ePoint3 groundNormal{0.0f, 0.0f, 1.0f};
    eNode* groundMesh = nullptr;
    std::int32_t groundTriangle = -1;
};

class eHeroMotion {
public:
    // Environment flags.
    static constexpr std::uint32_t UNDER_KILL_WATER = 1;
    static constexpr std::uint32_t UNDER_GIRAFFE_WATER = 2;
    static constexpr std::uint32_t IN_WATER = 4;
    static constexpr std::uint32_t PRECIPICE_FALL = 8;
    static constexpr std::uint32_t AT_EDGE = 32;
    static constexpr std::uint32_t HURT_OBJECT_WALL = 512;
    static constexpr std::uint32_t HURT_LAVA_WALL = 1024;
    static constexpr std::uint32_t KILL_OBJECT_WALL = 2048;

    // The ground kinds that mean no ground.
    static bool isNoGround(std::int32_t kind) noexcept { return kind == -1 || kind == -4 || kind == -5; }

    // A destroyable ground is stored as normal ground.
    void setGroundKind(std::int32_t kind) noexcept {
        groundType = std::uint32_t(kind) == eSurfaceMaterial::DESTROYABLE_FLAG ? 0 : kind;
    }
    void setCeilingKind(std::int32_t kind) noexcept { ceilType = kind; }
    void addEnvFlags(std::uint32_t bits) noexcept { envState |= bits; }
    bool isEnvFlagSet(std::uint32_t bits) const noexcept { return (envStatePrev & bits) != 0; }

    virtual void traceGroundAndCeiling(const ePoint3& at, eNode* ignored, eGroundAndCeiling& out) = 0;
    // Moves and turns srp with the ground the actor stood on (moving platforms).
    virtual void carryWithGround(eSRP& srp) = 0;
    // The current ground node becomes the previous one.
    virtual void beginGroundFrame(eNode* node) = 0;
    virtual void setGroundNode(eNode* node) = 0;
    virtual eNode* groundNode() const = 0;
    // Turns this frame's changes of kinds and flags into messages to the actor.
    virtual void emitSurfaceEvents() = 0;

    std::uint32_t envStatePrev = 0;
    std::uint32_t envState = 0;
    std::int32_t groundType = -1;
    std::int32_t ceilType = -1;
    eSurfaceMaterial groundMaterial;
    // The velocity kept on the actor, in units per frame.
    ePoint3 motion{0.0f, 0.0f, 0.0f};
    float yawRate = 0.0f;
    float pitchRate = 0.0f;
    float rollRate = 0.0f;
    bool stuck = false;
    bool stepBlocked = false;
    bool dirty = false;
    bool skipWater = true;
    bool skipHurtObject = false;
    bool isSwimming = false;
    float detectWaterStart = 0.0f;
    float detectWaterEnd = 110.0f;
    float ceilingHeight = 70.0f;
    float actorHeight = 100.0f;
    float lowerConeH = 25.0f;
    float upperConeH = 20.0f;
    float cyliderH = 55.0f;
    float traceH = 15.0f;
    float shapeR = 30.0f;
    float shapeHeight = 0.0f;

protected:
    eHeroMotion() = default;
    ~eHeroMotion() = default;
};
