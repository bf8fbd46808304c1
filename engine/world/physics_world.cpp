/*
 * Runs rigid-body worlds on the ODE library and supplies the memory for their steps. A world is
 * created for its first user and destroyed after its last. A global step takes a block from the
 * temporary arena, divides the time into sub-steps and returns the block; each sub-step finds
 * contacts, lets the clients act, advances the bodies and drops the contacts. The geom table
 * filled by registerGeom is the common list behind the debug view, the state digest and the
 * numbering of bodies. The scratch block and the library's start-up flag are shared by all worlds.
 */
#include "engine/world/physics_world.h"

#include "engine/world/ode_debug.h"
#include "engine/world/ode_world.h"
#include "lang/crc32.h"
#include "lang/digest_file.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/memory.h"

#include <ode/ode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

void ePhysicsStepClient::beforeStep(float, eOdeWorldBase*) {}
void ePhysicsStepClient::afterStep(float, eOdeWorldBase*) {}
void ePhysicsStepClient::worldHook(eOdeWorldBase*) {}
void ePhysicsStepClient::debugDrawHook(eOdeDebugDrawer&, eOdeWorldBase*) {}
// A client that does not override this counts as needing the level meshes, so one that can do
// without them has to say so.
bool ePhysicsStepClient::needsStaticTriMeshes() {
    return true;
}

namespace {

int theLiveWorlds = 0;
bool theOdeInitialised = false;
float thePhysicsSeconds = 0.0f;
eDigestFile theStepDigest("QUILL_PHYSTATE");
// Advances on every step of the global world, even while the digest is off, so a written line
// carries the step's number since the last reset.
std::int64_t theDigestSteps = 0;

struct Scratch {
    std::uint8_t* start = nullptr;
    std::uint8_t* end = nullptr;
    std::uint8_t* current = nullptr;
    // Kept as an offset from the start, so that it outlives the block it was measured in.
    std::size_t highWater = 0;
};
Scratch theScratch;

constexpr eErrorSite ODE_MEM_OVERRUN{"invokeOdeWorldStep", 74};

// False for every pointer while no block is taken, since start is then null. Release and shrink
// use this to tell scratch memory from heap memory.
bool inScratch(const void* p) {
    auto* byte = static_cast<const std::uint8_t*>(p);
    return theScratch.start && byte >= theScratch.start && byte < theScratch.end;
}

void* allocBlock(dsizeint size) {
    return OdeMem(size);
}

void* shrinkBlock(void* block, dsizeint size, dsizeint smaller) {
    // A bump allocator can only give back the tail of its last block.
    if (inScratch(block)) {
        auto* p = static_cast<std::uint8_t*>(block);
        // Both sizes are rounded as OdeMem rounds them, or the tail test would miss. A 100-byte
        // block takes 112 bytes; if it ends at current and shrinks to 40, current moves back to 48
        // bytes past its start. Any other block keeps its full size.
        if (p + ((size + 15) & ~std::size_t(15)) == theScratch.current)
            theScratch.current = p + ((smaller + 15) & ~std::size_t(15));
    }
    return block;
}

void freeBlock(void* block, dsizeint) {
    odeMemRelease(block);
}

const dWorldStepMemoryFunctionsInfo theStepMemory{sizeof(dWorldStepMemoryFunctionsInfo), allocBlock,
                                                  shrinkBlock, freeBlock};

} // namespace

void initOdeLibrary() {
    if (theOdeInitialised)
        return;
    theOdeInitialised = true;
    dInitODE2(0);
}

void closeOdeLibrary() {
    if (!theOdeInitialised)
        return;
    theOdeInitialised = false;
    dCloseODE();
}

// Covers a world destroyed while it still has users. Inside a base destructor the virtual call
// reaches this class's destroy, not a derived override.
eOdeWorldBase::~eOdeWorldBase() {
    if (_world)
        destroy();
}

