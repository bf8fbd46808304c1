/*
 * Fills a round zone about its actor with cloned butterflies and flies them. begin spawns the
 * clones and then resets them, giving each a heading, a ground height and a state. Each update
 * hands the frame step and the observer's position to step, which takes every butterfly through
 * landed, taking off, flying and landing while steering it by the zone's centre and away from the
 * target. The target is the node found or set by script, or else the current hero. Ground heights
 * are refreshed for a few butterflies per step, in turn.
 */
#include "game/rules/butterflies.h"

#include "engine/anim/animate.h"
#include "engine/app/application.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/tracer.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdio>
#include <numbers>

E_TABLE_CLASS_RECORD(eButterflies, Gadget, eCreate<eButterflies>, eButterflies::meta);

namespace {

using B = eButterflies;

constexpr float DEGREE = std::numbers::pi_v<float> / 180.0f;
constexpr float GROUND_RANGE = 512.0f;
constexpr int GROUND_KIND = 56;
constexpr float FLIGHT_HEIGHT = 128.0f;
constexpr float PERCH_HEIGHT = 24.0f;

void loadButterfly(eRef<eRefCounter>& result, const char* name) {
    eRef<eNode> node;
    createActor(node, name);
    // The result takes its own reference before the local one ends, which keeps the loaded node
    // alive.
    result = node.get();
}

eRef<eNode> makeFromCache(const char* path) {
    eRef<eRefCounter> loaded = theFactory.getUnique(path, loadButterfly);
    // A failed load or an object that is not a node gives null, and spawn then makes nothing.
    if (loaded && loaded->isKindOf(&eNode::typeInfo))
        return static_cast<eNode*>(loaded.get());
    return nullptr;
}

// One maker for all gadgets of this class; setMaker with null puts the cache back.
B::Maker maker = makeFromCache;

ePoint3 flat(float x, float y) {
    ePoint3 v(x, y, 0.0f);
    // A zero vector comes back unchanged, since it has no direction to normalise.
    return v.dot(v) > 0.0f ? v.normalized() : v;
}

// The 16-bit turn about the vertical that faces along v, as every butterfly turns.
eQuat facing(const ePoint3& v) {
    // The factor is 65536 / (2 pi), turning radians into 16-bit units, and atan2 takes x first, so
    // the angle is measured from the y axis. For v = (0, 1) atan2 is 0 and the result is 32767,
    // about half a turn.
    const int a = int(std::trunc((std::atan2(v.x, v.y) + 3.14159f) * 10430.378f));
    return eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), a);
}

void declare(eEnumMsg* e) {
    e->enumFloatProp("liveZoneRadius", propertyOffset(&B::liveZoneRadius), 2000.0f);
    e->enumStringProp("actorName", propertyOffset(&B::actorName),
                      "gpObjects\\butterfly\\_scripts\\butterfly.def");
    e->enumIntProp("numButterflies", propertyOffset(&B::numButterflies), 50);
    e->enumBoolProp("waitForEvent", propertyOffset(&B::waitForEvent), false);
    e->enumFloatProp("scale", propertyOffset(&B::scale), 1.0f);
    enumNativeMethod<B>(e, "setAvatarOverride", &B::setAvatarOverride, ST_VOID,
                        {scriptTypeWord(&eTransform::typeInfo)});
    enumNativeMethod<B>(e, "activate", &B::activate, ST_VOID, {});
    e->enumEvent("fly", nullptr);
    e->enumEvent("land", nullptr);
}

} // namespace

void eButterflies::setMaker(Maker m) {
    maker = m ? m : makeFromCache;
}

eButterflies::eButterflies() : actorName("gpObjects\\butterfly\\_scripts\\butterfly.def") {}

eButterflies::~eButterflies() = default;

