// What the hero's movement tells a contact notifier that a script hands it ("setContactNotifier"):
// each frame beginFrame before the move, every wall contact of every collision sub-step with the
// hero's rotation, then endFrame with the rotation, which the notifier may change and the movement
// writes back to the hero. The notifier (a gadget of a library above) implements it; the movement
// holds it as a plain pointer, as gadgets hold what scripts give them. Main thread only.
#pragma once

#include "lang/math/quat.h"

struct eMerekContact;

class eWallContactSink {
public:
    virtual void beginFrame() = 0;
    virtual void reportContact(const eMerekContact& contact, const eQuat& rotation) = 0;
    virtual void endFrame(eQuat& rotation) = 0;

protected:
    ~eWallContactSink() = default;
};
