/*
 * Steers an actor that follows a leader: it picks a destination, routes to it over the navigation
 * mesh, and moves and turns the actor step by step. Each update first drops references to ended
 * actors, then decide() turns the leader's pose or a goto target into mainDest, dest and steerDir,
 * and move() spends one time step on them. A companion also writes its partner's mainDest, so the
 * pair splits into two places behind the leader. Requests to the script leave as named events on
 * the owner, while messages and statuses come in through meta(), the listeners and status(). All
 * followers share the list, the multiplayer test and the flying flag.
 */
#include "gadgets/ai/follow_leader.h"

#include "engine/anim/animate.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/script_cells.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/push_physics.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/math/plane.h"
#include "lang/math/print.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

E_TABLE_CLASS_RECORD(eFollowLeader, Gadget, eCreate<eFollowLeader>, eFollowLeader::meta);

namespace {

// Unrotated actors look along negative Y. facingOf() and facingAlong() both rest on this, so a
// change here needs a matching change of the signs in facingAlong().
constexpr ePoint3 FACING(0.0f, -1.0f, 0.0f);
constexpr float RAD_TO_DEG = 57.29578f;

// Shared by all followers. While it is null the game counts as single player, and begin(),
// restart() and decide() pick their branches by that.
eFollowLeader::PlayerIndexOf theMultiplayerTest = nullptr;
bool theHeroFlying = false;
// Holds every constructed follower: the constructor adds it and the destructor removes it.
// forgetActor() walks this list to clear references to an actor that is going away.
std::vector<eFollowLeader*> theFollowers;

// The value starts at 0, so an argument from which no number is read counts as 0 and a "closer
// than x" status is then false.
float floatArgument(eObject* argument) {
    float value = 0.0f;
    numberArgument(argument, value);
    return value;
}

ePoint3 facingOf(const Actor* actor) {
    return actor->getWorldSRP().rotation.rotate(FACING);
}

float distXY(const ePoint3& a, const ePoint3& b) {
    return length2D(a - b);
}

// A zero vector comes back as zero instead of dividing by its length. Callers rely on this when
// two points coincide.
ePoint3 unitOrZero(const ePoint3& v) {
    const float l = v.length();
    return l > 0.0f ? v * (1.0f / l) : ePoint3(0.0f, 0.0f, 0.0f);
}

bool nameStartsWithHero(const Actor* actor) {
    return actor && actor->getName().startsWith("$hero");
}

// Looks through the owner's parent group, so the result may also be the owner itself. No parent,
// no match or a node that is not an Actor gives null.
Actor* sibling(Actor* owner, const char* name) {
    eGroup* parent = owner ? owner->getParent() : nullptr;
    if (!parent)
        return nullptr;
    eNode* found = parent->findChild(eString(name));
    return dynamic_cast<Actor*>(found);
}

// An index outside the current players gives null, negative ones included. begin() relies on that
// when it computes an index from the multiplayer test.
Actor* playerHero(int index) {
    Actor* heroes[8] = {};
    const int n = heroItemServices().playerHeroes(heroes, 8);
    return index >= 0 && index < n ? heroes[index] : nullptr;
}

int playerCount() {
    Actor* heroes[8] = {};
    return heroItemServices().playerHeroes(heroes, 8);
}

} // namespace

// --- listeners ---

int followLeaderSetLeader(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eFollowLeader*>(gadget);
    Actor* actor = nullptr;
    if (msg->isKindOf(&eRefMsg::typeInfo)) {
        eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
        if (value && value->isKindOf(&Actor::typeInfo))
            actor = static_cast<Actor*>(value);
    }
    if (actor) {
        self->savedLeader = self->_leader;
        self->setLeader(actor);
    }
    return 1;
}

// Accepts a point either directly or boxed as an eFloatTriple; with anything else no jump is sent.
// The landing point is stored in way.linkTarget before the event goes out, so whoever handles
// "jump" finds it in place.
int followLeaderJump(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eFollowLeader*>(gadget);
    ePoint3 p;
    if (msg->isKindOf(&ePoint3Msg::typeInfo)) {
        p = *static_cast<ePoint3Msg*>(msg)->getValue();
    } else {
        eRefCounter* value =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        if (!value || !value->isKindOf(&eFloatTriple::typeInfo))
            return 1;
        p = static_cast<eFloatTriple*>(value)->getValue();
    }
    // Starts as the requested point, so that point stands if the mesh call leaves it unchanged.
    ePoint3 out = p;
    theNaviWorld.moveToBoundary(out, p, self->bits(), false);
    self->way.linkTarget = out;
    self->sendToOwner("jump");
    return 1;
}

int followLeaderTeleport(eObject* gadget, eMsg*) {
    static_cast<eFollowLeader*>(gadget)->teleport();
    return 1;
}

int followLeaderLocatorInit(eObject* gadget, eMsg*) {
    auto* self = static_cast<eFollowLeader*>(gadget);
    if (Actor* me = self->owner())
        self->locator.place(me->getLocalSRP().position);
    return 1;
}

// --- set-up ---

eFollowLeader::eFollowLeader() {
    theFollowers.push_back(this);
}

eFollowLeader::~eFollowLeader() {
    std::erase(theFollowers, this);
}

void eFollowLeader::setMultiplayerTest(PlayerIndexOf test) noexcept {
    theMultiplayerTest = test;
}

// Asks the registered test about no particular actor; an answer of 0 or more means multiplayer.
bool eFollowLeader::isMultiplayer() {
    return theMultiplayerTest && theMultiplayerTest(nullptr) >= 0;
}

bool eFollowLeader::heroFlying() noexcept {
    return theHeroFlying;
}

const std::vector<eFollowLeader*>& eFollowLeader::all() noexcept {
    return theFollowers;
}

// Clears the actor out of every follower, not just this one, since any of them may hold it as
// leader, tracker, target or saved leader. The flags and cached gadgets that depend on a reference
// go with it.
void eFollowLeader::forgetActor(Actor* actor) {
    if (!actor)
        return;
    for (eFollowLeader* f : theFollowers) {
        if (f->target == actor) {
            f->target = nullptr;
            // Without a target these modes have nothing to head for, so they end together with it.
            f->gotoFlag = f->attacking = f->payingAttention = false;
        }
        if (f->savedLeader == actor)
            f->savedLeader = nullptr;
        if (f->_tracker == actor) {
            // As for a missing tracker: the follower stands in for it.
            f->_tracker = f->owner() != actor ? f->owner() : nullptr;
            f->partner = f->_tracker ? f : nullptr;
        }
        // Runs after the tracker step, so a partner that was just replaced by the follower itself
        // is kept.
        if (f->partner && f->partner->owner() == actor)
            f->partner = nullptr;
        if (f->_leader == actor) {
            f->_leader = nullptr;
            // Both gadgets were looked up on the leader by setLeader(), so they must not outlast
            // the reference to it.
            f->leaderHistory = nullptr;
            f->leaderPush = nullptr;
        }
    }
}