void eOdeWorldBase::debugDraw(eOdeDebugDrawer& drawer) {
    for (int i = 0; i < _geomCount; ++i) {
        const eOdeGeomEntry& entry = _geoms[i];
        if (entry.body && !dBodyIsEnabled(entry.body))
            odeDebugSetColor(0.0f, 0.0f, 0.0f);
        else
            odeDebugSetColor(1.0f, 1.0f, 1.0f);
        odeDebugDrawGeom(drawer, entry.geom);
    }
    for (int i = 0; i < _physicables.count(); ++i)
        _physicables[i]->debugDrawHook(drawer, this);
}

void eOdeWorldBase::draw(eOdeDebugDrawer& drawer) {
    if (!_world)
        return;
    odeDebugBeginFrame(drawer);
    odeDebugSetColor(1.0f, 1.0f, 0.0f);
    // The world's material is a checkerboard without texture here.
    odeDebugSetWorldTexture(false);
    debugDraw(drawer);
}

// A client added twice is listed twice and counts as two users, so it has to be removed twice
// before its share of the world is released.
void eOdeWorldBase::addPhysicable(ePhysicsStepClient* client) {
    acquire();
    _physicables.push(client);
}

// The early return keeps the user count balanced: only a client that was on the list gives up a
// user. The entry goes before release, because release may destroy the world and clear the whole
// list.
void eOdeWorldBase::removePhysicable(ePhysicsStepClient* client) {
    int index = _physicables.find(client);
    if (index < 0)
        return;
    _physicables.removeAt(index);
    release();
}

void eOdeWorldBase::callWorldHooks() {
    for (int i = 0; i < _physicables.count(); ++i)
        _physicables[i]->worldHook(this);
}

void eOdeWorldBase::create() {
    initOdeLibrary();
    _geomCount = 0;
    _world = dWorldCreate();
    _space = dSimpleSpaceCreate(nullptr);
    _contacts = dJointGroupCreate(0);
    dWorldSetGravity(_world, 0.0, 0.0, GRAVITY);
    dWorldSetStepMemoryManager(_world, &theStepMemory);
    ++theLiveWorlds;
}

// The contact joints go first, while the world and bodies they refer to still exist. Destroying
// the space and the world also frees the geoms and bodies left in them, so the table's pointers
// are dead afterwards and its entries are reset. The user count is not touched here; release has
// already brought it to zero on the normal path.
void eOdeWorldBase::destroy() {
    dJointGroupDestroy(_contacts);
    dSpaceDestroy(_space);
    dWorldDestroy(_world);
    _contacts = nullptr;
    _space = nullptr;
    _world = nullptr;
    if (--theLiveWorlds == 0)
        dCleanupODEAllDataForThread();
    _physicables.clear();
    for (int i = 0; i < _geomCount; ++i)
        _geoms[i] = eOdeGeomEntry();
    _geomCount = 0;
}

void eOdeWorldBase::beforeStep(float frames) {
    for (int i = 0; i < _physicables.count(); ++i)
        _physicables[i]->beforeStep(frames, this);
}

void eOdeWorldBase::afterStep(float frames) {
    for (int i = 0; i < _physicables.count(); ++i)
        _physicables[i]->afterStep(frames, this);
}

void eOdeWorldBase::collide() {
    dSpaceCollide(_space, this, &spaceCallback);
}

// The world travels through the recursion as data. Nested spaces are opened until both sides are
// plain geoms, and only such pairs reach nearCallback.
void eOdeWorldBase::spaceCallback(void* data, dxGeom* g1, dxGeom* g2) {
    auto* self = static_cast<eOdeWorldBase*>(data);
    if (dGeomIsSpace(g1) || dGeomIsSpace(g2)) {
        dSpaceCollide2(g1, g2, data, &spaceCallback);
        for (dxGeom* g : {g1, g2})
            if (dGeomIsSpace(g) && reinterpret_cast<dxSpace*>(g) != self->_auxSpace)
                dSpaceCollide(reinterpret_cast<dxSpace*>(g), data, &spaceCallback);
        return;
    }
    self->nearCallback(g1, g2);
}

