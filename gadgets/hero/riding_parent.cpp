/*
 * Runs the carrier's half of riding: it finds the link bone and the child actor, turns script
 * messages into calls on the child's eParentListener, and has the child play the counterparts of
 * the carrier's animations. begin() resolves the nodes and queues the gadget. checkAllQueued()
 * later builds trackMap, which onStateEnter() needs to translate a state's animation into a child
 * track. Linking fills the listener's public fields first and calls linkToParent() last. commit()
 * remembers whether the ride was on, and restart() uses that to place the carrier again and have
 * update() send startRide. Without a listener the ride calls do nothing.
 */
#include "gadgets/hero/riding_parent.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/zone.h"
#include "gadgets/hero/riding_child.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/anim.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <vector>

E_TABLE_CLASS_RECORD(eHeroParent, Gadget, eCreate<eHeroParent>, eHeroParent::meta);

namespace {

using P = eHeroParent;

struct DeathType {
    const char* name;
    std::int32_t type;
};
// The numbers go to the child unchanged in death_type. They have a gap at 6, so a type cannot be
// derived from its position in the table.
constexpr DeathType DEATH_TYPES[] = {
    {"DEATH_NORMAL", 1}, {"DEATH_HURT_GROUND", 2}, {"DEATH_LAVA", 3},
    {"DEATH_WATER", 4},  {"DEATH_PRECIPICE", 5},   {"DEATH_SNOWBOARD", 7},
};

// The static is local so that it is built on first use, whatever the order in which other files
// initialise their statics.
std::vector<eRef<eHeroParent>>& checkQueue() {
    static std::vector<eRef<eHeroParent>> queue;
    return queue;
}

// The text a message carries: a string message, or a boxed text from a script.
bool carriedString(eMsg* msg, eString& text) {
    // The text is written only when the result is true. The setDieType branch ignores the result:
    // its fresh string then matches no table entry, and setDieType() falls back to DEATH_NORMAL
    // with a warning.
    if (msg->isKindOf(&eStringMsg::typeInfo)) {
        text = static_cast<eStringMsg*>(msg)->value();
        return true;
    }
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return false;
    eRefCounter* object = static_cast<eRefMsg*>(msg)->object();
    if (!object || !object->isKindOf(&eString2::typeInfo))
        return false;
    text = static_cast<eString2*>(object)->getValue();
    return true;
}

// Used only in the warnings of checkAnimations(). Mode 1 is the one onStateEnter() passes on as
// looping.
char loopLetter(std::int32_t loopMode) {
    return loopMode == 0 ? 'S' : loopMode == 1 ? 'R' : 'Q';
}

// Marks the tracks the parent's states resolve to.
class MarkRequiredTracks : public StateAction {
public:
    // Keeps references to the caller's vector and Anim, so it must not outlive them;
    // checkAnimations() uses it as a local for a single traversal.
    MarkRequiredTracks(std::vector<std::uint8_t>& required, Anim& anim, Actor* actor)
        : _required(required), _anim(anim), _actor(actor) {}
    void visit(State* state) override {
        // The index may be negative or lie outside the carrier's tracks; the vector has one entry
        // per carrier track, so such an index must be dropped before the write.
        const int index = _anim.resolveStateAnimation(state, _actor, false).index;
        if (index >= 0 && index < int(_required.size()))
            _required[std::size_t(index)] = 1;
    }

private:
    std::vector<std::uint8_t>& _required;
    Anim& _anim;
    Actor* _actor;
};

// The root comes first and the node itself last, so two paths can be compared from the front to
// find where they part. A null node gives an empty path.
std::vector<eNode*> pathFromRoot(eNode* node) {
    std::vector<eNode*> path;
    for (eNode* at = node; at; at = at->getParent())
        path.insert(path.begin(), at);
    return path;
}

// Works with member offsets only, because meta() calls it for an enum message before looking at
// the object. A message declared here still needs its own branch, since names are matched as text.
void declare(eEnumMsg* e) {
    e->enumStringProp("linkBone", propertyOffset(&P::linkBone), "+zub");
    e->enumStringProp("childName", propertyOffset(&P::childName), "hero");
    e->enumBoolProp("checkPowerUps", propertyOffset(&P::checkPowerUps), true);
    e->enumBoolProp("playAnims", propertyOffset(&P::playAnims), true);
    e->enumBoolProp("checkRanges", propertyOffset(&P::checkRanges), true);
    e->enumBoolProp("warnIfNoAnims", propertyOffset(&P::warnIfNoAnims), true);
    e->enumBoolProp("lnkInterpEnabled", propertyOffset(&P::lnkInterpEnabled), false);
    e->enumBoolProp("isHeroInvisibleForEnemies", propertyOffset(&P::isHeroInvisibleForEnemies), false);
    e->enumBoolProp("enableNoCollide", propertyOffset(&P::enableNoCollide), false);
    e->enumBoolProp("useAnim0", propertyOffset(&P::useAnim0), false);
    e->enumIntProp("expect", propertyOffset(&P::expect), -1);
    e->enumBoolProp("autoLink", propertyOffset(&P::autoLink), false);
    e->enumBoolProp("skipSRPSetupWhenReataching", propertyOffset(&P::skipSRPSetupWhenReataching), false);
    for (const char* message : {"linkToMe", "detachFromMe", "forceJump"})
        e->enumMessage(message, nullptr);
    e->enumMessage("decreaseEnergy", &eFloat::typeInfo);
    for (const char* message : {"kill", "throwBoomerang", "acquireTarget", "unacquireTarget", "enableOutNavi",
                                "enableInNavi", "disableNavi"})
        e->enumMessage(message, nullptr);
    e->enumMessage("setDieType", &eString2::typeInfo);
    e->enumMessage("reactivateZone", nullptr);
    e->enumMessage("setHeroImmortal", &eFloat::typeInfo);
    e->enumMessage("forward", &eString2::typeInfo);
    e->enumMessage("forceReattach", nullptr);
    e->enumStatus("pressOToUse", nullptr);
    enumNativeMethod<P>(e, "findDismountPt", &P::findDismountPt, ST_VOID, {});
    enumNativeMethod<P>(e, "findOtherDismountPt", &P::findOtherDismountPt, ST_VOID, {});
    enumNativeMethod<P>(e, "enterPreMounting", &P::enterPreMounting, ST_VOID, {});
    enumNativeMethod<P>(e, "enterPreMountingRight", &P::enterPreMountingRight, ST_VOID, {});
    enumNativeMethod<P>(e, "isActive", &P::isActive, ST_BOOL, {});
}

// The messages that act on the listener or the child; -2 when the name is not one of them.
int handleRideMessage(P& self, const eString& name, eMsg* msg) {
    // The result -2 must stay distinct from -1, which meta() itself returns for some messages. A
    // recognised name gives 1 even when there is no listener or child to act on it.
    eParentListener* listener = self.childListener;
    if (name == "linkToMe") {
        self.linkToMe();
    } else if (name == "detachFromMe") {
        self.detachFromMe();
    } else if (name == "forceReattach") {
        self.reattach();
    } else if (name == "forceJump") {
        if (listener)
            listener->forcedJump();
    } else if (name == "decreaseEnergy") {
        float value = 0.0f;
        carriedFloat(msg, value);
        if (self.childActor) {
            // The cause goes first so that the child has it before the energy loss that may kill
            // it. The cast drops the fraction: 2.7 takes 2, and 0.9 takes 0.
            self.sendMsg(self.childActor, "death_type", int(self.dieType));
            self.sendMsg(self.childActor, "decrease_energy", int(value));
        }
    } else if (name == "kill") {
        // Several carriers can serve the same child, and linkToMe() writes the carrier into
        // parentActor. The comparison stops one carrier from killing a child that another has
        // taken over.
        if (listener && listener->parentActor == self.owner()) {
            if (self.childActor)
                self.sendMsg(self.childActor, "death_type", int(self.dieType));
            listener->getKilled();
        }
    } else if (name == "throwBoomerang" || name == "acquireTarget" || name == "unacquireTarget") {
        if (listener)
            listener->sendEvent(name.c_str());
    } else if (name == "setHeroImmortal") {
        float value = 0.0f;
        carriedFloat(msg, value);
        if (listener)
            listener->setHeroImmortal(value);
    } else if (name == "setDieType") {
        eString text;
        carriedString(msg, text);
        self.setDieType(text);
    } else {
        return -2;
    }
    return 1;
}

} // namespace

