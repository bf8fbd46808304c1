/*
 * Simulates a chain of bones as bodies in a physics world of its own and copies the result back to
 * the bones. begin collects the bones, records their rest poses and builds the bodies; update then
 * moves the owner along in sub-steps, where beforeStep places the anchor and collider and applies
 * forces, and afterStep writes the bones behind the first. _previousSRP, the owner's pose at the
 * last update or restart, feeds both the interpolation and the jump tests. _anchor is null until
 * build has run, and restarting and updating do nothing to the chain without it.
 */
#include "gadgets/hero/tail.h"

#include "engine/app/application.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/ode_tri_meshes.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "lang/math/euler.h"
#include "lang/math/geometry.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdio>

namespace {

int tailMeta(eObject* object, eMsg* msg);
int tailExampleMeta(eObject* object, eMsg* msg) {
    return eTail::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eTail, ePhysicable, eCreate<eTail>, tailMeta);
E_TABLE_CLASS_RECORD(eTailExample, eTail, eCreate<eTailExample>, tailExampleMeta);

namespace {

constexpr float HALF_PI = 1.5707964f;
constexpr float TELEPORT_FRAME = 500.0f;
constexpr float TELEPORT_SUB_STEP = 200.0f;

int tailMeta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("firstBoneName", propertyOffset(&eTail::firstBoneName), "Undefined bone First");
        e->enumStringProp("lastBoneName", propertyOffset(&eTail::lastBoneName), "Undefined bone Last");
        enumNativeMethod<eTail>(e, "restartTailAndAss", &eTail::restartTailAndAss, ST_VOID, {});
        enumNativeMethod<eTail>(e, "copyInitialToTransforms", &eTail::copyInitialToTransforms, ST_VOID, {});
    }
    return ePhysicable::typeInfo.handler()(object, msg);
}

// The engine's Euler angles (y, x, z, negated) of a rotation, as angles about x, y and z.
ePoint3 eulerOf(const eQuat& q) {
    eEuler angles{0.0f, 0.0f, 0.0f, EULER_ORDER_YXZ_NEGATED};
    eulerFromMatrix(angles, eMatrix4::fromQuat(q));
    return ePoint3(angles.a1, angles.a0, angles.a2);
}

eTransform* findBone(Actor* owner, const eString& name) {
    eNode* node = findNodeByNameAndType(owner, name, &eTransform::typeInfo);
    return static_cast<eTransform*>(node);
}

float signOf(float v) {
    if (std::fabs(v) < 0.001f)
        return 0.0f;
    return v < 0.0f ? -1.0f : 1.0f;
}

} // namespace

eTail::~eTail() = default;

float eTail::segmentMass(int i) {
    // Bone 1 gets 1.4 and bone 14, the last that begin accepts, 0.1; bone 15 would get 0.
    return i == 0 ? 10.0f : 1.5f - 0.1f * float(i);
}

float eTail::segmentRadius(int i) {
    // Radii run 2.5, 2.75, 3, then jump to 7 and grow by 1 until they stay at 10 from segment 6.
    if (i < 3)
        return 2.5f + 0.25f * float(i);
    return std::fmin(float(i) + 4.0f, 10.0f);
}

bool eTail::isInView(const ePoint3& p, const ePlane sides[4], float degradationDistance) {
    // View z is negative ahead of the observer. A degradation distance of 2000 accepts z between
    // -3024 and 100, and each plane allows 300 units of slack. The negated tests also reject NaN.
    if (!(p.z < 100.0f && p.z > -(degradationDistance + 1024.0f)))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(sides[i].normal.dot(p) + sides[i].d > -300.0f))
            return false;
    return true;
}

eSRP eTail::boneSRP(eTransform* bone) {
    return getSRPToActor(bone);
}

eSRP eTail::ownerSRP() const {
    return owner() ? owner()->getLocalSRP() : eSRP::identity();
}

eTail::ColliderShape eTail::colliderShape() const {
    return {37.8f, 48.0f, "zad", ePoint3(0.0f, 50.0f, 0.0f), ePoint3(1.0f, 0.0f, 0.0f), false};
}

