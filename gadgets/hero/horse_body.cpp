// The horse's rigid body: its construction, the probes placed before each collision pass, the
// copy back onto the actor and the placement services.
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_root.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/al_box.h"
#include "engine/world/ode_chassis.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/fore_top.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/horse.h"
#include "gadgets/hero/tail.h"
#include "script/runtime/actor/actor.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float HALF_PI = 1.5707963f;
// The chassis marks itself as horse body to whatever it touches.
constexpr std::uint32_t HORSE_BODY = ODE_WATER;
// A trace hit of either kind counts as water in checkWater.
constexpr std::int32_t WATER_KIND_A = 0x30000009;
constexpr std::int32_t WATER_KIND_B = 0x1000000A;

const ePoint3 UP(0.0f, 0.0f, 1.0f);

// Rows side, back, up from the fore and hind ground points; false when they give no direction.
bool frameFromProbes(const ePoint3& fore, const ePoint3& hind, eQuat& frame) {
    // The back axis runs from the fore point to the hind one, since the horse faces its own
    // negative y. On flat ground, fore (0,-80,0) and hind (0,100,0) give back (0,1,0), side
    // (1,0,0) and up (0,0,1), which is the identity. On failure the frame is left untouched, so
    // callers fill it with a fallback first.
    ePoint3 back = hind - fore;
    if (!back.normalizeChecked())
        return false;
    ePoint3 side = back.cross(UP);
    // A vertical line between the points is parallel to UP, so the cross product vanishes and no
    // side can be told.
    if (!side.normalizeChecked())
        return false;
    ePoint3 up = side.cross(back).normalized();
    const float m[9] = {side.x, side.y, side.z, back.x, back.y, back.z, up.x, up.y, up.z};
    frame = eQuat::fromMatrix(m);
    return true;
}

} // namespace

// Without a body the three public getters give neutral values, so they can be called before the
// body is built.
ePoint3 eOde_horse::getBodyVelocity() const {
    return _horseChassisBody ? getOdeBodyVelocity(_horseChassisBody) : ePoint3{};
}

ePoint3 eOde_horse::getBodyPosition() const {
    return _horseChassisBody ? getOdeBodyPosition(_horseChassisBody) : ePoint3{};
}

eQuat eOde_horse::getBodyRotation() const {
    return _horseChassisBody ? getOdeBodyRotation(_horseChassisBody) : eQuat::identity();
}

// Unlike getBodyRotation this takes the body for granted, as does localVelocity; callers must know
// that it exists.
eQuat eOde_horse::bodyQuat() const {
    return getOdeBodyRotation(_horseChassisBody);
}

ePoint3 eOde_horse::localVelocity() const {
    // The inverse rotation brings the world velocity into the horse's own axes, where forward
    // motion shows as a negative y.
    return bodyQuat().inverse().rotate(getOdeBodyVelocity(_horseChassisBody));
}

void eOde_horse::setCategory(dxGeom* geom, std::uint32_t bits) {
    // Each horse gets its own pair of category bits, and its mask leaves out just the bits it
    // carries, so two shapes of one horse do not collide with each other. For horse 1 and bits 2
    // the category is 8 and the mask is all bits but 8. The index must stay below 16, as a shift
    // by 32 or more is undefined.
    std::uint32_t category = bits << (2 * horseIndex);
    setOdeGeomBits(geom, category, ~category);
}