// Checks the four held actors and lets forgetActor() clear an ended one everywhere. Returns
// whether a leader is left, which update() needs before it may call decide().
bool eFollowLeader::dropEndedActors() {
    for (eHeldActor* held : {&_leader, &_tracker, &target, &savedLeader})
        if (held->ended())
            forgetActor(held->get());
    return _leader.get() != nullptr;
}

float eFollowLeader::ownRadius() const {
    return scriptCellRadius(owner());
}

float eFollowLeader::leaderRadius() const {
    return scriptCellRadius(_leader);
}

void eFollowLeader::sendToOwner(const char* name) {
    if (Actor* me = owner())
        sendMsg(me, name);
}

// Connects the listeners, then chooses leader, tracker and partner. The outcome depends on the
// owner's name, the number of players and the multiplayer test, so these must be in place before
// begin().
Actor* eFollowLeader::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    owner->addListener(this, &followLeaderSetLeader, "setLeader", &Actor::typeInfo);
    owner->addListener(this, &followLeaderJump, "jumpToSpecifiedPoint", nullptr);
    owner->addListener(this, &followLeaderTeleport, "teleport", nullptr);
    owner->addListener(this, &followLeaderLocatorInit, "naviLocatorInit", nullptr);
    history = static_cast<eHistory*>(owner->findGadget(&eHistory::typeInfo));
    Actor* leaderActor = owner;
    _tracker = nullptr;
    partner = nullptr;
    if (isMultiplayer()) {
        companion = true;
        // Flipping the lowest bit pairs the players: 0 follows 1 and 1 follows 0. An index with no
        // hero behind it gives null, and the owner then becomes its own leader.
        if (nameStartsWithHero(owner))
            leaderActor = playerHero(theMultiplayerTest(owner) ^ 1);
        else
            leaderActor = playerHero(1);
        if (!leaderActor)
            leaderActor = owner;
    } else {
        if (!history)
            errorf("no eHistory.");
        // In single player "$hero" follows the second player when there is one, and other owners
        // follow the first. If neither applies, the owner remains its own leader.
        const int players = playerCount();
        if (owner->getName() == "$hero" && players >= 2)
            leaderActor = playerHero(1);
        else if (owner->getName() != "$hero" && players >= 1)
            leaderActor = playerHero(0);
        // The two hero names act as companion and pair up with "Tobbin"; other owners pair up with
        // "$hero-2". The companion's decide() computes the formation places for both.
        companion = owner->getName() == "$hero" || owner->getName() == "$hero-2";
        _tracker = sibling(owner, companion ? "Tobbin" : "$hero-2");
        if (!_tracker) {
            if (!skipTrackerCheck) {
                if (NodeRefLinker::mode() == NodeRefLinker::MODE_WARNING_BOX)
                    errorf("2nd tracker not found.");
                if (NodeRefLinker::mode() == NodeRefLinker::MODE_CONSOLE) {
                    setConsoleColorRed();
                    std::printf("WARNING: 2nd tracker not found. (%s)\n", owner->getName().c_str());
                    setConsoleColorDefault();
                }
            }
            // Standing in for the missing tracker keeps _tracker non-null. The partner looked up
            // below then comes from the owner too, and the pair logic is skipped by the self
            // tests.
            _tracker = owner;
        }
        partner = static_cast<eFollowLeader*>(_tracker->findGadget(&eFollowLeader::typeInfo));
        if (!partner)
            errorf("eFollowLeader not found in tracker");
    }
    setLeader(leaderActor);
    if (!owner->getALBox())
        errorf("need alBox.");
    firstPlayer = owner == playerHero(0);
    locator.setPassBits(bits());
    return result;
}

// Clears its own references first and then has all followers forget the owner.
void eFollowLeader::end(Actor* owner, State* state) {
    // Read before Gadget::end(), so forgetActor() below gets the actor whatever the base call does
    // to owner(). The parameter hides the method, hence this->.
    Actor* me = this->owner();
    _leader = _tracker = savedLeader = target = nullptr;
    partner = nullptr;
    leaderHistory = nullptr;
    leaderPush = nullptr;
    history = nullptr;
    Gadget::end(owner, state);
    // The others let go of this actor: it may not outlive its gadgets.
    forgetActor(me);
}

// Changes the leader together with the two gadgets cached from it; assigning _leader alone would
// leave them pointing at the previous leader's. savedLeader is left to the callers.
void eFollowLeader::setLeader(Actor* actor) {
    _leader = actor;
    leaderHistory = actor ? static_cast<eHistory*>(actor->findGadget(&eHistory::typeInfo)) : nullptr;
    if (actor && !leaderHistory)
        errorf("no eHistory in leader.");
    leaderPush = actor ? actor->findGadget(&ePushPhysics::typeInfo) : nullptr;
}

// Clears the movement state and puts the follower at the leader's starting place, on the mesh if
// the locator finds one. Without a leader it stops after the reset and moves nothing.
void eFollowLeader::restart() {
    Gadget::restart();
    Actor* me = owner();
    if (!me)
        return;
    if (!isMultiplayer() && me->getName() == "Tobbin")
        if (Actor* hero = runtimeLink().currentHero())
            setLeader(hero);
    leaderMesh = nullptr;
    theHeroFlying = false;
    swimming = gotoFlag = attacking = slowGoto = linkWait = payingAttention = circling = stopAvoidance =
        false;
    reachable = true;
    gotoPos = ePoint3(0.0f, 0.0f, 0.0f);
    gotoRot = eQuat::identity();
    target = nullptr;
    targetSeparationApplied = false;
    if (!_leader) {
        savedLeader = nullptr;
        return;
    }
    lastLeaderPos = _leader->getInitialSRP().position;
    const eSRP saved = me->getLocalSRP();
    eSRP at = saved;
    at.position = _leader->getInitialSRP().position;
    me->setSRP(at);
    // Places the real partner at the same spot and gives the two opposite sides, so that
    // formationPoints() sends them to different places from the first update on.
    if (companion && partner && _tracker && _tracker != me) {
        eSRP t = _tracker->getLocalSRP();
        t.position = at.position;
        _tracker->setSRP(t);
        side = 1;
        partner->side = 0;
    }
    mainDest = _leader->getLocalSRP().position;
    locator.place(mainDest);
    // Uses the snapped position only if the locator found a mesh; otherwise the leader's raw
    // position stands.
    at.position = locator.mesh ? locator.pos : mainDest;
    internalRot = eRotation::fromQuat(_leader->getWorldSRP().rotation);
    at.rotation = eQuat::fromAxisAngle16(internalRot);
    me->setSRP(at);
    // Heroes get their own saved placement back: in single player just "$hero", in multiplayer
    // each owner whose name starts with "$hero". The locator and internalRot keep the values taken
    // from the leader.
    const bool isHero = isMultiplayer() ? nameStartsWithHero(me) : me->getName() == "$hero";
    if (isHero)
        me->setSRP(saved);
    me->markBoundDirty();
    savedLeader = nullptr;
}

