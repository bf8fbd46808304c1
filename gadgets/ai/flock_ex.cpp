/*
 * Steers script-visible decisions for an actor that walks on a navigation mesh after a target, as
 * part of a group. begin finds the mesh helper and hurt gadget, entering a state prepares the
 * heading, target force and jump velocity, and status answers questions about target, camera,
 * group place, obstacles and mesh height from that data. The helper supplies the mesh and leader,
 * and may be null, so each use tests it. The destination list is one for all walkers, who refer to
 * it by index, while the remembered camera side lasts until the state is left.
 */
#include "gadgets/ai/flock_ex.h"

#include "engine/anim/animate.h"
#include "engine/anim/spline3d.h"
#include "engine/app/application.h"
#include "engine/navi/navi_world.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/world/al_box.h"
#include "gadgets/actor/trace_gadget.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/script_cells.h"
#include "gadgets/hero/item_services.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/math/plane.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eFlockEx, eBaseCtrl, eCreate<eFlockEx>, eFlockEx::meta);

namespace {

constexpr ePoint3 FACING(0.0f, -1.0f, 0.0f);
constexpr float PI_F = 3.14159265f;

constexpr eErrorSite LINKED_UNDER_TRANSFORM{"flockEx", 1822};
// The fatal text for an actor linked under another transform (windows-1250).
constexpr const char* LINKED_ACTOR =
    "Aktor o nazwie '%s' jest pod\xb3\xb9"
    "czona do PO\x8cREDNIEJ TRANSFORMACJI o nazwie '%s'.\nTa posta\xe6 nie mo\xbf"
    "e by\xe6 pod\xb3\xb9"
    "czona do niczego, aby zapewni\xe6 jej prawid\xb3owe dzia\xb3"
    "anie.\n\nMUSISZ j\xb9 od\xb3\xb9"
    "czy\xe6 (Unlink).\n\nGra nie mo\xbf"
    "e by\xe6 kontynuawana. Musisz to poprawi\xe6.\n";

float floatArgument(eObject* argument) {
    float value = 0.0f;
    numberArgument(argument, value);
    return value;
}

// Dropping the height first makes the angle tests built on this compare headings in the ground
// plane only.
ePoint3 flatUnit(const ePoint3& v) {
    ePoint3 f(v.x, v.y, 0.0f);
    f.normalize();
    return f;
}

// Shared by all eFlockEx objects: a walker stores an index into this list, and the free flag in an
// entry is seen by the others.
std::vector<eFlockEx::Destination> theDestinations;

} // namespace

// The same default axis is given to the script system in meta; change both together.
eFlockEx::eFlockEx() : nodeAxis("-x") {}
eFlockEx::~eFlockEx() = default;

// --- destinations ---

std::vector<eFlockEx::Destination>& eFlockEx::destinations() {
    return theDestinations;
}

// The number is padded to two digits at least: 1 gives DestPoint01, 12 gives DestPoint12 and 123
// gives DestPoint123. The longest int still fits in the buffer.
eString eFlockEx::destinationName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "DestPoint%02i", n);
    return eString(name);
}

void eFlockEx::buildDestinations() {
    eScene* scene = eScene::current();
    // A list that is already filled is kept, so a second walker starting up does not reset the
    // free flags of the first.
    if (!scene || !theDestinations.empty())
        return;
    // Numbering starts at 1, so entry 0 holds DestPoint01. The first missing number ends the list,
    // and later points are not found even if they exist.
    for (int n = 1; n < 100000; ++n) {
        // Only a placed node can be walked to: any other counts as the gap that ends the list.
        eNode* node = findNode(scene, destinationName(n));
        if (!node || !node->isKindOf(&eTransform::typeInfo))
            break;
        theDestinations.push_back({eRef<eTransform>(static_cast<eTransform*>(node)), true});
    }
}

// Picks the nearest free point by squared distance and stores its index. It does not mark the
// point as taken, and it drops the previous index without freeing that point; freeCurrentNavi has
// to run first for that.
bool eFlockEx::chooseNaviPoint() {
    Actor* me = owner();
    destination = -1;
    if (!me)
        return false;
    const ePoint3 at = me->getWorldSRP().position;
    float best = 0.0f;
    for (std::size_t i = 0; i < theDestinations.size(); ++i) {
        const Destination& d = theDestinations[i];
        if (!d.free || !d.node)
            continue;
        const ePoint3 v = d.node->getWorldSRP().position - at;
        const float d2 = v.dot(v);
        // A negative destination means nothing is chosen yet, so the initial best of 0 is not
        // mistaken for a distance. The strict comparison keeps the earlier of two equals: squared
        // distances 25, 9 and 9 select index 1.
        if (destination < 0 || d2 < best) {
            best = d2;
            destination = int(i);
        }
    }
    return destination >= 0;
}

void eFlockEx::freeCurrentNavi() {
    // The upper bound matters because the shared list may have been emptied since the index was
    // stored.
    if (destination >= 0 && destination < int(theDestinations.size()))
        theDestinations[std::size_t(destination)].free = true;
    destination = -1;
}

// --- life cycle ---

// Which side of an enemy a place lies on, for the group manager's "sides only" places; an enemy
// without a flock walker has no sides.
static int sideOfFlockEnemy(Actor* enemy, const ePoint3& place) {
    return enemy && enemy->findGadget(&eFlockEx::typeInfo) ? eFlockEx::orientationOf(enemy, place) : 0;
}

