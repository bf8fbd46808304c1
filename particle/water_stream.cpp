/*
 * Simulates a jet of water as a packed array of particles in world space. emitParticle appends a
 * record at the nozzle; stepParticles then moves each one, traces its path against the collision
 * box and either keeps it or removes it. A hit washes the bitmap, spawns an effect from a pool and
 * leaves splashTrigger and splashPosition set in the base stream; advanceRings passes a trigger
 * and a position on to the rings. The constructor needs a current scene, which the factory
 * function checks before building a stream.
 */
#include "particle/water_stream.h"

#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/tex_coord_tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/rules/dirt_pixels.h"
#include "io/file_not_found_exception.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "particle/managed_particle_container.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eWaterStreamEffectGeometry, eParticleGeometry, eCreate<eWaterStreamEffectGeometry>,
                     eGeometry::meta);

namespace {

constexpr const char* GROUP_NAME = "eWaterStreamEffectPrtGroup";
constexpr const char* SPLASH_GROUP_NAME = "streamWaterCirclesGroup";
constexpr const char* BOX_ACTOR_NAME = "+washingAlbox";
constexpr const char* MESH_NAME = "+kolizja / 13 - Default";
constexpr const char* RING_MODEL = "rainDrop.ar";
constexpr int RING_COUNT = 16;
constexpr const char* MATERIAL_NAME = "particle\\textures\\szlauf_woda_01.tga";

struct Pool {
    const char* name;
    int count;
};
// Water in the air, water on the horse, dirt off the horse.
constexpr Pool POOLS[3] = {{"particle//characters//waterTest.ar", 20},
                           {"particle//characters//waterOnHorse.ar", 5},
                           {"particle//characters//dirtOnHorse.ar", 5}};
// These index both POOLS and _containers, so they must stay in the order of the table.
enum { WATER, WATER_ON_HORSE, DIRT_ON_HORSE };

// The node's place in the world from the local transforms above it, whether or not the scene has
// updated them this frame.
eSRP worldOf(eNode* node) {
    eSRP world = eSRP::identity();
    for (eNode* n = node; n; n = n->getParent())
        if (n->isKindOf(&eTransform::typeInfo))
            world = world * static_cast<eTransform*>(n)->getLocalSRP();
    return world;
}

// Rounds down rather than toward zero, so negative coordinates wrap as well: 1.25 gives 0.25 and
// -0.25 gives 0.75.
float fraction(float x) {
    return x - std::floor(x);
}

} // namespace

// Each copy hangs under a transform of its own, so update can overwrite placement and scale
// without touching the transforms inside the model.
void eStreamRings::load(const char* modelName, int count, eGroup* parent) {
    _rings.clear();
    _ages.clear();
    // A model archived as a scene makes its scene current as it loads; the stream's scene stays
    // current, or every later reader of the current scene's clock would read a stopped one.
    eScene* const current = eScene::current();
    eRef<eRefCounter> model;
    try {
        model = theFactory.getUnique(modelName, loadGroupFromFile);
    } catch (const eFileNotFoundException&) {
        // A missing file counts as having no model; other exceptions are not caught here.
        model = nullptr;
    }
    eScene::setCurrent(current);
    if (!model || !model->isKindOf(&eNode::typeInfo))
        return;
    for (int i = 0; i < count; ++i) {
        eCloner cloner;
        eRef<eNode> copy(static_cast<eNode*>(cloner.clone(static_cast<eNode*>(model.get()))));
        eRef<eTransform> ring(new eTransform(eString("waterCircle")));
        ring->attachChild(copy.get());
        ring->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
        if (parent)
            parent->attachChild(ring.get());
        _rings.pushRef(ring);
        _ages.push_back(-1.0f);
    }
    reset();
}