void eTail::fillSegmentTables() {
    int n = boneCount();
    _masses.assign(n, 0.0f);
    _radii.assign(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        _masses[i] = segmentMass(i);
        _radii[i] = segmentRadius(i);
    }
}

void eTail::findColliderBone() {
    _colliderBone = owner() ? findBone(owner(), eString("tail")) : nullptr;
}

Actor* eTail::begin(Actor* owner, State* state) {
    Actor* result = ePhysicable::begin(owner, state);
    eTransform* first = findBone(owner, firstBoneName);
    if (!first)
        errorf("xform '%s' not found.", firstBoneName.c_str());
    eTransform* last = findBone(owner, lastBoneName);
    if (!last)
        errorf("xform '%s' not found.", lastBoneName.c_str());
    // drive and afterStep write these bones themselves, so each bone of the chain gives up its SRP
    // controller.
    first->setSRPCtrl(nullptr);
    last->setSRPCtrl(nullptr);
    _bones.clear();
    // Only first children are followed, so the last bone has to lie on that line; giving the same
    // name twice makes a chain of one.
    for (eTransform* bone = first;;) {
        _bones.push_back(bone);
        if (bone->getName() == lastBoneName)
            break;
        eTransform* next = nullptr;
        if (bone->childCount() > 0 && bone->child(0)->isKindOf(&eTransform::typeInfo))
            next = static_cast<eTransform*>(bone->child(0));
        // Segment masses reach 0 at the sixteenth bone.
        if (!next || _bones.size() >= 15)
            errorf("xform '%s' is not down the first children of '%s'.", lastBoneName.c_str(),
                   firstBoneName.c_str());
        next->setSRPCtrl(nullptr);
        bone = next;
    }
    _rumpRotation = _initialRumpRotation = first->getLocalSRP().rotation;
    if (isOdeVerbose()) {
        std::printf("number bones %d\n", boneCount());
        for (eTransform* bone : _bones)
            std::printf("  %s\n", bone->getName().c_str());
    }
    eSRP ownerInverse = ownerSRP().inverse();
    for (eTransform* bone : _bones) {
        // Stored relative to the owner, so restartTail can multiply by the owner's present pose.
        // begin only appends to these lists, so end must run between two begins.
        _initialSRPs.push_back(boneSRP(bone) * ownerInverse);
        _initialPositions.push_back(bone->getLocalSRP().position);
        _initialRotations.push_back(bone->getLocalSRP().rotation);
    }
    findColliderBone();
    build();
    return result;
}

void eTail::build() {
    _world.addPhysicable(this);
    theOdeWorld().addSubWorld(&_world);
    setOdeWorldErpCfm(_world, 0.8f, 0.01f);
    _anchor = createOdeBody(_world);
    setOdeBodyGravity(_anchor, false);
    setOdeBodyAutoDisable(_anchor, false);
    setOdeBodySphereMass(_anchor, 100.0f, 150.0f);
    setOdeBodyPosition(_anchor, ownerSRP().position);
    fillSegmentTables();
    char name[32];
    for (int i = 0; i < boneCount(); ++i) {
        dxBody* body = createOdeBody(_world);
        // Segment 0 gets no gravity because drive places it on the first bone.
        setOdeBodyGravity(body, i != 0);
        setOdeBodyAutoDisable(body, false);
        setOdeBodySphereMass(body, _masses[i], 10.0f);
        dxGeom* sphere = createOdeSphere(_world.space(), _radii[i]);
        // Category 1 colliding with all but category 1: segments pass through one another and meet
        // the capsule only once placeCollider gives it category 2.
        setOdeGeomBits(sphere, 1, ~1u);
        std::snprintf(name, sizeof name, "tailGeomX[%i]", i);
        _world.registerGeom(body, sphere, name);
        _bodies.push_back(body);
        _spheres.push_back(sphere);
        if (i + 1 < boneCount())
            _joints.push_back(createOdeBallJoint(_world));
    }
    buildCollider();
}

void eTail::buildCollider() {
    ColliderShape shape = colliderShape();
    _collider = createOdeCapsule(_world.space(), shape.radius, shape.length);
    // Hung on the anchor, which beforeStep sets to the owner's pose, so the geom offset is
    // measured in the owner's frame.
    _world.registerGeom(_anchor, _collider, shape.name);
    setOdeGeomOffset(_collider, ePoint3(0.0f, 0.0f, 0.0f), eQuat::identity());
    setOdeGeomBits(_collider, 1, ~1u);
}