// --- pure rules ---

float eFollowLeader::speedFor(float d) const {
    if (normalSpeed < 18.0f)
        return normalSpeed;
    if (d > pursuitDist)
        return maxSpeed;
    if (d < 0.0f)
        return 0.0f;
    // A pursuitDist of 0 would divide by zero here, so maxSpeed is returned instead.
    return pursuitDist > 0.0f ? normalSpeed + (maxSpeed - normalSpeed) * d / pursuitDist : maxSpeed;
}

// Sum of two horizontal pushes, away from the tracker and away from the leader, each as strong as
// its factor divided by the distance: a factor of 60 at 120 units gives 0.5. move() adds the sum
// to a unit direction, so 1 is as strong as the wish to reach the destination.
ePoint3 eFollowLeader::separationForce() const {
    Actor* me = owner();
    if (!me || !_leader)
        return ePoint3(0.0f, 0.0f, 0.0f);
    const ePoint3 at = me->getLocalSRP().position;
    auto push = [&at](const Actor* from, float factor, bool& zero) {
        ePoint3 a = at - from->getLocalSRP().position;
        a.z = 0.0f;
        const float l = a.length();
        // Standing exactly on the other actor leaves no direction to push in. One such case drops
        // the whole force, the other actor's share included.
        if (l == 0.0f) {
            zero = true;
            return ePoint3(0.0f, 0.0f, 0.0f);
        }
        return a * (factor / (l * l));
    };
    bool zero = false;
    ePoint3 a(0.0f, 0.0f, 0.0f);
    if (_tracker && _tracker != me)
        a = push(_tracker, trackerSeparationFactor, zero);
    const ePoint3 b = push(_leader, leaderSeparationFactor, zero);
    if (zero)
        return ePoint3(0.0f, 0.0f, 0.0f);
    return ePoint3(a.x + b.x, a.y + b.y, 0.0f);
}

// Converts a horizontal direction into a turn about Z. The factor is 32768 / pi, so half a turn is
// 32768 units. The direction (0, -1) gives 0, in line with FACING, and (1, 0) gives about -16384.
eRotation eFollowLeader::facingAlong(float x, float y) {
    const float angle = std::atan2(-x, -y);
    // A direction that is not finite keeps the turn at 0 rather than converting a NaN.
    return eRotation(ePoint3(0.0f, 0.0f, 1.0f), std::isfinite(angle) ? std::int32_t(angle * 10430.378f) : 0);
}

// Returns true when the jump must not happen: the rise is too high, the landing overlaps the
// leader, or a round blocker is in the way. decide() then drops the link.
bool eFollowLeader::jumpRefused(const ePoint3& takeOff, const ePoint3& landing) const {
    Actor* me = owner();
    if (!me)
        return true;
    const ePoint3 at = me->getLocalSRP().position;
    // A rise above 420 is refused, except while swimming, where the height over the owner's own
    // position counts as well: a rise of 430 passes if the landing is at most 450 above the
    // swimmer.
    if (landing.z - takeOff.z > 420.0f && (!swimming || landing.z - at.z > 450.0f))
        return true;
    const float r0 = ownRadius();
    if (_leader && distXY(landing, _leader->getLocalSRP().position) < r0 + leaderRadius())
        return true;
    eALBox* box = me->getALBox();
    if (!box)
        return false;
    for (int i = 0; i < box->colliders().count(); ++i) {
        auto* other = dynamic_cast<Actor*>(box->colliders()[i]);
        // Only blockers without the oriented cell are looked at here; the others are skipped for
        // jumps.
        if (!other || other == me || !scriptCellBool(other, CELL_BLOCKS_FOLLOWERS) ||
            scriptCellBool(other, CELL_ORIENTED))
            continue;
        const eAIObstacle o = eAIObstacle::fromActor(*other);
        if (!o.isNear(landing, r0))
            continue;
        // An owner already touching the blocker may still jump if sameSide() holds and the landing
        // is no nearer to the blocker's centre than the owner is now. Otherwise it could not leave
        // the spot. The first blocker near the landing settles the answer.
        const bool outwards = o.isNear(at, r0) && o.sameSide(at, landing) &&
                              distXY(at, o.position) <= distXY(landing, o.position);
        return !outwards;
    }
    return false;
}

// --- update ---

void eFollowLeader::update(eAnimate* animation) {
    Actor* me = owner();
    if (!me)
        return;
    const bool led = dropEndedActors();
    if (moveUsingTrace) {
        moveUsingTraceStep(animation);
        return;
    }
    // A leader that ended leaves the follower standing.
    if (!led)
        return;
    me->setFlags(0x10000, false);
    decide(animation);
    move(animation);
}

// Asks for the next point on the way and sorts its link into none, jump or other. wayLink and
// linkKind must agree, which is why decide() clears both when it refuses a jump.
void eFollowLeader::setWay(const ePoint3& from, const ePoint3& to) {
    way = NaviWaypoint();
    wayLink = theNaviWorld.genWaypoint(way, from, to, bits()) && way.linkKind != 0;
    linkKind = way.linkKind == 0 ? LINK_NONE : way.linkKind == 1 ? LINK_JUMP : LINK_OTHER;
    wayLink = linkKind != LINK_NONE;
}

