/*
 * Carries eggs from a pool at a bone of its owner and throws them, choosing what they fly at. A
 * throw message only marks a throw as pending; advance counts the wait and then throwCarried
 * places the egg, picks a target and briefs the egg through a fixed series of messages that ends
 * in startFly. Targets are held as an index into the shared registry of egg targets, or as a list
 * picked with a screen cursor. After the scene update, postUpdate moves the sight and the markers
 * onto them. begin must have found the bones, the egg group and the pool before anything is
 * thrown.
 */
#include "gadgets/items/multi_target_thrower.h"

#include "engine/anim/animate.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/procedural_quads.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/static_switch.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/riding_child.h"
#include "gadgets/items/egg_target.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/power_arrow.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

E_TABLE_CLASS_RECORD(eMultiTargetThrower, eActorThrower, eCreate<eMultiTargetThrower>,
                     eMultiTargetThrower::meta);

namespace {

constexpr float DEGREES_PER_RADIAN = 180.0f / std::numbers::pi_v<float>;
constexpr const char* GROUP_NAME = "#MultiTargetThrower group";
constexpr const char* SIGHT_SWITCH_PREFIX = "#eMultiTargetThrower_staticSwitch";
constexpr std::uint32_t SIGHT_FLAGS = eNode::ENABLED | eNode::RESTART_ENABLED;
// The screen the markers and the cursor are measured on.
constexpr float SCREEN_WIDTH = 640.0f;
constexpr float SCREEN_HEIGHT = 480.0f;

// The item services keep a table with the same pairs, so a new pair belongs in both for targeting
// and damage to agree.
const char* const PARTNERS[][2] = {
    {"Halvo", "Marshwick"}, {"Vantrel", "Gorund"}, {"DrennLarge", "DrennSmall"}};

// A node counts as shown only if it and all its ancestors are visible and enabled. A null node
// counts as shown.
bool shown(eNode* node) {
    for (eNode* n = node; n; n = n->getParent())
        if (!n->isVisible() || !n->isEnabled())
            return false;
    return true;
}

eRefCounter* messageObject(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

// Reads a plain or a boxed float; any other message, an integer one included, gives 0.
float messageFloat(eMsg* msg) {
    if (msg->isKindOf(&eFloatMsg::typeInfo))
        return static_cast<eFloatMsg*>(msg)->value();
    eRefCounter* value = messageObject(msg);
    return value && value->isKindOf(&eFloat::typeInfo) ? static_cast<eFloat*>(value)->getValue() : 0.0f;
}

bool networked() {
    return mpGame().netIndex() >= 0;
}

// True on a networked machine that is not the host. Such a machine still keeps ownership and
// carrying up to date, but does not place or launch eggs itself.
bool leavesEggsToServer() {
    return networked() && !mpGame().isHost();
}

// The point on a 640 x 480 screen where the application's camera sees p; false behind the camera or
// outside limit times the half-extents.
bool projectToScreen(eObserver* observer, const ePoint3& p, float limit, float& x, float& y) {
    if (!observer)
        return false;
    const ePoint3 c = observer->getWorldSRP().inverse().transformPoint(p);
    // The camera looks along its negative z axis, so a point in front has z below 0. The test also
    // keeps the divisions below away from zero.
    if (c.z >= 0.0f)
        return false;
    const float focal = 1.0f / std::tan(observer->getFov() * 0.5f / DEGREES_PER_RADIAN);
    const float aspect = SCREEN_WIDTH / SCREEN_HEIGHT;
    // With a field of view of 90 degrees focal is 1, so a point 4 ahead and 1 to the right gives
    // nx = 0.1875 and ny = 0, which is x = 380 and y = 240 on the screen.
    const float nx = focal / aspect * c.x / -c.z;
    const float ny = focal * c.y / -c.z;
    if (std::fabs(nx) > limit || std::fabs(ny) > limit)
        return false;
    x = (nx + 1.0f) * 0.5f * SCREEN_WIDTH;
    // Screen y grows downwards, hence the flip. On failure x and y are left untouched.
    y = (1.0f - ny) * 0.5f * SCREEN_HEIGHT;
    return true;
}

float yawOf(const ePoint3& d) {
    return std::atan2(d.y, d.x) * DEGREES_PER_RADIAN;
}

// The angle from the vertical axis, in degrees.
float pitchOf(const ePoint3& d) {
    const float length = d.length();
    // Rounding could push the quotient just past 1, where acos has no result, so it is clamped. A
    // zero vector counts as horizontal.
    return length > 0.0f ? std::acos(std::clamp(d.z / length, -1.0f, 1.0f)) * DEGREES_PER_RADIAN : 90.0f;
}

float coneDifference(float a, float b, float cone) {
    float difference = std::fabs(a - b);
    if (difference > 360.0f - cone)
        difference -= 360.0f - cone;
    return difference;
}

void declare(eEnumMsg* e) {
    using T = eMultiTargetThrower;
    // The offset of -1 ties these two names to no member; findBones reads them for the state being
    // entered.
    e->enumStringProp("linkBoneName", -1, "");
    e->enumStringProp("directionBoneName", -1, "");
    e->enumStringProp("gunXformName", propertyOffset(&T::gunXformName), "");
    e->enumBoolProp("autoTargetSearching", propertyOffset(&T::autoTargetSearching), true);
    e->enumFloatProp("coneH", propertyOffset(&T::coneH), 32.0f);
    e->enumFloatProp("coneV", propertyOffset(&T::coneV), 40.0f);
    e->enumFloatProp("waitToShowTime", propertyOffset(&T::waitToShowTime), 40.0f);
    e->enumFloatProp("waitToThrowTime", propertyOffset(&T::waitToThrowTime), 40.0f);
    e->enumBoolProp("multiFactory", propertyOffset(&T::multiFactory), false);
    e->enumBoolProp("attachToSceneRoot", propertyOffset(&T::attachToSceneRoot), false);
    e->enumStringProp("sightArName", propertyOffset(&T::sightArName), "");
    e->enumFloatProp("minAutoTargetDistance", propertyOffset(&T::minAutoTargetDistance), 1000.0f);
    e->enumFloatProp("minStrafeTargetDistance", propertyOffset(&T::minStrafeTargetDistance), 2000.0f);
    e->enumFloatProp("maxTargetingDist", propertyOffset(&T::maxTargetingDist), 2000.0f);
    e->enumBoolProp("sightEnabled", propertyOffset(&T::sightEnabled), true);
    e->enumGadgetProp("factory", propertyOffset(&T::factory), &eEggsFactory::typeInfo);
    e->enumGadgetProp("parentListenerGadget", propertyOffset(&T::parentListenerGadget),
                      &eParentListener::typeInfo);
    e->enumGadgetProp("powerArrowGadget", propertyOffset(&T::powerArrowGadget), &ePowerArrowGadget::typeInfo);
    e->enumFloatProp("linkedBoneLocalOffset.x", propertyOffset(&T::linkedBoneLocalOffsetX), 0.0f);
    e->enumFloatProp("linkedBoneLocalOffset.y", propertyOffset(&T::linkedBoneLocalOffsetY), 0.0f);
    e->enumFloatProp("linkedBoneLocalOffset.z", propertyOffset(&T::linkedBoneLocalOffsetZ), 0.0f);
    e->enumIntProp("numToThrow", propertyOffset(&T::numToThrow), 1);
    e->enumBoolProp("autoShow", propertyOffset(&T::autoShow), false);
    e->enumBoolProp("recalcWorldSRPDuringThrow", propertyOffset(&T::recalcWorldSRPDuringThrow), false);
    e->enumBoolProp("autoRetarget", propertyOffset(&T::autoRetarget), false);
    e->enumFloatProp("minThrowDistant", propertyOffset(&T::minThrowDistant), 762.0f);
    e->enumFloatProp("maxThrowDistant", propertyOffset(&T::maxThrowDistant), 2500.0f);
    e->enumBoolProp("useOrientationFromCamera", propertyOffset(&T::useOrientationFromCamera), false);
    e->enumBoolProp("usePositionFromActor", propertyOffset(&T::usePositionFromActor), false);
    e->enumBoolProp("findTargetUsing2DProjection", propertyOffset(&T::findTargetUsing2DProjection), false);
    e->enumBoolProp("enableMultiTargetDisplay", propertyOffset(&T::enableMultiTargetDisplay), false);
    e->enumBoolProp("canEggsInheritLighting", propertyOffset(&T::canEggsInheritLighting), false);
    for (const char* message :
         {"throw", "showAtBone", "reparentAll", "tryToAcquireCannontarget", "discardTarget", "getNextTarget"})
        e->enumMessage(message, nullptr);
    e->enumMessage("setDirectionBone", &eTransform::typeInfo);
    for (const char* message : {"forward", "forwardToAll", "forwardToThrown"})
        e->enumMessage(message, &eString2::typeInfo);
    e->enumMessage("setForwardParam", &eObject::typeInfo);
    e->enumMessage("set2DCursorX", &eFloat::typeInfo);
    e->enumMessage("set2DCursorY", &eFloat::typeInfo);
    for (const char* status : {"isCarryingEgg", "canShow", "canThrow", "areMyEggsReleased"})
        e->enumStatus(status, nullptr);
    e->enumEvent("newTargetAcquired", nullptr);
    e->enumEvent("thereAreStillTargets", nullptr);
    e->enumEvent("strafe_center", &eEggTarget::typeInfo);
}

} // namespace

bool arePartnerActors(const Actor* a, const Actor* b) {
    if (!a || !b)
        return false;
    for (const auto& pair : PARTNERS)
        if ((a->isScriptKindOf(pair[0]) && b->isScriptKindOf(pair[1])) ||
            (a->isScriptKindOf(pair[1]) && b->isScriptKindOf(pair[0])))
            return true;
    return false;
}

eMultiTargetThrower::eMultiTargetThrower() = default;
eMultiTargetThrower::~eMultiTargetThrower() = default;

void eMultiTargetThrower::findBones(Actor* owner, State* state) {
    // Without a state the owner's script itself is asked for the bone names.
    const State* declaring = state ? state : static_cast<const State*>(owner->script());
    auto bone = [&](const char* property, eString& value, bool required) -> eTransform* {
        if (declaring)
            value = declaring->getGadgetProperty(owner, this, property, value);
        if (value.isEmpty()) {
            if (required)
                errorf("property '%s.%s' should be specified", name().c_str(), property);
            // Only the direction bone may be left empty, and the owner then takes its place, so
            // its own facing aims the throws.
            return owner;
        }
        eNode* node = findNode(owner, value);
        if (!node)
            errorf("%s.%s: no bone named '%s'", owner->getName().c_str(), name().c_str(), value.c_str());
        if (!node->isKindOf(&eTransform::typeInfo))
            errorf("%s.%s: bone '%s' in not a eTransform", owner->getName().c_str(), name().c_str(),
                   value.c_str());
        return static_cast<eTransform*>(node);
    };
    _linkBone = bone("linkBoneName", linkBoneName, true);
    _directionBone = bone("directionBoneName", directionBoneName, false);
}

void eMultiTargetThrower::makeEggGroup(Actor* owner) {
    // The group is kept when the gadget begins again, so eggs already in it stay where they are.
    if (_eggGroup)
        return;
    // Uses the link bone, so findBones has to run before this. Under the bone the eggs move with
    // it; under the scene root they need a world placement, which linkEgg gives them.
    eGroup* parent = attachToSceneRoot ? getGlobalEnv() : static_cast<eGroup*>(_linkBone);
    if (canEggsInheritLighting) {
        eGroup* holder = owner->getParent();
        // A lighting group is possible only if the owner hangs directly under the current scene.
        // Otherwise a warning is printed and the ordinary group below is used.
        if (holder && holder == eScene::current()) {
            const eString groupName = eString(GROUP_NAME) + " of " + owner->getName();
            eNode* found = findNodeByNameAndType(holder, groupName, &eGroup::typeInfo);
            if (!found || found->getParent() != holder) {
                auto* made = new eGroup;
                made->setName(groupName);
                int at = 0;
                // Finds the owner's place among its siblings so that the group comes right after
                // it: an owner at index 4 puts the group at index 5.
                while (at < holder->childCount() && holder->child(at) != owner)
                    ++at;
                holder->attachChild(made, at + 1);
                found = made;
            }
            _eggGroup = static_cast<eGroup*>(found);
        } else {
            std::printf("WARINING: _canEggsInheritLighting works only with factories from worldspace - %s\n",
                        owner->getName().c_str());
            std::fflush(stdout);
        }
    }
    if (!_eggGroup && parent) {
        // Throwers under the same parent share one group, found by its name.
        for (int i = 0; i < parent->childCount(); ++i) {
            eNode* child = parent->child(i);
            if (child && child->getName() == GROUP_NAME && child->isKindOf(&eGroup::typeInfo)) {
                _eggGroup = static_cast<eGroup*>(child);
                break;
            }
        }
        if (!_eggGroup) {
            auto* made = new eGroup;
            made->setName(eString(GROUP_NAME));
            parent->attachChild(made, -1);
            _eggGroup = made;
        }
    }
}

void eMultiTargetThrower::makeSight() {
    if (_sight || sightArName.isEmpty())
        return;
    // Loading an archive makes its scene the current one; the sight belongs to the level's.
    eScene* level = eScene::current();
    eRef<eRefCounter> model = theFactory.getUnique(sightArName.c_str(), loadGroupFromFile);
    eScene::setCurrent(level);
    if (!model || !model->isKindOf(&eNode::typeInfo))
        errorf("cannot load the sight %s", sightArName.c_str());
    // The model is wrapped in a pivot of its own, so postUpdate can place the sight without
    // overwriting the model's own transform.
    _sight = new ePivot;
    _sight->attachChild(static_cast<eNode*>(model.get()), -1);
    if (model->isKindOf(&ePivot::typeInfo)) {
        eAnimate* animation = static_cast<ePivot*>(model.get())->animation();
        if (animation->trackCount() > 0)
            animation->playUnbounded(0, 0.0f);
    }
    // The sight is moved onto targets, so it must not take part in collisions itself.
    turnCollisionOff(_sight.get(), true, true);
    _sight->setVisible(false);
    _sight->setName(name() + "_sight");
    if (eStaticSwitch* views = sceneStaticSwitch(eString(SIGHT_SWITCH_PREFIX) + name()))
        views->attachChild(_sight.get(), -1);
    _sight->setFlags(SIGHT_FLAGS, false);
}

void eMultiTargetThrower::makeMarkers() {
    eScene* scene = eScene::current();
    eNode* ortho = scene ? findNode(scene, eString("OrthoNode")) : nullptr;
    if (!ortho || !ortho->isKindOf(&eGroup::typeInfo))
        errorf("Cannot find ortho node !");
    _markerGroup = new eGroup;
    _markerGroup->setName(eString("cannonSightGroup"));
    static_cast<eGroup*>(ortho)->attachChild(_markerGroup.get(), -1);
    // Marker i later shows entry i of the target list, so there are as many markers as the list
    // can hold. All start disabled, and postUpdate enables those in use.
    for (int i = 0; i < MAX_LISTED; ++i) {
        auto* marker = new eTransform;
        marker->setName(eString("cannonSighXform"));
        marker->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(100.0f + 20.0f * float(i), 0.0f, 0.0f)));
        marker->setEnabled(false);
        marker->attachChild(createIconRect(MARKER_PICTURE, MARKER_SIZE, MARKER_SIZE, "cannonCursor").get(),
                            -1);
        _markerGroup->attachChild(marker, -1);
        _markers[i] = marker;
    }
}

