/*
 * Lays star actors along a spline and lets the current hero collect them by coming close. begin
 * loads the stars into a group, restart pairs each star with its status gadget, and activate
 * places the stars and resets the count; they must run in that order, because activate handles no
 * more stars than there are statuses. From then on update looks for a star within reach, passes it
 * to eat, and moves the fades along. _stars and _statuses are parallel arrays sharing one index,
 * while _currentStar and _nextExpected hold the progress of the run.
 */
#include "game/rules/stars_manager.h"

#include "engine/anim/animate.h"
#include "engine/anim/spline3d.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/environment.h"
#include "io/resource_cache.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

E_TABLE_CLASS_RECORD(eStarsManagerStatus, Gadget, eCreate<eStarsManagerStatus>, eStarsManagerStatus::meta);
E_TABLE_CLASS_RECORD(eStarsManager, Gadget, eCreate<eStarsManager>, eStarsManager::meta);

namespace {

using S = eStarsManagerStatus;
using M = eStarsManager;

// Numbers the star groups of every manager that begins in this run.
int starsGroupCounter = 0;

// Loader handed to the resource factory: it creates the actor as a node and passes it back through
// the factory's general reference type.
void loadStarActor(eRef<eRefCounter>& result, const char* name) {
    eRef<eNode> node;
    createActor(node, name);
    result = node.get();
}

// The factory returns a general counted object, so its type is checked before the cast; anything
// that is not a node gives null.
eRef<eNode> makeStarFromCache(const char* path) {
    eRef<eRefCounter> loaded = theFactory.getUnique(path, loadStarActor);
    if (loaded && loaded->isKindOf(&eNode::typeInfo))
        return static_cast<eNode*>(loaded.get());
    return nullptr;
}

// begin makes its stars through this pointer, which setStarMaker can replace.
M::StarMaker starMaker = makeStarFromCache;

void declareStatus(eEnumMsg* e) {
    e->enumFloatProp("scale", propertyOffset(&S::scale), 1.0f);
    enumNativeMethod<S>(e, "canBeEaten", &S::canBeEaten, ST_BOOL, {});
    enumNativeMethod<S>(e, "setCorrectSpeed", &S::setCorrectSpeed, ST_VOID, {ST_BOOL});
    enumNativeMethod<S>(e, "isFirstStar", &S::isFirstStar, ST_BOOL, {});
    enumNativeMethod<S>(e, "setFirstStar", &S::setFirstStar, ST_VOID, {ST_BOOL});
    enumNativeMethod<S>(e, "setSpeedDiff", &S::setSpeedDiff, ST_VOID, {ST_INT});
    e->enumEvent("wasEatenWithCorrectSpeed", nullptr);
    e->enumEvent("wasEatenWithIncorrectSpeed", nullptr);
    e->enumEvent("forceMeFirst", nullptr);
}

// The string defaults here repeat those set in the constructor, so the two places have to be
// changed together.
void declareManager(eEnumMsg* e) {
    e->enumStringProp("splineName", propertyOffset(&M::splineName), "+training1");
    e->enumStringProp("actorName", propertyOffset(&M::actorName), "undefined");
    e->enumIntProp("numStars", propertyOffset(&M::numStars), 10);
    e->enumIntProp("maxStarsVisible", propertyOffset(&M::maxStarsVisible), 10);
    e->enumFloatProp("blendTime", propertyOffset(&M::blendTime), 30.0f);
    e->enumBoolProp("constrainOrder", propertyOffset(&M::constrainOrder), true);
    e->enumFloatProp("collectDistance", propertyOffset(&M::collectDistance), 100.0f);
    e->enumBoolProp("autoEat", propertyOffset(&M::autoEat), true);
    enumNativeMethod<M>(e, "activate", &M::activate, ST_VOID, {});
    enumNativeMethod<M>(e, "deactivate", &M::deactivate, ST_VOID, {});
    enumNativeMethod<M>(e, "eatStar", &M::eatStar, ST_VOID, {ST_INT});
    enumNativeMethod<M>(e, "getNumCorrectStars", &M::getNumCorrectStars, ST_INT, {});
    enumNativeMethod<M>(e, "getNumIncorrectStars", &M::getNumIncorrectStars, ST_INT, {});
    enumNativeMethod<M>(e, "sendMessageToAll", &M::sendMessageToAll, ST_VOID, {ST_STR});
    // eat sends these events to the manager's owner, not to the stars.
    for (const char* event : {"allCollected", "perfect", "notPerfect", "faster", "slower"})
        e->enumEvent(event, nullptr);
}

} // namespace