void eStreamRings::update(float time, float elapsed, const ePoint3& position, const eQuat& rotation,
                          bool trigger) {
    // With no rings loaded there is nothing to start, and the modulo by the ring count below would
    // divide by zero.
    if (_rings.isEmpty())
        return;
    // _started lets the first trigger through whatever the clock says. After a ring at time 10, a
    // trigger at 13 is ignored and one at 14 starts the next ring.
    if (trigger && (!_started || time - _lastStart >= MIN_INTERVAL)) {
        _started = true;
        _lastStart = time;
        eTransform* ring = _rings[_next].get();
        // The ring starts at scale 0, but the loop below ages it in this same call, so it already
        // has a size after any step above 0.
        ring->setSRP(eSRP(0.0f, rotation, position));
        ring->setEnabled(true);
        _ages[std::size_t(_next)] = 0.0f;
        // Rings are reused in turn without checking that the next one is idle. Sixteen rings at
        // least 4 frames apart come round after 64 frames, well past a life of 24, as long as time
        // and elapsed advance together.
        _next = (_next + 1) % _rings.count();
    }
    for (int i = 0; i < _rings.count(); ++i) {
        float& age = _ages[std::size_t(i)];
        // A negative age marks an idle ring, which must not age or it would come back to life.
        if (age < 0.0f)
            continue;
        age += elapsed;
        eTransform* ring = _rings[i].get();
        if (age >= RING_LIFE) {
            age = -1.0f;
            ring->setEnabled(false);
            continue;
        }
        eSRP srp = ring->getLocalSRP();
        // Scale follows age in a straight line: 6 frames into a life of 24 it is 0.25. It stays
        // below 1, because the ring is hidden once its age reaches 24.
        srp.scale = age / RING_LIFE;
        ring->setSRP(srp);
    }
}

// _lastStart can keep its old value, since a cleared _started makes the next trigger skip the
// interval test.
void eStreamRings::reset() {
    for (int i = 0; i < _rings.count(); ++i) {
        _rings[i]->setEnabled(false);
        _ages[std::size_t(i)] = -1.0f;
    }
    _next = 0;
    _started = false;
}

eWaterStreamEffectGeometry::eWaterStreamEffectGeometry() = default;

eWaterStreamEffectGeometry::eWaterStreamEffectGeometry(const eWaterStreamEffectGeometry& source,
                                                       eCloner& cloner)
    : eParticleGeometry(source, cloner) {}

eWaterStreamEffectGeometry::~eWaterStreamEffectGeometry() = default;

eObject* eWaterStreamEffectGeometry::clone(eCloner& cloner) {
    return new eWaterStreamEffectGeometry(*this, cloner);
}

void eWaterStreamEffectGeometry::computeLocalBox() {
    const float r = BOUNDING_RADIUS;
    setLocalBox(eBox3(ePoint3(-r, -r, -r), ePoint3(r, r, r)));
}

// The velocity and age arrays run parallel to the base class's position and colour arrays and must
// be sized with them, as one index serves all four. Resizing sets both arrays to zero, and a
// negative n leaves them empty.
void eWaterStreamEffectGeometry::setCapacity(int n) {
    eParticleGeometry::setCapacity(n);
    velocities.assign(std::size_t(std::max(n, 0)), ePoint3(0.0f, 0.0f, 0.0f));
    ages.assign(std::size_t(std::max(n, 0)), 0.0f);
}

// The current scene is used without a test, so it must exist. An owner may be absent: the
// transform's name then simply lacks the owner's part.
eParticleWaterStream::eParticleWaterStream(eWaterStreamEffect& effect) : _effect(effect) {
    eScene* scene = eScene::current();
    Actor* owner = effect.owner();

    _group = new eGroup(eString(GROUP_NAME));
    scene->attachChild(_group.get());
    for (int i = 0; i < 3; ++i) {
        _containers[i] = new eManagedParticleContainer;
        _containers[i]->init(eString(POOLS[i].name), POOLS[i].count, _group.get());
    }

    eNode* nozzle = findNodeByNameAndType(scene, effect.flamerXformName, &eTransform::typeInfo);
    // The owner stands in when no transform has the configured name. If the result is not a group
    // either, the new transform stays without a parent and worldOf returns just its local
    // placement.
    if (!nozzle)
        nozzle = owner;
    eString name("eFireFlamerTransform");
    if (owner)
        name += owner->getFullName();
    _transform = new eTransform(name);
    if (nozzle && nozzle->isKindOf(&eGroup::typeInfo))
        static_cast<eGroup*>(nozzle)->attachChild(_transform.get());

    _boxOwner = findNodeByNameAndType(scene, eString(BOX_ACTOR_NAME), &Actor::typeInfo);
    if (!_boxOwner)
        eErrorf("Actor %s used for collision not found !", BOX_ACTOR_NAME);
    _geometry = new eWaterStreamEffectGeometry;
    _geometry->setName(eString("waterGeometry1"));
    _geometry->setCapacity(CAPACITY);
    previousTime = -1.0f;
    _transform->attachChild(_geometry.get());

    // The mesh pointer serves only for comparison with the node a trace hits.
    _mesh = findNodeByNameAndType(scene, eString(MESH_NAME), &eTriMesh::typeInfo);
    if (!_mesh)
        eErrorf("There should be %s collsion mesh in horse !", MESH_NAME);
    createSplashGroup();
    _geometry->setMaterial(
        loadMaterialFromFile(MATERIAL_NAME, effect.enableBlend ? eMaterial::TM_BLEND : eMaterial::TM_OPAQUE,
                             false, false)
            .get());
    _geometry->invalidateBox();
}

