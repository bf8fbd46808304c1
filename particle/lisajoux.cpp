/*
 * Flies pooled nodes along a swirling path whose centre is pulled from a source node to a goal.
 * attachTo claims an instance and resets its time and phase; the post-update callback, registered
 * along with the pool, calls step, which advances that time and moves the nodes. An instance goes
 * from flying to finishing, when its emitters stop emitting, and then to idle, when its nodes are
 * disabled. Scripts launch and aim through meta, and a launch before the pool is built does
 * nothing.
 */
#include "particle/lisajoux.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "particle/particle_emiter.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eLisajoux, Gadget, eCreate<eLisajoux>, eLisajoux::meta);

namespace {

constexpr float PI = 3.14159265f;
constexpr std::uint32_t SWITCHED_ON = eNode::ENABLED | eNode::RESTART_ENABLED;

// Only the first child counts. A node built without a particle, or with one whose root is no
// emitter, gives null; it still flies, but there is nothing to restart or finish.
eParticleEmiter* emitterOf(eTransform* node) {
    if (node->childCount() == 0 || !node->child(0)->isKindOf(&eParticleEmiter::typeInfo))
        return nullptr;
    return static_cast<eParticleEmiter*>(node->child(0));
}

float sceneStep() {
    eScene* scene = eScene::current();
    return scene ? scene->animation()->frameStep() : 1.0f;
}

} // namespace

// end unregisters only when the pool is non-empty, so a gadget that is still registered has to be
// taken off the callback list here.
eLisajoux::~eLisajoux() {
    if (following && theApplication)
        theApplication->removePostUpdateCallback(this);
}

// Each component stays within -1 to 1; step multiplies it by rx, ry and rz. The PI * i term puts
// odd nodes on the opposite side in x: at the same t and c, node 1 has the negated x of node 0.
void eLisajoux::curveOffset(ePoint3& out, float t, int i, float c) {
    const float g = (c + 180.0f * float(i)) * PI / 180.0f;
    out.x = std::cos(0.033052634f * t) * std::sin(PI * float(i) + 0.10466667f * t + c);
    out.y = std::cos(0.044857144f * t + g) * std::cos(0.03925f * t - float(i) * g);
    out.z = std::sin(PI * float(i) / 12.0f + 0.0157f * t);
}

void eLisajoux::buildPool(eNode* particle) {
    Actor* actor = owner();
    eScene* scene = eScene::current();
    const eString holderName =
        eString("lisajoux: ") + (actor ? actor->getName() : eString()) + " / " + name();
    // The name is the key to the group: a later begin with the same owner and gadget name finds
    // the old holder and reuses it.
    eNode* found = scene ? findNode(scene, holderName) : nullptr;
    if (found && found->isKindOf(&eGroup::typeInfo)) {
        holder = static_cast<eGroup*>(found);
    } else {
        holder = new eGroup(holderName);
        if (scene)
            scene->attachChild(holder.get());
    }
    eRef<eTransform> pattern(new eTransform(eString("Lisajous")));
    if (particle) {
        eCloner cloner;
        pattern->attachChild(static_cast<eNode*>(cloner.clone(particle)));
    }
    eSRP placed = eSRP::identity();
    if (actor)
        placed.position = actor->getWorldSRP().position;
    placed.scale = scale;
    instances.clear();
    for (int i = 0; i < numCurves; ++i) {
        eRef<eLisajouxInstace> instance(new eLisajouxInstace());
        for (int k = 0; k < numCurveXforms; ++k) {
            eCloner cloner;
            eRef<eTransform> node(static_cast<eTransform*>(cloner.clone(pattern.get())));
            node->setSRP(placed);
            prepareSceneForDrawing(node.get());
            holder->attachChild(node.get());
            instance->nodes.push_back(node);
        }
        instances.push_back(instance);
    }
    if (theApplication && !following)
        theApplication->addPostUpdateCallback(this);
    following = 1;
}

Actor* eLisajoux::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    // Cleared before the early return, so a new begin drops the old target even when the pool is
    // kept.
    target = nullptr;
    if (!instances.empty())
        return owner;
    eRef<eRefCounter> loaded = theFactory.getUnique(particleName.c_str(), loadGroupFromFile);
    buildPool(loaded && loaded->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(loaded.get()) : nullptr);
    return owner;
}

void eLisajoux::end(Actor* owner, State* state) {
    if (!instances.empty()) {
        instances.clear();
        if (following && theApplication)
            theApplication->removePostUpdateCallback(this);
        following = 0;
    }
    Gadget::end(owner, state);
}

void eLisajoux::restart() {
    Gadget::restart();
    next = 0;
    Actor* actor = owner();
    for (eRef<eLisajouxInstace>& instance : instances) {
        instance->active = 0.0f;
        for (eRef<eTransform>& node : instance->nodes) {
            if (eParticleEmiter* emitter = emitterOf(node.get()))
                emitter->restoreInitialState(actor ? actor->animation() : nullptr);
            node->setFlags(SWITCHED_ON, false);
        }
    }
}

