#include "gadgets/hero/belka.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/horse.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float PI = 3.14159265f;
constexpr float BAR_RADIUS = 5.0f;
constexpr float MAX_SPEED = 2500.0f;
constexpr float MAX_SPIN = 25.0f;
constexpr float DRAG = 0.003f;
constexpr float SPIN_DAMPING = 1000.0f;

int belkaMeta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eBelka>(e, "enterHit", &eBelka::enterHit, ST_VOID, {});
        e->enumEvent("hitGround", nullptr);
    }
    return ePhysicable::typeInfo.handler()(object, msg);
}

// The pose of the actor's parent in the world, from the local transforms up to the root: the bar
// hangs in an obstacle that stands anywhere, while its body lives in world space.
eSRP parentWorldSRP(const Actor* actor) {
    eSRP world = eSRP::identity();
    for (eGroup* group = actor->getParent(); group; group = group->getParent())
        if (group->isKindOf(&eTransform::typeInfo))
            world = world * static_cast<eTransform*>(group)->getLocalSRP();
    return world;
}

} // namespace

E_TABLE_CLASS_RECORD(eBelka, ePhysicable, eCreate<eBelka>, belkaMeta);

bool eBelka::parseBarLength(const eString& name, float& length) {
    int height = 0;
    int barLength = 0;
    int depth = 0;
    if (std::sscanf(name.c_str(), "g_obstacle_%d_%d_%d", &height, &barLength, &depth) != 3)
        return false;
    length = float(barLength);
    return true;
}

void eBelka::findHorse() {
    _horse = nullptr;
    eScene* scene = eScene::current();
    auto* hero = scene ? static_cast<Actor*>(findNodeByNameAndType(scene, eString("$hero"), &Actor::typeInfo))
                       : nullptr;
    if (hero)
        _horse = static_cast<eOde_horse*>(hero->findGadget(&eOde_horse::typeInfo));
}

Actor* eBelka::begin(Actor* owner, State* state) {
    Actor* result = ePhysicable::begin(owner, state);
    findHorse();
    eGroup* parent = owner ? owner->getParent() : nullptr;
    const eString parentName = parent ? parent->getName() : eString("");
    // The capsule is ten shorter than the bar: a length of 10 or less leaves no capsule to build.
    if (!parseBarLength(parentName, _barLength) || _barLength <= 10.0f)
        errorf("The bar's parent '%s' does not name a bar length: expected 'g_obstacle_<h>_<length>_<r>' "
               "with a length above 10.",
               parentName.c_str());
    eOdeWorld& world = theOdeWorld();
    _body = createOdeBody(world);
    setOdeBodyCylinderMassAlongX(_body, mass, BAR_RADIUS, _barLength - 10.0f);
    setOdeBodyGravity(_body, false);
    setOdeBodyAutoDisable(_body, false);
    _space = createOdeSpace(world.space());
    _capsule = createOdeCapsule(_space, REST_RADIUS, _barLength - 10.0f);
    odeGeomSetId(_capsule, GEOM_ID);
    // Bars never meet each other.
    setOdeGeomBits(_capsule, 2, ~2u);
    odeGeomSetFlags(_capsule, ODE_NO_RESPONSE);
    world.registerGeom(_body, _capsule, "geomBelka");
    // The capsule's axis is its z: a quarter turn about y lays it along the body's x.
    setOdeGeomOffset(_capsule, ePoint3(0.0f, 0.0f, 0.0f), eQuat::fromAxisAngle(0.0f, 1.0f, 0.0f, PI / 2.0f));
    rest();
    return result;
}

void eBelka::end(Actor* owner, State* state) {
    // The world keeps listing the geom until it goes; out of the way meanwhile.
    if (_body && theOdeWorld().world()) {
        setOdeBodyEnabled(_body, false);
        setOdeGeomEnabled(_capsule, false);
    }
    _body = nullptr;
    _space = nullptr;
    _capsule = nullptr;
    _horse = nullptr;
    ePhysicable::end(owner, state);
}

void eBelka::rest() {
    if (!_body)
        return;
    setOdeBodyEnabled(_body, false);
    setOdeGeomEnabled(_capsule, false);
    setOdeCapsuleSize(_capsule, REST_RADIUS, _barLength - 10.0f);
    if (Actor* actor = owner()) {
        // On its supports: where the actor stands, turned as the obstacle holding it.
        eSRP parent = parentWorldSRP(actor);
        eSRP local = actor->getLocalSRP();
        local.scale = 1.0f;
        placeOdeBody(_body, (local * parent).position, parent.rotation);
    }
    setOdeGeomBits(_capsule, 2, getOdeGeomCollide(_capsule));
    odeGeomSetFlags(_capsule, ODE_NO_RESPONSE);
    setOdeBodyGravity(_body, false);
    _fallTimer = 0.0f;
    _hit = false;
    _groundReported = false;
    _hitHandled = true;
}

