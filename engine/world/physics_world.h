// The rigid-body worlds. eOdeWorldBase holds one library world with its collision space and
// contact group, created while it has users and stepped in sub-steps; physics objects register as
// step clients and are called before and after each sub-step. The one global world (eOdeWorld,
// ode_world.h) is what the application steps through invokeOdeWorldStep. Only this folder includes
// the library's headers: its handles appear here as opaque pointers. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/string.h"

#include <cstddef>
#include <cstdint>

struct dxWorld;
struct dxSpace;
struct dxGeom;
struct dxBody;
struct dxJointGroup;
class eOdeDebugDrawer;
class eOdeWorldBase;

// What a physics object does with a world. The physics gadgets derive from it; frames is the
// sub-step's length in frames at 30 per second.
class ePhysicsStepClient {
public:
    virtual void beforeStep(float frames, eOdeWorldBase* world);
    virtual void afterStep(float frames, eOdeWorldBase* world);
    virtual void worldHook(eOdeWorldBase* world);
    virtual void debugDrawHook(eOdeDebugDrawer& drawer, eOdeWorldBase* world);
    // The first client added to the global world that answers true makes it build the level meshes.
    virtual bool needsStaticTriMeshes();

protected:
    ~ePhysicsStepClient() = default;
};

struct eOdeGeomEntry {
    dxBody* body = nullptr;
    dxGeom* geom = nullptr;
    eString name;
    std::uint8_t flag = 0;
};

class eOdeWorldBase {
public:
    static constexpr int MAX_GEOMS = 256;
    static constexpr float GRAVITY = -1000.0f;

    eOdeWorldBase() = default;
    virtual ~eOdeWorldBase();
    eOdeWorldBase(const eOdeWorldBase&) = delete;
    eOdeWorldBase& operator=(const eOdeWorldBase&) = delete;

    // Every geom of the table with its own pose, white (black while its body is disabled), then the
    // clients' debug hooks.
    virtual void debugDraw(eOdeDebugDrawer& drawer);
    // Only while the world exists: the debug light, yellow, then debugDraw.
    virtual void draw(eOdeDebugDrawer& drawer);
    virtual void addPhysicable(ePhysicsStepClient* client);
    virtual void removePhysicable(ePhysicsStepClient* client);
    virtual void callWorldHooks();
    virtual void create();
    virtual void destroy();
    virtual void beforeStep(float frames);
    virtual void afterStep(float frames);
    virtual void collide();
    virtual void nearCallback(dxGeom* g1, dxGeom* g2);

    // create on the first user, destroy after the last.
    void acquire();
    void release();
    // Attaches the geom to the body (none leaves it unattached) and lists it for the debug view
    // with flag 1. More than MAX_GEOMS is fatal, naming the geom.
    void registerGeom(dxBody* body, dxGeom* geom, const char* name, std::uint8_t flag = 1);
    // collide, the clients' before hooks, one library step of dt / n seconds, the after hooks,
    // then the contact group emptied.
    void subStep(float dt, int n);

    dxWorld* world() const noexcept { return _world; }
    dxSpace* space() const noexcept { return _space; }
    dxJointGroup* contactGroup() const noexcept { return _contacts; }
    dxSpace* auxSpace() const noexcept { return _auxSpace; }
    int userCount() const noexcept { return _users; }
    const eArray<ePhysicsStepClient*>& physicables() const noexcept { return _physicables; }
    int geomCount() const noexcept { return _geomCount; }
    eOdeGeomEntry& geomEntry(int index) noexcept { return _geoms[index]; }
    const eOdeGeomEntry& geomEntry(int index) const noexcept { return _geoms[index]; }
    // The entry of the first geom registered with the body, or null.
    const eOdeGeomEntry* findBodyEntry(const dxBody* body) const noexcept;