Actor* eFlockEx::begin(Actor* owner, State* state) {
    Actor* result = eBaseCtrl::begin(owner, state);
    // Installs the side test the group manager uses for enemies; each begin sets the same function
    // again, so repeating it does no harm.
    theGroupManager.setSideOfEnemy(sideOfFlockEnemy);
    beginState = state;
    // The node properties are read from the state that declares this gadget or, when there is
    // none, from the owner's script.
    const State* declaring = state ? state : static_cast<const State*>(owner ? owner->script() : nullptr);
    if (declaring && owner) {
        nodeName = declaring->getGadgetProperty(owner, this, "nodeName", nodeName);
        nodeAxis = declaring->getGadgetProperty(owner, this, "nodeAxis", nodeAxis);
    }
    // A gadget begun by a state looks for its helper in that state alone; one begun without a
    // state searches the whole actor.
    Gadget* found = state ? findGadget(state, &eNaviMeshHelper::typeInfo)
                          : (owner ? owner->findGadget(&eNaviMeshHelper::typeInfo) : nullptr);
    if (!found)
        errorf("eNaviMeshHelper not found.");
    // A null result stays null through the cast, and the later methods then work without a mesh or
    // leader.
    helper = static_cast<eNaviMeshHelper*>(found);
    killer = owner ? heroItemServices().hurtGadget(owner) : nullptr;
    if (owner) {
        // Other methods mix local and world positions; findObstacle, for example, measures from
        // the actor's local position to world centres. The two agree only while no transform with
        // its own offset sits between the actor and the scene.
        eTransform* parent = owner->getParentTransform();
        if (parent && parent != eScene::current())
            eErrorfAt(LINKED_UNDER_TRANSFORM, LINKED_ACTOR, owner->getName().c_str(),
                      parent->getName().c_str());
    }
    if (gotoNaviPoint)
        buildDestinations();
    return result;
}

// Indices into the destination list lose their meaning once it is cleared, so this walker's own
// index is reset as well. The helper, killer and spline are dropped before the base class
// finishes.
void eFlockEx::end(Actor* owner, State* state) {
    if (gotoNaviPoint)
        theDestinations.clear();
    destination = -1;
    progress.clear();
    helper = nullptr;
    killer = nullptr;
    spline = nullptr;
    eBaseCtrl::end(owner, state);
}

// Puts the run-time state back without repeating the lookups of begin: helper and killer are kept.
// Every destination becomes free, including points held by other walkers.
void eFlockEx::restart() {
    eBaseCtrl::restart();
    onGround = true;
    destination = -1;
    cameraSide = preferredCameraSide = 0;
    for (Destination& d : theDestinations)
        d.free = true;
    progress.clear();
}

void eFlockEx::onStateLeave(State* left) {
    // Zero means no side chosen, so the next call of cameraViewConePoint picks one afresh from
    // where the actor then stands.
    cameraSide = 0;
    eBaseCtrl::onStateLeave(left);
}

void eFlockEx::onStateEnter(State* entered) {
    eBaseCtrl::onStateEnter(entered);
    Actor* me = owner();
    if (!me)
        return;
    const bool isBegin = entered == beginState;
    // Substates keep the heading set on entering the begin state unless
    // enableEnterExecuteInSubstates asks for a new one.
    if (isBegin || enableEnterExecuteInSubstates)
        setupDirection(me);
    if (useLastAttackerInsteadOfHero && !killer)
        warningf("eFlockEx::useLastAttackerInsteadOfHero = true needs eZubKiller gadget!");
    if (helper) {
        // The product is zero or negative when the force changes sign or either value is zero.
        // Going from 1 to -1 clears the stored history, so that old samples don't pull against the
        // new direction; going from 1 to 0.5 keeps it. The test needs the old flockScale, so it
        // must come before the assignment below.
        if (helper->flockScale * targetForce <= 0.0f) {
            std::fill(helper->history.begin(), helper->history.end(), ePoint3(0.0f, 0.0f, 0.0f));
            helper->historyNext = 0;
        }
        helper->flockScale = targetForce;
    }
    lastPosition = me->getWorldSRP().position;
    // The spline and the jump start only with the begin state; moving into a substate leaves a
    // jump in progress alone.
    if (isBegin) {
        spline = nullptr;
        splineT = 0.0f;
        if (jumpToHero)
            setupJump(me);
    }
    traceGadgetIndex = Actor::findGadgetOfType(me, &eTraceGadget::typeInfo);
}

// The flags are tried in order and the first that applies wins. setupDirFromRot is announced as on
// by default, so the hero-based choices take effect only when it is switched off. They also need a
// hero; without one the heading becomes zero.
void eFlockEx::setupDirection(Actor* me) {
    Actor* hero = runtimeLink().currentHero();
    if (setupDirFromRot) {
        direction = me->getLocalSRP().rotation.rotate(FACING);
        direction.normalize();
    } else if (setupDirFromHeroYaw && hero) {
        direction = hero->getWorldSRP().rotation.rotate(FACING);
        direction.normalize();
    } else if (setupDirPerpendicularToInitHeroVec && hero) {
        const ePoint3 start = me->getInitialSRP().position;
        ePoint3 v = (hero->getWorldSRP().position - start).normalized();
        // Turns the line from the start place to the hero by 90 degrees in the ground plane, so
        // (1, 0, 0) becomes (0, 1, 0). Of the two perpendicular headings, the one leading back
        // towards the start is taken: with the start at the origin and the actor at (0, -5, 0), w
        // is (0, 1, 0) and a is kept.
        const ePoint3 a(-v.y, v.x, v.z);
        const ePoint3 w = (start - me->getLocalSRP().position).normalized();
        direction = w.dot(a) > 0.0f ? a : -a;
    } else if (setupDirFromActorToHeroVec && hero) {
        direction = (hero->getWorldSRP().position - me->getWorldSRP().position).normalized();
    } else {
        direction = ePoint3(0.0f, 0.0f, 0.0f);
    }
    if (invertDir)
        direction = -direction;
}