int eButterflies::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eButterflies::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // spawn must come before reset, which works on the records it makes.
    spawn();
    eScene* scene = eScene::current();
    // A null target is allowed: step then uses the current hero.
    _target = scene ? findNode(scene, eString("$child-1")) : nullptr;
    // The gadget begins as its actor's script starts, which is when the scene launches.
    reset();
    return result;
}

void eButterflies::setAvatarOverride(eTransform* node) {
    _target = node;
}

void eButterflies::activate() {
    // Landed butterflies start counting down from the next step; until then just a disturbance
    // makes them fly.
    _waiting = false;
    setConsoleColorGreen();
    std::printf(" eButterflies::activate  \n");
    setConsoleColorDefault();
}

float eButterflies::groundHeight(const ePoint3& at) {
    // When set, this function replaces the trace through the scene.
    if (_ground)
        return _ground(at);
    Actor* actor = owner();
    eClosestDistanceTracer tracer(GROUND_KIND);
    const float distance =
        tracer.traceDistance(actor ? actor->getALBox() : nullptr, at + ePoint3(0.0f, 0.0f, GROUND_RANGE),
                             at - ePoint3(0.0f, 0.0f, GROUND_RANGE));
    // The trace starts GROUND_RANGE above the point, so that much is added back. At z = 100 a
    // distance of 562 puts the ground at 100 + 512 - 562 = 50.
    return at.z + GROUND_RANGE - distance;
}

void eButterflies::spawn() {
    Actor* actor = owner();
    // Cleared before the early returns, so a spawn that fails leaves no old records.
    _records.clear();
    if (!actor)
        return;
    eRef<eNode> prototype = maker(actorName.c_str());
    if (!prototype)
        return;
    if (prototype->isKindOf(&eGroup::typeInfo))
        turnCollisionOff(static_cast<eGroup*>(prototype.get()), false, true);
    const ePoint3 centre = actor->getInitialSRP().position;
    // Four clones for each one asked for: the default 50 makes 200. A negative number makes none.
    const int total = 4 * std::max(numButterflies, 0);
    for (int i = 0; i < total; ++i) {
        eCloner cloner;
        auto* clone = static_cast<eNode*>(cloner.clone(prototype.get()));
        actor->attachChild(clone);
        const float x = randFloat() - 0.5f;
        const float y = randFloat() - 0.5f;
        // The value is thrown away, but the call moves the random sequence on; without it the
        // draws that follow would change.
        randFloat();
        // A draw of 0.5 with a radius of 2000 puts the butterfly 1000 from the centre.
        const float reach = randFloat() * liveZoneRadius;
        ePoint3 p = flat(x, y) * reach;
        p.z = FLIGHT_HEIGHT;
        Butterfly record;
        if (clone->isKindOf(&eTransform::typeInfo)) {
            auto* transform = static_cast<eTransform*>(clone);
            transform->setSRPCtrl(nullptr);
            // With inheritance off the local position is a world position, although the clone is
            // the actor's child. That is why the centre is added below and why step can write
            // world coordinates.
            transform->setFlags(eNode::INHERIT_SRP, false);
            eSRP local = transform->getLocalSRP();
            local.position = p + centre;
            transform->setSRP(local);
            // Between half and full scale: a draw of 0.5 with scale 1 gives 0.75.
            const float size = (randFloat() * 0.5f + 0.5f) * scale;
            if (clone->isKindOf(&ePivot::typeInfo))
                static_cast<ePivot*>(clone)->setInitialSRP(eSRP(size, eQuat::identity(), local.position));
            record.actor = transform;
        }
        // A clone that is not a transform still gets a record, with a null actor, which the loops
        // below skip.
        _records.push(record);
    }
}