eHeroParent::eHeroParent() = default;
eHeroParent::~eHeroParent() {
    // The stored pointer is compared before it is used: if theApplication has changed or gone
    // since begin(), the old list is not touched.
    if (_commitList && _commitList == theApplication)
        _commitList->removeCommitable(this);
}

int eHeroParent::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (object && object->isKindOf(&eHeroParent::typeInfo)) {
        auto* self = static_cast<P*>(object);
        // Ride messages are tried first, then the gadget's own; what neither branch answers ends
        // in the Gadget handler.
        const int answer = handleRideMessage(*self, name, msg);
        if (answer != -2)
            return answer;
        if (name == "reactivateZone") {
            self->reactivateZone();
            return 1;
        }
        if (name == "enableInNavi") {
            self->naviJump(getSRPToActor(static_cast<eTransform*>(self->boneNode)).position);
            return 1;
        }
        if (name == "enableOutNavi") {
            if (self->hasNaviPoint)
                self->naviJump(self->naviPointPos);
            return 1;
        }
        if (name == "disableNavi") {
            if (self->childListener) {
                self->childListener->jumpToNavi = false;
                self->childListener->naviJumpNode = nullptr;
            }
            return 1;
        }
        if (name == "waitForOOn") {
            eObject* sender = msg->sender();
            // Only a zone is remembered, and the latest one replaces any earlier one. It is kept
            // until reactivateZone() tells it that the ride is over.
            if (sender && sender->isKindOf(&eZone::typeInfo))
                self->waitingZone = static_cast<eZone*>(sender);
            return -1;
        }
        if (name == "forward") {
            eString text;
            // The carried text becomes the name of a message sent to the child.
            if (carriedString(msg, text) && self->childActor)
                self->sendMsg(self->childActor, text.c_str());
        }
        if (name == "setModel")
            return -1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eHeroParent::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // With no bone named, the child rides on the carrier's own node.
    if (linkBone.isEmpty()) {
        boneNode = owner;
    } else {
        boneNode = findNodeByNameAndType(owner, linkBone, &eTransform::typeInfo);
        if (!boneNode)
            errorf("no bone named '%s' found.", linkBone.c_str());
    }
    // A child that is already set is kept; the lookup by name or by current hero only fills an
    // empty field.
    if (!childActor) {
        if (childName != "hero") {
            eScene* scene = eScene::current();
            eNode* node = scene ? findNodeByNameAndType(scene, childName, &Actor::typeInfo) : nullptr;
            childActor = static_cast<Actor*>(node);
            // The missing node is reported only in the warning box mode. In other modes the child
            // stays null, and so does the listener.
            if (!childActor && NodeRefLinker::mode() == NodeRefLinker::MODE_WARNING_BOX)
                errorf("no node named '%s' found in scene.", childName.c_str());
        } else {
            childActor = runtimeLink().currentHero();
        }
    }
    parentAnim = static_cast<Anim*>(findGadget(state, &Anim::typeInfo));
    if (!parentAnim)
        errorf("no Anim in parent.");
    childListener = nullptr;
    if (childActor) {
        childListener = static_cast<eParentListener*>(childActor->findGadget(&eParentListener::typeInfo));
        if (!childListener)
            errorf("no parentListener in child: '%s'.", childName.c_str());
        parentState = state;
        // The comparison of tracks is put off because the carrier is meant to get begin() before
        // the child, which may therefore not be set up at this point.
        if (playAnims)
            checkQueue().push_back(eRef<eHeroParent>(this));
    }
    reattachOnRestart = false;
    // The test of _commitList keeps a second begin() without an end() between from registering the
    // gadget twice.
    if (theApplication && !_commitList) {
        theApplication->addCommitable(this);
        _commitList = theApplication;
    }
    eNode* point = findNode(owner, &eNaviPoint::typeInfo);
    hasNaviPoint = point != nullptr;
    // The point is sampled once, in world space, and enableOutNavi later jumps to this stored
    // position.
    if (point)
        naviPointPos = static_cast<eTransform*>(point)->getWorldSRP().position;
    waitingZone = nullptr;
    dieType = DEATH_NORMAL;
    return result;
}

