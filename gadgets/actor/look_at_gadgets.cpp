#include "gadgets/actor/look_at_gadgets.h"

#include "engine/app/net_link.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/model/pose_view.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/scene_root.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/window/window.h"
#include "gadgets/camera/binoculars.h"
#include "gadgets/hero/pad_gadget.h"
#include "io/file_system.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/perf_graph_probe.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <cstdint>
#include <iostream>

E_TABLE_CLASS_RECORD(ePadLookAtCtrl, eLookAtCtrl, eCreate<ePadLookAtCtrl>, ePadLookAtCtrl::meta);
E_TABLE_CLASS_RECORD(ePadRot, eLookAtCtrl, eCreate<ePadRot>, ePadRot::meta);
E_TABLE_CLASS_RECORD(eSetRotation, eLookAtCtrl, eCreate<eSetRotation>, eSetRotation::meta);
E_TABLE_CLASS_RECORD(eNeckCtrl, eLookAtCtrl, eCreate<eNeckCtrl>, eNeckCtrl::meta);
E_TABLE_CLASS_RECORD(eGiraffeNeck, Gadget, eCreate<eGiraffeNeck>, eGiraffeNeck::meta);

namespace {

// 70 degrees in 16-bit units.
constexpr std::int32_t LOOK_LIMIT = 12743;
constexpr float FORGET_DISTANCE = 5000.0f;
constexpr float HEAD_HEIGHT = 70.0f;
constexpr const char* SIGHT_ROOT = "ortho sight root";
constexpr const char* SIGHT_PICTURE = "menu/interfejs3/celownik.tga";

eSRP worldOf(eNode* node) {
    return node && node->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(node)->getWorldSRP()
                                                         : eSRP::identity();
}

std::int32_t clampLowFirst(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

float clampLowFirst(float v, float low, float high) {
    return v < low ? low : (v > high ? high : v);
}

ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

template <class G>
G* self(eObject* object) {
    return object && object->isKindOf(&G::typeInfo) ? static_cast<G*>(object) : nullptr;
}

ePadGadget* padOf(Gadget* gadget, State* state) {
    return static_cast<ePadGadget*>(gadget->findGadget(state, &ePadGadget::typeInfo));
}

float floatArgument(eMsg* msg) {
    float value = 0.0f;
    numberArgument(messageObject(msg), value);
    return value;
}

} // namespace

// ---- ePadLookAtCtrl

Actor* ePadLookAtCtrl::begin(Actor* owner, State* state) {
    Actor* result = eLookAtCtrl::begin(owner, state);
    target = nullptr;
    padGadget = nullptr;
    lookTimer = 0.0f;
    looking = false;
    if (usePadGadget) {
        padGadget = padOf(this, state);
        if (!padGadget)
            errorf("no ePagGadget.");
    }
    randomLooking = false;
    rndTimer = 0.0f;
    insist = false;
    return result;
}

void ePadLookAtCtrl::lookAt(eLookAtMeZub* zub, bool insisting) {
    lookTimer = 0.0f;
    looking = true;
    target = zub;
    insist = insisting;
}

void ePadLookAtCtrl::stopLooking() {
    target = nullptr;
    looking = false;
    insist = false;
}

void ePadLookAtCtrl::update(eAnimate* animation) {
    // A replayed frame of the local hero would count its timers and draw its glances twice.
    if (netManager().isResimulating())
        return;
    eLookAtCtrl::update(animation);
    const float step = frameStepOf(animation);
    if (!enabled) {
        rndTimer = 0.0f;
        randomLooking = false;
        lookTimer = 0.0f;
        looking = false;
        if (target && owner() &&
            (target->targetPoint() - owner()->getWorldSRP().position).length() > FORGET_DISTANCE) {
            target = nullptr;
            insist = false;
        }
        return;
    }
    // A client's hero gets its pose from the server's frames as well: the smoothing is set again
    // each frame rather than only on a state entry.
    if (mpGame().isClient())
        setFactor(interpolationFactor);
    if (insist && target) {
        lookAtTarget();
        return;
    }
    if (target) {
        if (!randomLooking) {
            lookTimer += step;
            if (looking) {
                if (lookTimer < lookAtTimeOut) {
                    lookAtTarget();
                } else {
                    looking = false;
                    lookTimer = 0.0f;
                }
            } else if (lookTimer > notLookTimeOut && frequency > randFloat()) {
                looking = true;
                lookTimer = 0.0f;
            }
        }
        if (target) {
            if (padGadget && !looking && !randomLooking)
                setRotation(eQuat::identity());
            return;
        }
    }
    rndTimer += step;
    if (randomLooking) {
        if (rndTimer < rndLookTime) {
            randomLook();
        } else {
            randomLooking = false;
            rndTimer = 0.0f;
        }
    } else if (rndTimer > rndNotLookTimeOut && rndFrequency > randFloat()) {
        randomLooking = true;
        rndTimer = 0.0f;
        rndYaw = degreesTo16((randFloat() - 0.5f) * 2.0f * 70.0f);
        rndPitch = degreesTo16((0.2f - randFloat()) * 2.0f * 30.0f);
    }
    if (padGadget && !looking && !randomLooking)
        setRotation(eQuat::identity());
}

void ePadLookAtCtrl::lookAtTarget() {
    if (!owner() || !target)
        return;
    setFactor(0.1f);
    const eSRP& actor = owner()->getWorldSRP();
    const std::int32_t h = headingAngle16(actor.rotation);
    const ePoint3 d = actor.position + ePoint3(0.0f, 0.0f, HEAD_HEIGHT) - target->targetPoint();
    // A 16-bit angle: the heading's full turns drop out.
    std::int32_t yaw = std::int16_t(-h + radiansTo16(std::atan2(d.x, d.y)));
    std::int32_t pitch = radiansTo16(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)));
    if (insist) {
        yaw = clampLowFirst(yaw, -LOOK_LIMIT, LOOK_LIMIT);
        pitch = clampLowFirst(pitch, -LOOK_LIMIT, LOOK_LIMIT);
    } else {
        if (yaw < -LOOK_LIMIT || yaw > LOOK_LIMIT)
            yaw = pitch = 0;
        if (pitch < -LOOK_LIMIT || pitch > LOOK_LIMIT)
            pitch = 0;
    }
    setRotation(axisRotation16(secondAxis, pitch) * axisRotation16(pitchAxis, yaw));
}

