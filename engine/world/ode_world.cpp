/*
 * Keeps the engine's main physics world: static level meshes, attached sub-worlds and the contact
 * results of the latest collision pass. Each geom carries its id, its surface flags and its mesh
 * index packed into ODE's user data. collide clears the result tables and runs the base pass;
 * nearCallback then reads the packed words of a pair, fills the tables and creates contact joints
 * where the pair should respond. Level meshes are built through theLevelMeshLink when the first
 * client that needs them is added, and they are freed before the base world is destroyed.
 */
#include "engine/world/ode_world.h"

#include "engine/world/ode_debug.h"
#include "engine/world/surface_material.h"
#include "platform/fatal_error.h"

#include <ode/ode.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Set from outside and not owned. While null, addPhysicable builds no meshes and isGeomActive
// takes every level mesh as enabled.
eOdeLevelMeshLink* theLevelMeshLink = nullptr;

// The user data pointer holds a number, not an address: the id in the low ten bits, the mesh index
// plus one from bit 23 up, the flags under ODE_FLAG_MASK. Storing a real pointer in a geom that
// comes through here would be read as ids and flags.
std::uint32_t dataWord(dxGeom* geom) {
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(dGeomGetData(geom)));
}

void setDataWord(dxGeom* geom, std::uint32_t word) {
    dGeomSetData(geom, reinterpret_cast<void*>(std::uintptr_t(word)));
}

bool isRay(dxGeom* geom) {
    return dGeomGetClass(geom) == dRayClass;
}

bool isRayKind(int kind) {
    return kind == RAY_FRONT || kind == RAY_AHEAD || kind == RAY_FORE || kind == RAY_HIND ||
           kind == RAY_AVATAR;
}

// Narrows ODE's numbers to float; a sign of -1 turns a normal round.
void copy3(float* to, const dReal* from, float sign = 1.0f) {
    for (int i = 0; i < 3; ++i)
        to[i] = sign * float(from[i]);
}

} // namespace

void odeGeomSetId(dxGeom* geom, int id) {
    std::uint32_t word = dataWord(geom);
    // A word below 1024 has neither flags nor a mesh index, so a fresh geom becomes solid by
    // default: id 5 on an empty word gives ODE_SOLID | 5. Set the id before the flags, or flags of
    // 0 would be turned into solid here.
    std::uint32_t flags = word < 1024 ? ODE_SOLID : 0;
    // Ids are cut to ten bits, so 1025 would be stored as 1.
    setDataWord(geom, (word & ~0x3FFu) | flags | (std::uint32_t(id) & 0x3FF));
}

int odeGeomGetId(dxGeom* geom) {
    return int(dataWord(geom) & 0x3FF);
}

void odeGeomSetFlags(dxGeom* geom, std::uint32_t flags) {
    setDataWord(geom, (dataWord(geom) & ~ODE_FLAG_MASK) | (flags & ODE_FLAG_MASK));
}

std::uint32_t odeGeomGetFlags(dxGeom* geom) {
    return dataWord(geom) & ODE_FLAG_MASK;
}

void odeGeomSetMeshIndex(dxGeom* geom, int index) {
    // The index is stored plus one so that an untouched word reads back as -1, no mesh. Nine bits
    // remain above bit 22, which makes 510 the highest index that fits.
    setDataWord(geom, (dataWord(geom) & 0x7FFFFF) | (std::uint32_t(index + 1) << 23));
}

int odeGeomGetMeshIndex(dxGeom* geom) {
    return int(dataWord(geom) >> 23) - 1;
}

// Only kinds that fall to the default get ODE_SOLID. Hurting ground therefore still makes contact
// joints but misses the rules in nearCallback that ask for a solid surface.
std::uint32_t surfaceKindToGeomFlags(std::uint32_t kind) {
    switch (kind) {
    case 0x1000000A: // GIRAFFE_WATER
    case 0x20000010: // HURT_NO_RESPONSE
        return ODE_WATER | ODE_NO_RESPONSE;
    case 0x20000006: // HURT_GROUND
    case 0x20000007: // HURT_OBJECT
        return ODE_HURT;
    case 0x30000009: // KILL_WATER
        return ODE_HURT | ODE_NO_RESPONSE;
    case 0x4000000C: // SWAMP_SLOW
        return ODE_SWAMP_SLOW;
    default:
        return ODE_SOLID;
    }
}