void eButterflies::reset() {
    _cursor = 0;
    _waiting = waitForEvent;
    for (int i = 0; i < _records.count(); ++i) {
        Butterfly& b = _records[i];
        if (!b.actor)
            continue;
        b.actor->setEnabled(true);
        // A different phase for each keeps them from bobbing in unison.
        b.phase = randFloat() * 1000.0f;
        const float x = randFloat() - 0.5f;
        const float y = randFloat() - 0.5f;
        b.velocity = flat(x, y);
        // The full size, read before step begins to write faded scales into the node.
        b.scale = b.actor->getWorldSRP().scale;
        eSRP local = b.actor->getLocalSRP();
        local.rotation = facing(b.velocity);
        b.actor->setSRP(local);
        b.ground = groundHeight(b.actor->getWorldSRP().position);
        b.actor->setEnabled(false);
        // The draw comes first in the test, so it is used up even while waiting. When waiting,
        // every butterfly starts landed.
        if (randFloat() > 0.5f && !_waiting) {
            b.state = FLYING;
        } else {
            sendMsg(b.actor, "land");
            b.state = LANDED;
            // Waiting butterflies get 1 to 5 by index, so they rise in small groups after
            // activate: number 7 gets 7 % 5 + 1 = 3. Otherwise a draw of 0.5 gives 60.
            b.timer = _waiting ? float(i % 5 + 1) : randFloat() * 60.0f + 30.0f;
        }
    }
}

void eButterflies::update(eAnimate* animation) {
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!observer)
        return;
    // Without an animation the step counts as one frame.
    step(animation ? animation->frameStep() : 1.0f, observer->getLocalSRP().position);
}