void ePadLookAtCtrl::randomLook() {
    setFactor(1.0f);
    const float t = rndTimer, length = rndLookTime;
    if (t < length / 3.0f) {
        const float e = easeInOut(3.0f * t / length, 0.5f, 0.5f);
        curYaw = std::int32_t(e * float(rndYaw));
        curPitch = std::int32_t(e * float(rndPitch));
    } else if (t > 2.0f * length / 3.0f) {
        const float e = easeInOut((t - 2.0f * length / 3.0f) * 3.0f / length, 0.5f, 0.5f);
        curYaw = std::int32_t((1.0f - e) * float(rndYaw));
        curPitch = std::int32_t((1.0f - e) * float(rndPitch));
    }
    setRotation(axisRotation16(secondAxis, curPitch) * axisRotation16(pitchAxis, curYaw));
}

void ePadLookAtCtrl::restart() {
    eLookAtCtrl::restart();
    target = nullptr;
    looking = false;
    lookTimer = 0.0f;
    insist = false;
}

namespace {

int heardLookAt(eObject* object, eMsg* msg) {
    auto* gadget = self<ePadLookAtCtrl>(object);
    if (!gadget)
        return -1;
    const eString& name = msg->name();
    if (name == "stopLooking") {
        gadget->stopLooking();
        return 1;
    }
    eRefCounter* zub = messageObject(msg);
    if (!zub || !zub->isKindOf(&eLookAtMeZub::typeInfo))
        return -1;
    gadget->lookAt(static_cast<eLookAtMeZub*>(zub), name == "lookAtMe");
    return 1;
}

} // namespace