// Builds the horse's space, its body and the shapes and rays tied to it, then hands the body back.
// The kick shape and the foal shapes go into auxSpace instead of the horse's own space. kickTarget
// and isHero decide which optional shapes exist, so both must be set before the call.
dxBody* eOde_horse::buildOdeBodies(eOdeWorldBase& world, dxSpace* worldSpace, dxSpace* auxSpace) {
    _space = createOdeSpace(worldSpace);
    dxBody* body = createOdeBody(world);
    setOdeBodyGravity(body, false);
    // ODE would otherwise put a resting body to sleep, and it would stop taking part in the steps.
    setOdeBodyAutoDisable(body, false);
    inertiaX = inertiaY = 833333.3f;
    inertiaZ = 1500000.0f;
    setOdeBodyMassDiagonal(body, 100.0f, ePoint3(inertiaX, inertiaY, inertiaZ));

    // A shape attached to the body at an offset, tagged and registered. (The library's offsets
    // replace its deprecated geom transforms; the shape carries the id and flags itself.)
    auto held = [&](dxGeom* shape, const ePoint3& at, const eQuat& rotation, int kind, std::uint32_t flags,
                    const char* name) {
        // The id is also the slot under which contacts are read back later through world.nearest
        // and world.touch, so the reading side must use the same geomId.
        odeGeomSetId(shape, geomId(kind));
        setCategory(shape, 2);
        odeGeomSetFlags(shape, flags);
        world.registerGeom(body, shape, name);
        // The offset is relative to the body, so it is set once registerGeom has been given both
        // body and shape.
        setOdeGeomOffset(shape, at, rotation);
        return shape;
    };
    // Heights are counted from the actor's origin at the hooves, and the body's origin lies
    // bodyHeight above that, hence the subtraction. The box is 150 tall and centred at 126, so it
    // spans 51 to 201 above the hooves.
    _boxTransform =
        held(createOdeBox(_space, ePoint3(84.0f, 235.0f, 150.0f)), ePoint3(0.0f, 12.0f, 126.0f - bodyHeight),
             eQuat::identity(), REST, HORSE_BODY, "geomBoxTrans");
    _headTransform =
        held(createOdeCapsule(_space, 42.0f, 108.0f), ePoint3(0.0f, -108.0f, 147.0f - bodyHeight),
             eQuat::identity(), REST, HORSE_BODY, "tGeomCylHead");
    if (kickTarget) {
        // The zero offset is a placeholder; placeKickGeom sets the real one from the neck bone
        // straight after.
        _kickTransform = held(createOdeCapsule(auxSpace, 50.0f, 60.0f), ePoint3(), eQuat::identity(), HEAD,
                              ODE_NO_RESPONSE, "kickGeomOwn");
        placeKickGeom();
    }
    // The shared obstacle geoms: the first horse builds them, the others find them built.
    theHorseObstacles().buildGeoms(world);
    _foalGeoms.clear();
    if (isHero) {
        char name[32];
        for (std::size_t i = 0; i < theHorseFoals().size(); ++i) {
            dxGeom* foal = createOdeCapsule(auxSpace, 100.0f, 200.0f);
            odeGeomSetId(foal, 0);
            // With no category bits but a full mask, the foal shapes ignore one another and still
            // meet shapes that do carry a category.
            setOdeGeomBits(foal, 0, ~0u);
            odeGeomSetFlags(foal, ODE_HURT);
            std::snprintf(name, sizeof name, "geomFoal[%i]", int(i));
            world.registerGeom(nullptr, foal, name);
            // One shape is stored per foal in list order, even for a null foal, because
            // placeFoalGeoms pairs the two lists by index.
            _foalGeoms.push_back(foal);
        }
    }

    // The names and kinds run in parallel, and their order must match the Probe values that index
    // _rays elsewhere.
    static const char* const RAY_NAMES[PROBE_COUNT] = {"rayFront", "rayAhead", "rayFore", "rayHind"};
    static const int RAY_KINDS[PROBE_COUNT] = {RAY_FRONT, RAY_AHEAD, RAY_FORE, RAY_HIND};
    for (int i = 0; i < PROBE_COUNT; ++i) {
        dxGeom* ray = createOdeRay(_space, 300.0f);
        setOdeRayLength(ray, 300.0f);
        odeGeomSetId(ray, geomId(RAY_KINDS[i]));
        setCategory(ray, 2);
        world.registerGeom(body, ray, RAY_NAMES[i]);
        _rays[i] = ray;
    }
    if (isHero) {
        _avatarTransform =
            held(createOdeBox(_space, ePoint3(250.0f, 250.0f, 200.0f)), ePoint3(0.0f, 0.0f, 50.0f),
                 eQuat::identity(), SID_CHECKER, ODE_NO_RESPONSE, "avatarGeom");
        _avatarRay = createOdeRay(_space, 300.0f);
        odeGeomSetId(_avatarRay, geomId(RAY_AVATAR));
        setCategory(_avatarRay, 2);
        world.registerGeom(body, _avatarRay, "avatarRay");
    }
    return body;
}

