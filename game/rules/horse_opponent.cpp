/*
 * Drives one horse per gadget along its checkpoints. begin enters the horse in a static racer
 * table whose slot 0 belongs to the hero, and end takes it out again; step does nothing without
 * that record. Each step compares the horse's heading with the direction to the checkpoint to set
 * the stick, predicts where the racers are going to set the brake, and then moves the checkpoint
 * index on. How long the stick has been held feeds back into the next step's heading.
 * collectCheckpoints has to supply the route first, since an empty one counts as finished.
 */
#include "game/rules/horse_opponent.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "gadgets/hero/access_control.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

E_TABLE_CLASS_RECORD(eHorseOpponent, Gadget, eCreate<eHorseOpponent>, eHorseOpponent::meta);

namespace {

using O = eHorseOpponent;

constexpr float PI = std::numbers::pi_v<float>;
// How far ahead, in frames of the racers' present speed, the blocking test looks.
constexpr float LOOK_AHEAD_FRAMES = 30.0f;
constexpr float OTHERS_LOOK_AHEAD_SHARE = 0.8f;
constexpr float SIDE_SPREAD = 0.65f;
constexpr float STICK_THRESHOLD = 0.1f;

eArray<O::Racer>& racerTable() {
    static eArray<O::Racer> table;
    return table;
}

// A null node or one without a transform yields the origin, so callers that care must test the
// node themselves.
ePoint3 positionOf(eNode* node) {
    if (node && node->isKindOf(&eTransform::typeInfo))
        return static_cast<eTransform*>(node)->getWorldSRP().position;
    return ePoint3(0.0f, 0.0f, 0.0f);
}

// Positive when q lies to the left of the line from one point to the other, negative to the right,
// zero on it: from (0, 0) to (1, 0), the point (0, 1) gives 1.
float cross2D(const ePoint3& from, const ePoint3& to, const ePoint3& q) {
    return (to.x - from.x) * (q.y - from.y) - (to.y - from.y) * (q.x - from.x);
}

void declare(eEnumMsg* e) {
    enumNativeMethod<O>(e, "setSpline", &O::setSpline, ST_VOID,
                        {scriptTypeWord(&eBezierSplineNode::typeInfo)});
    enumNativeMethod<O>(e, "getCurrentCheckpoint", &O::getCurrentCheckpoint, ST_INT, {});
    enumNativeMethod<O>(e, "startRace", &O::startRace, ST_VOID, {});
    enumNativeMethod<O>(e, "collectCheckpoints", &O::collectCheckpoints, ST_VOID, {ST_STR});
    e->enumEvent("finished", nullptr);
}

} // namespace

eHorseOpponent::eHorseOpponent() = default;

eHorseOpponent::~eHorseOpponent() = default;

int eHorseOpponent::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

const eArray<eHorseOpponent::Racer>& eHorseOpponent::racers() noexcept {
    return racerTable();
}

void eHorseOpponent::clearRacers() {
    racerTable().clear();
}

// The first opponent to begin also enters the hero, which must come before its own record because
// slot 0 is always read as the hero. The slot is filled even if no hero is found; its null node is
// then skipped in the blocking test.
Actor* eHorseOpponent::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eArray<Racer>& table = racerTable();
    if (table.isEmpty()) {
        Racer hero;
        if (eScene* scene = eScene::current())
            hero.node = findNode(scene, eString("$hero"));
        hero.previousPosition = positionOf(hero.node);
        table.push(hero);
    }
    Racer own;
    own.node = owner;
    own.previousPosition = positionOf(owner);
    table.push(own);
    _control = static_cast<eHorseAccessControl*>(findGadget(state, &eHorseAccessControl::typeInfo));
    if (!_control && !_warnedNoControl) {
        _warnedNoControl = true;
        warningf("eHorseOpponent needs an eHorseAccessControl in its actor's script; the horse stands.");
    }
    return result;
}