int ePadLookAtCtrl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumBoolProp("usePadGadget", propertyOffset(&ePadLookAtCtrl::usePadGadget), false);
        v->enumFloatProp("lookAtTimeOut", propertyOffset(&ePadLookAtCtrl::lookAtTimeOut), 30.0f);
        v->enumFloatProp("notLookTimeOut", propertyOffset(&ePadLookAtCtrl::notLookTimeOut), 30.0f);
        v->enumFloatProp("frequency", propertyOffset(&ePadLookAtCtrl::frequency), 0.03f);
        v->enumFloatProp("rndLookTime", propertyOffset(&ePadLookAtCtrl::rndLookTime), 30.0f);
        v->enumFloatProp("rndNotLookTimeOut", propertyOffset(&ePadLookAtCtrl::rndNotLookTimeOut), 30.0f);
        v->enumFloatProp("rndFrequency", propertyOffset(&ePadLookAtCtrl::rndFrequency), 0.5f);
        v->enumIntProp("secondAxis", propertyOffset(&ePadLookAtCtrl::secondAxis), 1);
        v->enumMessage("lookAtMePlease", &eLookAtMeZub::typeInfo);
        v->enumMessage("lookAtMe", &eLookAtMeZub::typeInfo);
        v->enumMessage("stopLooking", nullptr);
        // The requests arrive at the actor from the one who wants to be looked at.
        v->enumListener("lookAtMePlease", &heardLookAt, &eLookAtMeZub::typeInfo);
        v->enumListener("lookAtMe", &heardLookAt, &eLookAtMeZub::typeInfo);
        v->enumListener("stopLooking", &heardLookAt, nullptr);
    } else if (self<ePadLookAtCtrl>(object) &&
               (name == "lookAtMePlease" || name == "lookAtMe" || name == "stopLooking")) {
        if (heardLookAt(object, msg) == 1)
            return 1;
    }
    return eLookAtCtrl::typeInfo.handler()(object, msg);
}

// ---- ePadRot

ePadRot::~ePadRot() = default;

Actor* ePadRot::begin(Actor* owner, State* state) {
    Actor* result = eLookAtCtrl::begin(owner, state);
    padGadget = padOf(this, state);
    if (!padGadget)
        errorf(" ePadGadget is nedeed.");
    yaw = pitch = 0.0f;
    speed = false;
    eNode* root = currentSceneRoot();
    sightNode = root ? findNode(root, eString(SIGHT_ROOT)) : nullptr;
    if (!sightNode)
        sightNode = buildSight(root);
    setSightShown(false);
    return result;
}

// The sight is shared by every turret of the scene: the first one to begin puts it on the 2-D
// layer, centred across and a little above the middle of the canvas.
eNode* ePadRot::buildSight(eNode* root) {
    // A scene without the 2-D layer (a tool's, a test's) simply has no sight.
    eGroup* ortho = findOrtho2D(root);
    if (!ortho)
        return nullptr;
    eRef<eBitmap> picture;
    if (fileExists(SIGHT_PICTURE))
        picture = loadSharedBitmap(SIGHT_PICTURE);
    else
        warningf("'%s' not found: the sight is drawn without its picture", SIGHT_PICTURE);
    eRef<eMaterial> material(new eMaterial(picture.get()));
    material->flags = (material->flags | 0x3u) & ~std::uint32_t(0x4);
    eRef<eMaterialState> colour(new eMaterialState());
    colour->ambient = colour->diffuse = colour->emissive = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    colour->setA3D(false);
    material->materialState = colour;
    eRef<eTransform> sight(new eTransform());
    sight->setName(eString(SIGHT_ROOT));
    eTriMesh* plane =
        new egeo::Plane(eString("celownik"), sight.get(), material.get(), 32.0f, 32.0f, false, 1, 2);
    // Built after the scene's preparation: without its effect the renderer drops every draw.
    plane->prepareForDrawing();
    eSRP place = eSRP::identity();
    place.position = ePoint3(virtualScreenWidth() / 2.0f, virtualScreenHeight() / 1.8f, 0.0f);
    sight->setSRP(place);
    sight->setWorldSRP(place);
    // The 2-D layer draws in the second pass, over the scene.
    passToPass2(sight.get());
    ortho->attachChild(sight.get());
    return sight.get();
}

void ePadRot::setSightShown(bool shown) {
    if (sightNode)
        sightNode->setVisible(shown);
}

// The wrapper goes too: a bone must not keep turning for a gadget that has ended.
void ePadRot::end(Actor* owner, State* state) {
    if (sightNode)
        sightNode->detach();
    eLookAtCtrl::end(owner, state);
}

