// ePushable: what the push gadget asks of an object a hero can hold and push (a crate, a cart, a
// rotatable lever): its handles, its reach, what it allows, and the moves it takes from the hero's
// motion with its own blocking test. The pushable object gadget implements it. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/srp.h"

class Actor;
class eNode;

class ePushable {
public:
    // The object's world transform: its centre and its rotation.
    virtual eSRP worldSRP() const = 0;
    virtual int handleCount() const = 0;
    // Offsets of the two handles along the face, and how far from one the hero may stand.
    virtual float handleOffset(int index) const = 0;
    virtual float handleTolerance() const = 0;
    virtual void selectHandle(int index) = 0;
    virtual int selectedHandle() const = 0;
    virtual float reach() const = 0;
    virtual float extraOffset() const = 0;
    virtual bool allowsPush() const = 0;
    virtual bool allowsPull() const = 0;
    virtual bool isRotatable() const = 0;
    virtual bool isLocked() const = 0;
    virtual bool isBusy() const = 0;
    virtual bool canDetachByJumping() const = 0;
    virtual bool autoContinues() const = 0;
    // Whether it moves along a limited path, and how far it may still go.
    virtual bool hasLimitedPath() const = 0;
    virtual float remainingDistance() const = 0;
    virtual void markAtEnd() = 0;
    // Null when it has none.
    virtual eNode* indicator() const = 0;
    virtual eNode* node() const = 0;
    virtual bool accepts(Actor* hero) = 0;
    virtual void link(Actor* hero) = 0;
    virtual void release(Actor* hero) = 0;
    // The "pushStarted" message; true when the object answered it.
    virtual bool pushStarted() = 0;
    virtual float friction() const = 0;
    // The pose for the hero's motion this frame (otherHero: the second player's hero, or null).
    virtual eSRP poseFor(const ePoint3& heroMotion, Actor* otherHero) = 0;
    virtual bool isBlocked(const eSRP& pose) = 0;
    virtual void takePose(const eSRP& pose) = 0;
    virtual void stop() = 0;

protected:
    ~ePushable() = default;
};
