/*
 * Connects gadgets on actors with the game camera. eSecondCameraTarget announces itself to the
 * current observer on restart and is then switched by messages. eCameraShaker loads a position
 * controller in begin; on "shake" its meta calls shake, which finds the camera through eCameraUser
 * and lends it the controller while the message is handled. The link pointer is shared by the
 * whole program and can be exchanged, but falls back to the default link instead of becoming null.
 * The meta functions serve both enumeration and messages, and pass on to the base class what they
 * do not answer.
 */
#include "gadgets/camera/camera_gadgets.h"

#include "engine/anim/srp_combine_ctrl.h"
#include "engine/app/application.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "gadgets/camera/binoculars.h"
#include "gadgets/camera/fix_rapid_camera.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/invisibility_switch.h"
#include "gadgets/hero/pad_gadget_link.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(eSecondCameraTarget, Gadget, eCreate<eSecondCameraTarget>, eSecondCameraTarget::meta);
E_TABLE_CLASS_RECORD(eCameraUser, Gadget, eCreate<eCameraUser>, eCameraUser::meta);
// With eCameraUser as the parent, a message the shaker leaves alone goes through eCameraUser's
// handler to Gadget's.
E_TABLE_CLASS_RECORD(eCameraShaker, eCameraUser, eCreate<eCameraShaker>, eCameraShaker::meta);

namespace {

constexpr const char* SHAKE_DUMMY = "+Dummy01";

// Until the game camera offers setShakeController the loan is a no-op; once it does, the default
// link calls it without anything to install.
template <class Camera>
void lendShake(Camera* camera, ePoint3Ctrl* controller) {
    if constexpr (requires { camera->setShakeController(controller); })
        camera->setShakeController(controller);
}

eGameCameraLink theDefaultGameCameraLink;
eGameCameraLink* theGameCameraLink = &theDefaultGameCameraLink;

constexpr eClassRegistration CAMERA_GADGET_CLASSES[] = {
    eRegistrationOf<eSecondCameraTarget>(), eRegistrationOf<eCameraUser>(),
    eRegistrationOf<eCameraShaker>(),       eRegistrationOf<eBinoculars>(),
    eRegistrationOf<eInvisibilitySwitch>(), eRegistrationOf<eFixRapidCameraChanges>(),
};

} // namespace

std::span<const eClassRegistration> cameraGadgetClassRegistrations() {
    return CAMERA_GADGET_CLASSES;
}

eGameCameraLink::~eGameCameraLink() = default;

bool eGameCameraLink::isGameCamera(eObserver* observer) {
    return observer && observer->isKindOf(&eGameCamera::typeInfo);
}

void eGameCameraLink::setShakeController(eObserver* gameCamera, ePoint3Ctrl* controller) {
    // The kind test is what makes the static_cast valid; a null observer or one of another class
    // is ignored.
    if (isGameCamera(gameCamera))
        lendShake(static_cast<eGameCamera*>(gameCamera), controller);
}

eGameCameraLink& gameCameraLink() {
    return *theGameCameraLink;
}

void setGameCameraLink(eGameCameraLink* link) {
    theGameCameraLink = link ? link : &theDefaultGameCameraLink;
}

// eSecondCameraTarget

eSecondCameraTarget::eSecondCameraTarget() {
    yawStep.set(0.01f);
}

void eSecondCameraTarget::restart() {
    yawStep.setTimeSource(owner() ? owner()->animation() : nullptr);
    // Cleared before the message goes out, so the observer is told of a passive target.
    active = false;
    if (theApplication)
        if (eObserver* observer = theApplication->getObserver())
            sendMsg(observer, "set2ndTarget", this);
}

ePoint3 eSecondCameraTarget::getTargetPoint() {
    return owner() ? owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

int eSecondCameraTarget::meta(eObject* object, eMsg* msg) {
    using T = eSecondCameraTarget;
    const eString& name = msg->name();
    auto* self = static_cast<T*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("activate", nullptr);
        e->enumMessage("passivate", nullptr);
        e->enumFloatProp("deadZone", propertyOffset(&T::deadZone), 256.0f);
        e->enumFloatProp("maxRange", propertyOffset(&T::maxRange), 1024.0f);
        e->enumFloatProp("lowerHeight", propertyOffset(&T::lowerHeight), -128.0f);
        e->enumFloatProp("upperHeight", propertyOffset(&T::upperHeight), 128.0f);
        e->enumBoolProp("useCollision", propertyOffset(&T::useCollision), true);
        // A class can be enumerated without an object. There is no member to use then, so a
        // temporary value describes the property.
        FloatValue probe;
        (self ? self->yawStep : probe).blend(self, propertyOffset(&T::yawStep), "yawStep", msg, 0.01f);
        return Gadget::typeInfo.handler()(object, msg);
    }
    // Everything below reads or changes members, so a call without an object ends at the base
    // handler.
    if (!self)
        return Gadget::typeInfo.handler()(object, msg);
    // A repeated activate or passivate is left to the property handling, which changes nothing.
    if (name == "activate" && !self->active) {
        self->active = true;
        return 1;
    }
    if (name == "passivate" && self->active) {
        self->active = false;
        return 1;
    }
    // An answer of -1 means the message was not for yawStep, and Gadget's handler gets its turn.
    int answer = self->yawStep.blend(self, propertyOffset(&T::yawStep), "yawStep", msg, 0.01f);
    return answer != -1 ? answer : Gadget::typeInfo.handler()(object, msg);
}