void eHeroParent::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    if (_commitList && _commitList == theApplication)
        _commitList->removeCommitable(this);
    // Clearing the pointer lets a later begin() register again and keeps the destructor from
    // removing the gadget a second time.
    _commitList = nullptr;
}

void eHeroParent::commit() {
    // Being linked is not enough: the child may be riding another carrier, and then this one must
    // not reattach on restart.
    reattachOnRestart = childListener && childListener->linked && childListener->parentActor == owner();
}

void eHeroParent::restart() {
    Gadget::restart();
    dieType = DEATH_NORMAL;
    waitingZone = nullptr;
    if (reattachOnRestart)
        reattach();
    else
        startRidePending = false;
}

void eHeroParent::reattach() {
    // Set before the early return, so startRide is sent even when the carrier is not moved. The
    // link itself is not made here; update() sends the message to the carrier, whose script can
    // answer it.
    startRidePending = true;
    Actor* actor = owner();
    Actor* hero = runtimeLink().currentHero();
    if (skipSRPSetupWhenReataching || !actor || !hero)
        return;
    // Starting from the carrier's own transform keeps its scale; only position and rotation are
    // taken from where the hero started.
    eSRP srp = actor->getLocalSRP();
    srp.position = hero->getInitialSRP().position;
    srp.rotation = hero->getInitialSRP().rotation;
    actor->setSRP(srp);
    actor->setWorldSRP(srp);
}