void ePadRot::update(eAnimate* animation) {
    if (!enabled)
        return;
    const float step = frameStepOf(animation);
    const float yawStepNow = speed ? yawStep * 2.0f : yawStep;
    const float pitchStepNow = speed ? pitchStep * 2.0f : pitchStep;
    if (allowPadManipulation && padGadget) {
        const ePoint3 stick = padGadget->getLeftStick();
        yaw = clampLowFirst(yaw + stick.x * yawStepNow * step, minYaw, maxYaw);
        pitch = clampLowFirst(pitch - stick.y * pitchStepNow * step, minPitch, maxPitch);
    }
    if (rotCtrl)
        rotCtrl->setTarget(axisRotation16(secondAxis, degreesTo16(pitch)) *
                           axisRotation16(pitchAxis, degreesTo16(yaw)));
    // The graph shows one value a frame: the pitch, published last, is the one drawn.
    if (getDebugKeyCount('\\') % 13 == 2) {
        perfGraphProbe = {"_yaw", yaw};
        perfGraphProbe = {"_pitch", pitch};
    }
}

void ePadRot::restart() {
    eLookAtCtrl::restart();
    yaw = pitch = 0.0f;
    setSightShown(false);
}

int ePadRot::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    ePadRot* rot = self<ePadRot>(object);
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumFloatProp("minYaw", propertyOffset(&ePadRot::minYaw), -45.0f);
        v->enumFloatProp("maxYaw", propertyOffset(&ePadRot::maxYaw), 45.0f);
        v->enumFloatProp("minPitch", propertyOffset(&ePadRot::minPitch), -15.0f);
        v->enumFloatProp("maxPitch", propertyOffset(&ePadRot::maxPitch), 15.0f);
        v->enumIntProp("secondAxis", propertyOffset(&ePadRot::secondAxis), 0);
        v->enumFloatProp("yawStep", propertyOffset(&ePadRot::yawStep), 10.0f);
        v->enumFloatProp("pitchStep", propertyOffset(&ePadRot::pitchStep), 10.0f);
        v->enumBoolProp("allowPadManipulation", propertyOffset(&ePadRot::allowPadManipulation), false);
        v->enumBoolProp("showSight", propertyOffset(&ePadRot::showSight), false);
        v->enumMessage("setAnglesToZero", nullptr);
        v->enumMessage("showSight", nullptr);
        v->enumMessage("hideSight", nullptr);
        v->enumMessage("enableSpeed", nullptr);
        v->enumMessage("disableSpeed", nullptr);
    } else if (rot && name == "setAnglesToZero") {
        rot->yaw = rot->pitch = 0.0f;
        return 1;
    } else if (rot && (name == "showSight" || name == "hideSight")) {
        rot->setSightShown(name == "showSight");
        return 1;
    } else if (rot && (name == "enableSpeed" || name == "disableSpeed")) {
        rot->speed = name == "enableSpeed";
        return 1;
    }
    return eLookAtCtrl::typeInfo.handler()(object, msg);
}

// ---- eSetRotation

Actor* eSetRotation::begin(Actor* owner, State* state) {
    Actor* result = eLookAtCtrl::begin(owner, state);
    startAngle = targetAngle = currentAngle = 0.0f;
    time = 999.0f;
    return result;
}

void eSetRotation::turnTo(float degrees) {
    targetAngle = degrees;
    startAngle = currentAngle;
    time = 0.0f;
}

void eSetRotation::update(eAnimate* animation) {
    if (!enabled)
        return;
    time += frameStepOf(animation);
    float d = targetAngle - startAngle;
    // A request for the present angle makes a full turn.
    if (std::fabs(d) < 0.1f)
        d = 360.0f;
    const float e = time / maxTime;
    currentAngle = startAngle + (e <= 1.0f ? d * e : d);
    apply();
}

void eSetRotation::apply() {
    if (rotCtrl)
        rotCtrl->setTarget(axisRotation16(pitchAxis, degreesTo16(currentAngle)));
}

void eSetRotation::restart() {
    eLookAtCtrl::restart();
    startAngle = targetAngle = currentAngle = 0.0f;
    time = 999.0f;
    apply();
}

int eSetRotation::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumMessage("setRotation", &eFloat::typeInfo);
        v->enumFloatProp("maxTime", propertyOffset(&eSetRotation::maxTime), 10.0f);
    } else if (eSetRotation* rotation = self<eSetRotation>(object); rotation && name == "setRotation") {
        rotation->turnTo(floatArgument(msg));
        return 1;
    }
    return eLookAtCtrl::typeInfo.handler()(object, msg);
}

// ---- eNeckCtrl