Actor* eMultiTargetThrower::begin(Actor* owner, State* state) {
    Actor* result = eActorThrower::begin(owner, state);
    powerArrowGadget = nullptr;
    // begin can run more than once, and a thrower already in the registry must not be entered
    // again.
    if (registryIndex() == UNREGISTERED)
        registerThrower(this);
    if (!owner)
        return result;
    findBones(owner, state);
    makeEggGroup(owner);
    makeSight();
    // The _callback flag is shared with the marker code below, so a thrower with both a sight and
    // markers is still called once per update.
    if (_sight && theApplication && !_callback) {
        theApplication->addPostUpdateCallback(this);
        _callback = true;
    }

    carrying = 0;
    // A factory set as a property wins over one found among the state's gadgets.
    _pool = factory ? factory : static_cast<eEggsFactory*>(findGadget(state, &eEggsFactory::typeInfo));
    if (!_pool)
        eErrorfAt(eErrorSite::here("eggFactory"), "gadget eMultiTargetThrower needs eEggsFactory in actor %s",
                  owner->getName().c_str());
    targetIndex = -1;
    hasTarget = 0;
    throwPending = 0;

    eBox3 bounds;
    eCollisionMgr* collisions = eCollisionMgr::current();
    // The request is built for the same node that entryBoxOwner names, with the first egg's bounds
    // standing for every egg of the pool. It is left out if the eggs hang on the owner itself,
    // unless livesInEgg is set.
    if (collisions && (_linkBone != owner || livesInEgg) && _pool->getFirstEggBounds(bounds)) {
        const float box[6] = {bounds.minimum.x, bounds.minimum.y, bounds.minimum.z,
                              bounds.maximum.x, bounds.maximum.y, bounds.maximum.z};
        eRef<AxisListEntryRequest> request(
            new AxisListEntryRequest(owner, livesInEgg ? owner : _linkBone, box));
        _pool->collectEggs(request.get());
        collisions->addRequest(request.get());
    }
    _lastReleased = nullptr;

    if (enableMultiTargetDisplay) {
        makeMarkers();
        if (theApplication && !_callback) {
            theApplication->addPostUpdateCallback(this);
            _callback = true;
        }
    }
    findGun(owner, state);
    return result;
}