// Finds two places behind the leader, turned by separationAngle to either side. With 200 and 35
// degrees they lie about 164 behind and 115 to each side. This follower takes one by its side and
// the partner gets the other.
void eFollowLeader::formationPoints() {
    Actor* me = owner();
    const ePoint3 L = _leader->getLocalSRP().position;
    const ePoint3 f = facingOf(_leader);
    const ePoint3 P = L - ePoint3(f.x, f.y, 0.0f) * separation;
    const ePoint3 up(0.0f, 0.0f, 1.0f);
    const float angle = separationAngle * 0.017453292f;
    ePoint3 P1 = L + eQuat::fromAxisAngle(up, angle).rotate(P - L);
    ePoint3 P2 = L + eQuat::fromAxisAngle(up, -angle).rotate(P - L);
    // Pulls both places back onto the leader's mesh, so a wall beside the leader does not put a
    // destination out of reach. A negative result keeps the unclamped point.
    if (leaderMesh) {
        ePoint3 out = P1;
        if (theNaviWorld.meshMoveToBoundary(*leaderMesh, out, P1, bits(), false, true) >= 0)
            P1 = out;
        out = P2;
        if (theNaviWorld.meshMoveToBoundary(*leaderMesh, out, P2, bits(), false, true) >= 0)
            P2 = out;
    }
    // Measuring from the midpoint of the two places, and not from the leader's facing, gives the
    // cross products below opposite signs even after clamping has shifted the points. R is then
    // the place clockwise of u seen from above, and Q the other.
    const ePoint3 M = (P1 + P2) * 0.5f;
    const ePoint3 u = L - M;
    auto cross = [](const ePoint3& a, const ePoint3& b) { return a.x * b.y - a.y * b.x; };
    const ePoint3 R = cross(u, P1 - L) < 0.0f ? P1 : P2;
    const ePoint3 Q = cross(u, P2 - L) < 0.0f ? P1 : P2;
    if (_tracker && _tracker != me && partner) {
        const ePoint3 fo = facingOf(me), ft = facingOf(_tracker);
        // Sides are kept from update to update and reconsidered only when both followers face
        // against the leader's direction, as after the leader has turned round.
        if (fo.x * f.x + fo.y * f.y < 0.0f && ft.x * f.x + ft.y * f.y < 0.0f) {
            const ePoint3 O = me->getLocalSRP().position, T = _tracker->getLocalSRP().position;
            const eLine2 along = line2DFromPoints(ePoint2(L.x, L.y), ePoint2(L.x + f.x, L.y + f.y));
            const eLine2 pair = line2DFromPoints(ePoint2(O.x, O.y), ePoint2(T.x, T.y));
            ePoint2 X;
            if ((along.a != 0.0f || along.b != 0.0f) && (pair.a != 0.0f || pair.b != 0.0f) &&
                along.intersect(pair, X)) {
                const bool inBox = X.x >= std::min(O.x, T.x) && X.x <= std::max(O.x, T.x) &&
                                   X.y >= std::min(O.y, T.y) && X.y <= std::max(O.y, T.y);
                const ePoint3 x3(X.x, X.y, 0.0f);
                const ePoint3 o2(O.x, O.y, 0.0f), t2(T.x, T.y, 0.0f);
                // With X on the line through O and T this is at most 0 between them and positive
                // outside. For O and T 100 apart, X at 30 from O gives 900 + 4900 - 10000 = -4200,
                // while X 10 beyond O gives 100 + 12100 - 10000 = 2200.
                const float between =
                    (x3 - o2).dot(x3 - o2) + (x3 - t2).dot(x3 - t2) - (o2 - t2).dot(o2 - t2);
                if (inBox || between < 0.001f) {
                    // The leader's line passes between the two, so each takes the side it already
                    // stands on and neither has to cross over. The partner must get the opposite
                    // value, or both would head for one place.
                    side = cross(u, O - L) < 0.0f ? 1 : 0;
                    partner->side = 1 - side;
                }
            }
        }
    }
    mainDest = side == 1 ? R : Q;
    // Without the self test a follower that is its own partner would overwrite the destination it
    // has just chosen.
    if (partner && partner != this)
        partner->mainDest = side == 1 ? Q : R;
}

// Like formationPoints() but with one place, since begin() sets no tracker or partner in
// multiplayer.
void eFollowLeader::formationPointMultiplayer() {
    const ePoint3 L = _leader->getLocalSRP().position;
    const ePoint3 f = facingOf(_leader);
    const ePoint3 P = L - ePoint3(f.x, f.y, 0.0f) * separation;
    ePoint3 P1 =
        L + eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), separationAngle * 0.017453292f).rotate(P - L);
    if (leaderMesh) {
        ePoint3 out = P1;
        if (theNaviWorld.meshMoveToBoundary(*leaderMesh, out, P1, bits(), false, true) >= 0)
            P1 = out;
    }
    mainDest = P1;
}

// Picks a target among the colliders in the owner's box and fills target, gotoPos and gotoRot.
// They stay untouched if nothing qualifies. The caller sets gotoFlag and attacking.
bool eFollowLeader::findAttackTarget() {
    Actor* me = owner();
    eALBox* box = me ? me->getALBox() : nullptr;
    if (!box || !_leader)
        return false;
    const ePoint3 at = me->getWorldSRP().position;
    const ePoint3 L = _leader->getWorldSRP().position;
    const ePoint3 f = facingOf(_leader);
    // A companion looks for the candidate furthest from the leader, so it starts at 0 and grows;
    // the others look for the nearest and start at NO_GAP. Both measure from the leader, not from
    // the owner.
    float best = companion ? 0.0f : NO_GAP;
    bool found = false;
    for (int i = 0; i < box->colliders().count(); ++i) {
        auto* c = dynamic_cast<Actor*>(box->colliders()[i]);
        if (!c || c == me || !scriptCellBool(c, CELL_ATTACKABLE) || !c->isEnabled())
            continue;
        const ePoint3 cp = c->getWorldSRP().position;
        if (std::fabs(cp.z - at.z) > 400.0f)
            continue;
        const float d = distXY(L, cp);
        if (companion) {
            if (!(best < d && d > 300.0f && d < 2500.0f))
                continue;
            const ePoint3 u(-f.y, f.x, f.z);
            const ePoint3 v = unitOrZero(cp - L), w = unitOrZero(L - at);
            // Keeps a companion from running across the leader's front. With the leader facing (1,
            // 0) and the owner behind on its left, f.dot(w) is about 0.71. A target at (0.9,
            // -0.44) fails both tests, being ahead and on the other side; one at (0, -1) passes,
            // as 0 is below 0.71.
            if (!(f.dot(v) < f.dot(w)) && !(u.dot(-w) * u.dot(v) > 0.0f))
                continue;
        } else if (!(d < best)) {
            continue;
        }
        NaviWaypoint w;
        theNaviWorld.genWaypoint(w, at, cp, bits());
        // A target that can be reached only by starting with a jump is passed over.
        if (w.linkKind == 1)
            continue;
        // A next point equal to the present position, with the target somewhere else, means there
        // is no way to it.
        if (w.linkKind == 0 && distXY(w.point, at) == 0.0f && w.point.z == at.z &&
            distXY(cp, w.point) > 0.001f)
            continue;
        // Raised or lowered only after the route tests, so an unreachable candidate cannot shut
        // out a reachable one.
        best = d;
        gotoPos = cp;
        gotoRot = c->getWorldSRP().rotation;
        target = c;
        found = true;
    }
    return found;
}

// Gives the actor the leader is pushing, or null unless the leader is in state "push" and holds an
// object whose node is an Actor.
Actor* eFollowLeader::pushedByLeader() const {
    if (!_leader || !leaderPush || !_leader->isInState("push"))
        return nullptr;
    const ePushable* held = static_cast<ePushPhysics*>(leaderPush)->heldObject();
    eNode* node = held ? held->node() : nullptr;
    return node && node->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(node) : nullptr;
}