std::uint32_t stepSurfaceToGeomFlags(std::uint32_t step) {
    switch (step) {
    case eSurfaceMaterial::GRASS:
        return ODE_STEP_GRASS;
    case eSurfaceMaterial::SAND:
        return ODE_STEP_SAND;
    case eSurfaceMaterial::WOOD:
        return ODE_STEP_WOOD;
    case eSurfaceMaterial::METAL:
        return ODE_STEP_METAL;
    case eSurfaceMaterial::STONE:
        return ODE_STEP_STONE;
    case eSurfaceMaterial::SNOW:
        return ODE_STEP_SNOW;
    default:
        return 0;
    }
}

// With several step bits set the first in this order wins, and none at all reads as grass. A
// surface unknown to stepSurfaceToGeomFlags thus comes back as grass.
std::uint32_t geomFlagsToStepSurface(std::uint32_t flags) {
    if (flags & ODE_STEP_GRASS)
        return eSurfaceMaterial::GRASS;
    if (flags & ODE_STEP_SAND)
        return eSurfaceMaterial::SAND;
    if (flags & ODE_STEP_WOOD)
        return eSurfaceMaterial::WOOD;
    if (flags & ODE_STEP_METAL)
        return eSurfaceMaterial::METAL;
    if (flags & ODE_STEP_STONE)
        return eSurfaceMaterial::STONE;
    return (flags & ODE_STEP_SNOW) ? eSurfaceMaterial::SNOW : eSurfaceMaterial::GRASS;
}

eOdeTriMesh createOdeTriMesh(dxSpace* space, const ePoint4* vertices, int vertexCount, const int* indices,
                             int triangleCount, const char* name) {
    eOdeTriMesh mesh;
    // The collider reads vertices through the indices unchecked.
    for (int i = 0; i < triangleCount * 3; ++i)
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            eWarningf(
                "Mesh \"%s\": index %d of triangle %d is not below the vertex count %d; the mesh is dropped.",
                name ? name : "", indices[i], i / 3, vertexCount);
            return mesh;
        }
    // Empty input gives a mesh with null data and geom, the same result as a bad index; callers
    // tell failure by the null geom.
    if (vertexCount <= 0 || triangleCount <= 0)
        return mesh;
    mesh.data = dGeomTriMeshDataCreate();
    // ODE keeps pointers to the vertices and indices instead of copying them, so both arrays must
    // outlive the mesh. The stride is that of ePoint4, of which the collider reads the first three
    // floats.
    dGeomTriMeshDataBuildSingle(mesh.data, vertices, int(sizeof(ePoint4)), vertexCount, indices,
                                triangleCount * 3, int(3 * sizeof(int)));
    mesh.geom = dCreateTriMesh(space, mesh.data, nullptr, nullptr, nullptr);
    return mesh;
}

void destroyOdeTriMesh(eOdeTriMesh& mesh) {
    // The geom refers to the data, so it goes first. The reset afterwards makes a second call do
    // nothing.
    if (mesh.geom)
        dGeomDestroy(mesh.geom);
    if (mesh.data)
        dGeomTriMeshDataDestroy(mesh.data);
    mesh = eOdeTriMesh();
}

void setOdeLevelMeshLink(eOdeLevelMeshLink* link) {
    theLevelMeshLink = link;
}

eOdeLevelMeshLink* odeLevelMeshLink() noexcept {
    return theLevelMeshLink;
}

eOdeWorld& theOdeWorld() {
    static eOdeWorld world;
    return world;
}

void eOdeWorld::debugDraw(eOdeDebugDrawer& drawer) {
    eOdeWorldBase::debugDraw(drawer);
    for (int i = 0; i < _subWorlds.count(); ++i)
        _subWorlds[i]->debugDraw(drawer);
}

void eOdeWorld::draw(eOdeDebugDrawer& drawer) {
    eOdeWorldBase::draw(drawer);
    // Level meshes need a created world and the debug switch; whether their nodes are enabled
    // makes no difference to this view.
    if (!_world || !odeDebugLevelMeshes())
        return;
    for (const LevelMesh& mesh : _levelMeshes)
        if (mesh.mesh.geom)
            drawPhysicsTriMesh(drawer, mesh.vertices, mesh.vertexCount, mesh.indices.data(),
                               mesh.triangleCount, false);
}