// Computes a launch velocity that covers the scaled offset to the hero in lk / initSpeed steps.
// Without a hero the previous jumpVelocity stays in place.
void eFlockEx::setupJump(Actor* me) {
    Actor* hero = runtimeLink().currentHero();
    if (!hero)
        return;
    const ePoint3 k = (hero->getWorldSRP().position - me->getWorldSRP().position) * jumpSc;
    const float lk = k.length();
    // Both values are divisors below. The negated comparison also catches a length that is not a
    // number.
    if (!(lk > 0.0f) || initSpeed == 0.0f) {
        jumpVelocity = ePoint3(0.0f, 0.0f, 0.0f);
        return;
    }
    const ePoint3 unit = k * (1.0f / lk);
    const float h = std::clamp(jumpH, 20.0f, 100.0f);
    // The last term makes up for a downward pull of 1 per step squared. For a hero 200 away on the
    // level, with speed 20 and height 100, the flight takes 10 steps and the upward speed is 100 /
    // 200 * 20 + 5 = 15. After 10 steps that gives 150 - 50 = 100, the wanted height.
    jumpVelocity =
        ePoint3(unit.x * initSpeed, unit.y * initSpeed, (h + k.z) / lk * initSpeed + lk / initSpeed * 0.5f);
}

// --- target and camera ---

Actor* eFlockEx::target() const {
    // With a hurt gadget the last attacker is used even when it is null; there is no fallback to
    // the leader, so callers must test the result.
    if (useLastAttackerInsteadOfHero && killer)
        return heroItemServices().hurtGadgetLastAttacker(killer);
    return helper ? helper->getLeader() : nullptr;
}

// Returns the camera heading flattened to the ground plane. A camera looking straight up or down
// has no such heading, so it gets the same fixed x direction as a missing one, and callers need no
// zero check.
ePoint3 eFlockEx::cameraViewDir() {
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!observer)
        return ePoint3(1.0f, 0.0f, 0.0f);
    ePoint3 f = observer->getWorldSRP().rotation.rotate(FACING);
    f.z = 0.0f;
    if (f.normalizeGetLength() == 0.0f)
        return ePoint3(1.0f, 0.0f, 0.0f);
    return f;
}

ePoint3 eFlockEx::cameraApex() {
    Actor* hero = runtimeLink().currentHero();
    if (!hero) {
        eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
        return observer ? observer->getLocalSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    }
    // With a hero the apex is not the camera's real position but a point 470 behind the hero along
    // the view. A hero at (1000, 0, 0) seen along (1, 0, 0) puts it at (530, 0, 0).
    return hero->getWorldSRP().position - cameraViewDir() * 470.0f;
}

int eFlockEx::cameraSideOf(const ePoint3& p) {
    const ePoint3 d = cameraViewDir(), a = cameraApex();
    // The sign of a flat cross product tells the side of the view line. With view (1, 0, 0) and
    // the apex at the origin, a point with y = 5 gives -1 and one with y = -5 gives 1. A point on
    // the line counts as 1, so the result is never 0, which elsewhere means unset.
    return d.y * (p.x - a.x) >= d.x * (p.y - a.y) ? 1 : -1;
}

bool eFlockEx::isPointInCameraView(const ePoint3& p, float halfAngle) {
    const ePoint3 v = flatUnit(p - cameraApex());
    // The half angle is in degrees. Cosines fall as angles grow, so a limit of 60 degrees gives
    // 0.5 and a point 45 degrees off the view, with about 0.71, is inside.
    return std::cos(halfAngle * PI_F / 180.0f) <= cameraViewDir().dot(v);
}

// Chooses a place around the target that suits the camera. Without a target the actor's own
// position is returned, so it has nowhere to go; without an owner the last goal is kept.
ePoint3 eFlockEx::cameraViewConePoint() {
    Actor* me = owner();
    Actor* t = target();
    if (!me)
        return goal;
    const ePoint3 at = me->getWorldSRP().position;
    if (!t)
        return at;
    // The side is decided once and then held, so the actor does not swing between sides as it or
    // the camera moves. A non-zero balance from the group overrides the side the actor stands on.
    if (cameraSide == 0) {
        cameraSide = cameraSideOf(at);
        const int balance = helper && helper->groupCtrl ? helper->groupCtrl->sideBalance() : 0;
        preferredCameraSide = balance != 0 ? balance : cameraSide;
    }
    const ePoint3 T = t->getWorldSRP().position;
    const ePoint3 v = (at - T).normalized();
    const float surround = helper ? helper->surroundZone : 0.0f;
    // The distance grows with the actor's size: a radius of 30 and a surround zone of 100 give
    // 160.
    const float R = 2.0f * scriptCellRadius(me) + surround;
    const ePoint3 d = cameraViewDir();
    // A negative product means the actor is on the camera's side of the target. If it is on the
    // wrong side of the view line it is first sent to a point in front of the target; otherwise it
    // goes out sideways, on the side it already occupies.
    if (v.dot(d) < 0.0f) {
        if (cameraSideOf(at) * preferredCameraSide < 1)
            return T - d * surround;
        ePoint3 w(-d.y, d.x, d.z);
        if (w.dot(v) < 0.0f)
            w = -w;
        return T + w * R;
    }
    const ePoint3 up(0.0f, 0.0f, 1.0f);
    // Beyond the target there are two candidates, 20 degrees to either side of the view direction.
    // The one whose side has the same sign as preferredCameraSide is returned.
    const ePoint3 d1 = eQuat::fromAxisAngle(up, 0.34906584f).rotate(d);
    const ePoint3 d2 = eQuat::fromAxisAngle(up, -0.34906584f).rotate(d);
    const ePoint3 first = T + d1 * R;
    if (cameraSideOf(first) * preferredCameraSide < 1)
        return T + d2 * R;
    return first;
}

