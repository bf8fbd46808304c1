// eBasePhysics: the base of the movement gadgets that move a hero actor through the level. Once a
// frame it takes the actor's transform, lets the motion history carry it with a moving ground, asks
// the concrete class for this frame's motion, lets it move and collide the hero, writes the result
// back to the actor and lets the history announce ground and ceiling changes. It holds the hero
// collision action, the script properties the family shares, the collision shape set-up and the
// precipice watch. eHeroContactCheck moves nothing: it only feeds the collision action's contacts.
// Begin needs the actor's collision box, its motion history and its pad (companions found in the
// actor's states unless set beforehand through setCompanions). Main thread only.
#pragma once

#include "gadgets/hero/contact_listener.h"
#include "gadgets/hero/merek.h"
#include "gadgets/hero/spline_constraint.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eExtraAlbox;
class eHistory;
class ePadGadget;
class eTransform;

// The companions the base reads when an actor declares them; placeholders until their gadgets land.
class eGiraffeNeckLink {
public:
    virtual void stretch(float height, bool flag) = 0;

protected:
    ~eGiraffeNeckLink() = default;
};

class eBasePhysics : public Gadget {
    E_CLASS(eBasePhysics)

    // The heights are in units, the time in frames (1 = 1/30 s).
    eBasePhysics() = default;

    // The history and pad to use instead of those the actor's states declare.
    void setCompanions(eHistory* history, ePadGadget* pad) noexcept {
        _history = history;
        _pad = pad;
    }

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    virtual void ensureShape();
    virtual void moveAndCollide() = 0;
    virtual void setShapeHeight(float height, bool flag);
    virtual void checkPrecipice(const ePoint3& position);
    virtual void afterMove();
    virtual ePoint3 computeMotion() = 0;

    // The frame's order: carry, motion, move with collision, write back, events. dt in frames.
    void move(float frameTime);

    // Script interface.
    void resetYaw();
    void discardRollPitch();
    float getYawVel();
    bool scriptIsToKill() { return isToKill; }
    bool wasDirty();
    void setNoDirty();
    bool isActorMovingIntoWall() { return actorMovingIntoWall; }
    bool isSensorMovingIntoWall() { return sensorMovingIntoWall; }
    static int meta(eObject* object, eMsg* msg);

    eHistory* history() const noexcept { return _history; }
    // The velocity kept on the actor, in units per frame.
    ePoint3& actorVelocity() const;
    ePadGadget* pad() const noexcept { return _pad; }
    eMerekIA& collisionAction() noexcept { return _merek; }

    float dt = 1.0f;
    eSRP srpBefore = eSRP::identity();
    eSRP srpNew = eSRP::identity();
    eSRP animSRP = eSRP::identity();
    ePoint3 motion{0.0f, 0.0f, 0.0f};
    bool disableDirtyMoving = false;
    bool actorMovingIntoWall = false;
    bool sensorMovingIntoWall = false;
    float animRate = 1.0f;
    float maxVelocityXY = 17.0f;
    float maxYawVelocity = 0.065f;
    float gravity = 0.0f;
    float inertia = 1.0f;
    float dragCoeff = 1.0f / 1350.0f;
    float rotMomentScale = 0.1f;
    bool targetingToLastEnemy = false;
    bool isToKill = false;
    bool precipiceGround = false;
    float overGroundHeight = 0.0f;
    bool fxAtGroundPoint = false;
    // The contact notifier a script handed the movement, or null.
    eHeroContactListener* contactSink = nullptr;
    // The spline a script holds the hero on ("setSplineExtension"), or null.
    eHeroSplineConstraint* splineExtension() const noexcept { return _spline; }
    // Takes object when it is a spline constraint; anything else, or null, lets the hero go.
    void setSplineExtension(eRefCounter* object);
    float groundSnap = 0.1f;
    float edgeDetectorR = 0.0f;
    float edgeDetectorZ = 0.0f;
    float edgeDetectorY = 0.0f;
    float edgeVCylR = 15.0f;
    float edgeVCylH = 27.5f;
    float edgeVCylOffset = 81.25f;
    bool skipExtraEdgeCheck = false;
    int precipiceState = 0;
    float precipiceClock = 0.0f;
    bool allowPrecipiceCheck = true;
    float precipiceFallTimer = 0.0f;
    float maxPrecipiceFallingTime = 35.0f;
    float sensorOffsetX = 50.0f;
    float sensorOffsetZ = 100.0f;
    float sensorSphereRadius = 50.0f;
    bool collision = true;
    bool isParachute = false;
    bool isWii = false;
    bool isDogCart = false;
    bool isHorse = false;
    bool disabled = false;
    // The actor's extra box, which answers the precipice question; null when it declares none.
    eExtraAlbox* extraAlbox = nullptr;
    eGiraffeNeckLink* neck = nullptr;

protected:
    // The root motion of the actor's animation for this frame.
    virtual eSRP readAnimSRP();

    eMerekIA _merek;

private:
    eHistory* _history = nullptr;
    ePadGadget* _pad = nullptr;
    eHeroSplineConstraint* _spline = nullptr;
    // Keeps the gadget behind _spline alive while the physics holds it.
    eRef<eRefCounter> _splineObject;
};

class eHeroContactCheck : public eBasePhysics {
    E_CLASS(eHeroContactCheck)

    eHeroContactCheck() = default;

    void update(eAnimate* animation) override;
    void moveAndCollide() override {}
    ePoint3 computeMotion() override { return ePoint3(0.0f, 0.0f, 0.0f); }
    static int meta(eObject* object, eMsg* msg);

    bool isectAlways = true;
};

// The heading of a rotation about z as the 16-bit angle the game's scripts use (radians × 10430.378).
eQuat rotationAboutZ16(float radians);