void eOdeWorldBase::nearCallback(dxGeom* g1, dxGeom* g2) {
    dContact contacts[12];
    // The stride is that of dContact, not of its geom member, so the library fills the geom part
    // of each array element in place. At most 12 contacts per pair are kept.
    int count = dCollide(g1, g2, 12, &contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < count; ++i) {
        dContact& c = contacts[i];
        c.surface.mode = dContactBounce | dContactApprox1;
        c.surface.mu = 0.01;
        c.surface.bounce = 0.0;
        c.surface.bounce_vel = 0.0;
        dJointID joint = dJointCreateContact(_world, _contacts, &c);
        // A geom without a body yields null here, which the library takes as the static
        // environment.
        dJointAttach(joint, dGeomGetBody(g1), dGeomGetBody(g2));
    }
}

// The count rises only after create, so userCount still reads 0 while create runs.
void eOdeWorldBase::acquire() {
    if (_users == 0)
        create();
    ++_users;
}

void eOdeWorldBase::release() {
    if (--_users == 0)
        destroy();
}

// Entries are only appended, and their order matters: a body's first entry is the one that stands
// for it in the digest and in the body numbering.
void eOdeWorldBase::registerGeom(dxBody* body, dxGeom* geom, const char* name, std::uint8_t flag) {
    if (_geomCount >= MAX_GEOMS)
        eErrorf("registerGeom: too many geoms (%d) for \"%s\".", MAX_GEOMS, name ? name : "");
    if (body)
        dGeomSetBody(geom, body);
    eOdeGeomEntry& entry = _geoms[_geomCount++];
    entry.body = body;
    entry.geom = geom;
    entry.name = name ? name : "";
    entry.flag = flag;
}

const eOdeGeomEntry* eOdeWorldBase::findBodyEntry(const dxBody* body) const noexcept {
    for (int i = 0; i < _geomCount; ++i)
        if (_geoms[i].body == body)
            return &_geoms[i];
    return nullptr;
}

// The contact joints made by collide act in this one library step. They are emptied last, so the
// after hooks still find them, and without that they would pile up and act again in the next
// sub-step. For dt = 1/30 and n = 2, frames is 0.5 and the library advances 1/60 s.
void eOdeWorldBase::subStep(float dt, int n) {
    collide();
    float frames = dt * 30.0f / float(n);
    beforeStep(frames);
    dWorldStep(_world, dReal(dt / float(n)));
    // The library keeps its working block between steps unless told; the scratch block does not
    // outlive the step.
    dWorldCleanupWorkingMemory(_world);
    afterStep(frames);
    dJointGroupEmpty(_contacts);
}

int eOdeWorldBase::liveWorldCount() noexcept {
    return theLiveWorlds;
}

// The small relative tolerance keeps a dt that was rounded as a float on the intended side of a
// limit. A dt of 0.05 gives a rate of 20, hence 3 sub-steps of 1/60 s.
int odeSubStepCount(float dt) {
    // In double: 1 / (1 / 17.5f) in float falls just below 17.5.
    double rate = 1.0 / double(dt);
    auto atLeast = [rate](double fps) { return rate >= fps * (1.0 - 1e-6); };
    if (atLeast(48.0))
        return 1;
    if (atLeast(23.0))
        return 2;
    if (atLeast(17.5))
        return 3;
    return 4;
}