void eHorseOpponent::end(Actor* owner, State* state) {
    // The other opponents still index the table: only this racer leaves, and the hero's record
    // goes with the last opponent so that the next race finds the hero of its own scene.
    eArray<Racer>& table = racerTable();
    // The lookup compares nodes with owner(), so it is done before the base class ends. A result
    // of -1 means there is nothing to remove.
    int own = findOwnRecord();
    if (own > 0)
        table.removeAt(own);
    if (table.count() == 1)
        table.clear();
    _control = nullptr;
    Gadget::end(owner, state);
}

// Resets progress and timers but keeps the route, so the same checkpoints can be raced again.
void eHorseOpponent::restart() {
    Gadget::restart();
    _currentCheckpoint = 0;
    _finishTime = 0.0f;
    _leftStickTime = 0.0f;
    _rightStickTime = 0.0f;
}

void eHorseOpponent::collectCheckpoints(eString prefix) {
    _checkpoints.clear();
    if (eScene* scene = eScene::current()) {
        eArray<eNode*> found;
        collectNodesByNameStartsWith(found, scene, prefix, &eTransform::typeInfo);
        for (eNode* node : found)
            _checkpoints.push(static_cast<eTransform*>(node));
        // Names are compared character by character, so "cp10" sorts before "cp2"; numbered
        // checkpoints need leading zeros to be visited in numeric order. Equal names keep the
        // order in which they were collected.
        std::stable_sort(_checkpoints.begin(), _checkpoints.end(), [](eTransform* a, eTransform* b) {
            return std::strcmp(a->getName().c_str(), b->getName().c_str()) < 0;
        });
    }
    // The old index and finish time refer to the previous route, so progress starts again from the
    // first checkpoint.
    restart();
}

// The search starts at 1 so that the hero's slot is never taken for an opponent.
int eHorseOpponent::findOwnRecord() const {
    const eArray<Racer>& table = racerTable();
    for (int i = 1; i < table.count(); ++i)
        if (table[i].node == owner())
            return i;
    return -1;
}

// Negative steers left, toward a larger angle. With h at 0 and d at 15 degrees, u is -0.5 and the
// result -0.25; squaring softens small corrections, and at 30 degrees the curve meets full
// deflection without a jump.
float eHorseOpponent::steering(float h, float d) {
    float s = h < d ? -1.0f : (h > d ? 1.0f : 0.0f);
    float gap = std::fabs(d - h);
    if (gap < PI / 6.0f) {
        float u = s * gap / (PI / 6.0f);
        s = (u > 0.0f ? 1.0f : (u < 0.0f ? -1.0f : 0.0f)) * u * u;
    }
    return s;
}

// q is inside when it lies on the same side of all three edges. A triangle collapsed to a single
// point accepts every q, since all three products are zero.
bool eHorseOpponent::insideTriangle(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& q) {
    bool ab = cross2D(a, b, q) >= 0.0f;
    bool bc = cross2D(b, c, q) >= 0.0f;
    bool ca = cross2D(c, a, q) >= 0.0f;
    return ab == bc && bc == ca;
}

void eHorseOpponent::update(eAnimate* animation) {
    step(animation ? animation->frameStep() : 1.0f);
}