// Hangs the kick shape ahead of the neck bone. The bone's world placement is turned into the
// actor's space, because a shape offset is relative to what carries it. Without shape, actor or
// bone the offset stays as it was.
void eOde_horse::placeKickGeom() {
    Actor* actor = owner();
    eTransform* neck = _bones[0].pivot;
    if (!_kickTransform || !actor || !neck)
        return;
    const eSRP& actorWorld = actor->getWorldSRP();
    eQuat toActor = actorWorld.rotation.inverse();
    const eSRP& neckWorld = neck->getWorldSRP();
    // Products apply the left factor first: from neck space to the world, then from the world into
    // the actor's space.
    eQuat rel = neckWorld.rotation * toActor;
    ePoint3 at =
        rel.rotate(ePoint3(150.0f, 60.0f, 0.0f)) + toActor.rotate(neckWorld.position - actorWorld.position);
    eQuat rotation = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, HALF_PI) * rel;
    setOdeGeomOffset(_kickTransform, at, rotation);
}

void eOde_horse::placeGroundProbes() {
    if (!_horseChassisBody)
        return;
    eQuat q = bodyQuat();
    ePoint3 p = getOdeBodyPosition(_horseChassisBody);
    // The rays point along the body's own down axis, so they lean with the horse on a slope.
    ePoint3 down = q.rotate(ePoint3(0.0f, 0.0f, -1.0f));
    for (Probe which : {FORE, HIND}) {
        dxGeom* ray = _rays[which];
        // The ray is set in world coordinates. ODE passes a new position of an attached shape on
        // to its body, so a ray still attached would drag the horse along.
        setOdeGeomBody(ray, nullptr);
        setOdeRayLength(ray, 10000.0f);
        // These two distances recur in resetToGround and placeOnCourse, so that the rays and the
        // placement traces sample the same spots under the horse.
        float along = which == FORE ? -80.0f : 100.0f;
        setOdeRay(ray, p + q.rotate(ePoint3(0.0f, along, 50.0f)), down);
    }
}

eQuat eOde_horse::terrainFrame() {
    // Within one drive step the body stands still and the contacts are those of one pass.
    if (_terrainHeld)
        return _terrain;
    // Moving the rays yields no contacts until the next collision pass, so the contacts read below
    // belong to the pass already done.
    placeGroundProbes();
    eOdeWorld& world = theOdeWorld();
    const eOdeNearestContact& fore = world.nearest[geomId(RAY_FORE)];
    const eOdeNearestContact& hind = world.nearest[geomId(RAY_HIND)];
    // A probe that met nothing keeps the frame the last pass gave.
    if (!fore.g1 || !hind.g1)
        return _terrain;
    // Filling a local copy keeps the previous terrain frame when the two points give no direction.
    eQuat frame;
    if (frameFromProbes(ePoint3(fore.pos[0], fore.pos[1], fore.pos[2]),
                        ePoint3(hind.pos[0], hind.pos[1], hind.pos[2]), frame))
        _terrain = frame;
    return _terrain;
}