void eHeroParent::linkToMe() {
    if (!childListener)
        return;
    // A ride being restored skips the blend, because startRidePending is still set; the child then
    // goes straight to the bone.
    childListener->linkInterp = lnkInterpEnabled && !startRidePending;
    childListener->parentActor = owner();
    childListener->parentBone = boneNode;
    childListener->checkPowerUps = checkPowerUps;
    // Without a navi point of its own, the carrier clears any jump target still held by the
    // listener, so that an old one does not carry over into this ride.
    if (!hasNaviPoint) {
        childListener->jumpToNavi = false;
        childListener->naviJumpNode = nullptr;
    }
    childListener->linkToParent();
    if (isHeroInvisibleForEnemies && childActor)
        sendMsg(childActor, "beginInvisibleForEnemyMode");
}

void eHeroParent::detachFromMe() {
    if (!childListener)
        return;
    if (isHeroInvisibleForEnemies && childActor)
        sendMsg(childActor, "endInvisibleForEnemyMode");
    reactivateZone();
    childListener->unlink();
}

void eHeroParent::reactivateZone() {
    if (!waitingZone)
        return;
    // The zone is told once for each wait: the pointer is cleared after sending, so a repeated
    // detach finds nothing to do.
    sendMsg(waitingZone, "emptyInsideInfo");
    waitingZone = nullptr;
}

void eHeroParent::naviJump(const ePoint3& position) {
    if (childListener)
        childListener->jumpToParentNavi(position, enableNoCollide ? owner() : nullptr);
}

