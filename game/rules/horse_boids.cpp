/*
 * Turns elapsed frames into flocking steps for one foal. update passes the frame step to herd,
 * which banks it, takes one snapshot of the other boids and runs step on a working copy of the
 * position as often as the time allows; place then writes the result to the actor. Direction,
 * speed, completion and command live in the foal's table record, where the other foals read them.
 * The fence and the stopped flag sit in one static Paddock, so a change to them reaches the whole
 * herd.
 */
#include "game/rules/horse_boids.h"

#include "data/misc_ini.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/sphere_response.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

E_TABLE_CLASS_RECORD(eHorseBoids, eBoidsBase, eCreate<eHorseBoids>, eHorseBoids::meta);

namespace {

using H = eHorseBoids;

constexpr float DEGREES = 57.2957763671875f;
// The push-out sphere: its centre above the foal's origin, its radius, and the collision kind.
constexpr float BODY_HEIGHT = 100.0f;
constexpr float BODY_RADIUS = 80.0f;
constexpr int COLLISION_KIND = 32;
constexpr std::uint32_t KILL_WATER = 0x30000009;
constexpr std::uint32_t GIRAFFE_WATER = 0x1000000A;
// A foal heading at the predator from nearer than this does not advance.
constexpr float FACE_OFF_DISTANCE = 250.0f;
// The cosine of about 45.6 degrees: a foal turned further than that from the predator still
// advances.
constexpr float FACE_OFF_COSINE = 0.7f;

void declare(eEnumMsg* e) {
    enumNativeMethod<H>(e, "setInitialState", &H::setInitialState, ST_VOID, {ST_INT});
    enumNativeMethod<H>(e, "setInitialVelocity", &H::setInitialVelocity, ST_VOID, {ST_FLOAT});
    enumNativeMethod<H>(e, "isFoalCompleted", &H::isFoalCompleted, ST_BOOL, {});
    enumNativeMethod<H>(e, "getNumFoals", &H::getNumFoals, ST_INT, {});
    enumNativeMethod<H>(e, "getMaxNumFoals", &H::getMaxNumFoals, ST_INT, {});
    enumNativeMethod<H>(e, "notifyStopped", &H::notifyStopped, ST_VOID, {ST_BOOL});
    e->enumEvent("foalCompleted", nullptr);
    e->enumEvent("allFoalsCompleted", nullptr);
}

// A zero vector comes back unchanged instead of being divided by its zero length, so a missing
// influence simply adds nothing to a sum.
ePoint3 normalisedUnlessZero(ePoint3 v) {
    return v.dot(v) > 0.0f ? v.normalized() : v;
}

// The bounds may come in either order, as the posts can lie either way round. A foal in front of
// the fence that sees them at -120 and -60 degrees and heads at -90 is aimed through the gate.
bool angleBetween(float angle, float a, float b) {
    return (angle >= a && angle <= b) || (angle >= b && angle <= a);
}

} // namespace

eHorseBoids::eHorseBoids() = default;

eHorseBoids::~eHorseBoids() = default;

eHorseBoids::Paddock& eHorseBoids::paddock() {
    static Paddock shared;
    return shared;
}

// Overwrites the gate for every foal at once but leaves the stopped flag as it is.
void eHorseBoids::readSettings() {
    Paddock& p = paddock();
    p.fence1 = theMiscINI.getPoint2("fence1", "[-5000, -5000]");
    p.fence2 = theMiscINI.getPoint2("fence2", "[ 5000,  5000]");
    p.autoAreaMin = theMiscINI.getPoint2("autoAreaMin", "[-5000, -5000]");
    p.autoAreaMax = theMiscINI.getPoint2("autoAreaMax", "[ 5000,  5000]");
    p.insideFenceDist = theMiscINI.getFloat("insideFenceDist", 0.0f);
}

int eHorseBoids::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        readSettings();
        declare(static_cast<eEnumMsg*>(msg));
    }
    return eBoidsBase::typeInfo.handler()(object, msg);
}

// The height is taken from _previousPosition as the base's restart leaves it, and place holds the
// foal at that height from then on. Restarting any one foal also sets the shared stopped flag, so
// the gate attracts no foal until notifyStopped(false).
void eHorseBoids::restart() {
    eBoidsBase::restart();
    _fixedHeight = _previousPosition.z;
    _timeBeyondFence = 0.0f;
    paddock().stopped = true;
}

void eHorseBoids::setInitialVelocity(float speed) {
    getBoid().speed = std::clamp(speed, 0.0f, velocityRun);
}