// --- orientation ---

int eFlockEx::orientationOf(Actor* actor, const ePoint3& p) {
    if (!actor)
        return FORWARD;
    const ePoint3 at = actor->getWorldSRP().position;
    ePoint3 f = actor->getWorldSRP().rotation.rotate(FACING);
    const ePoint3 moved = at - actor->getPrevWorldSRP().position;
    // Real movement since the previous position outranks the facing, so an actor moving sideways
    // is judged by where it goes. Movement of 0.1 or less is treated as standing still.
    if (moved.length() > 0.1f)
        f = moved.normalized();
    ePoint3 a, b;
    rotateAroundZ(a, f, -0.7853982f);
    rotateAroundZ(b, a, 1.5707964f);
    const ePoint3 v = (p - at).normalized();
    // acos covers only half a circle, and the sign of v.dot(b) extends it to a full one. A point
    // straight behind is 135 degrees from a, but its product with b is negative, so it becomes
    // 225, which is BACK. The clamp keeps rounding just past 1 from giving an invalid acos.
    float angle = std::acos(std::clamp(v.dot(a), -1.0f, 1.0f));
    // Exactly along the left boundary, rounding may put v a hair behind B: that is angle 0, not 2 pi.
    if (v.dot(b) < 0.0f && angle > 0.001f)
        angle = 2.0f * PI_F - angle;
    if (angle >= 0.0f && angle <= 1.5707964f)
        return FORWARD;
    if (angle <= PI_F)
        return RIGHT;
    if (angle <= 4.712389f)
        return BACK;
    return LEFT;
}

// Measures the same angle as orientationOf, so a change to the heading or reference there belongs
// here too. The split at 45 and 225 degrees runs along the heading itself, leaving two halves: a
// point at a right angle to it is at 135 for RIGHT or 315 for LEFT.
int eFlockEx::halfOf(Actor* actor, const ePoint3& p) {
    if (!actor)
        return LEFT;
    const ePoint3 at = actor->getWorldSRP().position;
    ePoint3 f = actor->getWorldSRP().rotation.rotate(FACING);
    const ePoint3 moved = at - actor->getPrevWorldSRP().position;
    if (moved.length() > 0.1f)
        f = moved.normalized();
    ePoint3 a, b;
    rotateAroundZ(a, f, -0.7853982f);
    rotateAroundZ(b, a, 1.5707964f);
    const ePoint3 v = (p - at).normalized();
    float angle = std::acos(std::clamp(v.dot(a), -1.0f, 1.0f));
    // Exactly along the left boundary, rounding may put v a hair behind B: that is angle 0, not 2 pi.
    if (v.dot(b) < 0.0f && angle > 0.001f)
        angle = 2.0f * PI_F - angle;
    return angle >= 0.7853982f && angle <= 3.926991f ? RIGHT : LEFT;
}

// --- owner box, obstacles, mesh heights ---

bool eFlockEx::clampToOwnerBox(ePoint3& p) const {
    Actor* me = owner();
    Actor* boxOwner = me ? me->getOwner() : nullptr;
    if (!boxOwner)
        return false;
    const float ex = scriptCellFloat(boxOwner, CELL_BOX_X), ey = scriptCellFloat(boxOwner, CELL_BOX_Y);
    const float ez = scriptCellFloat(boxOwner, CELL_BOX_Z);
    if (ex <= 0.0f || ey <= 0.0f)
        return false;
    const eSRP& srp = boxOwner->getLocalSRP();
    // The box is tested in its owner's own frame, which lets the limits be plain axis ranges
    // whatever its rotation; the result is turned back afterwards.
    ePoint3 local = srp.rotation.inverse().rotate(p - srp.position);
    const float hx = ex * 0.5f, hy = ey * 0.5f, hz = ez * 0.5f;
    // The cells hold full sizes, hence the halves. In an unrotated box 200 wide and deep at the
    // origin, (150, 20, 0) becomes (100, 20, 0). Height takes part in this test, but only x and y
    // are moved.
    if (std::fabs(local.x) <= hx && std::fabs(local.y) <= hy && std::fabs(local.z) <= hz)
        return false;
    local.x = std::clamp(local.x, -hx, hx);
    local.y = std::clamp(local.y, -hy, hy);
    p = srp.rotation.rotate(local) + srp.position;
    return true;
}