Actor* eNeckCtrl::begin(Actor* owner, State* state) {
    Actor* result = eLookAtCtrl::begin(owner, state);
    const char* actorName = owner ? owner->getName().c_str() : "";
    neckBone = owner ? findNode(owner, boneName) : nullptr;
    if (!neckBone)
        errorf("eNeckCtrl cannot find bone %s in actor %s", boneName.c_str(), actorName);
    refBone = nullptr;
    if (!referenceBone.isEmpty()) {
        refBone = owner ? findNode(owner, referenceBone) : nullptr;
        if (!refBone)
            errorf("eNeckCtrl cannot find refernece bone %s in actor %s", referenceBone.c_str(), actorName);
    }
    active = true;
    return result;
}

void eNeckCtrl::restart() {
    eLookAtCtrl::restart();
    phase = 0.0f;
    pitchEnabled = true;
    active = true;
    hasTargetPoint = false;
}

void eNeckCtrl::setTarget(eNode* node) {
    targetNode = node;
    std::cout << "setTarget\t" << (owner() ? owner()->getName().c_str() : "") << " to "
              << (node ? node->getName().c_str() : "") << "\n";
}

ePoint3 eNeckCtrl::currentTargetPoint() {
    if (hasTargetPoint)
        return targetPoint;
    if (targetNode)
        return worldOf(targetNode).position;
    Actor* hero = runtimeLink().currentHero();
    if (!hero)
        return ePoint3(0.0f, 0.0f, 0.0f);
    const eSRP& world = hero->getWorldSRP();
    if (localTargetOffset.dot(localTargetOffset) <= 0.1f)
        return world.position;
    const bool still = (world.position - hero->getPrevWorldSRP().position).length() < 5.0f;
    const float k = targetOffsetApliedOnTargetMove && still ? 0.0f : 1.0f;
    return world.position + world.rotation.rotate(localTargetOffset * k);
}

void eNeckCtrl::update(eAnimate* animation) {
    if (enabled && active && owner()) {
        phase += frameStepOf(animation);
        float pitchSway = 0.0f, yawSway = 0.0f;
        if (useProceduralAnimation) {
            const float t = proceduralAnimationTempo * phase * 3.14159265f / 180.0f;
            pitchSway = (std::cos(3.3f * t) + std::sin(6.2f * t)) * proceduralAnimationScale *
                        std::fabs(pitchMaxAngle - pitchMinAngle);
            yawSway = (std::sin(5.1f * t) + std::cos(4.5f * t)) * proceduralAnimationScale *
                      std::fabs(yawMaxAngle - yawMinAngle);
        }
        eNode* reference = refBone ? refBone : owner();
        const eSRP referenceWorld = worldOf(reference);
        ePoint3 d = referenceWorld.position + refOffset - currentTargetPoint();
        const std::int32_t rh = headingAngle16(referenceWorld.rotation);
        if (lookAtNegZ) {
            const ePoint3 s = unit(d);
            const ePoint3 u = owner()->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
            const ePoint3 x = unit(s.cross(u));
            const ePoint3 y = unit(s.cross(x));
            const float rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, s.x, s.y, s.z};
            setRotation(eQuat::fromMatrix(rows));
        } else {
            d.z -= 100.0f;
            const std::int32_t a1 = clampLowFirst(
                std::int32_t(std::int16_t(radiansTo16(std::atan2(d.x, d.y)) - degreesTo16(-pitchSway) - rh)) *
                    std::int32_t(pitchMult),
                degreesTo16(pitchMinAngle), degreesTo16(pitchMaxAngle));
            if (allowPitch && pitchEnabled)
                rotateAroundPitchAxis(a1);
            const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
            const std::int32_t a2 = clampLowFirst(
                std::int32_t(std::int16_t(degreesTo16(yawSway) - radiansTo16(-std::atan2(d.z, horizontal)))) *
                    std::int32_t(yawMult),
                degreesTo16(yawMinAngle), degreesTo16(yawMaxAngle));
            if (allowYaw && rotCtrl) {
                const eQuat r = axisRotation16(yawAxis, a2);
                if (yawPostRotated)
                    rotCtrl->preMultiplyTarget(r);
                else
                    rotCtrl->postMultiplyTarget(r);
            }
        }
    }
    eLookAtCtrl::update(animation);
}