eStarsManagerStatus::eStarsManagerStatus() = default;

int eStarsManagerStatus::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareStatus(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

// Without an animation the step counts as 1.
void eStarsManagerStatus::update(eAnimate* animation) {
    advance(animation ? animation->frameStep() : 1.0f);
}

// Time adds up only during a fade, so a waiting star does not use up its blend time.
void eStarsManagerStatus::advance(float n) {
    if (_fading)
        _fadeTime += n;
}

void eStarsManagerStatus::restart() {
    Gadget::restart();
    _fadeTime = 0.0f;
    _canBeEaten = false;
    _fading = false;
    _correctSpeed = false;
}

// Passing null brings back the default maker.
void eStarsManager::setStarMaker(StarMaker maker) {
    starMaker = maker ? maker : makeStarFromCache;
}

eStarsManager::eStarsManager() : splineName("+training1"), actorName("undefined") {}

eStarsManager::~eStarsManager() = default;

int eStarsManager::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareManager(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eStarsManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eScene* scene = eScene::current();
    eNode* found = scene ? findNodeByNameAndType(scene, splineName, &eBezierSplineNode::typeInfo) : nullptr;
    if (!found)
        errorf("Node |%s| not found on the scene ", splineName.c_str());
    _spline = static_cast<eBezierSplineNode*>(found);

    // The counter goes up once per begin, so managers that begin one after another look for
    // different group names. A group already in the scene under the name is reused.
    char groupName[48];
    std::snprintf(groupName, sizeof groupName, "_starsGroupCounter_%d", starsGroupCounter);
    eNode* existing = findNode(scene, eString(groupName));
    if (existing && existing->isKindOf(&eGroup::typeInfo))
        _group = static_cast<eGroup*>(existing);
    else
        _group = new eGroup(eString(groupName));
    _group->detach();
    getGlobalEnv()->attachChild(_group);

    // The actor name is used twice, as folder and as file: "coin" gives
    // gpObjects\coin\_scripts\coin.def.
    eString path = eString("gpObjects\\") + actorName + eString("\\_scripts\\") + actorName + eString(".def");
    for (int i = 0; i < numStars; ++i) {
        eRef<eNode> star = starMaker(path.c_str());
        if (star) {
            char name[32];
            std::snprintf(name, sizeof name, "star_%d_", i);
            star->setName(eString(name) + splineName);
            _group->attachChild(star);
        }
        // Pushing once per pass keeps the slot index equal to the number in the star's name.
        _stars.push(star);
    }
    loadProxyObjects(_group, 0xFFFFFFFFu, 1);
    ++starsGroupCounter;
    // The length is measured once here, and activate later divides it to space the stars.
    if (eSpline3D* spline = _spline->spline()) {
        spline->computeLength();
        _splineLength = spline->length();
    }
    return result;
}

void eStarsManager::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    _stars.clear();
    _statuses.clear();
    _group = nullptr;
    _spline = nullptr;
}

// Clearing ENABLED also stops collecting, since update returns early for a group that is not
// enabled.
void eStarsManager::disableGroup() {
    if (_group)
        _group->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
}

// The statuses are rebuilt from the stars in the same order, which keeps both arrays in step. The
// stars stay disabled until activate turns them on.
void eStarsManager::restart() {
    Gadget::restart();
    disableGroup();
    _statuses.clear();
    for (const eRef<eNode>& star : _stars) {
        Gadget* status = star && star->isKindOf(&Actor::typeInfo)
                             ? static_cast<Actor*>(star.get())->findGadget(&eStarsManagerStatus::typeInfo)
                             : nullptr;
        if (!status)
            errorf("All actors connected to the starsManager should have eStarsManagerStatus !!!");
        _statuses.push(static_cast<eStarsManagerStatus*>(status));
        star->setEnabled(false);
    }
}