// Foals of this class still to be brought in, this one included. With five foals of which two are
// completed it gives 3, while getMaxNumFoals gives 5.
int eHorseBoids::getNumFoals() {
    const std::uint32_t id = getBoid().classId;
    int count = 0;
    for (const eBoidRecord& record : table())
        count += record.classId == id && !record.predator && !record.completed ? 1 : 0;
    return count;
}

int eHorseBoids::getMaxNumFoals() {
    const std::uint32_t id = getBoid().classId;
    int count = 0;
    for (const eBoidRecord& record : table())
        count += record.classId == id && !record.predator ? 1 : 0;
    return count;
}

void eHorseBoids::update(eAnimate* animation) {
    herd(animation ? animation->frameStep() : 1.0f);
}

void eHorseBoids::herd(float dt) {
    _lastSteps = 0;
    eBoidRecord& me = getBoid();
    Actor* actor = owner();
    if (predator || !actor)
        return;
    // The cap keeps a long frame from causing a burst of steps: less than 0.5 carried over plus at
    // most 2 frames makes no more than four steps. A dt of 1.25 with nothing carried over runs two
    // steps and leaves 0.25 for the next update.
    float time = _timeAccumulator + std::min(dt, MAX_UPDATE_FRAMES);
    if (time < STEP_FRAMES) {
        _timeAccumulator = time;
        return;
    }
    // Cleared before the steps, so an update that step ends early drops its time rather than
    // saving it up for a later jump.
    _timeAccumulator = 0.0f;

    ePoint3 position = actor->getWorldSRP().position;
    // _around outlives the update so that the mates vector can reuse its storage; everything in it
    // that depends on the last update has to be reset here.
    _around.hasPredator = false;
    _around.away = ePoint3(0.0f, 0.0f, 0.0f);
    _around.mates.clear();
    const float mateDistance2 = mateDistance * mateDistance;
    for (const eBoidRecord& record : table()) {
        Actor* other = record.actor.get();
        if (other == actor || !other)
            continue;
        const ePoint3 at = other->getWorldSRP().position;
        const ePoint3 d = position - at;
        if (record.predator) {
            _around.hasPredator = true;
            _around.predatorPosition = at;
            const float d2 = d.dot(d);
            // Dividing by the squared distance gives a vector of length 1/distance, so the push
            // grows as the predator closes in: 0.01 at 100 units, 0.1 at 10.
            _around.away = d2 > 0.0f ? d / d2 : ePoint3(0.0f, 0.0f, 0.0f);
        }
        if (d.dot(d) < mateDistance2)
            _around.mates.push_back(
                {at, record.direction, record.predator, record.completed, record.classId});
    }

    // All steps of one update use the same snapshot; only this foal's own position and record move
    // on between them.
    while (time >= STEP_FRAMES) {
        if (!step(me, position, _around))
            return;
        ++_lastSteps;
        time -= STEP_FRAMES;
    }
    _timeAccumulator = time;
    place(position, me);
}