void eHorseOpponent::step(float n) {
    Actor* actor = owner();
    eArray<Racer>& table = racerTable();
    int own = findOwnRecord();
    if (!actor || own < 0)
        return;
    const eSRP& srp = actor->getWorldSRP();
    const ePoint3 pos = srp.position;
    Racer& hero = table[0];
    const ePoint3 heroPos = positionOf(hero.node);

    // A zero step (a paused frame) keeps the last velocity instead of dividing by zero.
    if (n > 0.0f)
        table[own].velocity = (pos - table[own].previousPosition) / n;
    hero.velocity = heroPos - hero.previousPosition;

    // Without a control the horse is not steered, but its record is still updated, so other
    // opponents can predict its path.
    if (_control) {
        if (_currentCheckpoint >= _checkpoints.count()) {
            _finishTime += n;
            _control->stick = ePoint3(0.0f, 1.0f - _finishTime / FINISH_SLOWDOWN_FRAMES, 0.0f);
            _control->brake = true;
            sendMsg(actor, "finished");
        } else {
            // The horse's forward axis is its local negative y.
            const ePoint3 f = srp.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
            // A held stick shifts the reference heading toward the turn already under way, which
            // eases the steering off before the horse itself has come round. Right held for 20
            // frames takes off 30 degrees; left adds the same.
            float h = std::atan2(f.y, f.x) - std::min(_rightStickTime / STICK_TURN_FRAMES, 1.0f) * PI / 3.0f +
                      std::min(_leftStickTime / STICK_TURN_FRAMES, 1.0f) * PI / 3.0f;
            const ePoint3 target = _checkpoints[_currentCheckpoint]->getWorldSRP().position;
            float d = std::atan2(target.y - pos.y, target.x - pos.x);
            // Brings both angles onto the same turn so the horse takes the shorter way round. For
            // h at 170 and d at -170 degrees, d becomes 190 and the gap 20 instead of 340.
            if (std::fabs(d - h) > PI) {
                if (h >= 0.0f)
                    d += 2.0f * PI;
                else
                    h += 2.0f * PI;
            }
            float s = steering(h, d);

            const ePoint3 v = table[own].velocity * LOOK_AHEAD_FRAMES;
            const float l = v.length();
            const ePoint3 p = pos + v;
            // The left and right points lie beside the predicted position, giving two triangles
            // that fan out from the horse to about 33 degrees on either side of its path.
            const ePoint3 lp = p + ePoint3(-f.y, f.x, f.z) * (SIDE_SPREAD * l);
            const ePoint3 rp = p + ePoint3(f.y, -f.x, f.z) * (SIDE_SPREAD * l);
            // A block value is 1 for a racer predicted exactly at p and falls to 0 at the side
            // point's distance. At 10 units a frame the side points are 195 from p, so a racer
            // predicted 50 away gives about 0.74. Only whether it is zero matters to the brake.
            float leftBlock = 0.0f;
            float rightBlock = 0.0f;
            bool blocked = false;
            const float ownToTarget = pointDistance(pos, target);
            for (const Racer& racer : table) {
                if (!racer.node || racer.node == actor)
                    continue;
                const ePoint3 q = positionOf(racer.node);
                const ePoint3 ahead = q + racer.velocity * (LOOK_AHEAD_FRAMES * OTHERS_LOOK_AHEAD_SHARE);
                // std::max keeps the first value when the second is not a number (a degenerate
                // triangle while standing).
                if (insideTriangle(pos, p, lp, ahead))
                    leftBlock = std::max(leftBlock, 1.0f - pointDistance(ahead, p) / pointDistance(p, lp));
                if (insideTriangle(pos, p, rp, ahead))
                    rightBlock = std::max(rightBlock, 1.0f - pointDistance(ahead, p) / pointDistance(p, rp));
                if (leftBlock != 0.0f || rightBlock != 0.0f)
                    blocked = blocked || pointDistance(q, target) < ownToTarget;
            }
            _control->stick = ePoint3(s, 0.0f, 0.0f);
            _control->stickCopy = ePoint3(s, 0.0f, 0.0f);
            _control->brake = blocked;

            bool close = distance2D(pos, target) < CHECKPOINT_RADIUS;
            int last = _checkpoints.count() - 1;
            if (_currentCheckpoint < last) {
                const ePoint3 next = _checkpoints[_currentCheckpoint + 1]->getWorldSRP().position;
                // A checkpoint passed wide also counts: once the horse is nearer the next one than
                // the current one is, it goes on instead of turning back. The last checkpoint has
                // no successor and needs the radius.
                if (distance2D(pos, next) < distance2D(target, next) || close)
                    ++_currentCheckpoint;
            } else if (close) {
                // The index now equals the count, which sends the next step into the finish
                // branch.
                ++_currentCheckpoint;
            }
        }
        // Read after the stick is set, for use in the next step's heading. Since x cannot pass
        // both thresholds, at least one timer is zero, and a nearly centred stick clears both.
        float x = _control->stickX();
        _leftStickTime = x < -STICK_THRESHOLD ? _leftStickTime + n : 0.0f;
        _rightStickTime = x > STICK_THRESHOLD ? _rightStickTime + n : 0.0f;
    }
    // Stored last, because the velocity above is measured from the previous value.
    table[own].previousPosition = pos;
    hero.previousPosition = heroPos;
}