// Reduces the nearby actors to one circle to walk around. It makes a single pass over the
// colliders, joining circles that are too close together to pass between and otherwise keeping the
// nearest, so their order can affect the result.
eFlockEx::Obstacle eFlockEx::findObstacle() const {
    Obstacle found;
    Actor* me = owner();
    eALBox* box = me ? me->getALBox() : nullptr;
    if (!box)
        return found;
    const float r0 = scriptCellRadius(me);
    const ePoint3 own = me->getLocalSRP().position;
    const float ownZ = me->getWorldSRP().position.z;
    // Flat distance from the actor's centre to the edge of a circle, 0 when the centre is inside
    // it.
    auto gapTo = [&own](const ePoint3& centre, float radius) {
        const ePoint3 v(own.x - centre.x, own.y - centre.y, 0.0f);
        const float d = v.length();
        if (d <= radius)
            return 0.0f;
        return d - radius;
    };
    bool any = false;
    float gap = 0.0f;
    for (int i = 0; i < box->colliders().count(); ++i) {
        auto* other = dynamic_cast<Actor*>(box->colliders()[i]);
        if (!other || other == me || !other->isEnabled())
            continue;
        const float r = scriptCellRadius(other);
        // An actor without a radius cannot block the way, and the hero is passed over unless
        // treatHeroAsObstacle is set, since it is usually the one being approached.
        if (r <= 0.0f)
            continue;
        if (other->isScriptKindOf("Hero") && !treatHeroAsObstacle)
            continue;
        const ePoint3 c = other->getWorldSRP().position;
        // Actors more than 200 above or below are on another level, and those more than five own
        // radii away don't matter yet.
        if (std::fabs(c.z - ownZ) > 200.0f)
            continue;
        const float g = gapTo(c, r);
        if (g > 5.0f * r0)
            continue;
        if (!any) {
            found = {c, r};
            gap = g;
            any = true;
            continue;
        }
        ePoint3 line(c.x - found.centre.x, c.y - found.centre.y, 0.0f);
        const float between = line.length();
        // A circle already contained in the found one changes nothing and must not replace it,
        // even when its edge is nearer.
        const bool inside = found.radius >= between + r;
        const float circleGap = between - found.radius - r;
        // A gap narrower than the actor's own diameter cannot be walked through, so the two become
        // one obstacle. With radii 10 at x = 0 and 20 at x = 50, the gap is 20; for an actor of
        // radius 15 that is under 30, and the new circle runs from -10 to 70, with centre 30 and
        // radius 40.
        if (!inside && circleGap < 2.0f * r0) {
            // The fixed direction avoids a division by zero when both centres coincide.
            const ePoint3 u = between > 0.0f ? line * (1.0f / between) : ePoint3(1.0f, 0.0f, 0.0f);
            const ePoint3 farA = found.centre - u * found.radius;
            const ePoint3 farB = c + u * r;
            found.centre = (farA + farB) * 0.5f;
            found.radius = (farB - farA).length() * 0.5f;
            gap = gapTo(found.centre, found.radius);
        } else if (!inside && g < gap) {
            found = {c, r};
            gap = g;
        }
    }
    if (!any)
        return found;
    // Drops an obstacle that lies behind the direction of travel; invertDir means walking against
    // the facing. With own radius 15, a circle of radius 20 centred 10 behind gives -10 + 20 - 15
    // = -5 and is dropped, while at 2 behind it gives 3 and stays.
    if (!useETargetingFuncionality) {
        const ePoint3 f = me->getWorldSRP().rotation.rotate(FACING);
        const ePoint3 front = invertDir ? own + f * found.radius : own + f * r0;
        const ePoint3 far = found.centre + f * found.radius;
        const ePoint3 toFar = (far - front).normalized();
        if (toFar.dot(invertDir ? -f : f) < 0.0f)
            found.radius = 0.0f;
    }
    found.centre.z = own.z;
    return found;
}

bool eFlockEx::onLocatorMesh(const ePoint3& p, ePoint3& out) const {
    if (!helper || !helper->locator.mesh)
        return false;
    return theNaviWorld.isOnMesh(*helper->locator.mesh, out, p);
}

// A negative result from the mesh query means no place was found, and the caller's fallback is
// returned instead of a height.
float eFlockEx::meshHeightUnder(const ePoint3& p, float fallback) const {
    if (!helper || !helper->locator.mesh)
        return fallback;
    ePoint3 out = p;
    if (theNaviWorld.meshMoveToBoundary(*helper->locator.mesh, out, p, 0, false, true) < 0)
        return fallback;
    return out.z;
}

// Smooths out steps in the mesh by averaging four points around p. Points off the mesh are left
// out: heights 100, 104 and 108 with one miss give 104. If all four miss, the height under p is
// used, or p's own height failing that.
float eFlockEx::averageMeshHeight(const ePoint3& p, float probe) const {
    if (!helper || !helper->locator.mesh)
        return 0.0f;
    const float fallback = meshHeightUnder(p, p.z);
    const ePoint3 offsets[4] = {ePoint3(probe, 0, 0), ePoint3(-probe, 0, 0), ePoint3(0, probe, 0),
                                ePoint3(0, -probe, 0)};
    float sum = 0.0f;
    int count = 0;
    for (const ePoint3& o : offsets) {
        ePoint3 on;
        if (onLocatorMesh(p + o, on)) {
            sum += on.z;
            ++count;
        }
    }
    return count > 0 ? sum / float(count) : fallback;
}

// --- messages ---

void eFlockEx::recalcSpeedToHeroFromAnim() {
    Actor* me = owner();
    Actor* t = target();
    if (!me)
        return;
    if (!t) {
        forceSpeed = 0.0f;
        return;
    }
    const ePlayRecord& record = me->animation()->head();
    const float frames = record.rangeEnd - record.rangeStart - subtractFromAnimLength;
    // A zero-length play leaves no usable speed: keep the one there is.
    if (frames == 0.0f || !std::isfinite(frames)) {
        warningf("eFlockEx::recalcSpeedToHeroFromAnim: the animation of '%s' is %g frames long after "
                 "subtracting %g; forceSpeed stays %g.",
                 me->getName().c_str(), double(record.rangeEnd - record.rangeStart),
                 double(subtractFromAnimLength), double(forceSpeed));
        return;
    }
    const float speed = (t->getWorldSRP().position - me->getWorldSRP().position).length() / frames;
    if (std::isfinite(speed))
        forceSpeed = speed;
}

// --- statuses ---