bool eHorseBoids::step(eBoidRecord& me, ePoint3& position, const Surroundings& around) {
    const Paddock& paddock = eHorseBoids::paddock();
    const ePoint2& fence1 = paddock.fence1;
    const ePoint2& fence2 = paddock.fence2;
    const float insideFenceDist = paddock.insideFenceDist;
    const ePoint2& mapMin = area().mapMin;
    const ePoint2& mapMax = area().mapMax;
    // A completed foal that has come to rest, with no command to move, is left where it stands.
    // Returning false also skips place, so it is neither turned nor pushed out of colliders.
    if (me.completed && me.speed < 1.0f && (me.command == NO_COMMAND || me.command == STANDBY))
        return false;
    // The movement since the previous step began, including any push-out by place in between. It
    // feeds into the desired direction below as momentum.
    const ePoint3 displacement = position - _previousPosition;
    _previousPosition = position;

    int count = 0;
    ePoint3 separationSum(0.0f, 0.0f, 0.0f), cohesionSum(0.0f, 0.0f, 0.0f), alignmentSum(0.0f, 0.0f, 0.0f);
    for (const Mate& mate : around.mates) {
        // Completed foals flock only with completed ones, so those behind the fence do not draw
        // the rest toward it.
        if (mate.predator || mate.completed != me.completed || mate.classId != me.classId)
            continue;
        ++count;
        const ePoint3 d = position - mate.position;
        const float s = d.dot(d);
        // Repulsion has length 1/distance, 0.25 for a mate 4 units away. Under one unit the plain
        // offset is used, which avoids a division by nearly zero and fades to nothing when two
        // foals coincide.
        separationSum += s < 1.0f ? d : d / s;
        cohesionSum -= d;
        alignmentSum += mate.direction;
    }

    ePoint3 home(0.0f, 0.0f, 0.0f);
    if (!me.completed) {
        const ePoint3 h(HOME_X - position.x, HOME_Y - position.y, 0.0f);
        // The pull weakens with distance: strength 1 at 502 units, 25.6 at 10. The added 10 keeps
        // it finite close to the home point.
        home = normalisedUnlessZero(h) * (512.0f / (h.length() + 10.0f));
    }
    // At least 1, so a foal without mates divides its zero sums harmlessly.
    const float n = float(count > 0 ? count : 1);
    const ePoint3 cohesionDir = normalisedUnlessZero(cohesionSum / n);
    const ePoint3 alignmentDir = normalisedUnlessZero(alignmentSum / n);

    // Infinity makes a flock without a predator fail both distance tests below and fall into the
    // walking case of the speed rule.
    const float predatorDistance = around.hasPredator ? pointDistance(position, around.predatorPosition)
                                                      : std::numeric_limits<float>::infinity();
    const bool near = predatorDistance <= minPredatorEscapeDistance && !me.paused;
    const bool herding = predatorDistance <= 2.0f * minPredatorEscapeDistance && !me.paused;
    if (!herding)
        home = ePoint3(0.0f, 0.0f, 0.0f);

    // These bounds shape only the steering force; the hard limits are the clamps after the move.
    // The lower y bound normally lies insideFenceDist in front of the fence, and drops to the
    // map's edge when a herded foal heads between the posts, so that nothing repels it from the
    // gate.
    float minX = mapMin.x, maxX = mapMax.x;
    float minY = fence1.y + insideFenceDist, maxY = mapMax.y;
    if (me.completed) {
        minY = mapMin.y;
        maxY = fence1.y - insideFenceDist;
    } else if (!me.paused && herding && !paddock.stopped) {
        const float heading = std::atan2(me.direction.y, me.direction.x) * DEGREES;
        const float toPost1 = std::atan2(fence1.y - position.y, fence1.x - position.x) * DEGREES;
        const float toPost2 = std::atan2(fence2.y - position.y, fence2.x - position.x) * DEGREES;
        if (angleBetween(heading, toPost1, toPost2))
            minY = mapMin.y;
    }

    // Exactly on a bound the reciprocals below would divide by zero, so the test position is moved
    // one unit inward.
    float x = position.x, y = position.y;
    if (x == minX)
        x += 1.0f;
    if (x == maxX)
        x -= 1.0f;
    if (y == minY)
        y += 1.0f;
    if (y == maxY)
        y -= 1.0f;
    // Inside the bounds each edge repels with 1/distance and the two cancel in the middle. Ten
    // units from the lower edge gives roughly 0.1; within one unit the clamp holds it to about 1.
    const float bx = std::clamp(1.0f / (x - minX) + 1.0f / (x - maxX), -1.0f, 1.0f);
    const float by = std::clamp(1.0f / (y - minY) + 1.0f / (y - maxY), -1.0f, 1.0f);
    const ePoint3 bound = ePoint3(bx, by, 0.0f) * (boundInfluence * me.speed * 0.4f * 0.5f);

    const ePoint3 desired = (bound + separationSum * separation + cohesionDir * cohesion +
                             alignmentDir * alignment + around.away * predatorFactor + displacement + home) *
                            0.5f;

    // A zero blend keeps the old direction, so a foal crossing the line runs straight on through
    // the gate before flocking can turn it.
    float blend = dirInterpolationFactor;
    if (position.y <= fence1.y && _timeBeyondFence <= SETTLE_FRAMES)
        blend = 0.0f;
    const ePoint3 direction = normalisedUnlessZero(me.direction + (desired - me.direction) * blend);

    // Starting from the present speed means no change unless a rule applies. With an escape
    // distance of 1000, an uncompleted foal that is not paused runs within 1000, keeps its speed
    // up to 1200 and eases to a walk beyond, so it does not flicker between gaits at one
    // threshold.
    float target = me.speed;
    float k = velocityInterpolationFactorEasy;
    if (near && !me.completed) {
        target = velocityRun;
        k = velocityInterpolationFactorAfraid;
    } else if (predatorDistance > 1.2f * minPredatorEscapeDistance) {
        target = velocityWalk;
        k = me.speed < 1.0f ? 1.0f : velocityInterpolationFactorEasy;
    }
    // A command overrides the target chosen from the distance. STANDBY also sets the factor to 1
    // and stops the foal within this step, while WALK and RUN approach at the rate already chosen.
    if (me.command == STANDBY) {
        target = 0.0f;
        k = 1.0f;
    } else if (me.command == WALK) {
        target = velocityWalk;
    } else if (me.command == RUN) {
        target = velocityRun;
    }

    // Tests the position before this step's move, so completion is registered in the step after
    // the line is reached. The completed check makes the event go out once per foal.
    if (position.y <= fence1.y) {
        _timeBeyondFence += STEP_FRAMES;
        if (!me.completed) {
            me.completed = true;
            sendMsg(owner(), "foalCompleted");
            setConsoleColorYellow();
            std::printf("foalCompleted!\n");
            setConsoleColorDefault();
        }
    }

    me.direction = direction;
    me.speed += (target - me.speed) * k;
    float length = me.speed * STEP_FRAMES;
    // Only the advance is withheld: the speed in the record stays, and the zero length selects the
    // standing animation below.
    if (around.hasPredator && predatorDistance < FACE_OFF_DISTANCE &&
        direction.dot(normalisedUnlessZero(around.predatorPosition - position)) > FACE_OFF_COSINE)
        length = 0.0f;
    position += direction * length;

    position.x = std::clamp(position.x, mapMin.x, mapMax.x);
    if (me.completed) {
        position.y = std::clamp(position.y, mapMin.y, fence1.y);
        if (_timeBeyondFence > SETTLE_FRAMES)
            position.y = std::min(position.y, fence1.y - insideFenceDist);
    } else {
        // The clamp can leave the foal exactly on the line, and the next step's test accepts
        // equality. With a strict comparison there, this clamp would hold foals short of
        // completion.
        position.y = std::clamp(position.y, fence1.y, mapMax.y);
    }

    // The animation follows the distance actually stepped, which is half the speed. With a
    // velocityWalk of 4, running starts at speed 8 and walking at speed 2. The event is sent only
    // when the state changes.
    int state = STAND;
    const char* event = "beginStand";
    if (length >= velocityWalk) {
        state = RUN;
        event = "beginRun";
    } else if (length >= 1.0f) {
        state = WALK;
        event = "beginWalk";
    }
    if (state != me.animationState) {
        me.animationState = state;
        sendMsg(owner(), event);
    }
    // A command lasts until the animation state matches it; after that the distance rules choose
    // the speed again.
    if (me.animationState == me.command)
        me.command = NO_COMMAND;
    return true;
}