void eStarsManager::activate() {
    if (!_group || !_spline)
        return;
    _group->setEnabled(true);
    const int count = _stars.count();
    // Ten stars on a spline of length 500 stand 50 apart. The test for a count of zero avoids a
    // division by zero.
    const float step = count > 0 ? _splineLength / float(count) : 0.0f;
    float t = 0.0f;
    for (int i = 0; i < count && i < _statuses.count(); ++i) {
        ePoint3 p(0.0f, 0.0f, 0.0f);
        // Each step starts from the previous star's parameter, so the first star stands one step
        // along the spline rather than at its start. The limit of 1 keeps rounding from carrying
        // the last tangent past the end.
        t = std::min(_spline->integrate(t, step, p, 0.1f, false), 1.0f);
        const ePoint3 tangent = _spline->getWorldTangent(t);
        // The angle is measured from the y axis, and half a turn is added when it is applied. A
        // tangent along +y gives 0 and a rotation of pi; one along +x gives pi/2 and a rotation of
        // 3pi/2.
        const float heading = std::atan2(tangent.x, tangent.y);
        eNode* star = _stars[i];
        eStarsManagerStatus* status = _statuses[i];
        star->detach();
        _group->attachChild(star);
        star->setEnabled(true);
        // Stars beyond maxStarsVisible start fully transparent, and update ignores those until eat
        // has started their fade.
        star->setAlpha(i >= maxStarsVisible ? 0.0f : 1.0f);
        if (star->isKindOf(&eTransform::typeInfo)) {
            auto* transform = static_cast<eTransform*>(star);
            eSRP srp = transform->getLocalSRP();
            srp.scale = status->scale;
            srp.position = p;
            srp.rotation = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, heading + std::numbers::pi_v<float>);
            // The same placement goes into the local, world and previous world values, so the star
            // does not appear to travel from its old place.
            transform->setSRP(srp);
            transform->setWorldSRP(srp);
            transform->setPrevWorldSRP(srp);
        }
        star->setVisible(true);
        sendMsg(star, "activated");
        // With a constrained order the stars start locked, and the first is unlocked after the
        // loop. Otherwise they are all open from the start.
        status->_canBeEaten = !constrainOrder;
        status->_firstStar = i == 0;
        // A run laid out again starts from nothing eaten and nothing fading.
        status->_eaten = false;
        status->_fading = false;
    }
    _correct = 0;
    _incorrect = 0;
    _nextExpected = 0;
    _currentStar = 0;
    if (!_statuses.isEmpty())
        _statuses[0]->_canBeEaten = true;
}

void eStarsManager::deactivate() {
    disableGroup();
}

// Hides a star without marking it eaten or counting it as correct or incorrect. The index must be
// valid; eatStar checks it for scripts.
void eStarsManager::takeOut(int index) {
    _statuses[index]->_canBeEaten = false;
    _stars[index]->setVisible(false);
    sendMsg(_stars[index], "eat");
}

void eStarsManager::eatStar(int index) {
    if (index >= 0 && index < _statuses.count())
        takeOut(index);
}

void eStarsManager::sendMessageToAll(eString name) {
    for (const eRef<eNode>& star : _stars)
        if (star)
            star->sendMsg(star, name.c_str());
}