    // The worlds that exist now, over all instances.
    static int liveWorldCount() noexcept;

protected:
    // The library's space callback: spaces collide against each other and within themselves (but
    // never the auxiliary space within itself); geom pairs go to nearCallback.
    static void spaceCallback(void* data, dxGeom* g1, dxGeom* g2);

    dxWorld* _world = nullptr;
    dxSpace* _space = nullptr;
    dxJointGroup* _contacts = nullptr;
    dxSpace* _auxSpace = nullptr;
    eArray<ePhysicsStepClient*> _physicables;
    int _users = 0;
    int _geomCount = 0;
    eOdeGeomEntry _geoms[MAX_GEOMS];
};

// A private world a physics object owns and steps itself.
class eMiniOdeWorld : public eOdeWorldBase {};

// Sub-steps of one step of dt seconds: 1 at 48 steps a second and above, 2 down to 23, 3 down to
// 17.5, 4 below, so that every sub-step stays at 1/46 s or shorter down to 11.5 a second.
int odeSubStepCount(float dt);

// The global world's step: nothing without users; else the library's per-step scratch memory
// comes from a 1 MB block of the temporary arena, the world takes its sub-steps and a rise of the
// scratch high-water mark is reported. With QUILL_PHYSTATE set, each step writes a digest line.
void invokeOdeWorldStep(float seconds);
// Seconds the last global step took.
float odePhysicsSeconds() noexcept;
// The step digest over every registered body's position, quaternion and velocities as stored.
std::uint32_t odeBodiesDigest(const eOdeWorldBase& world);
// Closes the digest file and counts steps from 1 again; the next step reads the variable anew.
void resetOdeStepDigest();

// Adds the client to the global world (creating it) / removes it (destroying it after the last).
// Unregistering one that is not registered does nothing.
void registerPhysicsStepClient(ePhysicsStepClient* client);
void unregisterPhysicsStepClient(ePhysicsStepClient* client);

// The scratch allocator behind the library's step memory. Requests round up to 16 bytes; passing
// the block's end is fatal. Outside a step (no block taken) requests go to the heap.
constexpr std::size_t ODE_MEM_BUFFER_SIZE = 0x100000;
void* OdeMem(std::size_t size);
void odeMemRelease(void* pointer);
void odeMemBegin();
void odeMemEnd();
// Bytes from the block's start to the high-water mark (half the block until a step passes it).
std::size_t odeMemHighWater() noexcept;
void odeMemResetHighWater() noexcept;

// The library's global state: start-up before any other use (later calls do nothing), and exit.
void initOdeLibrary();
void closeOdeLibrary();

// Pose helpers. Library quaternions (w, x, y, z) are engine quaternions (x, y, z, -w).
void setOdeBodyPosition(dxBody* body, const ePoint3& position);
void setOdeBodyRotation(dxBody* body, const eQuat& rotation);
ePoint3 getOdeBodyPosition(const dxBody* body);
eQuat getOdeBodyRotation(const dxBody* body);
// Per-second velocity as the body stores it; the engine's per-frame velocity is this over 30.
ePoint3 getOdeBodyVelocity(const dxBody* body);

// A body's state as stored, in engine terms: rotation as eQuat (x, y, z, w), velocities per second.
struct eOdeBodyState {
    float position[3];
    float rotation[4];
    float linearVelocity[3];
    float angularVelocity[3];
};
// A body with a sphere's mass and its sphere geom in the world's space, registered under name.
dxBody* createOdeSphereBody(eOdeWorldBase& world, float radius, float density, const char* name);
// The body alone; its geoms stay in the space, unattached.
void destroyOdeBody(dxBody* body);
// The distinct bodies of the world's geom table, in the order of their first registration: the
// bodies a net game sends.
int odeBodyCount(const eOdeWorldBase& world);
dxBody* odeBodyAt(const eOdeWorldBase& world, int index);
eOdeBodyState getOdeBodyState(const dxBody* body);
// Also wakes the body, so that a received state moves on.
void setOdeBodyState(dxBody* body, const eOdeBodyState& state);