void eHeroParent::setDieType(const eString& name) {
    for (const DeathType& type : DEATH_TYPES) {
        if (name == type.name) {
            dieType = type.type;
            return;
        }
    }
    // An unknown name resets the type instead of keeping the previous one, so a mistyped name
    // cannot leave an earlier cause in force.
    warningf("unknown death type");
    dieType = DEATH_NORMAL;
}

bool eHeroParent::status(const eString& name, eObject* argument) {
    if (name == "pressOToUse")
        return childListener && childListener->pressOtoUseEnabled && childListener->steeringEnabled;
    return Gadget::status(name, argument);
}

void eHeroParent::findDismountPt() {
    eLogf("findDismountPt()\n");
    if (childListener)
        childListener->findDismountSpot();
}

void eHeroParent::findOtherDismountPt() {
    eLogf("findOtherDismountPt\n");
    if (childListener)
        childListener->findOtherDismountSpot();
}

void eHeroParent::enterPreMounting() {
    eLogf("enterPreMounting \n");
    if (childListener)
        childListener->startPreMounting();
}

void eHeroParent::enterPreMountingRight() {
    eLogf("enterPreMountingRight \n");
    if (childListener)
        childListener->startPreMountingRight();
}

bool eHeroParent::isActive() {
    return childListener && childListener->linked;
}

void eHeroParent::update(eAnimate*) {
    if (!childListener)
        return;
    if (autoLink && !childListener->linked) {
        // A one-shot request: it is cleared as it is used, otherwise the child would be linked
        // again on the first update after a detach.
        autoLink = false;
        linkToMe();
    }
    Actor* actor = owner();
    // Copied on every update while linked, so that a carrier whose animation speeds up or slows
    // down does not drift apart from the child's.
    if (childListener->linked && actor && childActor)
        childActor->animation()->setRate(actor->animation()->getRate(), 0.0f);
    if (startRidePending && actor) {
        // The flag is cleared after sending, so a linkToMe made while the message is being handled
        // still sees it and skips the blend.
        sendMsg(actor, "startRide");
        startRidePending = false;
    }
}

void eHeroParent::onStateEnter(State* entered) {
    Actor* actor = owner();
    if (!playAnims || !childListener || !parentAnim || !entered || !actor)
        return;
    // The state's index counts the carrier's tracks and trackMap gives the child's. If state
    // animation 3 maps to 7, the child is asked for track 7; a negative entry means it has no
    // counterpart and keeps what it is playing. Until checkAnimations() has filled the map, the
    // count test rejects the index.
    const int k = entered->animIndex;
    if (k < 0 || k >= trackMap.count() || trackMap[k] < 0)
        return;
    const bool loop = actor->animation()->trackCount() > 0 && actor->animation()->head().loopMode == 1;
    childListener->setPendingAnim(loop, trackMap[k], parentAnim->lastBlendTime, parentAnim->latency,
                                  parentAnim->lastEaseFrom, parentAnim->lastEaseTo);
}

int eHeroParent::queuedCount() noexcept {
    return int(checkQueue().size());
}

void eHeroParent::checkAllQueued() {
    // Swapping empties the shared queue before any check runs, so a begin() during the loop queues
    // for the next call and does not change the vector being walked.
    std::vector<eRef<eHeroParent>> queue;
    queue.swap(checkQueue());
    for (const eRef<eHeroParent>& parent : queue)
        if (parent->owner() && parent->childActor)
            parent->checkAnimations();
}

