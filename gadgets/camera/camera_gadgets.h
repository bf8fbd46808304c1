// The small camera gadgets level scripts attach to actors: eSecondCameraTarget (a second point the
// follow camera keeps in view), eCameraUser (a gadget that finds the game camera of its actor's
// player view) and eCameraShaker (forwards "shake" to that camera, optionally lending its own shake
// animation for that one shake). The gadgets reach the game camera only through its messages and
// the narrow link below, never through its class. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"
#include "lang/registration.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/gadgets/float_value.h"

#include <span>

class eObserver;

class eSecondCameraTarget : public Gadget {
    E_CLASS(eSecondCameraTarget)

    eSecondCameraTarget();

    // Clears `active`, puts yawStep on the owner's clock and announces the gadget with
    // "set2ndTarget" to the application's current observer.
    void restart() override;
    // The owner's world position (the origin without an owner).
    virtual ePoint3 getTargetPoint();

    static int meta(eObject* object, eMsg* msg);

    bool active = false;
    float deadZone = 256.0f;
    FloatValue yawStep;
    float maxRange = 1024.0f;
    float lowerHeight = -128.0f;
    float upperHeight = 128.0f;
    bool useCollision = true;
};

class eCameraUser : public Gadget {
    E_CLASS(eCameraUser)

    eCameraUser() = default;

    // The observer of the owner's player view: the actor's player (its net view in a network game,
    // none when it has no view there; player 0 otherwise when the actor is nobody's), falling back
    // to the application's observer for player 0 when no player table is set up.
    eObserver* findGameCamera() const;

    static int meta(eObject* object, eMsg* msg);
};

class eCameraShaker : public eCameraUser {
    E_CLASS(eCameraShaker)

    eCameraShaker() = default;

    // With a `ctrlName`, loads the shake animation from that effect archive; a malformed one is fatal.
    Actor* begin(Actor* owner, State* state) override;
    // Any form of "shake": lends `shakeController` to the owner's game camera, sends the message on
    // unchanged and takes the loan back. -1 (not handled) without a game camera.
    int shake(eMsg* msg);

    static int meta(eObject* object, eMsg* msg);

    eRef<ePoint3Ctrl> shakeController;
    eString ctrlName;
};

// The shake animation of an effect archive: the position controller of the eSRPCombineCtrl driving
// its eTransform "+Dummy01". On failure null, with `error` holding the fatal text to report.
eRef<ePoint3Ctrl> loadShakeController(const eString& archive, eString& error);

// What the camera gadgets ask of the game camera beyond messages. The default answers from the game
// camera's class: isKindOf, and its setShakeController when the class offers one. Not owned.
class eGameCameraLink {
public:
    virtual ~eGameCameraLink();

    virtual bool isGameCamera(eObserver* observer);
    // Null gives the camera its own shake animation back.
    virtual void setShakeController(eObserver* gameCamera, ePoint3Ctrl* controller);
};

eGameCameraLink& gameCameraLink();
// Null goes back to the default link.
void setGameCameraLink(eGameCameraLink* link);

// The class records of the camera gadgets, the invisibility switch and the cut-hiding gadget.
std::span<const eClassRegistration> cameraGadgetClassRegistrations();