// Works out where to go. It sets mainDest (the goal), dest (the next point to walk to) and
// steerDir (the direction to face), and may send events to the script on the way. A null
// animation, as from teleport(), stops it once the formation is computed.
void eFollowLeader::decide(eAnimate* animation) {
    Actor* me = owner();
    const float dt = animation ? animation->frameStep() : 0.0f;
    ePoint3 L = _leader->getLocalSRP().position;
    if (companion) {
        bool on = false;
        const eNaviWorld::Location here = theNaviWorld.isOnNaviMesh(
            on, L, leaderHistory && leaderHistory->groundType == eHistory::NO_GROUND);
        // The other branch is taken only when a mesh was known and the leader is now off any mesh.
        // leaderMesh and lastLeaderPos then keep their last good values, and both followers wait
        // at that spot until the leader is back.
        if (here.mesh || here.mesh == leaderMesh || !leaderMesh) {
            leaderMesh = here.mesh;
            theHeroFlying = false;
            lastLeaderPos = L;
            if (isMultiplayer())
                formationPointMultiplayer();
            else
                formationPoints();
        } else {
            theHeroFlying = true;
            ePoint3 out = lastLeaderPos;
            theNaviWorld.meshMoveToBoundary(*leaderMesh, out, lastLeaderPos, bits(), false, true);
            mainDest = out;
            // The distance and clearance tests below must use the place on the mesh, not the
            // leader in the air.
            L = out;
            if (partner && partner != this)
                partner->mainDest = out;
        }
    }
    if (!animation)
        return;
    if (attacking) {
        // The target may move, so its pose is copied afresh in each update. One that is no longer
        // attackable ends the run through the event.
        if (target && scriptCellBool(target, CELL_ATTACKABLE)) {
            gotoPos = target->getWorldSRP().position;
            gotoRot = target->getWorldSRP().rotation;
        } else {
            sendToOwner("destPointReached");
        }
    }
    // Has to come after the formation step, which would otherwise overwrite the goto destination.
    if (gotoFlag)
        mainDest = gotoPos;
    if (calculateDestPointOnly) {
        circling = stopAvoidance = false;
        return;
    }
    const ePoint3 O = me->getLocalSRP().position;
    const float leaderDist = distXY(L, O);
    setWay(O, mainDest);
    linkWait = false;
    // The route's next point is where the owner already stands, so there is nowhere to walk.
    const bool blockedHere = distXY(way.point, O) == 0.0f && way.point.z == O.z;
    if (linkKind == LINK_JUMP && jumpRefused(way.point, way.linkTarget)) {
        linkKind = LINK_NONE;
        wayLink = false;
        // With the jump refused and no ground to walk towards it, the goal counts as unreachable.
        if (blockedHere) {
            reachable = false;
            return;
        }
    }
    if (linkKind == LINK_OTHER)
        linkWait = true;
    if (linkKind == LINK_NONE && blockedHere && distXY(mainDest, way.point) > 0.001f) {
        dest = way.point;
        reachable = false;
        return;
    }
    dest = way.point;
    reachable = true;
    // Close to a link other than a jump, avoidance is left out so that the owner is not steered
    // off the link's entry.
    if (!(linkWait && (way.point - O).length() < 250.0f)) {
        // Keeps the route's own next point for the tests below, which still need it after dest has
        // been redirected.
        wayPointCopy = way.point;
        avoidObstacles(dt);
        stopAvoidance = false;
        if (Actor* pushed = pushedByLeader()) {
            // Standing in the way of what the leader pushes: the script hops over it to the goal.
            const eAIObstacle o = eAIObstacle::fromActor(*pushed);
            if (o.isNear(O, ownRadius()) && !o.isNear(mainDest, ownRadius())) {
                way.linkTarget = mainDest;
                sendToOwner("jumpOverPushableObject");
                return;
            }
        }
        bool fromPartner = false;
        ePoint3 escape;
        // An obstacle radius above 0 means something is in the way. Oriented obstacles can be
        // walked around or hopped over; for the others the follower escapes to its partner or
        // stops.
        if (obstacle.radius > 0.0f && obstacle.oriented) {
            if (obstacle.cross)
                stopAvoidance = true;
            if (runAwayFromLeaderMode) {
                if (escapeSearch(fromPartner, escape)) {
                    dest = escape;
                    if (fromPartner && partner && partner->owner())
                        mainDest = partner->owner()->getWorldSRP().position;
                }
            } else if (avoiding && locator.getMesh()) {
                ePoint3 out = dest;
                // True if the avoiding point is off the mesh, gets shifted by more than 0.1, or is
                // practically where the owner stands: walking around will not work there.
                const bool moved =
                    theNaviWorld.meshMoveToBoundary(*locator.getMesh(), out, dest, bits(), false, true) < 0 ||
                    distXY(out, dest) > 0.1f || distXY(O, dest) < 0.1f;
                if (moved) {
                    if (obstacle.isNear(wayPointCopy, ownRadius()) && linkKind == LINK_JUMP) {
                        sendToOwner("jump");
                        return;
                    }
                    if (circling && !obstacle.isNear(wayPointCopy, ownRadius())) {
                        // The hop is long enough to clear the obstacle: radius 50 and own radius
                        // 30 give 2 * 50 + 2 * 30 = 160. It is taken only if the landing is free
                        // of the obstacle and the leader and lies short of the route's next point.
                        const float over = 2.0f * obstacle.radius + 2.0f * ownRadius();
                        const ePoint3 p = O + unitOrZero(wayPointCopy - O) * over;
                        if (!obstacle.isNear(p, ownRadius()) && distXY(p, L) > leaderRadius() + ownRadius() &&
                            distXY(wayPointCopy, O) > distXY(p, O)) {
                            way.linkTarget = p;
                            sendToOwner("jump");
                            return;
                        }
                    }
                    // Making the present position the goal as well lets the distance in move(),
                    // and with it the speed, start from zero.
                    dest = mainDest = O;
                    sendToOwner("stop");
                    return;
                }
            }
        } else if (obstacle.radius > 0.0f) {
            if (runAwayFromLeaderMode && escapeSearch(fromPartner, escape) && fromPartner) {
                dest = escape;
                if (partner && partner->owner())
                    mainDest = partner->owner()->getWorldSRP().position;
                stopAvoidance = true;
            } else {
                dest = mainDest = O;
                sendToOwner("stop");
            }
        } else if (runAwayFromLeaderMode && escapeSearch(fromPartner, escape)) {
            dest = escape;
            if (fromPartner && partner && partner->owner())
                mainDest = partner->owner()->getWorldSRP().position;
        }
    }
    if (wayLink || avoiding) {
        steerTarget = dest;
    } else {
        const ePoint3 f = facingOf(_leader);
        // Aims the view far ahead along the leader's facing, so the follower looks the way the
        // leader does instead of at its place. With the leader standing 180 away, separation 200
        // and factor 10: (180 / 18 + 120) * 10 = 1300 units. The 18 also keeps the divisor above
        // zero. dest itself is unchanged.
        const float k = leaderDist / (length2D(_leader->motionVector) + 18.0f) + separation * 0.6f;
        steerTarget = dest + ePoint3(f.x, f.y, 0.0f) * (k * predictionFactor);
    }
    // Moves the goto position once towards the owner so that it stops short of the target. From
    // 500 away with a separation of 200, it stops 200 from the target after 300. The flag prevents
    // a repeat, which would pull the point back further with each update.
    if (payingAttention && gotoFlag && !targetSeparationApplied && targetSeparation != 0.0f &&
        (mainDest - gotoPos).length() <= 1e-6f) {
        if ((O - gotoPos).length() < targetSeparation) {
            gotoPos = O;
        } else {
            gotoPos = gotoPos + unitOrZero(O - gotoPos) * targetSeparation;
            if (locator.getMesh()) {
                ePoint3 out = gotoPos;
                if (theNaviWorld.meshMoveToBoundary(*locator.getMesh(), out, gotoPos, bits(), false, true) >=
                    0)
                    gotoPos = out;
            }
        }
        targetSeparationApplied = true;
    }
    steerDir = unitOrZero(steerTarget - O);
}