void eMultiTargetThrower::findGun(Actor* owner, State* state) {
    _gun = nullptr;
    _gunView = nullptr;
    _pad = nullptr;
    if (gunXformName.isEmpty())
        return;
    // The camera of the owner's player; a thrower that is no player's hero (a cannon) uses the first.
    Actor* heroes[8] = {};
    const int count = heroItemServices().playerHeroes(heroes, 8);
    // The player's index in the hero table is also the index of that player's camera.
    for (int i = 0; i < count && !_gunView; ++i)
        if (heroes[i] == owner)
            _gunView = mpGame().observer(i);
    if (!_gunView && mpGame().observerCount() > 0)
        _gunView = mpGame().observer(0);
    // Last choices, when no player camera exists: the thrower's own camera, then the
    // application's.
    if (!_gunView)
        _gunView = camera ? camera : (theApplication ? theApplication->observer.get() : nullptr);
    eNode* gun = _gunView ? findNode(_gunView, gunXformName) : nullptr;
    if (!gun || !gun->isKindOf(&eTransform::typeInfo))
        errorf("Cannot find child under the observer %s", gunXformName.c_str());
    _gun = static_cast<eTransform*>(gun);
    _pad = static_cast<ePadGadget*>(findGadget(state, &ePadGadget::typeInfo));
    if (!_pad)
        errorf("Need ePadGadget in actor %s for the camera throws of %s", owner->getName().c_str(),
               name().c_str());
}

