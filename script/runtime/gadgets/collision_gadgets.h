// Collision gadgets: a scripted actor's collision shapes. eCollision is the base: it joins
// its owner's list of collision gadgets at begin (through which intersection queries reach it),
// turns the hits reported in a frame (markHit) into the owner's "heroTouch"/"heroUntouch"
// events at the next update, and answers the statuses of the current and previous frame's
// hits. eCollisionSphere and eCollisionCylinder sit on a bone (default "Kolizja", else the
// owner) with an offset and can test themselves against the world ("isect"). eCollisionMesh
// is a triangle mesh of the owner's model, chosen at begin by name prefix among the meshes with
// an AABB tree; queries skip that mesh in the scene and test it only through the gadget.
// eTurnCollisionOff and eSetCollisionFlags change the no-collide flags of the owner's nodes
// when it begins. None of them is replicated. Main thread only.
#pragma once

#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eIsectAction;
class eNode;

class eCollision : public Gadget, public eCollisionShape {
    E_CLASS(eCollision)

    static constexpr std::uint8_t HIT_NORMAL = 0x01;
    static constexpr std::uint8_t HIT_ATTACK = 0x02;

    Actor* begin(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void onStateLeave(State* left) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;
    bool isReplicated() const override { return false; }

    // The world position of the shape.
    virtual ePoint3 getPosition();
    // Hands the gadget to the query's shape test; 1 or 2 ends the search.
    int acceptIsect(eIsectAction& action) override;
    bool respondsToHero() const override { return heroResponse != 0; }
    // The shape's own test against the world.
    virtual void isect();

    // Called by intersection and response code: the kind bits join this frame's hits.
    void markHit(std::uint8_t kinds, eObject* hitter);

    std::uint8_t hitKinds() const noexcept { return _hitKinds; }
    std::uint8_t previousHitKinds() const noexcept { return _previousHitKinds; }
    bool isActive() const noexcept { return _active != 0; }
    bool isEnabled() const noexcept { return _enabled != 0; }
    eObject* hitter() const noexcept { return _hitter; }

    static int meta(eObject* object, eMsg* msg);

    std::uint8_t _active = 0;
    std::uint8_t _enabled = 1;
    std::uint8_t _hitKinds = 0;
    std::uint8_t _previousHitKinds = 0;
    std::uint8_t heroResponse = 0;
    std::uint8_t canStandOn = 0;
    std::uint8_t isectAlways = 0;
    std::uint8_t canShowEffect = 0;

protected:
    // The owner's collision box, fatal with text when it has none.
    void requireBox(const char* text);
    // Sends "hitHero"'s three messages from the owner to the hitter or the current hero.
    void hitHero(float energy);

    State* _state = nullptr;
    eObject* _hitter = nullptr;
};

class eCollisionPrimitive : public eCollision {
    E_CLASS(eCollisionPrimitive)

    Actor* begin(Actor* owner, State* state) override;
    // The bone's world position plus the offset (scaled by the bone with useScaling, in the
    // bone's axes with offsetInLocal).
    ePoint3 getPosition() override;
    int acceptIsect(eIsectAction& action) override;
    void isect() override;
    bool status(const eString& name, eObject* argument) override;

    // A property multiplied by the bone's absolute world scale with useScaling.
    float scaled(float value) const;
    virtual float radius() const = 0;
    // Below 0 for a sphere.
    virtual float height() const { return -1.0f; }
    eNode* bone() const noexcept { return _bone; }
    bool worldHit() const noexcept { return _worldHit != 0; }

    static int meta(eObject* object, eMsg* msg);

    ePoint3 offset;
    std::uint8_t offsetInLocal = 0;
    std::uint8_t useScaling = 0;

protected:
    eNode* _bone = nullptr;
    std::uint8_t _worldHit = 0;
};

class eCollisionSphere : public eCollisionPrimitive {
    E_CLASS(eCollisionSphere)

    float radius() const override { return scaled(r); }
    static int meta(eObject* object, eMsg* msg);

    float r = 10.0f;
};

// Upright along z, standing on its position.
class eCollisionCylinder : public eCollisionPrimitive {
    E_CLASS(eCollisionCylinder)

    float radius() const override { return scaled(r); }
    float height() const override { return scaled(h); }
    static int meta(eObject* object, eMsg* msg);

    float r = 10.0f;
    float h = 10.0f;
};

class eCollisionMesh : public eCollision {
    E_CLASS(eCollisionMesh)

    // Chooses the mesh (fatal when none has a tree), hides it from the scene's queries and moves
    // its collision box to the owner.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    // The mesh is visible to the query only for the length of its test.
    int acceptIsect(eIsectAction& action) override;

    eTriMesh* mesh() const noexcept { return _mesh; }
    static int meta(eObject* object, eMsg* msg);

    eString meshNameStartsWith;

private:
    void takeOverBox(Actor* owner);

    eRef<eTriMesh> _mesh;
};

class eTurnCollisionOff : public Gadget {
    E_CLASS(eTurnCollisionOff)

    Actor* begin(Actor* owner, State* state) override;
    static int meta(eObject* object, eMsg* msg);
};

class eSetCollisionFlags : public Gadget {
    E_CLASS(eSetCollisionFlags)

    Actor* begin(Actor* owner, State* state) override;
    static int meta(eObject* object, eMsg* msg);

    std::int32_t flags = 0;
};