eFollowLeader::Surfaces eFollowLeader::probeSurfaces(const ePoint3& p) {
    if (!history)
        return {};
    const eHistory::UpDown probe = history->traceUpDown(p);
    return {probe.upperKind, probe.lowerKind};
}

// Closes only a fraction of the gap to internalRot, so turns are eased: at 0.2 per update about a
// third of the turn is left after five. Setting internalRot alone does not turn the actor at once.
void eFollowLeader::turnOwner(float amount) {
    Actor* me = owner();
    eSRP srp = me->getLocalSRP();
    srp.rotation = quatSlerp(srp.rotation, eQuat::fromAxisAngle16(internalRot), amount);
    me->setSRP(srp);
    me->markBoundDirty();
}

// Carries out what decide() chose: probes the surfaces, takes a step towards dest or arrives
// there, then writes velocity, position and rotation to the owner.
void eFollowLeader::move(eAnimate* animation) {
    Actor* me = owner();
    if (!animation)
        return;
    // Something else moves the owner in this mode, so only the rotation is handled.
    if (calculateDestPointOnly) {
        if (rotationModifyAllowed) {
            turnOwner(0.4f);
        } else if (gotoFlag) {
            if (attacking) {
                const ePoint3 d = gotoPos - me->getLocalSRP().position;
                internalRot = facingAlong(d.x, d.y);
            }
            turnOwner(0.4f);
        }
        return;
    }
    const float dt = animation->frameStep();
    const ePoint3 old = me->getLocalSRP().position;
    ePoint3 pos = old;
    // Measured to the final goal and not to the next route point, so the owner does not slow down
    // at each corner.
    const float dist = (mainDest - pos).length();
    currentSpeed = speedFor(dist);
    // With useDummy the length of the step comes from the animated position; otherwise from speed
    // and frame time.
    const float step = useDummy ? me->getAnimatedSRP().position.length() : dt * currentSpeed;
    {
        const Surfaces probe = probeSurfaces(pos);
        // Entering water only announces "swim" and gives up this step; swimming is already set
        // when the next one runs. A slide below ends the step in the same way.
        if (probe.upper == KIND_WATER_SURFACE) {
            if (!swimming) {
                swimming = true;
                sendToOwner("swim");
                return;
            }
        } else if (swimming) {
            sendToOwner("ceilOverWater");
            swimming = false;
        }
        if (probe.lower == KIND_SLIDE) {
            sendToOwner("slide");
            return;
        }
    }
    ePoint3 d = dest - pos;
    if (swimming)
        d.z = 0.0f;
    const float len = d.length();
    d = unitOrZero(d);
    // The extra unit avoids a tiny last step: with a step of 9 and 9.5 left, the owner goes
    // straight to dest in the branch below. At speed 0 neither branch runs and it stays put.
    if (step + 1.0f < len && currentSpeed > 0.0f) {
        // The sum is brought back to unit length, so separation bends the path but does not change
        // the speed.
        if (!circling && !stopAvoidance)
            d = unitOrZero(d + separationForce());
        if (gotoFlag && attacking && reachable && companion && 2.0f * ownRadius() > dist) {
            internalRot = facingAlong(steerDir.x, steerDir.y);
            sendToOwner("hitEnemy");
        }
        // On a goto the owner looks where it walks; in formation it looks along steerDir. A very
        // small step leaves the facing alone.
        if (step > dt)
            internalRot = gotoFlag ? facingAlong(d.x, d.y) : facingAlong(steerDir.x, steerDir.y);
        const ePoint3 flat = unitOrZero(ePoint3(d.x, d.y, 0.0f));
        if (dest.z != pos.z && !swimming) {
            const ePoint3 q = locator.setPos(pos + flat * step, me->getName().c_str());
            // On a slope the flat step comes out too long, so it is shortened and repeated. A step
            // of 10 that also climbs 7.5 covers 12.5; the second try uses 10 * 10 / 12.5 = 8 flat,
            // which with a climb of 6 makes 10.
            const ePoint3 e = q - pos;
            const float el = e.length();
            if (std::fabs(el - step) > 0.01f && el > 1e-6f)
                pos = locator.setPos(pos + flat * (step * length2D(e) / el), me->getName().c_str());
            else
                pos = q;
        } else {
            const ePoint3 q = locator.setPos(pos + d * step, me->getName().c_str());
            // The swimmer keeps its height; only the horizontal part of the locator's answer is
            // used.
            pos = swimming ? ePoint3(q.x, q.y, pos.z) : q;
        }
    } else if (currentSpeed > 0.0f) {
        pos = swimming ? ePoint3(dest.x, dest.y, pos.z) : dest;
        // In formation, or at a link with the goal still ahead, this is no real arrival, so the
        // facing stays on course and no arrival event is sent.
        if (!gotoFlag || wayLink) {
            internalRot = facingAlong(steerDir.x, steerDir.y);
        } else if (!circling || obstacle.isNear(gotoPos, ownRadius())) {
            // Arrived at the goto position: take its rotation, unless an attack is on, which keeps
            // looking at the target. Only a follower that is not a companion bites and ends here;
            // a companion strikes through "hitEnemy" while still approaching.
            internalRot = eRotation::fromQuat(gotoRot);
            if (attacking && reachable) {
                internalRot = facingAlong(steerDir.x, steerDir.y);
                if (!companion) {
                    if (target)
                        sendMsg(target, "bite");
                    sendToOwner("destPointReached");
                }
            } else if (!attacking) {
                sendToOwner("destPointReached");
            } else if (!companion) {
                sendToOwner("destPointReached");
            }
        }
        if (linkKind == LINK_JUMP) {
            swimming = false;
            sendToOwner("jump");
        }
    }
    if (history && dt > 0.0f) {
        history->groundType = eHistory::NO_GROUND;
        // Velocity comes from the distance really covered after the locator's corrections, not
        // from the planned step. heroSpeedIn and the look-ahead in decide() read it when this
        // actor is someone's leader.
        const ePoint3 v = (pos - old) * (1.0f / dt);
        me->motionVector = swimming ? ePoint3(v.x, v.y, me->motionVector.z) : v;
    }
    eSRP srp = me->getLocalSRP();
    srp.position = pos;
    me->setSRP(srp);
    me->markBoundDirty();
    turnOwner(0.2f);
}