void eBelka::restart() {
    ePhysicable::restart();
    rest();
}

void eBelka::enterHit() {
    _hit = true;
    _hitHandled = false;
}

void eBelka::handleHit(float frames) {
    // The horse is looked up again: a hero that came after the bar began, or a new one, counts.
    findHorse();
    if (!_horse) {
        // Nothing to take the kick from: the bar stays on its supports.
        _hit = false;
        _hitHandled = true;
        return;
    }
    setOdeGeomEnabled(_capsule, true);
    setOdeBodyEnabled(_body, true);
    // Contacts under the bar rule from now on, and the horse's fore and hind rays pass through.
    odeGeomSetFlags(_capsule, ODE_WATER);
    setOdeBodyLinearVelocity(_body, ePoint3(0.0f, 0.0f, 0.0f));
    setOdeBodyAngularVelocity(_body, ePoint3(0.0f, 0.0f, 0.0f));
    setOdeBodyGravity(_body, true);
    ePoint3 force = _horse->getBodyVelocity() * (30.0f * mass / frames);
    // A tenth of the horse's offset along the bar from its centre: a hit near an end turns the bar.
    const ePoint3 centre = getOdeBodyPosition(_body);
    ePoint3 axis = getOdeBodyRotation(_body).rotate(ePoint3(1.0f, 0.0f, 0.0f));
    ePoint3 offset = _horse->getBodyPosition() - centre;
    ePoint3 at = centre + axis * (0.1f * offset.dot(axis));
    addOdeBodyForceAtPosition(_body, force, at);
    _fallTimer = 0.0f;
    _hit = true;
    _hitHandled = true;
}

void eBelka::beforeStep(float frames, eOdeWorldBase*) {
    if (!_body)
        return;
    setOdeBodyCylinderMassAlongX(_body, mass, BAR_RADIUS, _barLength - 10.0f);
    if (!_hit) {
        setOdeBodyLinearVelocity(_body, ePoint3(0.0f, 0.0f, 0.0f));
        setOdeBodyAngularVelocity(_body, ePoint3(0.0f, 0.0f, 0.0f));
        setOdeGeomEnabled(_capsule, false);
        setOdeBodyEnabled(_body, false);
        return;
    }
    if (!_hitHandled) {
        handleHit(frames);
        if (!_hit)
            return;
    }
    ePoint3 v = getOdeBodyVelocity(_body);
    float speed = v.length();
    if (speed > MAX_SPEED) {
        setOdeBodyLinearVelocity(_body, ePoint3(0.0f, 0.0f, 0.0f));
        speed = 0.0f;
    }
    if (speed > 0.0f)
        addOdeBodyForce(_body, v * (-DRAG * speed));
    ePoint3 w = getOdeBodyAngularVelocity(_body);
    if (w.length() > MAX_SPIN) {
        setOdeBodyAngularVelocity(_body, ePoint3(0.0f, 0.0f, 0.0f));
        w = ePoint3(0.0f, 0.0f, 0.0f);
    }
    addOdeBodyTorque(_body, w * -SPIN_DAMPING);
    _fallTimer += frames;
    if (_fallTimer > REST_FRAMES) {
        setOdeBodyEnabled(_body, false);
        setOdeGeomEnabled(_capsule, false);
        _hit = false;
    }
    if (_fallTimer > THIN_FRAMES)
        setOdeCapsuleSize(_capsule, THIN_RADIUS, _barLength - 10.0f);
    if ((theOdeWorld().touch[GEOM_ID] & ODE_SOLID) && !_groundReported) {
        std::fputs("hitGroundhitGroundhitGroundhitGroundhitGroundhitGround ", stdout);
        std::fflush(stdout);
        _groundReported = true;
        if (owner())
            sendMsg(owner(), "hitGround");
    }
}

void eBelka::afterStep(float, eOdeWorldBase*) {
    Actor* actor = owner();
    if (!_body || !actor)
        return;
    const eSRP body(1.0f, getOdeBodyRotation(_body), getOdeBodyPosition(_body));
    eSRP local = body.mulInverse(parentWorldSRP(actor));
    local.scale = actor->getLocalSRP().scale;
    actor->setSRP(local);
    eSRP world = actor->getWorldSRP();
    world.position = body.position;
    world.rotation = body.rotation;
    actor->setWorldSRP(world);
}