void eTail::resetColliderBits() {
    if (_collider)
        setOdeGeomBits(_collider, 1, ~1u);
}

void eTail::placeCollider() {
    if (!_collider || !_colliderBone)
        return;
    ColliderShape shape = colliderShape();
    eSRP relative = boneSRP(_colliderBone) * ownerSRP().inverse();
    ePoint3 position = relative.position + relative.rotation.rotate(shape.offset);
    // An ODE capsule lies along its local z, so a quarter turn about x lays it along the bone's y,
    // and one about y lays it along x.
    eQuat rotation = eQuat::fromAxisAngle(shape.turnAxis, HALF_PI) * relative.rotation;
    setOdeGeomOffset(_collider, position, rotation);
    // Category 2 passes the segments' mask ~1, so from here on the capsule pushes them.
    if (_running || shape.alwaysPushes)
        setOdeGeomBits(_collider, 2, ~2u);
}

void eTail::end(Actor* owner, State* state) {
    if (_anchor) {
        _world.removePhysicable(this);
        theOdeWorld().removeSubWorld(&_world);
    }
    // The world took its bodies, geoms and joints with it.
    _anchor = nullptr;
    _collider = nullptr;
    _bodies.clear();
    _spheres.clear();
    _joints.clear();
    _bones.clear();
    _initialSRPs.clear();
    _initialPositions.clear();
    _initialRotations.clear();
    ePhysicable::end(owner, state);
}

void eTail::copyInitialToTransforms() {
    for (int i = 0; i < boneCount(); ++i) {
        eSRP srp = _bones[i]->getLocalSRP();
        srp.rotation = _initialRotations[i];
        srp.position = _initialPositions[i];
        _bones[i]->setSRP(srp);
    }
}

void eTail::restartTail() {
    if (isOdeVerbose())
        std::printf(
            "tailRestarttailRestarttailRestarttailRestarttailRestarttailRestarttailRestarttailRestart\n");
    eSRP owner = ownerSRP();
    for (int i = 0; i < boneCount(); ++i) {
        eSRP world = _initialSRPs[i] * owner;
        copyInitialToTransforms();
        placeOdeBody(_bodies[i], world.position, world.rotation);
    }
    for (int i = 1; i < boneCount(); ++i) {
        // The bodies must be placed before this loop, since ODE stores the ball anchor relative to
        // where both bodies stand; each pivot sits at the later body's position.
        attachOdeJoint(_joints[i - 1], _bodies[i - 1], _bodies[i]);
        setOdeBallAnchor(_joints[i - 1], getOdeBodyPosition(_bodies[i]));
    }
    _rumpRotation = _initialRumpRotation;
    _rumpAngularVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    resetColliderBits();
}

void eTail::restartTailAndAss() {
    if (!_anchor)
        return;
    eSRP owner = ownerSRP();
    placeOdeBody(_anchor, owner.position, owner.rotation);
    restartTail();
    _gustTimer = 0.0f;
    _previousSRP = owner;
}

void eTail::restart() {
    ePhysicable::restart();
    restartTailAndAss();
    _running = false;
    _hidden = false;
    _previousSRP = ownerSRP();
}

bool eTail::ownerVisible() const {
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!observer || !owner())
        return true;
    // The observer looks along its forward vector with up as +y and the view's z pointing back.
    ePoint3 forward = observer->getForward().normalized();
    ePoint3 up = observer->getUp().normalized();
    ePoint3 right = forward.cross(up).normalized();
    ePoint3 d = owner()->getLocalSRP().position - observer->getPosition();
    ePoint3 view(d.dot(right), d.dot(up), -d.dot(forward));
    const ePlane sides[4] = {observer->getPlane(eObserver::BOTTOM), observer->getPlane(eObserver::TOP),
                             observer->getPlane(eObserver::LEFT), observer->getPlane(eObserver::RIGHT)};
    return isInView(view, sides, owner()->getDegradationDist());
}