eObserver* eMultiTargetThrower::aimingCamera() const {
    if (_gunView)
        return _gunView;
    return camera ? camera : (theApplication ? theApplication->observer.get() : nullptr);
}

// Builds a transform at the gun that points to what lies under the pad's cursor. It casts a ray
// from the camera through the cursor, takes the point it reaches and aims from the gun at that
// point, so that the egg goes where the cursor shows although the gun sits beside the eye. Without
// a camera the transform stays as created.
eRef<eTransform> eMultiTargetThrower::cameraAim() const {
    eRef<eTransform> aim(new eTransform);
    eObserver* view = aimingCamera();
    if (!view)
        return aim;
    const eSRP& eye = view->getWorldSRP();
    // The pad's cursor runs 0..1 across the screen; the field of view is the vertical one.
    const float cx = _pad ? _pad->getCursorPosX() : 0.5f;
    const float cy = _pad ? _pad->getCursorPosY() : 0.5f;
    const float half = std::tan(view->getFov() * 0.5f / DEGREES_PER_RADIAN);
    // A centred cursor (0.5, 0.5) gives (0, 0, -1), straight ahead. With a 90 degree field of view
    // the right edge, cx = 1, gives x = 1.33.
    const ePoint3 local((2.0f * cx - 1.0f) * half * (SCREEN_WIDTH / SCREEN_HEIGHT), (1.0f - 2.0f * cy) * half,
                        -1.0f);
    const ePoint3 ray = eye.rotation.rotate(local).normalized();
    const ePoint3 from = eye.position;
    float reached = CAMERA_RAY_LENGTH;
    if (Actor* me = owner()) {
        eClosestDistanceTracer trace(CAMERA_RAY_KIND);
        // The thrower itself would otherwise stop the ray close to the camera.
        trace.ignoredNode = me;
        reached =
            std::min(reached, trace.traceDistance(me->getALBox(), from, from + ray * CAMERA_RAY_LENGTH));
    }
    const ePoint3 start = _gun ? _gun->getWorldSRP().position : from;
    const ePoint3 d = from + ray * reached - start;
    // Forward (0, -1, 0) turned up to the pitch of d, then about z to its heading.
    const float pitch = std::atan2(d.z, std::hypot(d.x, d.y));
    // Measured from the forward axis: d = (0, -1, 0) gives 0 and d = (1, 0, 0) gives 90 degrees.
    const float heading = std::atan2(d.x, -d.y);
    eSRP srp = eSRP::identity();
    srp.position = start;
    srp.rotation = eQuat::fromAxisAngle(ePoint3(1.0f, 0.0f, 0.0f), pitch) *
                   eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), -heading);
    aim->setSRP(srp);
    // The transform hangs in no scene, so no update would derive its world placement; both are set
    // here for whoever reads it.
    aim->setWorldSRP(srp);
    return aim;
}

void eMultiTargetThrower::end(Actor* owner, State* state) {
    if (_sight) {
        _sight->detach();
        _sight = nullptr;
    }
    if (_markerGroup) {
        _markerGroup->detach();
        _markerGroup = nullptr;
        // The markers have gone with their group, so the entries must not be used again.
        std::fill(std::begin(_markers), std::end(_markers), nullptr);
    }
    if (_callback && theApplication)
        theApplication->removePostUpdateCallback(this);
    // Cleared so that the next begin registers the callback again.
    _callback = false;
    unregisterThrower(this);
    eActorThrower::end(owner, state);
    if (_carried) {
        _carried->detach();
        _carried = nullptr;
    }
    _lastReleased = nullptr;
    _listed.clear();
}

void eMultiTargetThrower::restart() {
    carrying = 0;
    // The target has to be told before targetIndex is reset, because currentTarget looks it up
    // through that index.
    if (eEggTarget* target = currentTarget())
        target->setCurrentTarget(false);
    targetIndex = -1;
    hasTarget = 0;
    if (_carried) {
        _carried->detach();
        _carried = nullptr;
    }
    throwTimer = 0.0f;
    throwPending = 0;
    showTimer = 0.0f;
    _lastReleased = nullptr;
    hideSight();
    _forward = nullptr;
    cursor = ePoint3(0.0f, 0.0f, 0.0f);
}

eEggTarget* eMultiTargetThrower::currentTarget() const {
    const eArray<eEggTarget*>& targets = eEggTarget::registry();
    // The registry is shared and can shrink between updates, so the index is checked on each use.
    return targetIndex >= 0 && targetIndex < targets.count() ? targets[targetIndex] : nullptr;
}

eNode* eMultiTargetThrower::entryBoxOwner() const {
    return livesInEgg ? static_cast<eNode*>(owner()) : static_cast<eNode*>(_linkBone);
}