void eOdeWorld::addPhysicable(ePhysicsStepClient* client) {
    eOdeWorldBase::addPhysicable(client);
    if (!_meshesBuilt && client->needsStaticTriMeshes()) {
        // Set before the build, so a client added from within it doesn't start a second one.
        // destroy clears it, and the next client that needs meshes builds them again.
        _meshesBuilt = true;
        if (theLevelMeshLink)
            theLevelMeshLink->buildAllOdeTriMeshes(*this);
    }
}

void eOdeWorld::create() {
    eOdeWorldBase::create();
    // Level mesh geoms go into this space, which is nested in the main one.
    _auxSpace = dSimpleSpaceCreate(_space);
}

void eOdeWorld::destroy() {
    // Meshes added without the build go too: the space below would destroy their geoms anyway.
    _meshesBuilt = false;
    // Must come before the base destroy: once the space had destroyed the geoms, the records would
    // hold dangling pointers and destroy them again.
    freeLevelMeshes();
    _auxSpace = nullptr;
    eOdeWorldBase::destroy();
}

void eOdeWorld::freeLevelMeshes() {
    for (LevelMesh& record : _levelMeshes)
        destroyOdeTriMesh(record.mesh);
    _levelMeshes.clear();
}

int eOdeWorld::addLevelMesh(const ePoint4* vertices, int vertexCount, std::vector<int> indices,
                            std::uint32_t flags, const void* node, eRefCounter* vertexOwner,
                            const char* name) {
    // Taken before the early returns, and handed to the record on success so the vertices stay
    // alive as long as the mesh points to them.
    eRef<eRefCounter> owner(vertexOwner);
    if (levelMeshCount() >= MAX_LEVEL_MESHES) {
        eContinuableErrorf(
            "Level meshes: %d meshes are more than the %d a geom can name; \"%s\" is left out.",
            levelMeshCount() + 1, MAX_LEVEL_MESHES, name ? name : "");
        return -1;
    }
    // One or two indices left over at the end are ignored.
    int triangleCount = int(indices.size() / 3);
    eOdeTriMesh mesh =
        createOdeTriMesh(_auxSpace, vertices, vertexCount, indices.data(), triangleCount, name);
    if (!mesh.geom)
        return -1;
    // The record's place in _levelMeshes is the index its geom carries, so records may be appended
    // or cleared together but not removed from the middle.
    int index = levelMeshCount();
    LevelMesh& record = _levelMeshes.emplace_back();
    record.mesh = mesh;
    record.node = node;
    record.vertexOwner = owner;
    record.vertices = vertices;
    record.vertexCount = vertexCount;
    // A moved vector keeps its buffer, which the mesh data points into.
    record.indices = std::move(indices);
    record.triangleCount = triangleCount;
    record.name = name ? name : "";
    // The id comes first because it marks a fresh geom as solid, which the flags then replace.
    odeGeomSetId(mesh.geom, WORLD);
    odeGeomSetFlags(mesh.geom, flags);
    odeGeomSetMeshIndex(mesh.geom, index);
    return index;
}

// A geom counts as active unless its body is disabled or its level mesh has a node that the link
// reports as off. Geoms without a mesh index, or with one past the list, stay active.
bool eOdeWorld::isGeomActive(dxGeom* geom) const {
    dxBody* body = dGeomGetBody(geom);
    if (body && !dBodyIsEnabled(body))
        return false;
    int mesh = odeGeomGetMeshIndex(geom);
    if (mesh < 0 || mesh >= levelMeshCount())
        return true;
    const void* node = _levelMeshes[std::size_t(mesh)].node;
    return !node || !theLevelMeshLink || theLevelMeshLink->isMeshEnabled(node);
}

void eOdeWorld::addSubWorld(eOdeWorldBase* world) {
    // Each added sub-world holds one acquire on this world, which removeSubWorld gives back. An
    // unknown world returns early there, so release is not called without its acquire.
    acquire();
    _subWorlds.push(world);
}

void eOdeWorld::removeSubWorld(eOdeWorldBase* world) {
    int index = _subWorlds.find(world);
    if (index < 0)
        return;
    _subWorlds.removeAt(index);
    release();
}