void eTail::update(eAnimate* animation) {
    ePhysicable::update(animation);
    if (!_anchor)
        return;
    eScene* scene = eScene::current();
    // The step counts frames of a thirtieth of a second; a missing or zero step counts as one
    // frame.
    float step = scene && scene->step > 0.0f ? scene->step : 1.0f;
    int n = odeSubStepCount(step / 30.0f);
    if (!ownerVisible()) {
        // The flag makes the first visible update restart the chain instead of simulating across
        // the gap.
        _hidden = true;
        copyInitialToTransforms();
        return;
    }
    eSRP current = ownerSRP();
    if (_hidden) {
        _hidden = false;
        _running = false;
        _previousSRP = current;
        restartTailAndAss();
        return;
    }
    if ((current.position - _previousSRP.position).length() > TELEPORT_FRAME) {
        _previousSRP = current;
        restartTailAndAss();
        return;
    }
    odeMemBegin();
    // The owner is really moved for each sub-step because beforeStep reads its pose: with n = 4 it
    // stands at 0.25, 0.5, 0.75 and 1 of the way. A return added in this loop would leave
    // odeMemBegin unpaired.
    for (int k = 1; k <= n; ++k) {
        float t = float(k) / float(n);
        eSRP srp = owner()->getLocalSRP();
        srp.position = _previousSRP.position + (current.position - _previousSRP.position) * t;
        srp.rotation = quatSlerp(_previousSRP.rotation, current.rotation, t);
        owner()->setSRP(srp);
        _world.subStep(step / 30.0f, n);
    }
    odeMemEnd();
    // The last interpolation step may round away from where the owner stands.
    owner()->setSRP(current);
    _previousSRP = current;
}

void eTail::beforeStep(float frames, eOdeWorldBase* world) {
    if (world != &_world) {
        std::printf("rerturn ogonLoads \n");
        return;
    }
    eSRP owner = ownerSRP();
    // _previousSRP does not advance with the sub-steps, so this is the distance since the last
    // update or restart. A move of 300 passes the 500 test in update yet resets the chain here
    // once more than 200 is covered.
    if ((owner.position - _previousSRP.position).length() > TELEPORT_SUB_STEP) {
        restartTailAndAss();
        return;
    }
    _gustTimer += frames;
    float r = randFloat();
    // The limit is drawn anew on each call: r = 0.5 gives 400 frames. The timer clears even when
    // the owner moves 10 or more per frame and the gust is skipped.
    if (_gustTimer > r * 500.0f + 150.0f) {
        eScene* scene = eScene::current();
        float step = scene && scene->step > 0.0f ? scene->step : 1.0f;
        if ((owner.position - _previousSRP.position).length() / step < 10.0f)
            applyGust(frames);
        _gustTimer = 0.0f;
    }
    // The anchor goes first because it carries the collider. _running is raised last, so the first
    // step after restart has neither drive torques nor, for eTail, a pushing capsule.
    placeOdeBody(_anchor, owner.position, owner.rotation);
    drive(frames);
    placeCollider();
    _running = true;
}