// Handles one collected star: scores it by speed, unlocks the next, moves the expected index,
// tells the stars and the owner, and starts the fade of stars entering the visible window.
void eStarsManager::eat(int i) {
    const int count = _statuses.count();
    eStarsManagerStatus* status = _statuses[i];
    Actor* actor = owner();
    status->_canBeEaten = false;
    int hint = 0;
    status->_eaten = true;
    if (status->_correctSpeed) {
        sendMsg(_stars[i], "wasEatenWithCorrectSpeed");
        ++_correct;
    } else {
        // The hint stays 0 at the correct speed, so no advice is sent then. Its sign decides
        // below: negative sends "faster", positive sends "slower".
        hint = int(status->_speedDiff);
        sendMsg(_stars[i], "wasEatenWithIncorrectSpeed");
        ++_incorrect;
    }
    _stars[i]->setVisible(false);
    ++_currentStar;
    if (constrainOrder) {
        // -1 marks a constrained run as finished, and update returns at once when it sees it.
        // Without the constraint _currentStar merely counts.
        if (_currentStar >= count)
            _currentStar = -1;
        else
            _statuses[_currentStar]->_canBeEaten = true;
    }

    int reached = 0;
    if (autoEat) {
        // Reaching a later star takes out the ones before it. With star 2 expected and star 4
        // reached, stars 0 to 3 are hidden and 5 is expected next. The skipped stars are not
        // counted as correct, so such a run ends as "notPerfect".
        if (i > _nextExpected)
            for (int j = 0; j < i; ++j)
                takeOut(j);
        if (i >= _nextExpected)
            _nextExpected = i + 1;
        reached = _nextExpected;
    } else {
        // Without autoEat skipped stars remain, so the expected one is the lowest not yet eaten,
        // and progress is the number eaten.
        for (int j = 0; j < count; ++j)
            if (!_statuses[j]->_eaten) {
                _nextExpected = j;
                break;
            }
        for (eStarsManagerStatus* s : _statuses)
            reached += s->_eaten ? 1 : 0;
    }
    // While reached is below count, _nextExpected is a valid index in both modes: it is either
    // reached itself or a star still uneaten.
    if (reached < count) {
        sendMsg(_stars[_nextExpected], "forceMeFirst");
    } else if (actor) {
        sendMsg(actor, _correct == count ? "perfect" : "notPerfect");
        sendMsg(actor, "allCollected");
    }
    if (actor && hint < 0)
        sendMsg(actor, "faster");
    else if (actor && hint > 0)
        sendMsg(actor, "slower");

    // With 10 stars, 3 expected next and 4 visible, the window covers stars 3 to 6. Near the end
    // it shrinks to the stars left, which keeps k inside the array.
    const int window = std::min(count - _nextExpected, maxStarsVisible);
    // Just stars at alpha 0 start a fade, so those already shown or partly faded in are not set
    // back.
    for (int k = _nextExpected; k < _nextExpected + window; ++k)
        if (_stars[k]->getAlpha() == 0.0f) {
            _statuses[k]->_fadeTime = 0.0f;
            _statuses[k]->_fading = true;
        }
}

// Alpha follows the elapsed share of the blend time: 15 of 30 gives 0.5. At 1 the flag is cleared,
// which also stops the status from adding time.
void eStarsManager::fade() {
    for (int i = 0; i < _statuses.count(); ++i) {
        eStarsManagerStatus* status = _statuses[i];
        if (!status->_fading)
            continue;
        // A blend time of zero or less shows the star at once rather than dividing by it.
        float s = blendTime > 0.0f ? std::clamp(status->_fadeTime, 0.0f, blendTime) / blendTime : 1.0f;
        if (s >= 1.0f)
            status->_fading = false;
        _stars[i]->setAlpha(s);
    }
}

void eStarsManager::update(eAnimate*) {
    if (constrainOrder && _currentStar == -1)
        return;
    Actor* hero = runtimeLink().currentHero();
    if (!hero || !_group || !_group->isEnabled())
        return;
    const ePoint3 at = hero->getWorldSRP().position;
    const int count = _statuses.count();
    int first = 0;
    // A constrained order narrows the search to the one current star; otherwise the stars are
    // tried from the lowest index up.
    int last = count - 1;
    if (constrainOrder)
        first = last = _currentStar;
    for (int i = first; i <= last && i >= 0 && i < count; ++i) {
        eNode* star = _stars[i];
        // Locked, hidden and fully transparent stars cannot be collected, even if the hero stands
        // on them.
        if (!_statuses[i]->_canBeEaten || !star->isVisible() || star->getAlpha() == 0.0f)
            continue;
        ePoint3 position = star->isKindOf(&eTransform::typeInfo)
                               ? static_cast<eTransform*>(star)->getWorldSRP().position
                               : ePoint3(0.0f, 0.0f, 0.0f);
        // The limit is inclusive. The search ends after one star, so at most one is collected per
        // update, and eat can change the progress fields without disturbing the loop.
        if (pointDistance(position, at) <= collectDistance) {
            eat(i);
            break;
        }
    }
    // Runs after the search, so a fade that eat has just started is handled in the same update,
    // beginning from time 0.
    fade();
}