void eLisajoux::attachTo(eTransform* node) {
    if (instances.empty() || !node)
        return;
    // Instances are taken in turn (0, 1, 2, 0 with three) whether or not the claimed one is still
    // flying; a flight in progress is cut short and starts anew.
    eLisajouxInstace& instance = *instances[std::size_t(next)];
    next = (next + 1) % int(instances.size());
    instance.source = node;
    for (eRef<eTransform>& flying : instance.nodes) {
        if (eParticleEmiter* emitter = emitterOf(flying.get()))
            emitter->restartThenPlay();
        instance.active = 1.0f;
        instance.time = 0.0f;
        // Rolled again for each node, so the last roll stands and the whole instance shares one
        // phase.
        instance.phase = 360.0f * randFloat();
        instance.finishing = 0;
        eSRP placed = getSRPToActor(node);
        // Keeps the scale buildPool set instead of the launching node's. step changes only the
        // position, so the scale and rotation set here last the whole flight.
        placed.scale = flying->getLocalSRP().scale;
        flying->setSRP(placed);
    }
    for (eRef<eTransform>& flying : instance.nodes)
        flying->setFlags(SWITCHED_ON, true);
}

// All three curves map 0 to 0 and 1 to 1, so only the pace differs. At w 0.5 linear gives 0.5,
// square 0.25 (a late pull) and sine about 0.71 (an early pull).
float eLisajoux::ease(float w) const {
    switch (timeBase) {
    case TIME_SQUARE:
        return w * w;
    case TIME_SINF:
        return std::sin(90.0f * w * PI / 180.0f);
    default:
        return w;
    }
}

void eLisajoux::step(float s) {
    Actor* goalActor = target ? target : runtimeLink().currentHero();
    // Without a goal actor time stands still for every instance, even when goUp would set the
    // goal.
    if (!goalActor)
        return;
    ePoint3 goal = goalActor->getWorldSRP().position;
    goal.z += 30.0f;
    for (eRef<eLisajouxInstace>& instance : instances) {
        if (instance->active == 0.0f)
            continue;
        instance->time += s * timeScale;
        // Flight ends at time 50 and the instance goes idle past 200. With timeScale 4 and steps
        // of one frame these are the 13th step (d = 1.04) and the 51st (d = 4.08); the gap leaves
        // emitted particles time to die out.
        const float d = instance->time / 50.0f;
        if (instance->finishing) {
            if (d <= 4.0f)
                continue;
            for (eRef<eTransform>& node : instance->nodes)
                node->setEnabled(false);
            instance->active = 0.0f;
            continue;
        }
        // Read every step, so the curve follows a moving source. The pointer is not owned: the
        // node has to live until the instance is finishing, after which it is not read.
        const ePoint3 from = instance->source ? instance->source->getWorldSRP().position : ePoint3(0, 0, 0);
        ePoint3 g = goal;
        if (goUp > 0.0f)
            g = ePoint3(from.x, from.y, from.z + goUp);
        for (int i = 0; i < int(instance->nodes.size()); ++i) {
            ePoint3 c;
            curveOffset(c, instance->time, i, instance->phase);
            const ePoint3 p = from + ePoint3(rx * c.x, ry * c.y, rz * c.z + 32.0f);
            float w = d;
            if (w >= 1.0f) {
                w = 1.0f;
                for (eRef<eTransform>& node : instance->nodes)
                    if (eParticleEmiter* emitter = emitterOf(node.get()))
                        emitter->finishEmit();
                instance->finishing = 1;
            } else {
                instance->finishing = 0;
            }
            w = ease(w);
            eTransform* node = instance->nodes[std::size_t(i)].get();
            eSRP srp = node->getLocalSRP();
            // The blend also shrinks the swirl: at w 0.25 an x radius of 48 is down to 36. At w 1
            // the nodes meet at the goal and stay there, since a finishing instance is no longer
            // moved.
            srp.position = p * (1.0f - w) + g * w;
            node->setSRP(srp);
        }
    }
}

void eLisajoux::onPostUpdate() {
    step(sceneStep());
}

int eLisajoux::meta(eObject* object, eMsg* msg) {
    using L = eLisajoux;
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("attachTo", &eTransform::typeInfo);
        e->enumMessage("setTarget", &Actor::typeInfo);
        e->enumStringProp("particleName", propertyOffset(&L::particleName),
                          "eLisajoux particle name is invalid");
        e->enumIntProp("numCurveXforms", propertyOffset(&L::numCurveXforms), 2);
        e->enumIntProp("numCurves", propertyOffset(&L::numCurves), 3);
        e->enumFloatProp("rx", propertyOffset(&L::rx), 48.0f);
        e->enumFloatProp("ry", propertyOffset(&L::ry), 48.0f);
        e->enumFloatProp("rz", propertyOffset(&L::rz), 48.0f);
        e->enumFloatProp("goUp", propertyOffset(&L::goUp), 0.0f);
        e->enumFloatProp("timeScale", propertyOffset(&L::timeScale), 4.0f);
        e->enumFloatProp("scale", propertyOffset(&L::scale), 1.0f);
        e->enumIntProp("timeBase", propertyOffset(&L::timeBase), 1);
        e->enumIntConst("TIME_LINEAR", TIME_LINEAR);
        e->enumIntConst("TIME_SQUARE", TIME_SQUARE);
        e->enumIntConst("TIME_SINF", TIME_SINF);
        return Gadget::typeInfo.handler()(object, msg);
    }
    auto* self = object && object->isKindOf(&eLisajoux::typeInfo) ? static_cast<eLisajoux*>(object) : nullptr;
    eRefCounter* argument =
        msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    if (self && name == "attachTo") {
        self->attachTo(argument && argument->isKindOf(&eTransform::typeInfo)
                           ? static_cast<eTransform*>(argument)
                           : nullptr);
        return 1;
    }
    if (self && name == "setTarget") {
        // An argument that is no actor clears the target, so step goes back to the current hero.
        self->target =
            argument && argument->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(argument) : nullptr;
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