// Sets up the two forward rays for the next pass and judges isObstacle from the contacts of the
// last one. The body must exist, as it is used unchecked.
void eOde_horse::placeFrontProbes() {
    eQuat q = bodyQuat();
    ePoint3 p = getOdeBodyPosition(_horseChassisBody);
    ePoint3 local = localVelocity();
    // The front ray grows with speed but is at least 300, shrinks to 200 near a jump and is capped
    // by the next obstacle's zone. At a forward speed of 600 with a zone end of 400 it is cut to
    // 340, plus the 25 added below.
    float reach = std::max(std::fabs(local.y), 300.0f);
    if (course.isJumpZone || course.approaching)
        reach = 200.0f;
    float zoneEnd = nextObstacleZoneEnd();
    reach = std::min(reach, zoneEnd < 0.0f ? 850.0f : 0.85f * zoneEnd);
    ePoint3 forward = q.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    dxGeom* front = _rays[FRONT];
    setOdeGeomBody(front, nullptr);
    setOdeRayLength(front, reach + 25.0f);
    setOdeRay(front, p + q.rotate(ePoint3(0.0f, -125.0f, 50.0f)), forward);

    isObstacle = wallAheadTest();
    eOdeWorld& world = theOdeWorld();
    std::uint32_t touch = world.touch[geomId(RAY_FRONT)];
    const float* at = world.nearest[geomId(RAY_FRONT)].pos;
    // A hurting shape stops counting as a wall once the forward speed passes 300.
    if ((touch & ODE_HURT) && std::fabs(local.y) / 30.0f > 10.0f)
        isObstacle = false;
    // Another horse counts as a wall only within 400 of the body's origin.
    if ((touch & HORSE_BODY) && (ePoint3(at[0], at[1], at[2]) - p).length() > 400.0f)
        isObstacle = false;

    // This ray keeps a fixed length of 2000 and starts 50 higher than the front one; the course
    // code looks for obstacles with it.
    dxGeom* ahead = _rays[AHEAD];
    setOdeGeomBody(ahead, nullptr);
    setOdeRayLength(ahead, 2000.0f);
    setOdeRay(ahead, p + q.rotate(ePoint3(0.0f, -125.0f, 100.0f)), forward);
}

// Copies the body onto the actor after a step of the main world. Steps of other worlds, an
// inactive horse and a running rtc leave the actor alone.
void eOde_horse::afterStep(float, eOdeWorldBase* world) {
    Actor* actor = owner();
    if (!isActive || rtcRunning || world != &theOdeWorld() || !actor || !_horseChassisBody)
        return;
    // The height is taken off along the body's own axis, so on a slope the actor's origin stays
    // under the tilted body.
    eQuat q = bodyQuat();
    actor->placeAt(getOdeBodyPosition(_horseChassisBody) + q.rotate(ePoint3(0.0f, 0.0f, -bodyHeight)), q);
}

ePoint3 eOde_horse::groundPointAt(const ePoint3& position) {
    // When the trace finds nothing below but a hit of kind 0 above, the start point is taken to
    // lie under the surface, and the upper hit serves as the ground.
    eHistory::TraceResult trace = history->traceGroundAndCeiling(position, nullptr);
    if (trace.groundKind == -1 && trace.ceilKind == 0)
        return trace.ceilPoint;
    return trace.groundPoint;
}

float eOde_horse::groundHeightAt(const ePoint3& position) {
    return groundPointAt(position).z;
}

void eOde_horse::reseatProps() {
    if (tailGadget)
        tailGadget->restartTailAndAss();
    if (foreTopGadget)
        foreTopGadget->restartForeTop();
}