// Starts a walk to a node, but only from state "tracker"; otherwise the request is dropped.
void eFollowLeader::startGoto(eTransform* node, bool slow) {
    Actor* me = owner();
    if (!me || !node || !me->isInState("tracker"))
        return;
    if (attacking)
        sendToOwner("breakAttack");
    const eSRP srp = getSRPToActor(node);
    gotoPos = srp.position;
    gotoRot = srp.rotation;
    target = nullptr;
    gotoFlag = true;
    if (slow) {
        slowGoto = true;
        std::ostringstream line;
        line << me->getName().c_str() << ": trackerGoto at ";
        printPoint3(line, node->getWorldSRP().position);
        line << " to " << node->getFullName().c_str() << "\n";
        std::fputs(line.str().c_str(), stdout);
    }
}

// Brings the companion and its partner to their places by the leader at once. Both first go to the
// leader's position, decide(nullptr) then computes the two destinations without routing, and each
// is finally placed on its own.
void eFollowLeader::teleport() {
    Actor* me = owner();
    if (!me || !companion || !partner || !_leader || !_tracker)
        return;
    const ePoint3 L = _leader->getLocalSRP().position;
    for (Actor* a : {me, _tracker.get()}) {
        eSRP s = a->getLocalSRP();
        s.position = L;
        a->setSRP(s);
    }
    decide(nullptr);
    const eRotation r = eRotation::fromQuat(_leader->getLocalSRP().rotation);
    for (eFollowLeader* f : {this, partner}) {
        Actor* a = f->owner();
        if (!a)
            continue;
        f->locator.place(f->mainDest);
        eSRP s = a->getLocalSRP();
        s.position = f->locator.mesh ? f->locator.pos : f->mainDest;
        // Set together with the rotation itself; otherwise turnOwner() would start turning the
        // actor back to its earlier heading.
        f->internalRot = r;
        s.rotation = eQuat::fromAxisAngle16(r);
        a->setSRP(s);
        a->markBoundDirty();
    }
}

// --- statuses ---

bool eFollowLeader::status(const eString& name, eObject* argument) {
    Actor* me = owner();
    if (!me)
        return Gadget::status(name, argument);
    const float x = floatArgument(argument);
    const ePoint3 at = me->getLocalSRP().position;
    // Falls back to the owner's position without a leader. That would read as distance 0, so the
    // statuses about the leader test _leader as well.
    const ePoint3 L = _leader ? _leader->getLocalSRP().position : at;
    if (name == "isDestPointInside")
        return (at - mainDest).length() < x;
    if (name == "isDestPointInside2D")
        return distXY(at, mainDest) < x;
    if (name == "isDestPointReachable")
        return reachable;
    if (name == "heroSpeedIn")
        return _leader && length2D(_leader->motionVector) < x;
    if (name == "heroInside")
        return _leader && (_leader->getWorldSRP().position - me->getWorldSRP().position).length() <= x;
    if (name == "heroInside2D")
        return _leader && distXY(L, at) < x;
    if (name == "heroInsight" || name == "meInsight") {
        if (!_leader)
            return false;
        const bool mine = name == "heroInsight";
        const Actor* looker = mine ? me : _leader;
        const ePoint3 v = mine ? L - at : at - L;
        const ePoint3 f = looker->getLocalSRP().rotation.rotate(FACING);
        const float a = std::fabs(std::atan2(v.y, v.x) * RAD_TO_DEG - std::atan2(f.y, f.x) * RAD_TO_DEG);
        // The second half covers the jump at 180 degrees: headings of 179 and -179 differ by 358,
        // which for x = 10 is above 350 and so counts as in sight.
        return a < x || a > 360.0f - x;
    }
    if (name == "isHeroMoving2D" || name == "isHeroMoving") {
        if (!_leader)
            return false;
        const ePoint3 t = _leader->getPrevWorldSRP().mulInverse(_leader->getWorldSRP()).position;
        // The flat test asks for more than 0.5 since the previous placement; the full one already
        // reacts to 0.01.
        return name == "isHeroMoving2D" ? length2D(t) > 0.5f : t.length() > 0.01f;
    }
    if (name == "isHeroFlying")
        return theHeroFlying;
    if (name == "isTrackerGoto")
        return gotoFlag || slowGoto;
    if (name == "isTrackerGotoSlow")
        return slowGoto;
    if (name == "isTargetAttractingTobbinAttention")
        return target && scriptCellBool(target, CELL_ATTRACTS_COMPANION) && target->isEnabled();
    if (name == "isTargetToLeaderDistInside")
        return target && _leader &&
               (target->getWorldSRP().position - _leader->getWorldSRP().position).length() < x;
    if (name == "isTargetInside")
        return target && (target->getWorldSRP().position - me->getWorldSRP().position).length() < x;
    if (name == "isAttackingEnemy")
        return attacking;
    if (name == "isPayingAttention")
        return payingAttention;
    if (name == "isOnNaviMesh3D")
        return distXY(at, locator.pos) < 1.0f && std::fabs(at.z - locator.pos.z) < 49.0f;
    if (name == "isOnNaviMesh2D")
        return distXY(at, locator.pos) < 1.0f;
    if (name == "isMovingUsingTrace")
        return moveUsingTrace;
    if (name == "heroInsideMyCollisionRadius2D")
        return _leader && distXY(at, L) < ownRadius() + leaderRadius();
    if (name == "canRunAway") {
        bool fromPartner = false;
        ePoint3 escape;
        // Runs the real search and discards the point; only whether there is one matters here.
        return escapeSearch(fromPartner, escape);
    }
    if (name == "mainDestInsideHeroCollisionRadius2D")
        return _leader && distXY(mainDest, L) < leaderRadius() + ownRadius();
    return Gadget::status(name, argument);
}

// --- script interface ---

namespace {

// The goto messages stay unconsumed: later listeners and the script see them too.
int heardTrackerGoto(eObject* gadget, eMsg* msg) {
    eFollowLeader::meta(gadget, msg);
    return -1;
}

} // namespace