bool eFlockEx::status(const eString& name, eObject* argument) {
    Actor* me = owner();
    if (!me)
        return eBaseCtrl::status(name, argument);
    Actor* t = target();
    const ePoint3 at = me->getWorldSRP().position;
    const float x = floatArgument(argument);
    eNaviMesh* mesh = helper ? helper->locator.mesh : nullptr;
    // Comparing the mesh pointers tells whether the leader stands on the same mesh as this actor;
    // a missing mesh never matches.
    const bool onLeaderMesh = mesh && theLeaderLocation.mesh == mesh;
    const float zone = helper ? helper->zoneDistance : 0.0f;

    if (name == "heroInside" || name == "heroInside2D" || name == "heroAtHeight" || name == "heroInsight" ||
        name == "meInsight") {
        if (!t)
            return false;
        const ePoint3 tw = t->getWorldSRP().position;
        if (name == "heroInside")
            return (tw - at).length() <= x;
        if (name == "heroInside2D")
            return length2D(tw - at) <= x;
        if (name == "heroAtHeight")
            return std::fabs(at.z - tw.z) < x;
        if (name == "heroInsight")
            return inViewCone(me->getLocalSRP().rotation.rotate(FACING),
                              t->getLocalSRP().position - me->getLocalSRP().position, x);
        return inViewCone(t->getLocalSRP().rotation.rotate(FACING),
                          me->getLocalSRP().position - t->getLocalSRP().position, x);
    }
    if (name == "initialPosInside")
        return (at - me->getInitialSRP().position).length() <= x;
    // Positive zone values pass whatever the argument is, and negative ones only up to x: with 50,
    // a zone of -30 passes and -80 fails. The second variant below limits both signs, so 80 fails
    // there as well.
    if (name == "heroIsInDistFromBoundary")
        return onLeaderMesh && (zone >= 0.0f || std::fabs(zone) <= x);
    if (name == "heroIsInDistFromBoundary2")
        return onLeaderMesh && std::fabs(zone) <= x;
    if (name == "heroInsideNM")
        return onLeaderMesh && zone > 0.0f;
    if (name == "isOnNavi")
        return helper && helper->flockCounter != 0;
    if (name == "heroReachableNM")
        return onLeaderMesh;
    if (name == "isOnGround")
        return onGround;
    if (name == "meInsideCameraViewCone")
        return isPointInCameraView(at, x);
    if (name == "insideCVC") {
        ePoint3 p = at;
        return projectToScreen(p, 1.1f);
    }
    if (name == "isInDistFromCamera") {
        // Measures depth along the view only and ignores how far to the side the actor is. With
        // the apex at (530, 0), view (1, 0) and the actor at (700, 400), the distance is 170.
        const ePoint3 d = cameraViewDir(), apex = cameraApex();
        return std::fabs(d.x * (at.x - apex.x) + d.y * (at.y - apex.y)) <= x;
    }
    if (name == "isHeroInsideMyBox") {
        if (!t)
            return false;
        // A copy is needed because clampToOwnerBox moves the point it is given.
        ePoint3 p = t->getWorldSRP().position;
        return !clampToOwnerBox(p);
    }
    if (name == "isMyPosClampedToGizmo")
        return helper && helper->flockFlag != 0;
    if (name == "isInInitialPosSight") {
        if (!t)
            return false;
        // The angle is measured at the actor's initial place, between the directions to the target
        // and to the actor, and is limited to x degrees.
        const ePoint3 start = me->getInitialSRP().position;
        const ePoint3 a = flatUnit(t->getWorldSRP().position - start), b = flatUnit(at - start);
        return std::cos(x * PI_F / 180.0f) <= a.dot(b);
    }
    if (name == "isBetweenInitialAndHero") {
        if (!t)
            return false;
        const ePoint3 s = me->getInitialSRP().position, tw = t->getWorldSRP().position;
        const ePoint2 a(s.x, s.y), b(tw.x, tw.y), p(at.x, at.y);
        const eLine2 line = line2DFromPoints(a, b);
        // This line passes through the actor at a right angle to the one from start to target, and
        // their crossing is the foot. With start (0, 0) and target (10, 0), an actor at (4, 7) has
        // its foot at (4, 0) and is between them; at (12, 1) the foot is (12, 0), past the target.
        // The sideways distance does not count.
        const eLine2 perpendicular(line.b, -line.a, -(line.b * p.x - line.a * p.y));
        ePoint2 foot;
        if (!line.intersect(perpendicular, foot))
            return false;
        return foot.x >= std::min(a.x, b.x) && foot.x <= std::max(a.x, b.x) && foot.y >= std::min(a.y, b.y) &&
               foot.y <= std::max(a.y, b.y);
    }
    if (name == "trackerIsLastAttacker")
        return killer &&
               heroItemServices().hurtGadgetLastAttacker(killer) != (helper ? helper->getLeader() : nullptr);
    if (name == "goingToCameraViewConeIsSafe") {
        if (!mesh)
            return false;
        ePoint3 p = goal;
        // When the actor is not heading for the view cone, goal holds something else, so the point
        // is worked out on trial. That call may choose a camera side, and the reset keeps the
        // trial from deciding later moves.
        if (!gotoCameraViewCone) {
            p = cameraViewConePoint();
            cameraSide = preferredCameraSide = 0;
        }
        ePoint3 probe = p;
        if (clampToOwnerBox(probe))
            return false;
        // The point passes if the mesh query succeeds and moves it by less than 49.
        ePoint3 out = p;
        if (theNaviWorld.meshMoveToBoundary(*mesh, out, p, 0, false, true) < 0)
            return false;
        return (out - p).length() < 49.0f;
    }
    if (name == "isOnCorrectSideAgainstCamera")
        return cameraSideOf(at) * preferredCameraSide >= 1;
    if (name == "allocatedPosReached") {
        const ePoint3 P = theGroupManager.getAllocatedPos(me);
        const float r0 = scriptCellRadius(me);
        const Obstacle o = findObstacle();
        // A place covered by an obstacle can't be stood on, so it counts as reached; otherwise the
        // actor would push against the obstacle for ever. With an obstacle of radius 40 and own
        // radius 15, this holds for places less than 55 from its centre.
        if (o.radius > 0.0f && (P - o.centre).length() < o.radius + r0)
            return true;
        return (P - at).length() < r0;
    }
    if (name == "isLeftOrientation" || name == "isRightOrientation" || name == "isForwardOrientation" ||
        name == "isBackOrientation") {
        const int o = orientationOf(me, theGroupManager.getAllocatedPos(me));
        const int wanted = name == "isLeftOrientation"      ? LEFT
                           : name == "isRightOrientation"   ? RIGHT
                           : name == "isForwardOrientation" ? FORWARD
                                                            : BACK;
        return o == wanted;
    }
    if (name == "isLeftOrientation2LR")
        return halfOf(me, theGroupManager.getAllocatedPos(me)) == LEFT;
    if (name == "isRightOrientation2LR")
        return halfOf(me, theGroupManager.getAllocatedPos(me)) == RIGHT;
    if (name == "targetPtInZone")
        return (at - theGroupManager.getAllocatedPos(me)).length() <= x;
    if (name == "isMakingProgress") {
        // Too few samples count as progress, so an actor that has just started or been restarted
        // is not reported as stuck. After that, one sample of at least 1 is enough.
        if (int(progress.size()) < PROGRESS_FRAMES)
            return true;
        return std::any_of(progress.begin(), progress.end(), [](float d) { return d >= 1.0f; });
    }
    if (name == "checkProperOrientation")
        return theGroupManager.isInFrontOfHero(me);
    if (name == "atHeight")
        return at.z >= x;
    // Having no spline counts as finished, so a script waiting on this status does not hang when
    // none was started.
    if (name == "splFinished")
        return !spline || splineT >= 1.0f;
    if (name == "atHeightVsNM" || name == "heroAtHeightVsNM") {
        if (!mesh)
            return false;
        Actor* who = name == "atHeightVsNM" ? me : t;
        if (!who)
            return false;
        const ePoint3 p = who->getWorldSRP().position;
        ePoint3 out = p;
        if (theNaviWorld.meshMoveToBoundary(*mesh, out, p, 0, false, true) < 0)
            return false;
        // Height is measured from the mesh point found for the position, not from zero as in
        // atHeight; if none is found the answer is false.
        return p.z - out.z >= x;
    }
    if (name == "canJumpBeMade") {
        if (!t || !mesh)
            return false;
        ePoint3 out;
        // The tested point lies as far beyond the target as the actor is before it: from x = 0
        // with the target at 300, the mesh must be present at 600.
        return onLocatorMesh(at + (t->getWorldSRP().position - at) * 2.0f, out);
    }
    if (name == "heroAtHeightVsNMAve") {
        if (!t)
            return false;
        const ePoint3 tw = t->getWorldSRP().position;
        // Without a mesh the average is 0, so the target's plain height is compared with x.
        return tw.z - averageMeshHeight(tw, 250.0f) >= x;
    }
    return eBaseCtrl::status(name, argument);
}