// The nodes stay in the scene, which ends them with the level.
eParticleWaterStream::~eParticleWaterStream() = default;

// Looks for the group by name first, so a second stream adds its own rings to the group the first
// one made. A node of that name that is not a group is passed over and a new group is made.
void eParticleWaterStream::createSplashGroup() {
    eScene* scene = eScene::current();
    eNode* found = scene->findChild(eString(SPLASH_GROUP_NAME));
    if (found && found->isKindOf(&eGroup::typeInfo)) {
        _splash = static_cast<eGroup*>(found);
    } else {
        eRef<eEnvironment> made(new eEnvironment(eString("UntitledEnvironment")));
        made->setName(eString(SPLASH_GROUP_NAME));
        _splash = made.get();
        scene->attachChild(_splash.get(), -1);
    }
    _rings.load(RING_MODEL, RING_COUNT, _splash.get());
}

int eParticleWaterStream::liveParticles() const noexcept {
    return _geometry->particleCount;
}

// The group is shared, so this switches the rings of all streams in the scene, not just this
// one's.
void eParticleWaterStream::setSplashesEnabled(bool on) {
    _splash->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, on);
}

void eParticleWaterStream::resetStream() {
    eWaterStream::resetStream();
    _rings.reset();
    for (auto& pool : _containers)
        pool->disableAll();
}

// Setting the count to 0 is enough: old records stay in the arrays, and emitParticle writes every
// field of a slot before counting it.
void eParticleWaterStream::dropParticles() {
    eWaterStream::dropParticles();
    _geometry->particleCount = 0;
}

void eParticleWaterStream::advanceRings(float time, float elapsed, const ePoint3& position,
                                        const eQuat& rotation, bool trigger) {
    _rings.update(time, elapsed, position, rotation, trigger);
}

// Positions are stored in world space, so water already in flight does not follow the nozzle when
// it turns. The nozzle's rotation aims the launch, but its scale does not change the speed. With
// at = 0.5 the particle starts 6 units out along the nozzle's axis.
void eParticleWaterStream::emitParticle(float at) {
    // Counts the request before the capacity test, so a particle dropped because all 50 slots are
    // full is counted too.
    ++emitted;
    const int i = _geometry->particleCount;
    if (i >= _geometry->getCapacity())
        return;
    const eSRP world = worldOf(_transform.get());
    const ePoint3 velocity = world.rotation.rotate(ePoint3(0.0f, SPEED, 0.0f));
    // The particles of one frame leave the nozzle spread along the frame.
    const ePoint3 start = world.position + velocity * at;
    // The fourth component carries the particle's size.
    _geometry->particlePositions->data[i] = ePoint4(start.x, start.y, start.z, _effect.prtStartSize);
    _geometry->particleColors->data[i] = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    _geometry->velocities[std::size_t(i)] = velocity;
    _geometry->ages[std::size_t(i)] = 0.0f;
    _geometry->particleCount = i + 1;
}

// Fills the gap with the last record, which keeps the array packed but not in order. Removing 1 of
// 5 copies record 4 into slot 1 and leaves a count of 4. The index must be below the current
// count, and the caller must look at the same index again.
void eParticleWaterStream::removeParticle(int i) {
    const int last = _geometry->particleCount - 1;
    if (i != last) {
        _geometry->particlePositions->data[i] = _geometry->particlePositions->data[last];
        _geometry->particleColors->data[i] = _geometry->particleColors->data[last];
        _geometry->velocities[std::size_t(i)] = _geometry->velocities[std::size_t(last)];
        _geometry->ages[std::size_t(i)] = _geometry->ages[std::size_t(last)];
    }
    _geometry->particleCount = last;
}