// Serves two purposes: for "enum" it declares the statuses, events, messages and properties
// scripts may use, and otherwise it carries out a message on the given follower. Whatever is left
// goes to the Gadget handler.
int eFollowLeader::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        using F = eFollowLeader;
        // These are the statuses that read the number in status(); a new one that uses x belongs
        // in this list, not in the next.
        static const char* const FLOAT_STATUSES[] = {
            "isDestPointInside", "isDestPointInside2D", "heroSpeedIn", "heroInside",
            "heroInside2D",      "heroInsight",         "meInsight",   "isTargetToLeaderDistInside",
            "isTargetInside"};
        static const char* const PLAIN_STATUSES[] = {"isDestPointReachable",
                                                     "destPointChanged",
                                                     "isHeroMoving2D",
                                                     "isHeroMoving",
                                                     "isHeroFlying",
                                                     "isGroundNormal",
                                                     "isTrackerGoto",
                                                     "isTrackerGotoSlow",
                                                     "isTargetAttractingTobbinAttention",
                                                     "isAttackingEnemy",
                                                     "isPayingAttention",
                                                     "isOnNaviMesh3D",
                                                     "isOnNaviMesh2D",
                                                     "isMovingUsingTrace",
                                                     "heroInsideMyCollisionRadius2D",
                                                     "canRunAway",
                                                     "mainDestInsideHeroCollisionRadius2D"};
        for (const char* s : FLOAT_STATUSES)
            e->enumStatus(s, &eFloat::typeInfo);
        for (const char* s : PLAIN_STATUSES)
            e->enumStatus(s, nullptr);
        for (const char* ev :
             {"jump", "jumpOverPushableObject", "slide", "swim", "stop", "bite", "destPointReached",
              "unableToStartAttack", "ceilOverWater", "naviMeshReached", "breakAttack", "hitEnemy"})
            e->enumEvent(ev, nullptr);
        e->enumMessage("setLeader", &Actor::typeInfo);
        e->enumMessage("naviLocatorInit", nullptr);
        e->enumMessage("trackerGoto", &eTransform::typeInfo);
        e->enumMessage("trackerGotoSlow", &eTransform::typeInfo);
        e->enumMessage("trackerBreakGoto", nullptr);
        e->enumMessage("attackEnemy", nullptr);
        e->enumMessage("restoreLeader", nullptr);
        e->enumMessage("trackerPayAttention", nullptr);
        e->enumMessage("jumpToSpecifiedPoint", nullptr);
        e->enumMessage("teleport", nullptr);
        e->enumMessage("recalculateInternalRot", nullptr);
        e->enumListener("trackerGoto", &heardTrackerGoto, &eTransform::typeInfo);
        e->enumListener("trackerGotoSlow", &heardTrackerGoto, &eTransform::typeInfo);
        e->enumListener("trackerBreakGoto", &heardTrackerGoto, nullptr);
        e->enumFloatProp("separation", propertyOffset(&F::separation), 200.0f);
        e->enumFloatProp("separationAngle", propertyOffset(&F::separationAngle), 35.0f);
        e->enumBoolProp("useDummy", propertyOffset(&F::useDummy), false);
        // The default sits exactly on the limit in speedFor(), which tests for less than 18, so
        // catching up works by default and is lost with any lower value.
        e->enumFloatProp("normalSpeed", propertyOffset(&F::normalSpeed), 18.0f);
        e->enumFloatProp("trackerSeparationFactor", propertyOffset(&F::trackerSeparationFactor), 60.0f);
        e->enumFloatProp("leaderSeparationFactor", propertyOffset(&F::leaderSeparationFactor), 60.0f);
        e->enumFloatProp("maxSpeed", propertyOffset(&F::maxSpeed), 28.0f);
        e->enumFloatProp("pursuitDist", propertyOffset(&F::pursuitDist), 350.0f);
        e->enumFloatProp("predictionFactor", propertyOffset(&F::predictionFactor), 10.0f);
        e->enumBoolProp("calculateDestPointOnly", propertyOffset(&F::calculateDestPointOnly), false);
        e->enumFloatProp("targetSeparation", propertyOffset(&F::targetSeparation), 0.0f);
        e->enumFloatProp("targetDetectionDist", propertyOffset(&F::targetDetectionDist), 1000.0f);
        e->enumBoolProp("moveUsingTrace", propertyOffset(&F::moveUsingTrace), false);
        e->enumBoolProp("runAwayFromLeaderMode", propertyOffset(&F::runAwayFromLeaderMode), false);
        e->enumBoolProp("rotationModifyAllowed", propertyOffset(&F::rotationModifyAllowed), false);
        e->enumBoolProp("skipTrackerCheck", propertyOffset(&F::skipTrackerCheck), false);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (object && object->isKindOf(&eFollowLeader::typeInfo)) {
        auto* self = static_cast<eFollowLeader*>(object);
        Actor* me = self->owner();
        eRefCounter* value =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        if (name == "trackerGoto" || name == "trackerGotoSlow") {
            auto* node =
                value && value->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(value) : nullptr;
            self->startGoto(node, name == "trackerGotoSlow");
            return -1;
        }
        if (name == "trackerBreakGoto") {
            // Ends goto, attack and attention together. Resetting targetSeparationApplied lets the
            // next goto be shortened again.
            self->gotoFlag = self->slowGoto = self->attacking = self->payingAttention = false;
            self->targetSeparationApplied = false;
            self->target = nullptr;
            return -1;
        }
        if (name == "attackEnemy") {
            // The search runs last because it overwrites gotoPos and target; a goto in progress
            // must keep its own.
            if (!self->attacking && !self->gotoFlag && self->findAttackTarget()) {
                self->gotoFlag = self->attacking = true;
            } else {
                self->sendToOwner("unableToStartAttack");
            }
            return 1;
        }
        if (name == "restoreLeader") {
            // savedLeader is kept, so a repeated restoreLeader sets the same leader again.
            if (self->savedLeader)
                self->setLeader(self->savedLeader);
            return 1;
        }
        if (name == "trackerPayAttention") {
            // Needs a target from before. Its position is pulled onto the mesh, and decide() then
            // applies targetSeparation to it.
            if (self->target) {
                self->payingAttention = self->gotoFlag = true;
                const ePoint3 p = self->target->getWorldSRP().position;
                ePoint3 out = p;
                theNaviWorld.moveToBoundary(out, p, self->bits(), false);
                self->gotoPos = out;
                self->gotoRot = self->target->getWorldSRP().rotation;
            }
            return 1;
        }
        if (name == "recalculateInternalRot") {
            // Adopts the rotation the actor really has, for example after the script has turned
            // it; the next turnOwner() would otherwise swing it back.
            if (me)
                self->internalRot = eRotation::fromQuat(me->getLocalSRP().rotation);
            return 1;
        }
        // These four share their functions with the listeners added in begin(), so both ways in
        // behave alike.
        if (name == "setLeader")
            return followLeaderSetLeader(object, msg);
        if (name == "naviLocatorInit")
            return followLeaderLocatorInit(object, msg);
        if (name == "teleport")
            return followLeaderTeleport(object, msg);
        if (name == "jumpToSpecifiedPoint")
            return followLeaderJump(object, msg);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