// Hangs an egg in the egg group, makes the owner its carrier and places it at the bone. An egg
// already in the group is not attached again but is still placed anew.
void eMultiTargetThrower::linkEgg(Actor* egg) {
    Actor* me = owner();
    if (!egg || !me || !_eggGroup)
        return;
    _eggGroup->setFlags(eNode::UPDATE, true);
    eNode* holder = entryBoxOwner();
    eALBox* box = holder ? holder->getALBox() : nullptr;
    // Until the holder's collision box is in the lists, the egg is left as it was, with its old
    // parent and carrier.
    if (box && !box->isInLists()) {
        std::printf("attachObject(): Can't attach BULLET to detached ENTRY.\n");
        std::fflush(stdout);
        return;
    }
    if (egg->getParent() != _eggGroup) {
        // The old parent may hold the last reference, so the egg is kept alive while it changes
        // parents.
        eRef<Actor> keep(egg);
        egg->detach();
        _eggGroup->attachChild(egg, -1);
    }
    egg->setOwner(me, std::int16_t(carrierIndex()));
    if (leavesEggsToServer())
        return;
    egg->setFlags(eNode::INHERIT_SRP, true);
    // Under the bone's group an identity placement puts the egg exactly at the bone. Only eggs
    // under the scene root get a world placement, taken from the bone or the actor.
    egg->setInitialSRP(eSRP::identity());
    eSRP local = eSRP::identity();
    if (attachToSceneRoot) {
        const eSRP& mine = me->getWorldSRP();
        local = usePositionFromActor || !_linkBone ? mine : _linkBone->getWorldSRP();
        // The offset turns with the actor's rotation even when the position comes from the bone.
        local.position =
            local.position + mine.rotation.rotate(ePoint3(linkedBoneLocalOffsetX, linkedBoneLocalOffsetY,
                                                          linkedBoneLocalOffsetZ));
    }
    egg->setSRP(local);
    // The world placement, bounds and collision box are brought up to date at once, so that
    // whatever reads them next does not find the egg at its old place.
    egg->updateWorldSRP();
    egg->markBoundDirty();
    if (eALBox* eggBox = egg->getALBox())
        eggBox->setCenter(egg->getWorldSRP().position);
}

void eMultiTargetThrower::showAtBone() {
    if (autoShow && _carried)
        return;
    if (!_pool)
        return;
    // An empty pool leaves everything as it was, the carrying flag included.
    Actor* egg = _pool->takeFreeEgg();
    if (!egg)
        return;
    linkEgg(egg);
    _carried = egg;
    sendMsg(egg, "beLinked");
    // Showing an egg also restarts the wait of a pending throw.
    throwTimer = 0.0f;
    carrying = 1;
}

// Throws a given egg at once, past the pending flag and the timers. It becomes the carried egg
// first, since throwCarried works only on that one, and is marked as in use afterwards.
void eMultiTargetThrower::throwEgg(Actor* egg) {
    if (!egg)
        return;
    _carried = egg;
    linkEgg(egg);
    throwCarried();
    if (_pool)
        _pool->markEggAsFreeChecked(egg, 0);
}

void eMultiTargetThrower::releaseEgg(Actor* egg) {
    if (!egg)
        return;
    egg->detach();
    // Slot -2 marks an egg nobody carries; the owner pointer itself is kept.
    egg->setOwner(egg->owner(), -2);
    if (_pool)
        _pool->markEggAsFreeChecked(egg, 1);
}

void eMultiTargetThrower::requestThrow() {
    // The wait is counted from the latest request, so asking again while a throw is pending starts
    // it over.
    throwTimer = 0.0f;
    throwPending = 1;
}

float eMultiTargetThrower::throwDistance(float arrowTime) const {
    // A linear blend: with the default limits of 762 and 2500, an arrow at half of ARROW_FRAMES
    // gives 1631. The time is not clamped, so one outside the range gives a distance outside the
    // limits.
    return minThrowDistant + (maxThrowDistant - minThrowDistant) * arrowTime / ARROW_FRAMES;
}

bool eMultiTargetThrower::aimDirection(ePoint3& origin, ePoint3& direction) const {
    Actor* me = owner();
    if (!me)
        return false;
    origin = me->getWorldSRP().position;
    eObserver* observer = camera ? camera : (theApplication ? theApplication->observer.get() : nullptr);
    // In strafe mode the aim follows the camera's view, along its negative z; otherwise it follows
    // the direction bone's forward axis, negative y. The origin is the owner's position in both
    // cases.
    if (strafeMode && observer) {
        direction = observer->getWorldSRP().rotation.rotate(ePoint3(0.0f, 0.0f, -1.0f));
    } else {
        const eTransform* aim = _directionBone ? _directionBone : me;
        direction = aim->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    }
    return true;
}