// Moves horse and actor to a spot without carrying over any motion. The given height only picks
// where the trace starts, 100 above it; the final height comes from the ground.
void eOde_horse::setPosP(ePoint3 p) {
    Actor* actor = owner();
    if (!actor || !_horseChassisBody)
        return;
    const ePoint3 centre(p.x, p.y, p.z + 100.0f);
    // The box moves before the trace, an order that resetToGround, placeOnCourse and checkWater
    // keep too.
    if (eALBox* box = actor->getALBox())
        box->setCenter(centre);
    float ground = groundHeightAt(centre);
    setOdeBodyPosition(_horseChassisBody, ePoint3(p.x, p.y, ground + bodyHeight));
    setOdeBodyLinearVelocity(_horseChassisBody, ePoint3());
    ePoint3 at(p.x, p.y, ground);
    actor->placeAt(at, actor->getLocalSRP().rotation);
    // The previous position is overwritten as well, so the move does not read as speed to code
    // that compares the two, as foalNearby does for foals.
    eSRP previous = actor->getPrevWorldSRP();
    previous.position = at;
    actor->setPrevWorldSRP(previous);
    placeGroundProbes();
    reseatProps();
    settled = false;
    previousVelocity = ePoint3();
}

void eOde_horse::setRotQ(eQuat r) {
    Actor* actor = owner();
    if (!actor || !_horseChassisBody)
        return;
    setOdeBodyRotation(_horseChassisBody, r);
    setOdeBodyAngularVelocity(_horseChassisBody, ePoint3());
    // The actor must have the new rotation before resetToGround, which reads its heading from the
    // actor.
    actor->placeAt(actor->getLocalSRP().position, r);
    reseatProps();
    placeGroundProbes();
    resetToGround();
}

void eOde_horse::resetToGround() {
    Actor* actor = owner();
    if (!actor || !_horseChassisBody || !history)
        return;
    eQuat r = actor->getLocalSRP().rotation;
    ePoint3 p = actor->getLocalSRP().position;
    if (eALBox* box = actor->getALBox())
        box->setCenter(p);
    eHistory::TraceResult centre = history->traceGroundAndCeiling(p, nullptr);
    if (centre.groundKind == -1 && centre.ceilKind == -1) {
        // Nothing above or below: the trace's far end is no ground, so the horse stays as placed.
        placeOdeBody(_horseChassisBody, p + ePoint3(0.0f, 0.0f, bodyHeight), r);
        _terrain = r;
        placeGroundProbes();
        return;
    }
    // The height is settled first, so the fore and hind traces below start about 100 above the
    // ground and not above the old height.
    p.z = groundHeightAt(p);
    ePoint3 fore = groundPointAt(p + r.rotate(ePoint3(0.0f, -80.0f, 100.0f)));
    ePoint3 hind = groundPointAt(p + r.rotate(ePoint3(0.0f, 100.0f, 100.0f)));
    ePoint3 middle = (fore + hind) * 0.5f;
    // Without both ground points the horse keeps its own heading.
    eQuat frame = r;
    frameFromProbes(fore, hind, frame);
    actor->placeAt(middle, frame);
    eSRP previous = actor->getPrevWorldSRP();
    previous.position = middle;
    actor->setPrevWorldSRP(previous);
    placeOdeBody(_horseChassisBody, middle + ePoint3(0.0f, 0.0f, bodyHeight), frame);
    // Seeds the fallback that terrainFrame returns while the probes have no contacts yet.
    _terrain = frame;
    placeGroundProbes();
}

// Puts the horse at parameter t of the course, facing along the tangent and tilted to the ground,
// and stores the point and direction in the course state.
void eOde_horse::placeOnCourse(float t) {
    Actor* actor = owner();
    if (!courseSpline || !actor || !_horseChassisBody)
        return;
    course.courseParam = t;
    course.courseDirection = courseSpline->getLocalTangent(t).normalized();
    course.coursePoint = courseSpline->getLocalPoint(t);
    eQuat facing = eQuat::lookAlong(course.courseDirection);
    if (eALBox* box = actor->getALBox())
        box->setCenter(course.coursePoint);
    ePoint3 p = course.coursePoint;
    p.z = groundHeightAt(p);
    ePoint3 fore = groundPointAt(p + facing.rotate(ePoint3(0.0f, -80.0f, 100.0f)));
    ePoint3 hind = groundPointAt(p + facing.rotate(ePoint3(0.0f, 100.0f, 100.0f)));
    ePoint3 middle = (fore + hind) * 0.5f;
    eQuat frame = facing;
    frameFromProbes(fore, hind, frame);
    actor->placeAt(middle, frame);
    // The ground hold lifts the body once the horse has settled.
    placeOdeBody(_horseChassisBody, middle, frame);
}