// --- script interface ---

int eFlockEx::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // The strings in both tables must match those compared in status, and the table chosen decides
    // whether a script passes a number. The defaults below are what scripts are told, so they
    // belong in step with the values the class starts with.
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        using F = eFlockEx;
        static const char* const FLOAT_STATUSES[] = {"initialPosInside",
                                                     "heroIsInDistFromBoundary",
                                                     "heroIsInDistFromBoundary2",
                                                     "meInsideCameraViewCone",
                                                     "isInDistFromCamera",
                                                     "isInInitialPosSight",
                                                     "targetPtInZone",
                                                     "atHeight",
                                                     "atHeightVsNM",
                                                     "heroAtHeightVsNM",
                                                     "heroAtHeightVsNMAve"};
        static const char* const PLAIN_STATUSES[] = {"isOnNavi",
                                                     "heroReachableNM",
                                                     "isOnGround",
                                                     "insideCVC",
                                                     "isHeroInsideMyBox",
                                                     "isMyPosClampedToGizmo",
                                                     "isBetweenInitialAndHero",
                                                     "trackerIsLastAttacker",
                                                     "goingToCameraViewConeIsSafe",
                                                     "isOnCorrectSideAgainstCamera",
                                                     "allocatedPosReached",
                                                     "isLeftOrientation",
                                                     "isRightOrientation",
                                                     "isForwardOrientation",
                                                     "isBackOrientation",
                                                     "isLeftOrientation2LR",
                                                     "isRightOrientation2LR",
                                                     "isMakingProgress",
                                                     "checkProperOrientation",
                                                     "splFinished",
                                                     "canJumpBeMade",
                                                     "heroInsideNM"};
        for (const char* s : FLOAT_STATUSES)
            e->enumStatus(s, &eFloat::typeInfo);
        for (const char* s : PLAIN_STATUSES)
            e->enumStatus(s, nullptr);
        e->enumEvent("initialPosReached", nullptr);
        e->enumEvent("naviPointReached", nullptr);
        e->enumEvent("cantFindFreeNavi", nullptr);
        e->enumMessage("recalcSpeedToHeroFromAnim", nullptr);
        e->enumMessage("freeCurrentNavi", nullptr);
        e->enumFloatProp("forceSpeed", propertyOffset(&F::forceSpeed), -1.0f);
        e->enumBoolProp("gotoInitialPos", propertyOffset(&F::gotoInitialPos), false);
        e->enumBoolProp("useVerticalTrace", propertyOffset(&F::useVerticalTrace), false);
        e->enumBoolProp("useZOffsetInterpolation", propertyOffset(&F::useZOffsetInterpolation), true);
        e->enumFloatProp("zOffsetInterpolation", propertyOffset(&F::zOffsetInterpolation), 1.0f);
        e->enumFloatProp("zOffset", propertyOffset(&F::zOffset), 0.0f);
        e->enumFloatProp("subtractFromAnimLength", propertyOffset(&F::subtractFromAnimLength), 0.0f);
        e->enumBoolProp("gotoCameraViewCone", propertyOffset(&F::gotoCameraViewCone), false);
        e->enumFloatProp("offsetToPosInCVC", propertyOffset(&F::offsetToPosInCVC), 700.0f);
        e->enumBoolProp("enableRotation", propertyOffset(&F::enableRotation), true);
        e->enumBoolProp("useETargetingFuncionality", propertyOffset(&F::useETargetingFuncionality), false);
        e->enumBoolProp("inverseETargeting", propertyOffset(&F::inverseETargeting), false);
        e->enumBoolProp("gotoNaviPoint", propertyOffset(&F::gotoNaviPoint), false);
        e->enumBoolProp("useNaviPtFromNmh", propertyOffset(&F::useNaviPtFromNmh), true);
        e->enumBoolProp("setupRotFromInitial", propertyOffset(&F::setupRotFromInitial), false);
        e->enumBoolProp("useLastAttackerInsteadOfHero", propertyOffset(&F::useLastAttackerInsteadOfHero),
                        false);
        e->enumBoolProp("treatHeroAsObstacle", propertyOffset(&F::treatHeroAsObstacle), false);
        e->enumBoolProp("jumpToHero", propertyOffset(&F::jumpToHero), false);
        e->enumFloatProp("initSpeed", propertyOffset(&F::initSpeed), 20.0f);
        e->enumBoolProp("fall", propertyOffset(&F::fall), false);
        e->enumBoolProp("preserveDir", propertyOffset(&F::preserveDir), false);
        e->enumFloatProp("jumpH", propertyOffset(&F::jumpH), 100.0f);
        e->enumFloatProp("jumpSc", propertyOffset(&F::jumpSc), 1.0f);
        e->enumBoolProp("gotoAllocatedPos", propertyOffset(&F::gotoAllocatedPos), false);
        e->enumBoolProp("gotoHeroAttackPos", propertyOffset(&F::gotoHeroAttackPos), false);
        e->enumBoolProp("useGravity", propertyOffset(&F::useGravity), false);
        e->enumBoolProp("freeFall", propertyOffset(&F::freeFall), false);
        e->enumBoolProp("freeFall2Hero", propertyOffset(&F::freeFall2Hero), false);
        e->enumBoolProp("travelUp", propertyOffset(&F::travelUp), false);
        e->enumBoolProp("useOldSeparation", propertyOffset(&F::useOldSeparation), false);
        e->enumBoolProp("traceHeroSpeed", propertyOffset(&F::traceHeroSpeed), false);
        e->enumFloatProp("fallH", propertyOffset(&F::fallH), 50.0f);
        e->enumFloatProp("separation", propertyOffset(&F::separation), 1.0f);
        e->enumFloatProp("forceField", propertyOffset(&F::forceField), 1.0f);
        e->enumFloatProp("targetForce", propertyOffset(&F::targetForce), 1.0f);
        e->enumFloatProp("forcesInterpolation", propertyOffset(&F::forcesInterpolation), -1.0f);
        e->enumFloatProp("rotationInterpolation", propertyOffset(&F::rotationInterpolation), 0.3f);
        e->enumBoolProp("disableDummyScaling", propertyOffset(&F::disableDummyScaling), true);
        e->enumFloatProp("eyeReach", propertyOffset(&F::eyeReach), 0.0f);
        e->enumBoolProp("invertDir", propertyOffset(&F::invertDir), false);
        e->enumBoolProp("setupDirFromRot", propertyOffset(&F::setupDirFromRot), true);
        e->enumBoolProp("setupDirFromHeroYaw", propertyOffset(&F::setupDirFromHeroYaw), false);
        e->enumBoolProp("setupDirPerpendicularToInitHeroVec",
                        propertyOffset(&F::setupDirPerpendicularToInitHeroVec), false);
        e->enumBoolProp("setupDirFromActorToHeroVec", propertyOffset(&F::setupDirFromActorToHeroVec), false);
        e->enumBoolProp("enableEnterExecuteInSubstates", propertyOffset(&F::enableEnterExecuteInSubstates),
                        false);
        // These two have no member offset, hence the -1; begin fetches their values itself through
        // getGadgetProperty.
        e->enumStringProp("nodeName", -1, "");
        e->enumStringProp("nodeAxis", -1, "-x");
        return eBaseCtrl::typeInfo.handler()(object, msg);
    }
    // The type is checked before the cast because the handler may be called without an object. A
    // handled message returns 1 and stops here; anything else goes on to the base handler.
    if (object && object->isKindOf(&eFlockEx::typeInfo)) {
        auto* self = static_cast<eFlockEx*>(object);
        if (name == "recalcSpeedToHeroFromAnim") {
            self->recalcSpeedToHeroFromAnim();
            return 1;
        }
        if (name == "freeCurrentNavi") {
            self->freeCurrentNavi();
            return 1;
        }
    }
    return eBaseCtrl::typeInfo.handler()(object, msg);
}