// Picks the target with the lowest score inside a cone around the aim direction and returns its
// registry index, or -1. The caller must set selectionRange and strafeMode first: the first limits
// the distance, and zero or less rejects every target; the second decides the aim direction.
int eMultiTargetThrower::chooseByCone() {
    ePoint3 origin, direction;
    if (!aimDirection(origin, direction))
        return -1;
    Actor* me = owner();
    const float aimYaw = yawOf(direction);
    const float aimPitch = pitchOf(direction);
    const eArray<eEggTarget*>& targets = eEggTarget::registry();
    int best = -1;
    float bestScore = 1000000.0f;
    for (int i = 0; i < targets.count(); ++i) {
        eEggTarget* target = targets[i];
        if (!target->enabled || target->owner() == me ||
            !shown(target->node() ? target->node() : target->owner()))
            continue;
        // Takes the current mark off each candidate, so getNextTarget has to mark its choice after
        // this search, not before.
        target->setCurrentTarget(false);
        const ePoint3 d = target->getAimPoint() - origin;
        const float distance = d.length();
        if (distance > maxTargetingDist || selectionRange <= 0.0f)
            continue;
        const float f = distance / selectionRange;
        if (f >= 1.0f)
            continue;
        const float yaw = coneDifference(yawOf(d), aimYaw, coneH);
        const float pitch = coneDifference(pitchOf(d), aimPitch, coneV);
        if (yaw >= coneH || pitch >= coneV)
            continue;
        const float angle = std::max(yaw / coneH, pitch / coneV);
        // Lower is better, and a higher priority divides the score. Halfway to the cone's edge
        // (0.5) at half the range (0.5) scores 1.0, and with priority 2 it scores 0.5. A priority
        // of 0 counts as 1.
        const float score = (angle + f) / (target->priority != 0.0f ? target->priority : 1.0f);
        // The strict comparison keeps the earlier target on a tie.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// The choice used in networked games. It measures from 128 above the owner along the owner's own
// facing, with fixed angles instead of coneH and coneV, skips partners and does not look at
// selectionRange or priority.
int eMultiTargetThrower::chooseByScore() {
    Actor* me = owner();
    if (!me)
        return -1;
    const ePoint3 from = me->getWorldSRP().position + ePoint3(0.0f, 0.0f, 128.0f);
    const ePoint3 forward = me->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    const float forwardYaw = std::atan2(forward.y, forward.x) * DEGREES_PER_RADIAN;
    const eArray<eEggTarget*>& targets = eEggTarget::registry();
    int best = -1;
    float bestScore = 1000000.0f;
    for (int i = 0; i < targets.count(); ++i) {
        eEggTarget* target = targets[i];
        Actor* other = target->owner();
        if (!target->enabled || other == me || !shown(target->node() ? target->node() : other) ||
            arePartnerActors(me, other))
            continue;
        const ePoint3 d = target->getAimPoint() - from;
        const float distance = d.length();
        if (distance > maxTargetingDist)
            continue;
        float yaw = std::fabs(std::atan2(d.y, d.x) * DEGREES_PER_RADIAN - forwardYaw);
        // Folds the difference to at most 180: 350 degrees becomes 10.
        if (yaw > 180.0f)
            yaw = 360.0f - yaw;
        if (yaw > 40.0f)
            continue;
        float score = 0.1f * distance + yaw;
        // Nearby targets skip the elevation test, since from the raised starting point even a
        // small height difference makes a steep angle there.
        if (distance > 180.0f) {
            const float elevation = std::fabs(std::atan2(d.z, std::hypot(d.x, d.y))) * DEGREES_PER_RADIAN;
            if (elevation > 30.0f)
                continue;
            // A target 1000 away, 10 degrees aside and 5 degrees up scores 100 + 10 + 10 = 120.
            score += 2.0f * elevation;
        }
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

int eMultiTargetThrower::chooseNearCursor() {
    Actor* me = owner();
    const eArray<eEggTarget*>& targets = eEggTarget::registry();
    // Returns the first target in registry order within the radius, which need not be the closest
    // to the cursor.
    for (int i = 0; i < targets.count(); ++i) {
        eEggTarget* target = targets[i];
        eNode* node = target->node() ? target->node() : target->owner();
        if (!target->enabled || target->owner() == me || !shown(node) ||
            !node->isKindOf(&eTransform::typeInfo))
            continue;
        // The tested point lies above the node, at the same height where postUpdate draws the
        // marker, so the cursor picks what the player sees marked.
        const ePoint3 above =
            static_cast<eTransform*>(node)->getWorldSRP().position + ePoint3(0.0f, 0.0f, MARKER_HEIGHT);
        float x = 0.0f, y = 0.0f;
        if (screenPoint(above, x, y) && std::hypot(x - cursor.x, y - cursor.y) <= CURSOR_RADIUS)
            return i;
    }
    return -1;
}

int eMultiTargetThrower::chooseTarget() {
    return networked() ? chooseByScore() : chooseByCone();
}

void eMultiTargetThrower::hideSight() {
    // With sightEnabled off the sight is left alone here.
    if (!_sight || !sightEnabled)
        return;
    _sight->setVisible(false);
    _sight->setFlags(SIGHT_FLAGS, false);
}

void eMultiTargetThrower::getNextTarget() {
    Actor* me = owner();
    // Both values must be set before chooseTarget, which can read them while searching.
    strafeMode = 1;
    selectionRange = minStrafeTargetDistance;
    targetIndex = chooseTarget();
    eEggTarget* target = currentTarget();
    if (!target) {
        targetIndex = -1;
        hideSight();
        hasTarget = 0;
        // The owner hears strafe_center even when nothing was found; the null tells it that there
        // is no target to circle.
        if (me)
            sendMsg(me, "strafe_center", static_cast<eRefCounter*>(nullptr));
        return;
    }
    if (me)
        sendMsg(me, "strafe_center", static_cast<eRefCounter*>(target));
    target->setCurrentTarget(true);
    hasTarget = 1;
}

void eMultiTargetThrower::discardTarget() {
    // Fetched before the index is cleared, so that the target itself can still be unmarked.
    eEggTarget* target = currentTarget();
    if (!target)
        return;
    target->setCurrentTarget(false);
    targetIndex = -1;
    hasTarget = 0;
    if (Actor* me = owner())
        sendMsg(me, "strafe_center", static_cast<eRefCounter*>(nullptr));
    hideSight();
}

void eMultiTargetThrower::tryToAcquireTarget() {
    // A full list ignores further picks. The limit also keeps every entry within the markers'
    // range.
    if (_listed.count() >= MAX_LISTED)
        return;
    const int chosen = chooseNearCursor();
    if (chosen < 0)
        return;
    eEggTarget* target = eEggTarget::registry()[chosen];
    for (eEggTarget* listed : _listed)
        if (listed == target)
            return;
    // New picks go to the end and throwCarried takes from the front, so targets are served in the
    // order they were picked.
    _listed.push(target);
}

void eMultiTargetThrower::reparentAll() {
    Actor* me = owner();
    if (leavesEggsToServer() || !_pool || !_eggGroup || !me)
        return;
    _pool->collectGarbage();
    for (int i = 0; i < _pool->eggCount(); ++i) {
        Actor* egg = _pool->getIthEgg(i);
        if (!egg->isVisible())
            continue;
        // An egg that inherits its placement has a local one relative to its parent; its world
        // placement is written in its stead before the parent changes.
        if (egg->hasFlags(eNode::INHERIT_SRP))
            egg->setSRP(egg->getWorldSRP());
        if (egg->getParent() != _eggGroup) {
            eRef<Actor> keep(egg);
            egg->detach();
            _eggGroup->attachChild(egg, -1);
        }
        egg->setOwner(me, std::int16_t(carrierIndex()));
    }
}

bool eMultiTargetThrower::areMyEggsReleased() {
    if (!_pool)
        eErrorfAt(eErrorSite::here("eggFactory"), " No eggs factory in MutitargetThrower in Actor %s",
                  owner() ? owner()->getName().c_str() : "");
    Actor* me = owner();
    for (int i = 0; i < _pool->eggCount(); ++i) {
        Actor* egg = _pool->getIthEgg(i);
        // Flag 1 means free, so any other value on an egg owned by this actor counts as still out.
        if (_pool->freeFlag(i) != 1 && egg && egg->owner() == me)
            return false;
    }
    return true;
}

bool eMultiTargetThrower::status(const eString& name, eObject* argument) {
    if (name == "isCarryingEgg")
        return autoShow || carrying;
    if (name == "canShow")
        return showTimer >= waitToShowTime;
    if (name == "canThrow") {
        if (throwPending)
            return false;
        // With autoShow no egg is shown beforehand, so the show wait has to be over before a throw
        // is allowed.
        return !autoShow || showTimer >= waitToShowTime;
    }
    if (name == "areMyEggsReleased")
        return areMyEggsReleased();
    return eActorThrower::status(name, argument);
}

void eMultiTargetThrower::update(eAnimate* animation) {
    advance(animation ? animation->frameStep() : 1.0f);
}

void eMultiTargetThrower::advance(float dt) {
    showTimer += dt;
    throwTimer += dt;
    if (throwPending && throwTimer >= waitToThrowTime) {
        // Cleared before the eggs go out, so that a new request made by a message handler during
        // the loop is not lost.
        throwPending = 0;
        for (int i = 0; i < numToThrow; ++i) {
            // With autoShow a fresh egg is fetched for each pass. Otherwise throwCarried empties
            // _carried on the first pass and the loop itself does not refill it.
            if (autoShow)
                showAtBone();
            throwCarried();
        }
    }
    eEggTarget* target = currentTarget();
    // A target can be switched off at any time, so this is checked on every update. Without
    // autoRetarget the thrower simply ends up with no target.
    if (target && !target->enabled) {
        discardTarget();
        if (autoRetarget) {
            getNextTarget();
            if (Actor* me = owner())
                sendMsg(me, "newTargetAcquired");
        }
    }
}

// Launches the carried egg. A machine that leaves eggs to the server only records the carrier and
// ends the carrying; elsewhere the egg is freed from its parent's placement, a target is chosen
// and the egg gets its messages. startFly comes last, so that thrower, direction, target and power
// are known before the flight begins.
void eMultiTargetThrower::throwCarried() {
    Actor* me = owner();
    Actor* egg = _carried.get();
    if (!egg || !me)
        return;
    // _carried is cleared at the end and handlers run in between, so this reference keeps the egg
    // alive throughout.
    eRef<Actor> keep(egg);
    carrying = 0;
    egg->setOwner(me, std::int16_t(carrierIndex()));
    if (!leavesEggsToServer()) {
        // From here on the egg no longer follows the bone. With recalcWorldSRPDuringThrow its
        // world placement becomes its own, so it starts from where it is seen.
        egg->setFlags(eNode::INHERIT_SRP, false);
        if (recalcWorldSRPDuringThrow)
            egg->setSRP(egg->getWorldSRP());

        eEggTarget* target = nullptr;
        // With cursor picking the list comes first, then whatever is under the cursor. Otherwise a
        // held target wins, and a search runs only if there is none and autoTargetSearching is on.
        if (findTargetUsing2DProjection) {
            if (_listed.count() > 0) {
                target = _listed[0];
                _listed.removeAt(0);
                if (_listed.count() > 0)
                    sendMsg(me, "thereAreStillTargets");
            } else {
                const int near = chooseNearCursor();
                target = near >= 0 ? eEggTarget::registry()[near] : nullptr;
            }
        } else if (eEggTarget* current = currentTarget()) {
            target = current;
        } else if (autoTargetSearching) {
            // A throw without a held target searches within the auto-target distance and aims
            // along the direction bone, not the camera.
            selectionRange = minAutoTargetDistance;
            strafeMode = 0;
            const int chosen = chooseTarget();
            target = chosen >= 0 ? eEggTarget::registry()[chosen] : nullptr;
        }

        sendMsg(egg, "eagle", static_cast<eRefCounter*>(me));
        if (_directionBone && useOrientationFromCamera) {
            // This reference holds the transform only until the end of the block, which covers the
            // orientation message sent below.
            eRef<eTransform> aim = cameraAim();
            sendMsg(egg, "orientation", static_cast<eRefCounter*>(aim.get()));
            // The egg leaves from the gun, not from the bone.
            if (_gun) {
                eSRP srp = egg->getLocalSRP();
                srp.position = _gun->getWorldSRP().position;
                egg->setSRP(srp);
                egg->updateWorldSRP();
                if (eALBox* box = egg->getALBox())
                    box->setCenter(srp.position);
            }
        } else if (_directionBone) {
            eTransform* orientation = _directionBone;
            // A listening parent, when there is one, gives the direction in place of the bone.
            if (parentListenerGadget && parentListenerGadget->parentActor)
                orientation = parentListenerGadget->parentActor;
            sendMsg(egg, "orientation", static_cast<eRefCounter*>(orientation));
        }
        if (!useOrientationFromCamera)
            sendMsg(egg, "position", static_cast<eRefCounter*>(_linkBone));
        if (target)
            target->onEggThrown(egg);
        // Sent without a target too, as null, so that an egg used before does not keep its earlier
        // target.
        sendMsg(egg, "aim_to", static_cast<eRefCounter*>(target));
        if (powerArrowGadget) {
            sendMsg(egg, "powerL", throwDistance(powerArrowGadget->arrowTime));
            sendMsg(egg, "powerZ", 0.0f);
        }
        sendMsg(egg, "numThrowedEgss", float(numToThrow));
        sendMsg(egg, "startFly");
    }
    _lastReleased = egg;
    _carried = nullptr;
    // Restarts the wait that canShow, and canThrow with autoShow, depend on.
    showTimer = 0.0f;
}

void eMultiTargetThrower::onPostUpdate() {
    postUpdate();
}

void eMultiTargetThrower::postUpdate() {
    eEggTarget* target = currentTarget();
    if (target && sightEnabled && _sight) {
        const bool several = mpGame().playerCount() > 1 || mpGame().netIndex() != -1;
        Actor* me = owner();
        const float distance = me ? (target->getAimPoint() - me->getWorldSRP().position).length() : 0.0f;
        eNode* node = target->node() ? target->node() : target->owner();
        // With several players or in a networked game the sight stays on the target at any
        // distance; alone, it goes away when the target is too far or hidden.
        if (several || (distance <= maxTargetingDist && shown(node))) {
            _sight->setVisible(true);
            _sight->setFlags(SIGHT_FLAGS, true);
        } else {
            hideSight();
        }
        eSRP srp = _sight->getLocalSRP();
        srp.position = target->getAimPoint();
        _sight->setSRP(srp);
        // This runs after the scene's update, so the world placement is set directly as well;
        // otherwise the sight would lag behind its target.
        _sight->setWorldSRP(srp);
    }
    if (!enableMultiTargetDisplay || !_markerGroup)
        return;
    // All markers go off first and only those with an entry come back on, so a shortened list
    // leaves no stray marker.
    for (eTransform* marker : _markers)
        if (marker)
            marker->setEnabled(false);
    for (int i = 0; i < _listed.count();) {
        eEggTarget* listed = _listed[i];
        eNode* node = listed->node() ? listed->node() : listed->owner();
        float x = 0.0f, y = 0.0f;
        const bool onScreen = node && node->isKindOf(&eTransform::typeInfo) &&
                              screenPoint(static_cast<eTransform*>(node)->getWorldSRP().position +
                                              ePoint3(0.0f, 0.0f, MARKER_HEIGHT),
                                          x, y);
        if (!onScreen) {
            // Dropping an entry moves the rest down, so i stays where it is. If the second of
            // three leaves the screen, the third becomes entry 1 and uses marker 1.
            _listed.removeAt(i);
            continue;
        }
        if (eTransform* marker = _markers[i]) {
            marker->setEnabled(true);
            eSRP srp = marker->getLocalSRP();
            srp.position = ePoint3(x, y, 0.0f);
            marker->setSRP(srp);
        }
        ++i;
    }
}

bool eMultiTargetThrower::screenPoint(const ePoint3& p, float& x, float& y) const {
    eObserver* observer = camera ? camera : (theApplication ? theApplication->observer.get() : nullptr);
    return projectToScreen(observer, p, SCREEN_LIMIT, x, y);
}

eRefCounter* eMultiTargetThrower::forwardParameter() const {
    return _forward.get();
}

int eMultiTargetThrower::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eMultiTargetThrower*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
        return eActorThrower::typeInfo.handler()(object, msg);
    }
    // Without an object only the class can answer, so the base handler takes the message. The enum
    // case above comes first because it reads no instance.
    if (!self)
        return eActorThrower::typeInfo.handler()(object, msg);
    auto text = [&]() -> eString {
        eRefCounter* value = messageObject(msg);
        return value && value->isKindOf(&eString2::typeInfo) ? static_cast<eString2*>(value)->getValue()
                                                             : eString();
    };
    if (name == "throw") {
        self->requestThrow();
    } else if (name == "showAtBone") {
        // With autoShow eggs are fetched at the moment of the throw, so this message does nothing.
        if (!self->autoShow)
            self->showAtBone();
    } else if (name == "reparentAll") {
        self->reparentAll();
    } else if (name == "tryToAcquireCannontarget") {
        self->tryToAcquireTarget();
    } else if (name == "discardTarget") {
        self->discardTarget();
    } else if (name == "getNextTarget") {
        self->getNextTarget();
    } else if (name == "setDirectionBone") {
        eRefCounter* value = messageObject(msg);
        // A null or an object of another type leaves the present bone in place.
        if (value && value->isKindOf(&eTransform::typeInfo))
            self->_directionBone = static_cast<eTransform*>(value);
    } else if (name == "forward") {
        if (self->_carried) {
            self->sendMsg(self->_carried.get(), text().c_str());
        } else {
            std::printf("no object attached.\n");
            std::fflush(stdout);
        }
    } else if (name == "forwardToAll") {
        const eString message = text();
        if (self->_pool)
            for (int i = 0; i < self->_pool->eggCount(); ++i)
                self->_pool->getIthEgg(i)->sendMsg(self->_pool->getIthEgg(i), message.c_str());
    } else if (name == "forwardToThrown") {
        const eString message = text();
        if (!self->_lastReleased) {
            std::printf("no object was released. msg: '%s'.\n", message.c_str());
            std::fflush(stdout);
        } else {
            self->sendMsg(self->_lastReleased, message.c_str(), self->_forward.get());
            // The parameter serves one message only. When no egg has been released yet it is kept
            // for the next attempt.
            self->_forward = nullptr;
        }
    } else if (name == "setForwardParam") {
        self->_forward = messageObject(msg);
    } else if (name == "set2DCursorX") {
        self->cursor.x = messageFloat(msg);
    } else if (name == "set2DCursorY") {
        self->cursor.y = messageFloat(msg);
    } else {
        // Names not handled here go to the base class, whose answer is returned; the handled ones
        // answer 1.
        return eActorThrower::typeInfo.handler()(object, msg);
    }
    return 1;
}