void eHeroParent::checkBeginOrder() {
    const std::vector<eNode*> mine = pathFromRoot(owner());
    const std::vector<eNode*> theirs = pathFromRoot(childActor);
    // Counts the leading nodes both paths share. For root/A/parent and root/B/child it stops at 1:
    // the common node is root, and the places of A and B among its children decide the order.
    std::size_t depth = 0;
    while (depth < mine.size() && depth < theirs.size() && mine[depth] == theirs[depth])
        ++depth;
    // One inside the other, or in different trees: nothing to order.
    if (depth == 0 || depth == mine.size() || depth == theirs.size())
        return;
    auto* common = static_cast<eGroup*>(mine[depth - 1]);
    const int parentIdx = common->indexOfChild(mine[depth]);
    const int childIdx = common->indexOfChild(theirs[depth]);
    if (parentIdx < childIdx)
        return;
    // The Polish text says that the carrier must get begin() before the child for the animation to
    // work, and suggests ordering them with @ in the names, such as parent@1 and child@2.
    errorf("Błąd kolejności 'begin()'.\nParent (posiadacz eHeroParent) musi dostać 'begin()' przed child'em "
           "(eParentListener) (żeby dobrze animacja działała).\n\nUżyj znaku '@', aby je odpowiednio "
           "posorotwać, np:\n-nazwa \"parent@1\" dla parent\n-nazwa \"child@2\" dla child\n"
           "childIdx=%i, parentIdx=%i, commonParent=%s",
           childIdx, parentIdx, common->getFullName().c_str());
}

// Maps every carrier track to a child track, but reports differences only for tracks that the
// carrier's states use. Without a parentState none are marked, so the map is built silently.
void eHeroParent::checkAnimations() {
    checkBeginOrder();
    Actor* actor = owner();
    eAnimate* mine = actor->animation();
    eAnimate* theirs = childActor->animation();
    const int count = mine->trackCount();
    trackMap.clear();
    for (int i = 0; i < count; ++i)
        trackMap.push(-1);
    std::vector<std::uint8_t> required(std::size_t(count), 0);
    if (parentState) {
        MarkRequiredTracks marker(required, *parentAnim, actor);
        parentState->traverse(marker);
    }
    int missing = 0;
    eString list;
    // The label must stay a named local, because child points into its text until the final error.
    const eString childLabel = childActor->getName();
    const char* child = childLabel.c_str();
    for (int i = 0; i < count; ++i) {
        const eTrack* track = mine->track(i);
        const int found = useAnim0 ? 0 : theirs->findTrack(track->name());
        // Stored before the required test, so that tracks no state resolves to are mapped as well.
        trackMap[i] = found;
        if (!required[std::size_t(i)])
            continue;
        // The upper bound matters with useAnim0: a child without tracks still gets 0 as its match,
        // and 0 < 0 fails, so the track counts as missing.
        if (found >= 0 && found < theirs->trackCount()) {
            const eTrack* other = theirs->track(found);
            // Lengths are compared, not end points: 0 to 30 against 10 to 40 agrees, since both
            // are 30. The comparison is exact, so even a tiny difference warns.
            const float range = track->rangeEnd() - track->rangeStart();
            const float otherRange = other->rangeEnd() - other->rangeStart();
            if (checkRanges && range != otherRange)
                warningf("Inconsistent anim range in anim \"%s\". parent:[%5.2f], child:[%5.2f] ",
                         track->name().c_str(), double(range), double(otherRange));
            if (checkRanges && track->loopMode() != other->loopMode())
                warningf("Inconsistent loop type in anim \"%s\". parent: %c, child: %c.",
                         track->name().c_str(), loopLetter(track->loopMode()), loopLetter(other->loopMode()));
        } else if (warnIfNoAnims) {
            // A negative expect warns about each missing track at once. Otherwise they are
            // collected, and one error lists them if there are too many: with expect 2, two
            // missing tracks pass silently and three are reported. With warnIfNoAnims off nothing
            // is counted, so that error cannot occur.
            if (expect < 0) {
                warningf("no animation %s in actor %s.", track->name().c_str(), child);
            } else {
                ++missing;
                list += eString::format("%i: %s\n", missing, track->name().c_str());
            }
        }
    }
    if (expect >= 0 && missing > expect)
        errorf("More than %i animation(s) not found in actor '%s'.\nMissing animation(s) list:\n\n%s", expect,
               child, list.c_str());
}