void eButterflies::step(float dt, const ePoint3& viewer) {
    Actor* actor = owner();
    eNode* target = _target ? _target : runtimeLink().currentHero();
    // The empty test also protects the modulo by the record count at the end.
    if (!actor || !target || _records.isEmpty())
        return;
    const ePoint3 centre = actor->getWorldSRP().position;
    const float radius = liveZoneRadius;
    // The viewer is too far outside the zone's edge, so everything stands still, timers and phases
    // included.
    if (pointDistance(viewer, centre) - radius > IDLE_DISTANCE)
        return;
    // A target that has no transform counts as standing at the origin.
    const ePoint3 t = target->isKindOf(&eTransform::typeInfo)
                          ? static_cast<eTransform*>(target)->getWorldSRP().position
                          : ePoint3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < _records.count(); ++i) {
        Butterfly& b = _records[i];
        eTransform* node = b.actor;
        if (!node)
            continue;
        ePoint3 bp = node->getWorldSRP().position;
        eSRP local = node->getLocalSRP();

        const float d = pointDistance(bp, viewer);
        if (d > FADE_START) {
            // Shrinks evenly with distance: halfway through FADE_LENGTH a scale of 0.75 becomes
            // 0.375. Below 0.1 the node is switched off, but the butterfly goes on moving.
            const float a = (1.0f - (d - FADE_START) / FADE_LENGTH) * b.scale;
            node->setEnabled(a >= 0.1f);
            local.scale = a;
        } else {
            node->setEnabled(true);
            local.scale = b.scale;
        }

        const ePoint3 n = flat(bp.x - t.x, bp.y - t.y);
        const float d2 = ePoint3(bp.x - t.x, bp.y - t.y, 0.0f).length();
        // Horizontal push away from the target, stronger when near: length 1 at distance 59, 0.1
        // at 599. The added 1 avoids a division by zero.
        const ePoint3 repel = n * (60.0f / (d2 + 1.0f));
        const bool disturbed = repel.length() > DISTURBED;

        if (b.state == LANDED) {
            local.position = ePoint3(bp.x, bp.y, b.ground + PERCH_HEIGHT);
            if (disturbed || b.timer <= 0.0f) {
                b.state = TAKING_OFF;
                b.timer = 20.0f;
                sendMsg(node, "fly");
            } else if (!_waiting) {
                // While waiting for the event the timer stands still.
                b.timer -= dt;
            }
        } else {
            // c is the share of full flight and scales steering, speed and height together. Taking
            // off it rises from 0 to 1, about 0.71 at timer 10; landing it falls from 1 to 0,
            // about 0.29 at timer 12.5. Height thus meets the perch without a jump.
            float c = 1.0f;
            if (b.state == TAKING_OFF)
                c = std::sin((1.0f - b.timer / 20.0f) * 90.0f * DEGREE);
            else if (b.state == LANDING)
                c = 1.0f - std::sin((1.0f - b.timer / 25.0f) * 90.0f * DEGREE);
            const ePoint3 toCentre = centre - bp;
            const float dO = toCentre.length();
            const ePoint3 nO = dO > 0.0f ? toCentre / dO : ePoint3(0.0f, 0.0f, 0.0f);
            // Two opposed forces: a pull inward that grows with distance and a push outward that
            // matters near the centre. With radius 2000 and no height difference, at 1000 they are
            // 0.125 and about 0.02; at 19 they are about 0.002 and 1.
            const ePoint3 pull = ePoint3(toCentre.x, toCentre.y, 0.0f) * (0.25f / radius) +
                                 ePoint3(-nO.x, -nO.y, 0.0f) * (0.01f * radius / (dO + 1.0f));
            const ePoint3 steer = (pull + repel) * c;
            const ePoint3 sum = b.velocity + steer;
            // Turns gradually, nine parts old velocity to one part new direction. A zero sum is
            // not normalised.
            b.velocity = b.velocity * 0.9f + (sum.dot(sum) > 0.0f ? sum.normalized() : sum) * 0.1f;
            bp.x += b.velocity.x * c * 8.0f * dt;
            bp.y += b.velocity.y * c * 8.0f * dt;
            // The index spreads the flock over ten layers 40 apart. Number 3 in full flight is 24
            // + 128 + 120 = 272 above its ground, before a bob of at most 24.
            bp.z = b.ground + PERCH_HEIGHT +
                   c * (FLIGHT_HEIGHT + 40.0f * float(i % 10) +
                        24.0f * std::sin(20.0f * DEGREE * b.phase) * std::cos(39.0f * DEGREE * b.phase));
            const ePoint3 heading = b.velocity.dot(b.velocity) > 0.0f ? b.velocity.normalized() : b.velocity;
            // The heading turned a quarter in the plane, along which the flutter sways by at most
            // 5 per frame.
            const ePoint3 side(heading.y, -heading.x, 0.0f);
            const float w =
                std::sin(7.0f * DEGREE * b.phase) * c * std::cos(3.0f * DEGREE * b.phase) * 5.0f * dt;
            local.position = bp + side * w;
            // A tenth of the way each step, whatever dt is.
            local.rotation = quatSlerp(node->getWorldSRP().rotation, facing(b.velocity), 0.1f);
            if (b.state == TAKING_OFF) {
                b.timer -= dt;
                if (b.timer < 0.0f) {
                    b.state = FLYING;
                    b.timer = randFloat() * 200.0f + 80.0f;
                }
            } else if (b.state == LANDING) {
                b.timer -= dt;
                if (b.timer < 0.0f) {
                    b.state = LANDED;
                    b.timer = randFloat() * 200.0f + 60.0f;
                    sendMsg(node, "land");
                }
            } else if (repel.length() < DISTURBED) {
                b.timer -= dt;
                if (b.timer <= 0.0f) {
                    b.state = LANDING;
                    b.timer = 25.0f;
                }
            }
        }
        node->setSRP(local);
        b.phase += dt;
    }

    // With 200 records this is 200 / 30 + 1 = 7 a step, so a full round takes 29 steps and the
    // ground traces are spread over them.
    const int refresh = _records.count() / 30 + 1;
    for (int k = 0; k < refresh; ++k) {
        Butterfly& b = _records[_cursor];
        if (b.actor) {
            // Repeats the message for the current state; taking off and landing count as flying.
            sendMsg(b.actor, b.state == LANDED ? "land" : "fly");
            b.ground = groundHeight(b.actor->getWorldSRP().position);
        }
        _cursor = (_cursor + 1) % _records.count();
    }
}