void eOdeWorld::collide() {
    std::memset(touch, 0, sizeof(touch));
    std::memset(nearest, 0, sizeof(nearest));
    std::memset(second, 0, sizeof(second));
    std::memset(bodyContact, 0, sizeof(bodyContact));
    positiveSide = negativeSide = false;
    // The largest float lets the first ray hit of the pass win whatever its depth.
    for (eOdeNearestContact& record : nearest)
        record.nearestDepth = record.secondDepth = FLT_MAX;
    eOdeWorldBase::collide();
}

// Called for each pair that may touch. It first updates touch for the pair, then takes the
// contacts one at a time: record what the kind needs, set the surface, and create a joint unless a
// rule skips it.
void eOdeWorld::nearCallback(dxGeom* g1, dxGeom* g2) {
    if (!isGeomActive(g1) || !isGeomActive(g2))
        return;
    dContact contacts[12];
    // The stride of a whole dContact makes ODE write each result into the geom part of its own
    // array entry, leaving the surface parts to be filled below.
    int count = dCollide(g1, g2, 12, &contacts[0].geom, sizeof(dContact));
    if (count <= 0)
        return;
    int id1 = odeGeomGetId(g1);
    int id2 = odeGeomGetId(g2);
    std::uint32_t flags1 = odeGeomGetFlags(g1);
    std::uint32_t flags2 = odeGeomGetFlags(g2);
    // Ids past the tables would write outside them; such geoms keep the default rule.
    if (id1 >= MAX_IDS || id2 >= MAX_IDS)
        id1 = id2 = 0;
    // Each id gathers the flags of everything it touched in this pass, even where no joint
    // follows.
    touch[id1] |= flags2;
    touch[id2] |= flags1;
    int maxId = id1 > id2 ? id1 : id2;
    // The larger id of the pair picks the rules by its low four bits, while the tables use the
    // full id: 22 follows the rules of kind 6 but has its own slot 22.
    int kind = maxId & 15;
    // ODE's normal points into g1, and the pair may arrive in either order. Flipping it when the
    // larger id is g2 makes recorded normals point towards the geom with the larger id.
    float sign = maxId == id2 ? -1.0f : 1.0f;
    bool ray1 = isRay(g1);
    bool ray2 = isRay(g2);
    std::uint32_t both = flags1 | flags2;
    dxBody* body1 = dGeomGetBody(g1);
    dxBody* body2 = dGeomGetBody(g2);
    dxBody* bodyA = body1 ? body1 : body2;
    for (int i = 0; i < count; ++i) {
        dContact& c = contacts[i];
        const dContactGeom& g = c.geom;
        if (ray1 && ray2)
            continue;
        // Surfaces without response are seen only by these two kinds, and the test before the
        // joint keeps them from pushing anything.
        if ((both & ODE_NO_RESPONSE) && kind != RAY_AHEAD && kind != SID_CHECKER)
            continue;
        if ((kind == RAY_FORE || kind == RAY_HIND) && (both & (ODE_WATER | ODE_SWAMP_SLOW | ODE_NO_RESPONSE)))
            continue;
        float fdir[3] = {0.0f, 0.0f, 0.0f};
        if (bodyA) {
            const dReal* r = dBodyGetRotation(bodyA);
            // The x axis is the first column of the row-major 3x4 rotation.
            dVector3 xAxis = {r[0], r[4], r[8], 0.0};
            dVector3 dir;
            // The direction across both the body's x axis and the normal: for an unturned body on
            // flat ground with normal (0, 0, 1) it is (0, -1, 0). It stays zero when the two are
            // parallel. It only goes into the records; the contact joint isn't given it.
            dCalcVectorCross3(dir, xAxis, g.normal);
            dReal length = std::sqrt(dCalcVectorDot3(dir, dir));
            if (length > 0.0)
                for (int k = 0; k < 3; ++k)
                    fdir[k] = float(dir[k] / length);
            eOdeNearestContact& record = nearest[maxId];
            std::memcpy(record.fdir, fdir, sizeof(fdir));
            copy3(record.normal, g.normal, sign);
            copy3(record.pos, g.pos);
            record.depth = float(g.depth);
            record.g1 = g1;
            record.g2 = g2;
        }
        c.surface.mode = dContactBounce | dContactApprox1;
        // Contacts start without friction or bounce. The mode has no separate second friction, so
        // a later change to mu counts for both directions.
        c.surface.mu = c.surface.mu2 = c.surface.bounce = c.surface.bounce_vel = 0.0;
        if (kind == BACK && (both & ODE_SOLID)) {
            c.surface.mu = 0.1;
            c.surface.bounce = 0.2;
        }
        float depth = float(g.depth);
        if (isRayKind(kind)) {
            eOdeNearestContact& record = nearest[maxId];
            if (kind != RAY_AHEAD) {
                // For a ray ODE's depth is the distance from its start, so the smallest depth is
                // the nearest hit.
                if (depth < record.nearestDepth) {
                    record.nearestDepth = depth;
                    record.depth = depth;
                    copy3(record.normal, g.normal, sign);
                    copy3(record.pos, g.pos);
                    record.g1 = g1;
                    record.g2 = g2;
                }
            } else if (depth < record.secondDepth) {
                eOdeSecondContact& next = second[maxId];
                record.secondDepth = depth;
                copy3(next.normal, g.normal);
                copy3(next.pos, g.pos);
                next.depth = depth;
                next.g1 = g1;
                next.g2 = g2;
                if (depth < record.nearestDepth) {
                    record.secondDepth = record.nearestDepth;
                    std::memcpy(next.normal, record.normal, sizeof(next.normal));
                    std::memcpy(next.pos, record.pos, sizeof(next.pos));
                    next.depth = record.depth;
                    next.g1 = record.g1;
                    next.g2 = record.g2;
                    record.nearestDepth = depth;
                    record.depth = depth;
                    copy3(record.normal, g.normal);
                    copy3(record.pos, g.pos);
                    record.g1 = g1;
                    record.g2 = g2;
                }
            }
        }
        // A head gets no joint when exactly one side has a body, as with static level geometry;
        // against another body it goes on.
        if (kind == HEAD && (body1 != nullptr) != (body2 != nullptr))
            continue;
        if (kind == BELKA) {
            // Goes on only if id 6 has already touched something solid in this pass.
            if (!(touch[6] & ODE_SOLID))
                continue;
            c.surface.mu = 0.9;
            c.surface.bounce = 0.6;
        }
        if (body1 && body2) {
            // Contact between two bodies is always smooth and without bounce, which also undoes
            // the values set above for BACK and BELKA.
            c.surface.mu = c.surface.mu2 = c.surface.bounce = c.surface.bounce_vel = 0.0;
            eOdeBodyContact& record = bodyContact[maxId];
            std::memcpy(record.fdir, fdir, sizeof(fdir));
            copy3(record.normal, g.normal);
            copy3(record.pos, g.pos);
            record.depth = depth;
        }
        if (kind == SID_CHECKER) {
            eOdeNearestContact& record = nearest[maxId];
            record.nearestDepth = depth;
            record.depth = depth;
            copy3(record.normal, g.normal);
            copy3(record.pos, g.pos);
            record.g1 = g1;
            record.g2 = g2;
            if (bodyA) {
                dVector3 local;
                dBodyGetPosRelPoint(bodyA, g.pos[0], g.pos[1], g.pos[2], local);
                // The sign of the contact's x in the body's own frame tells the side. Both flags
                // can end up set in one pass, and a contact at exactly 0 sets neither.
                if (local[0] > 0.0)
                    positiveSide = true;
                else if (local[0] < 0.0)
                    negativeSide = true;
            }
        }
        // From here on only joints are made; rays and surfaces without response have left their
        // records and stop.
        if (ray1 || ray2 || (both & ODE_NO_RESPONSE))
            continue;
        // In a slowing swamp a body whose entry has flag 0 gets no joint and sinks through, while
        // a body without an entry is held up.
        if ((both & ODE_SWAMP_SLOW) && bodyA) {
            const eOdeGeomEntry* entry = findBodyEntry(bodyA);
            if (entry && entry->flag == 0)
                continue;
        }
        dJointID joint = dJointCreateContact(_world, _contacts, &c);
        // A null body here stands for the static world, so a body resting on level geometry is
        // pushed alone.
        dJointAttach(joint, body1, body2);
    }
}