bool eNeckCtrl::heroInsight(float degrees) {
    Actor* hero = runtimeLink().currentHero();
    if (!hero || !neckBone)
        return false;
    const ePoint3 h = hero->getLocalSRP().position;
    const eSRP bone = worldOf(neckBone);
    const ePoint3 f = bone.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    const float difference =
        std::fabs(std::atan2(h.y - bone.position.y, h.x - bone.position.x) - std::atan2(f.y, f.x)) * 180.0f /
        3.14159265f;
    return difference < degrees || difference > 360.0f - degrees;
}

bool eNeckCtrl::status(const eString& name, eObject* argument) {
    if (name == "heroInsight") {
        float degrees = 0.0f;
        numberArgument(argument, degrees);
        return heroInsight(degrees);
    }
    return eLookAtCtrl::status(name, argument);
}

int eNeckCtrl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    eNeckCtrl* neck = self<eNeckCtrl>(object);
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumFloatProp("pitchMaxAngle", propertyOffset(&eNeckCtrl::pitchMaxAngle), 45.0f);
        v->enumFloatProp("pitchMinAngle", propertyOffset(&eNeckCtrl::pitchMinAngle), -45.0f);
        v->enumFloatProp("yawMaxAngle", propertyOffset(&eNeckCtrl::yawMaxAngle), 45.0f);
        v->enumFloatProp("yawMinAngle", propertyOffset(&eNeckCtrl::yawMinAngle), -45.0f);
        v->enumFloatProp("refOffset.x", propertyOffset(&eNeckCtrl::refOffset) + 0, 0.0f);
        v->enumFloatProp("refOffset.y", propertyOffset(&eNeckCtrl::refOffset) + 4, 0.0f);
        v->enumFloatProp("refOffset.z", propertyOffset(&eNeckCtrl::refOffset) + 8, 0.0f);
        v->enumStringProp("referenceBone", propertyOffset(&eNeckCtrl::referenceBone), "");
        v->enumBoolProp("allowYaw", propertyOffset(&eNeckCtrl::allowYaw), false);
        v->enumBoolProp("allowPitch", propertyOffset(&eNeckCtrl::allowPitch), false);
        v->enumBoolProp("yawPostRotated", propertyOffset(&eNeckCtrl::yawPostRotated), false);
        v->enumIntProp("yawAxis", propertyOffset(&eNeckCtrl::yawAxis), 1);
        v->enumFloatProp("yawMult", propertyOffset(&eNeckCtrl::yawMult), 1.0f);
        v->enumFloatProp("pitchMult", propertyOffset(&eNeckCtrl::pitchMult), 1.0f);
        v->enumFloatProp("localTargetOffset.x", propertyOffset(&eNeckCtrl::localTargetOffset) + 0, 0.0f);
        v->enumFloatProp("localTargetOffset.y", propertyOffset(&eNeckCtrl::localTargetOffset) + 4, 0.0f);
        v->enumFloatProp("localTargetOffset.z", propertyOffset(&eNeckCtrl::localTargetOffset) + 8, 0.0f);
        v->enumBoolProp("useProceduralAnimation", propertyOffset(&eNeckCtrl::useProceduralAnimation), false);
        v->enumFloatProp("proceduralAnimationScale", propertyOffset(&eNeckCtrl::proceduralAnimationScale),
                         0.3f);
        v->enumFloatProp("proceduralAnimationTempo", propertyOffset(&eNeckCtrl::proceduralAnimationTempo),
                         1.0f);
        v->enumBoolProp("targetOffsetApliedOnTargetMove",
                        propertyOffset(&eNeckCtrl::targetOffsetApliedOnTargetMove), false);
        v->enumStatus("heroInsight", &eFloat::typeInfo);
        v->enumMessage("activate", nullptr);
        v->enumMessage("deactivate", nullptr);
        v->enumMessage("disablePitch", nullptr);
        v->enumMessage("enablePitch", nullptr);
        v->enumMessage("setTarget", &eTransform::typeInfo);
        v->enumBoolProp("lookAtNegZ", propertyOffset(&eNeckCtrl::lookAtNegZ), false);
    } else if (neck && name == "enablePitch") {
        neck->pitchEnabled = true;
        return 1;
    } else if (neck && name == "disablePitch") {
        neck->pitchEnabled = false;
        return 1;
    } else if (neck && name == "activate") {
        neck->active = true;
    } else if (neck && name == "deactivate") {
        neck->active = false;
        if (neck->rotCtrl)
            neck->rotCtrl->setTarget(eQuat::identity());
    } else if (neck && name == "setTarget") {
        eRefCounter* node = messageObject(msg);
        neck->setTarget(node && node->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(node) : nullptr);
    }
    return eLookAtCtrl::typeInfo.handler()(object, msg);
}