void eOde_horse::checkWater() {
    Actor* actor = owner();
    if (!actor || !history)
        return;
    ePoint3 at = actor->getLocalSRP().position;
    eALBox* box = actor->getALBox();
    if (box)
        box->setCenter(at);
    eHistory::TraceResult trace = history->traceGroundAndCeiling(at, nullptr);
    auto isWater = [](std::int32_t kind) { return kind == WATER_KIND_A || kind == WATER_KIND_B; };
    bool water = isWater(trace.ceilKind) || isWater(trace.groundKind);
    // The script hears only about changes, so standing in water does not repeat the message.
    if (water != inWater) {
        inWater = water;
        sendMsg(actor, water ? "intoWater" : "outWater");
    }
    // The trace used the local position; this puts the box back at the actor's world position.
    if (box)
        box->setCenter(actor->getWorldSRP().position);
}

void eOde_horse::placeFoalGeoms() {
    const std::vector<Actor*>& foals = theHorseFoals();
    // The foals' effect depends on the horse's speed: with maxVelFactor 1, a speed of 9 makes them
    // slow it and a speed of 10 makes them hurt.
    std::uint32_t flags = _maxVelocityXY < 10.0f * maxVelFactor ? ODE_SWAMP_SLOW : ODE_HURT;
    for (std::size_t i = 0; i < _foalGeoms.size() && i < foals.size(); ++i) {
        dxGeom* geom = _foalGeoms[i];
        Actor* foal = foals[i];
        bool shown = foal && foal->isEnabled() && foal->isVisible();
        // A missing, disabled or hidden foal gets its shape switched off, so nothing touches an
        // unseen body.
        setOdeGeomEnabled(geom, shown);
        if (!foal)
            continue;
        const eSRP& srp = foal->getWorldSRP();
        placeOdeGeom(geom, srp.position + ePoint3(0.0f, 0.0f, 100.0f), srp.rotation);
        odeGeomSetFlags(geom, flags);
    }
}

// Looks for a foal less than 350 away on the ground plane that moves more than 7 per frame, and
// returns the first match, not the fastest. With a step of 2, a foal that moved 16 since its
// previous position gives 8 and counts.
bool eOde_horse::foalNearby(float& speed) const {
    speed = 0.0f;
    eNode* root = currentSceneRoot();
    float step = root && root->isSceneRoot() ? static_cast<eScene*>(root)->step : 0.0f;
    // Without a running scene the step would be zero, and the division below needs a positive one.
    if (step <= 0.0f)
        step = 1.0f;
    if (!owner())
        return false;
    ePoint3 at = owner()->getWorldSRP().position;
    for (Actor* foal : theHorseFoals()) {
        if (!foal)
            continue;
        ePoint3 p = foal->getWorldSRP().position;
        if (std::hypot(p.x - at.x, p.y - at.y) >= 350.0f)
            continue;
        float perFrame = (p - foal->getPrevWorldSRP().position).length() / step;
        if (perFrame > 7.0f) {
            speed = perFrame;
            return true;
        }
    }
    return false;
}

// Unlike foalNearby this ignores the foal's speed and measures in all three dimensions.
bool eOde_horse::foalClose() const {
    if (!owner())
        return false;
    ePoint3 at = owner()->getWorldSRP().position;
    for (Actor* foal : theHorseFoals())
        if (foal && (foal->getWorldSRP().position - at).length() < 350.0f)
            return true;
    return false;
}