// Runs once per update, after the steps. The collision sphere is set at the new position, but its
// motion direction comes from the actor's movement over the last frame.
void eHorseBoids::place(ePoint3 position, const eBoidRecord& me) {
    Actor* actor = owner();
    const eSRP& world = actor->getWorldSRP();
    eScene* scene = eScene::current();
    const float frameStep = scene && scene->animation() ? scene->animation()->frameStep() : 0.0f;
    const ePoint3 moved = world.position - actor->getPrevWorldSRP().position;
    const ePoint3 velocity = frameStep > 0.0f ? moved / frameStep : ePoint3(0.0f, 0.0f, 0.0f);

    eSphereResponseIA response;
    response.setSphere(BODY_RADIUS, position + world.rotation.rotate(ePoint3(0.0f, 0.0f, BODY_HEIGHT)));
    response.motionDir = normalisedUnlessZero(velocity);
    response.setCollisionKind(COLLISION_KIND);
    response.touchListener = actor;
    response.ignoredNode = actor;
    response.setMaterialEnabled(KILL_WATER, true);
    response.setMaterialEnabled(GIRAFFE_WATER, true);
    response.iterateColliders(actor->getALBox());
    response.resolve();
    // Only the horizontal push-out is used, because the height is fixed.
    position.x += response.getPushOut().x;
    position.y += response.getPushOut().y;

    // The heading becomes a whole number of 65536ths of a turn, wrapped to one turn. Halving it
    // and scaling back to radians gives the half angle a quaternion about z needs: direction (1,
    // 0) gives about 49152, then 24576, or 2.356 radians, half of 270 degrees.
    const float turn = std::fmod(
        std::trunc((std::atan2(me.direction.x, me.direction.y) + 3.1415927f) * 10430.378f), 65536.0f);
    const float h = float(int(turn) >> 1) * 9.58738e-05f;
    const eQuat target(0.0f, 0.0f, std::sin(h), std::cos(h));
    eSRP local = actor->getLocalSRP();
    local.position = ePoint3(position.x, position.y, _fixedHeight);
    local.rotation = quatSlerp(world.rotation, target, rotationInterpolationFactor);
    actor->setSRP(local);
}
