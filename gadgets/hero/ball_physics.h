// Two small physicables of the global world. eBallPhysics: a large dynamic ball with air drag and
// spin damping that tells scripts whether it touches the ground or the horse and how hard the horse
// hit it. eImitOdeHuman: a capsule standing where its actor stands, so that the horse's bodies meet
// a person on foot; it has no body and never meets the level meshes. Their bodies and geoms belong
// to the global world and go with it. Main thread only.
#pragma once

#include "gadgets/hero/physicable.h"

class eBallPhysics : public ePhysicable {
    E_CLASS(eBallPhysics)

    // The ball's geom id: kind BACK of owner 0.
    static constexpr int GEOM_ID = 11;

    eBallPhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void beforeStep(float frames, eOdeWorldBase* world) override;
    void afterStep(float frames, eOdeWorldBase* world) override;

    bool isContactWithGround() { return _contactWithGround; }
    bool isContactWithHorse() { return _contactWithHorse; }
    // The magnitude of the linear velocity, per second.
    float getAngularVel();
    float getImpulse() { return _impulse; }

    // The horse's chassis velocity per second while a horse is known; without one a touch of the
    // horse only sets the contact.
    void setHorseVelocity(const ePoint3* velocity) noexcept { _horseVelocity = velocity; }
    dxBody* body() const noexcept { return _body; }
    dxGeom* geom() const noexcept { return _geom; }

    float radius = 150.0f;
    float mass = 1.0f;

private:
    void place();

    dxBody* _body = nullptr;
    dxSpace* _space = nullptr;
    dxGeom* _geom = nullptr;
    const ePoint3* _horseVelocity = nullptr;
    bool _contactWithGround = false;
    bool _contactWithHorse = false;
    float _impulse = 0.0f;
};

class eImitOdeHuman : public ePhysicable {
    E_CLASS(eImitOdeHuman)

    eImitOdeHuman() = default;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void beforeStep(float frames, eOdeWorldBase* world) override;

    dxGeom* geom() const noexcept { return _capsule; }

private:
    void place();

    dxGeom* _capsule = nullptr;
};