// eCameraUser

eObserver* eCameraUser::findGameCamera() const {
    int view = padPlayerLink().playerSlot(owner());
    // A negative slot means the actor has no player view. Taking view 0 in a network game would
    // pick a camera that is not the actor's, so the search ends there.
    if (view < 0) {
        if (mpGame().netIndex() >= 0)
            return nullptr;
        view = 0;
    }
    if (eObserver* observer = mpGame().observer(view))
        return observer;
    // The application's observer stands in for view 0 alone. An empty view 1 gives null, so its
    // gadgets do not act on another player's camera.
    return view == 0 && theApplication ? theApplication->getObserver() : nullptr;
}

int eCameraUser::meta(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

// eCameraShaker

eRef<ePoint3Ctrl> loadShakeController(const eString& archive, eString& error) {
    // `loaded` holds the archive during the search; the reference returned at the end keeps the
    // controller once `loaded` lets go.
    eRef<eRefCounter> loaded = theFactory.getUnique(archive.c_str(), loadFxProxy);
    // A failed load and a root that is no eNode both become null here and end in the "not found"
    // text.
    eNode* root = loaded && loaded->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(loaded.get()) : nullptr;
    eNode* dummy = root ? findNode(root, eString(SHAKE_DUMMY)) : nullptr;
    if (!dummy) {
        error = eString::format("%s: dummy '%s' not found.", archive.c_str(), SHAKE_DUMMY);
        return nullptr;
    }
    if (!dummy->isKindOf(&eTransform::typeInfo)) {
        error = eString::format("%s: dummy '%s' must be eTransform.", archive.c_str(), SHAKE_DUMMY);
        return nullptr;
    }
    eCtrl<eSRP>* ctrl = static_cast<eTransform*>(dummy)->getSRPCtrl();
    // The cast below relies on this test, as the one above relies on the eTransform test; keep
    // each test before its cast.
    if (!ctrl || !ctrl->isKindOf(&eSRPCombineCtrl::typeInfo)) {
        error =
            eString::format("%s: xform of dummy '%s' hasn't eSRPCombineCtrl.", archive.c_str(), SHAKE_DUMMY);
        return nullptr;
    }
    // `error` stays untouched on this path, even if the position controller is null, so the caller
    // judges failure by the text and not by the reference.
    return eRef<ePoint3Ctrl>(static_cast<eSRPCombineCtrl*>(ctrl)->position());
}

Actor* eCameraShaker::begin(Actor* owner, State* state) {
    Actor* result = eCameraUser::begin(owner, state);
    // An empty name loads nothing. shake then lends null, and the camera shakes with its own
    // animation.
    if (!ctrlName.isEmpty()) {
        eString error;
        shakeController = loadShakeController(ctrlName, error);
        if (!error.isEmpty())
            errorf("%s", error.c_str());
    }
    return result;
}

int eCameraShaker::shake(eMsg* msg) {
    eObserver* camera = findGameCamera();
    if (!camera || !gameCameraLink().isGameCamera(camera))
        return -1;
    // The loan must be in place before the send, as the camera answers within that call, and must
    // end before the return, so that later shakes from other senders do not use it. That is why
    // the answer is kept in a variable.
    gameCameraLink().setShakeController(camera, shakeController.get());
    int answer = send(camera, msg);
    gameCameraLink().setShakeController(camera, nullptr);
    return answer;
}

int eCameraShaker::meta(eObject* object, eMsg* msg) {
    using S = eCameraShaker;
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("shake", nullptr);
        // The forms share one name and the branch below tests just the name, so they all reach
        // shake with their value still in the message.
        e->enumMessage("shake", &eFloat::typeInfo);
        e->enumMessage("shake", &eFloatTriple::typeInfo);
        e->enumStringProp("ctrlName", propertyOffset(&S::ctrlName), "");
    } else if (object && name == "shake") {
        // A -1 from shake goes back to the sender as it is; the base handler is not asked.
        return static_cast<S*>(object)->shake(msg);
    }
    return eCameraUser::typeInfo.handler()(object, msg);
}