// ---- eGiraffeNeck

eGiraffeNeck::~eGiraffeNeck() {
    uninstall();
}

Actor* eGiraffeNeck::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    uninstall();
    const State* declaring = state ? state : (owner ? owner->script() : nullptr);
    if (declaring)
        neckName = declaring->getGadgetProperty(owner, this, "neckName", eString("Dummy01"));
    neckNode = owner ? findNode(owner, neckName) : nullptr;
    if (!neckNode || !neckNode->isKindOf(&eTransform::typeInfo)) {
        neckNode = nullptr;
        eModelCache* cache = skeletonWithBone(owner, neckName);
        if (!cache)
            errorf("no bone named: '%s'", neckName.c_str());
        cache->registerXformOp(this, neckName, owner);
        _cache = cache;
        return result;
    }
    if (neckNode == owner)
        errorf("cyclic eRef...");
    auto* neck = static_cast<eTransform*>(neckNode);
    posCtrl = new eExtraPosMultiCtrl(neck->getSRPCtrl());
    posCtrl->scaleMode = false;
    posCtrl->parentNode = neck->getParentTransform();
    neck->setSRPCtrl(posCtrl);
    _neckHold = neckNode;
    return result;
}

void eGiraffeNeck::setHeight(float newHeight, bool lift) {
    if (posCtrl) {
        const float base = posCtrl->parentNode ? posCtrl->parentNode->getWorldSRP().position.z : 0.0f;
        posCtrl->worldOffset = ePoint3(0.0f, 0.0f, lift ? std::fmax(0.0f, newHeight - base) : 0.0f);
        return;
    }
    height = newHeight;
    lifted = lift;
}

// Pushes the bone along the view's depth axis (the view matrix's third row, measured from its fourth)
// until it lies at least height deep.
void eGiraffeNeck::applyXformOp(eMatrix4& matrix) {
    const eSceneDraw* context = poseDrawContext();
    if (lifted && context) {
        const eMatrix4& view = context->getViewMatrix();
        const ePoint3 n(view[2][0], view[2][1], view[2][2]);
        const ePoint3 o(view[3][0], view[3][1], view[3][2]);
        const ePoint3 at(matrix[3][0], matrix[3][1], matrix[3][2]);
        const float shortfall = height - n.dot(at - o);
        if (shortfall > 0.0f) {
            matrix[3][0] += shortfall * n.x;
            matrix[3][1] += shortfall * n.y;
            matrix[3][2] += shortfall * n.z;
        }
    }
    if (nextOp)
        nextOp->applyXformOp(matrix);
}

void eGiraffeNeck::restart() {
    Gadget::restart();
    lifted = false;
}

// A rotation wrapper put on top of the lift later closes over it, as the look-at's end does.
void eGiraffeNeck::uninstall() {
    if (posCtrl && _neckHold) {
        auto* neck = static_cast<eTransform*>(_neckHold.get());
        eCtrl<eSRP>* current = neck->getSRPCtrl();
        if (current == posCtrl.get())
            neck->setSRPCtrl(posCtrl->inner());
        else if (current && current->isKindOf(&eExtraRotMultiCtrl::typeInfo) &&
                 static_cast<eExtraRotMultiCtrl*>(current)->inner() == posCtrl.get())
            static_cast<eExtraRotMultiCtrl*>(current)->setInner(posCtrl->inner());
    }
    posCtrl = nullptr;
    _neckHold = nullptr;
    neckNode = nullptr;
    if (_cache) {
        _cache->unregisterXformOp(this, neckName, owner());
        _cache = nullptr;
    }
}

void eGiraffeNeck::end(Actor* owner, State* state) {
    uninstall();
    Gadget::end(owner, state);
}

int eGiraffeNeck::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum")
        static_cast<eEnumMsg*>(msg)->enumStringProp("neckName", -1, "Dummy01");
    return Gadget::typeInfo.handler()(object, msg);
}