void eOdeWorld::step(float dt) {
    auto start = std::chrono::steady_clock::now();
    int n = odeSubStepCount(dt);
    for (int i = 0; i < n; ++i)
        subStep(dt, n);
    thePhysicsSeconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

float odePhysicsSeconds() noexcept {
    return thePhysicsSeconds;
}

std::uint32_t odeBodiesDigest(const eOdeWorldBase& world) {
    std::uint32_t crc;
    crc32Reset(crc);
    for (int i = 0; i < world.geomCount(); ++i) {
        dxBody* body = world.geomEntry(i).body;
        // A body with several geoms has several entries; only its first one passes, so each body
        // enters the digest once.
        if (!body || world.findBodyEntry(body) != &world.geomEntry(i))
            continue;
        // The raw dReal bytes are hashed, so a difference in the last bit changes the digest, and
        // so does the precision the library is built with.
        crc32AddBytes(crc, dBodyGetPosition(body), 3 * sizeof(dReal));
        crc32AddBytes(crc, dBodyGetQuaternion(body), 4 * sizeof(dReal));
        crc32AddBytes(crc, dBodyGetLinearVel(body), 3 * sizeof(dReal));
        crc32AddBytes(crc, dBodyGetAngularVel(body), 3 * sizeof(dReal));
    }
    crc32Finish(crc);
    return crc;
}

void invokeOdeWorldStep(float seconds) {
    eOdeWorld& world = theOdeWorld();
    if (!world.world())
        return;
    odeMemBegin();
    // Read after odeMemBegin, which may have just raised a zero mark to half the block; read
    // earlier, that would look like a rise. A step that peaks at 600 kB prints 58.6%, and later
    // steps stay quiet until one goes higher.
    std::size_t mark = theScratch.highWater;
    world.step(seconds);
    if (theScratch.highWater > mark) {
        setConsoleColorRed();
        double used = double(theScratch.highWater);
        std::printf("WARNING: OdeMem: %6.1f kB (%.1f%%)\n", used / 1024.0,
                    100.0 * used / double(ODE_MEM_BUFFER_SIZE));
        std::fflush(stdout);
        setConsoleColorDefault();
    }
    odeMemEnd();
    ++theDigestSteps;
    if (theStepDigest.isOn())
        theStepDigest.write(theDigestSteps, odeBodiesDigest(world));
}

void resetOdeStepDigest() {
    theStepDigest.reset();
    theDigestSteps = 0;
}

void registerPhysicsStepClient(ePhysicsStepClient* client) {
    theOdeWorld().addPhysicable(client);
}

void unregisterPhysicsStepClient(ePhysicsStepClient* client) {
    theOdeWorld().removePhysicable(client);
}

void odeMemBegin() {
    // The arena lives in static storage, so the last step's block tells whether it is still set up;
    // setting it up again every step would cost the memory tracker's two working-set reads.
    static const void* lastBlock = nullptr;
    if (!lastBlock || !tempArea_isInArea(lastBlock))
        tempArea_init();
    tempArea_lock("ode");
    theScratch.start = static_cast<std::uint8_t*>(tempArea_alloc(int(ODE_MEM_BUFFER_SIZE)));
    lastBlock = theScratch.start;
    theScratch.end = theScratch.start + ODE_MEM_BUFFER_SIZE;
    theScratch.current = theScratch.start;
    // Zero means fresh or reset. Starting at half the block means that use up to 512 kB is never
    // reported.
    if (theScratch.highWater == 0)
        theScratch.highWater = ODE_MEM_BUFFER_SIZE / 2;
}

void odeMemEnd() {
    // With start null, OdeMem serves later requests from the heap. The high-water mark stays for
    // the next step to compare with.
    theScratch.start = theScratch.end = theScratch.current = nullptr;
    tempArea_unlock("ode");
}

// Bump allocation: a request of 100 bytes advances current by 112, and the result stays 16-byte
// aligned relative to the block's start.
void* OdeMem(std::size_t size) {
    if (!theScratch.start)
        return std::malloc(size ? size : 1);
    std::size_t sz = (size + 15) & ~std::size_t(15);
    std::uint8_t* result = theScratch.current;
    if (sz > std::size_t(theScratch.end - theScratch.current))
        eErrorfAt(ODE_MEM_OVERRUN, "OdeMem: buffer overrun... ODE_MEM_BUFFER_SIZE=%i, sz=%i.",
                  int(theScratch.end - theScratch.start), int(sz));
    theScratch.current += sz;
    std::size_t used = std::size_t(theScratch.current - theScratch.start);
    if (used > theScratch.highWater)
        theScratch.highWater = used;
    return result;
}

// Releasing a scratch block moves current back to its start, which also gives up everything
// allocated after it, so those later blocks must be finished with. Releasing one of them
// afterwards changes nothing, as it no longer lies below current.
void odeMemRelease(void* pointer) {
    if (!pointer)
        return;
    if (!inScratch(pointer)) {
        std::free(pointer);
        return;
    }
    if (static_cast<std::uint8_t*>(pointer) < theScratch.current)
        theScratch.current = static_cast<std::uint8_t*>(pointer);
}

std::size_t odeMemHighWater() noexcept {
    return theScratch.highWater;
}

void odeMemResetHighWater() noexcept {
    theScratch.highWater = 0;
}

void setOdeBodyPosition(dxBody* body, const ePoint3& p) {
    dBodySetPosition(body, p.x, p.y, p.z);
}

// The engine's identity (0, 0, 0, 1) becomes (-1, 0, 0, 0), which is also the identity to the
// library. getOdeBodyRotation negates the same component, so a pose survives the round trip.
void setOdeBodyRotation(dxBody* body, const eQuat& q) {
    const dQuaternion value{-dReal(q.w), q.x, q.y, q.z};
    dBodySetQuaternion(body, value);
}

ePoint3 getOdeBodyPosition(const dxBody* body) {
    const dReal* p = dBodyGetPosition(const_cast<dxBody*>(body));
    return ePoint3(float(p[0]), float(p[1]), float(p[2]));
}

eQuat getOdeBodyRotation(const dxBody* body) {
    const dReal* q = dBodyGetQuaternion(const_cast<dxBody*>(body));
    return eQuat(float(q[1]), float(q[2]), float(q[3]), float(-q[0]));
}

ePoint3 getOdeBodyVelocity(const dxBody* body) {
    const dReal* v = dBodyGetLinearVel(const_cast<dxBody*>(body));
    return ePoint3(float(v[0]), float(v[1]), float(v[2]));
}

dxBody* createOdeSphereBody(eOdeWorldBase& world, float radius, float density, const char* name) {
    dxBody* body = dBodyCreate(world.world());
    dMass mass;
    dMassSetSphere(&mass, density, radius);
    dBodySetMass(body, &mass);
    world.registerGeom(body, dCreateSphere(world.space(), radius), name);
    return body;
}

void destroyOdeBody(dxBody* body) {
    dBodyDestroy(body);
}

int odeBodyCount(const eOdeWorldBase& world) {
    int count = 0;
    for (int i = 0; i < world.geomCount(); ++i) {
        dxBody* body = world.geomEntry(i).body;
        if (body && world.findBodyEntry(body) == &world.geomEntry(i))
            ++count;
    }
    return count;
}

// The index counts down only on a body's first entry, because the tests before it short-circuit.
// With entries A, A, B, index 1 gives B. This is the test odeBodyCount uses, so valid indices run
// from 0 to its result less one; others give null.
dxBody* odeBodyAt(const eOdeWorldBase& world, int index) {
    for (int i = 0; i < world.geomCount(); ++i) {
        dxBody* body = world.geomEntry(i).body;
        if (body && world.findBodyEntry(body) == &world.geomEntry(i) && index-- == 0)
            return body;
    }
    return nullptr;
}

eOdeBodyState getOdeBodyState(const dxBody* body) {
    auto* b = const_cast<dxBody*>(body);
    eOdeBodyState state;
    const dReal* p = dBodyGetPosition(b);
    const dReal* q = dBodyGetQuaternion(b);
    const dReal* v = dBodyGetLinearVel(b);
    const dReal* w = dBodyGetAngularVel(b);
    for (int i = 0; i < 3; ++i) {
        state.position[i] = float(p[i]);
        state.rotation[i] = float(q[i + 1]);
        state.linearVelocity[i] = float(v[i]);
        state.angularVelocity[i] = float(w[i]);
    }
    state.rotation[3] = float(-q[0]);
    return state;
}

// Mirrors getOdeBodyState: rotation[3] holds w, which the library wants first and negated.
void setOdeBodyState(dxBody* body, const eOdeBodyState& state) {
    dBodySetPosition(body, state.position[0], state.position[1], state.position[2]);
    const dQuaternion q{-dReal(state.rotation[3]), state.rotation[0], state.rotation[1], state.rotation[2]};
    dBodySetQuaternion(body, q);
    dBodySetLinearVel(body, state.linearVelocity[0], state.linearVelocity[1], state.linearVelocity[2]);
    dBodySetAngularVel(body, state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]);
    dBodyEnable(body);
}