void eParticleWaterStream::stepParticles(float frameStep) {
    // Both results describe this call alone. When several particles hit, collisionPoint keeps the
    // last hit and collisionEvent the last one that lay in a known region.
    collisionEvent = -1;
    anyCollision = false;
    eALBox* box = _boxOwner ? _boxOwner->getALBox() : nullptr;
    for (int i = 0; i < _geometry->particleCount;) {
        ePoint4& p = _geometry->particlePositions->data[i];
        ePoint3& velocity = _geometry->velocities[std::size_t(i)];
        float& age = _geometry->ages[std::size_t(i)];
        const ePoint3 from(p.x, p.y, p.z);
        // Gravity changes the velocity before the move. A particle launched level falls 0.25 in
        // its first whole frame and 0.5 in its second, 0.75 in total.
        velocity.z -= GRAVITY * frameStep;
        const ePoint3 to = from + velocity * frameStep;
        age += frameStep;
        if (box && frameStep > 0.0f) {
            eTexCoordTracer tracer(0);
            const float length = (to - from).length();
            const float distance = tracer.traceDistance(box, from, to);
            // The length test comes first to keep the division from seeing zero. A hit counts only
            // within the first 99.9% of the step, so on a 12-unit step it must lie nearer than
            // 11.988. Hitting another node of the box does not stop the particle.
            if (length > 0.0f && distance / length < 0.999f && tracer.hitNode == _mesh) {
                collisionPoint = from + (to - from) * (distance / length);
                anyCollision = true;
                const ePoint2 uv = tracer.textureSetCount > 0 ? tracer.texCoords[0] : ePoint2(0.0f, 0.0f);
                const float u = fraction(uv.x), v = fraction(uv.y);
                const std::uint32_t sum = washAlpha(u, v, modifiedBitmap(), WASH_POWER, WASH_RADIUS, 0);
                const int region = regionAt(u, v);
                // A hit outside the known regions leaves an earlier particle's region in place.
                if (region >= 0)
                    collisionEvent = region;
                // A sum of exactly 3000 still counts as water; only a larger one picks the dirt
                // effect.
                _containers[sum > DIRT_HIT ? DIRT_ON_HORSE : WATER_ON_HORSE]->spawn(
                    collisionPoint.x, collisionPoint.y, collisionPoint.z);
                splashTrigger = true;
                splashPosition = collisionPoint;
                // i is not advanced, because the last particle now sits in this slot and still
                // needs its step. p, velocity and age now refer to that particle, or to an unused
                // slot, so they must not be used past this point.
                removeParticle(i);
                continue;
            }
        }
        // Age is tested after the trace, so a particle can still hit on the step that would end
        // its life.
        if (age >= LIFE) {
            removeParticle(i);
            continue;
        }
        // Size runs in a straight line from start to end over the life: from 2 to 10, a particle
        // aged 10 of 40 frames has size 4.
        const float size = _effect.prtStartSize + (_effect.prtEndSize - _effect.prtStartSize) * (age / LIFE);
        p = ePoint4(to.x, to.y, to.z, size);
        ++i;
    }
    emissionPeriod += frameStep;
    // This timer also runs while no water flows, so after a long enough pause the first step that
    // emits gives a puff at once. A timeout of 0 or less turns the puffs off.
    randomParticleTimer += frameStep;
    // Now and then a puff of spray at the nozzle while the water flows.
    if (isEmitting() && _effect.randomPrtTimeout > 0.0f && randomParticleTimer >= _effect.randomPrtTimeout) {
        // Starting again from 0 drops any overshoot, so a long step gives one puff and not
        // several.
        randomParticleTimer = 0.0f;
        const ePoint3 at = worldOf(_transform.get()).position;
        _containers[WATER]->spawn(at.x, at.y, at.z);
    }
}

std::unique_ptr<eWaterStream> makeParticleWaterStream(eWaterStreamEffect& effect) {
    if (!eScene::current())
        return nullptr;
    return std::make_unique<eParticleWaterStream>(effect);
}

// Only registers the function; no stream or scene node is made until the factory is called.
void installWaterStream() {
    setWaterStreamFactory(makeParticleWaterStream);
}