void eTail::drive(float f) {
    if (!_running || _bodies.empty())
        return;
    eSRP first = boneSRP(_bones[0]);
    placeOdeBody(_bodies[0], first.position, first.rotation);
    for (int i = 1; i < boneCount(); ++i) {
        dxBody* body = _bodies[i];
        addOdeBodyRelativeTorque(body,
                                 odeBodyVectorFromWorld(body, getOdeBodyAngularVelocity(body)) * -2000.0f);
        // The rotation between neighbours yields torques that grow with the bend. f must not be
        // zero, as the last term divides by it.
        ePoint3 e = eulerOf(getOdeBodyRotation(_bodies[i - 1]) * getOdeBodyRotation(body).inverse());
        addOdeBodyRelativeTorque(body, ePoint3(1e4f * e.x, 0.0f, 0.0f));
        addOdeBodyRelativeTorque(body, ePoint3(0.0f, 1e4f * e.y, 1e4f * e.z));
        addOdeBodyRelativeTorque(body, e * (1000.0f / f));
        ePoint3 v = getOdeBodyVelocity(body);
        float speed = v.length();
        // Drag grows with the square of the speed: 25 at a speed of 100. The test avoids 0 / 0 for
        // a body at rest.
        if (speed > 0.0f)
            addOdeBodyForce(body, v * (-0.0025f * speed * speed / speed));
    }
    if (boneCount() < 2)
        return;
    ePoint3 d = (boneSRP(_bones[1]).position - first.position).normalized();
    ePoint3 b = ownerSRP().rotation.rotate(ePoint3(-1.0f, 0.0f, 0.0f));
    // d, c1 and c2 form a right-angled frame whose first axis points at the second bone; its turn
    // from the first bone's rotation drives the rump's spin.
    ePoint3 c1 = b.cross(d).normalized();
    ePoint3 c2 = d.cross(c1).normalized();
    const float rows[9] = {d.x, d.y, d.z, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z};
    ePoint3 a = eulerOf(eQuat::fromMatrix(rows) * first.rotation.inverse());
    _rumpAngularVelocity += ePoint3(a.y, a.x, a.z) * (f * 0.02f);
    eQuat spin =
        eQuat(_rumpAngularVelocity.x, _rumpAngularVelocity.y, _rumpAngularVelocity.z, 0.0f) * _rumpRotation;
    float h = f / 2.0f;
    // One Euler step of the quaternion rate, half the angular velocity times the rotation. The
    // step alters the length, hence the normalize after it.
    _rumpRotation = eQuat(_rumpRotation.x + h * spin.x, _rumpRotation.y + h * spin.y,
                          _rumpRotation.z + h * spin.z, _rumpRotation.w + h * spin.w);
    _rumpRotation.normalize();
    // Damping keeps 1 - 0.4 * f of the velocity: 0.8 at f = 0.5. Beyond f = 2.5 the sign would
    // flip.
    _rumpAngularVelocity += _rumpAngularVelocity * (f * -0.4f);
    eSRP local = _bones[0]->getLocalSRP();
    local.rotation = _rumpRotation;
    _bones[0]->setSRP(local);
}

void eTail::applyGust(float f) {
    float x = randFloat() * 2.0f - 1.0f;
    float y = randFloat() * 2.0f - 1.0f;
    float z = randFloat() * 2.0f - 1.0f;
    ePoint3 direction(signOf(x), y, z);
    direction.normalize();
    // Putting x back to its sign keeps the gust mostly along the owner's x axis: (1, 0.5, -0.5)
    // normalises to (0.82, 0.41, -0.41) and becomes (1, 0.41, -0.41), so the target speed can
    // exceed 450.
    direction.x = signOf(direction.x);
    ePoint3 target = ownerSRP().rotation.rotate(direction) * 450.0f;
    for (int i = 0; i < boneCount(); ++i) {
        // Mass times velocity gap times 30 / f is the force that closes the gap in one step of f /
        // 30 seconds, so heavy and light segments are driven to the same speed.
        ePoint3 impulse = (target - getOdeBodyVelocity(_bodies[i])) * (_masses[i] * 30.0f);
        addOdeBodyForce(_bodies[i], impulse / f);
    }
}

void eTail::afterStep(float, eOdeWorldBase*) {
    // Ascending order matters: the parent bone was written just before, so its pose is current
    // when the child is made relative to it. Bone 0 is left out because drive sets it.
    for (int i = 1; i < boneCount(); ++i) {
        eTransform* parent = _bones[i]->getParentTransform();
        eSRP world(1.0f, getOdeBodyRotation(_bodies[i]), getOdeBodyPosition(_bodies[i]));
        eSRP local = parent ? world * boneSRP(parent).inverse() : world;
        eSRP srp = _bones[i]->getLocalSRP();
        srp.position = local.position;
        srp.rotation = local.rotation;
        _bones[i]->setSRP(srp);
    }
}

void eTailExample::findColliderBone() {
    _colliderBone = owner() ? findBone(owner(), eString("BO_NeckC")) : nullptr;
}

eTail::ColliderShape eTailExample::colliderShape() const {
    // The final true lets this capsule push from the first placeCollider, without waiting for
    // _running.
    return {25.0f, 70.0f, "szyja", ePoint3(-30.0f, 10.0f, 0.0f), ePoint3(0.0f, 1.0f, 0.0f), true};
}
