// The global physics world. Every geom carries a 32-bit data word: bits 0-9 the geom id (owner x
// 16 + part kind), bits 10-22 surface flags, bits 23-31 the index + 1 of the level mesh it came
// from. The contact rules read the part kind of the pair's larger id and both geoms' flags, and
// leave, per id, a summary of the pass's contacts for the objects to read after the collision.
#pragma once

#include "engine/world/physics_world.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>
#include <vector>

struct dxTriMeshData;

enum eOdePartKind : int {
    WORLD = 0,
    REST = 1,
    HEAD = 2,
    RAY_FRONT = 3,
    RAY_AHEAD = 4,
    RAY_FORE = 5,
    BELKA = 6,
    RAY_HIND = 7,
    RAY_AVATAR = 8,
    SID_CHECKER = 9,
    BACK = 11,
};

constexpr std::uint32_t ODE_STEP_SAND = 0x400;
constexpr std::uint32_t ODE_STEP_GRASS = 0x800;
constexpr std::uint32_t ODE_STEP_WOOD = 0x4000;
constexpr std::uint32_t ODE_STEP_METAL = 0x8000;
constexpr std::uint32_t ODE_STEP_STONE = 0x10000;
constexpr std::uint32_t ODE_STEP_SNOW = 0x20000;
constexpr std::uint32_t ODE_SOLID = 0x40000;
constexpr std::uint32_t ODE_NO_RESPONSE = 0x80000;
constexpr std::uint32_t ODE_HURT = 0x100000;
constexpr std::uint32_t ODE_WATER = 0x200000;
constexpr std::uint32_t ODE_SWAMP_SLOW = 0x400000;
constexpr std::uint32_t ODE_FLAG_MASK = 0x7FFC00;

void odeGeomSetId(dxGeom* geom, int id);
int odeGeomGetId(dxGeom* geom);
void odeGeomSetFlags(dxGeom* geom, std::uint32_t flags);
std::uint32_t odeGeomGetFlags(dxGeom* geom);
void odeGeomSetMeshIndex(dxGeom* geom, int index);
int odeGeomGetMeshIndex(dxGeom* geom);
std::uint32_t surfaceKindToGeomFlags(std::uint32_t kind);
std::uint32_t stepSurfaceToGeomFlags(std::uint32_t step);
std::uint32_t geomFlagsToStepSurface(std::uint32_t flags);

// A triangle mesh over caller-owned arrays: vertices as ePoint4 (the fourth float unused), three
// indices per triangle. The arrays must outlive the mesh.
struct eOdeTriMesh {
    dxGeom* geom = nullptr;
    dxTriMeshData* data = nullptr;
};
// Null geom, with a warning naming the mesh, when an index is not below the vertex count.
eOdeTriMesh createOdeTriMesh(dxSpace* space, const ePoint4* vertices, int vertexCount, const int* indices,
                             int triangleCount, const char* name);
void destroyOdeTriMesh(eOdeTriMesh& mesh);

class eOdeWorld;
// The scene's side of the level meshes, installed at start-up by the layer that walks nodes: it
// converts the current scene's meshes when the world first needs them, and says whether a mesh's
// node is enabled now. Without it the world has no level meshes.
class eOdeLevelMeshLink {
public:
    virtual void buildAllOdeTriMeshes(eOdeWorld& world) = 0;
    virtual bool isMeshEnabled(const void* node) const = 0;

protected:
    ~eOdeLevelMeshLink() = default;
};
void setOdeLevelMeshLink(eOdeLevelMeshLink* link);
eOdeLevelMeshLink* odeLevelMeshLink() noexcept;

struct eOdeNearestContact {
    float fdir[3];
    float normal[3];
    float pos[3];
    float depth;
    float nearestDepth;
    float secondDepth;
    dxGeom* g1;
    dxGeom* g2;
};

struct eOdeSecondContact {
    float normal[3];
    float pos[3];
    float depth;
    dxGeom* g1;
    dxGeom* g2;
};

struct eOdeBodyContact {
    float fdir[3];
    float normal[3];
    float pos[3];
    float depth;
};

class eOdeWorld : public eOdeWorldBase {
public:
    static constexpr int MAX_IDS = 80;
    // The data word keeps 9 bits of mesh index + 1.
    static constexpr int MAX_LEVEL_MESHES = 511;

    struct LevelMesh {
        eOdeTriMesh mesh;
        // The scene node, for the level-mesh link; not counted.
        const void* node = nullptr;
        // Keeps the shared or transformed vertex array alive.
        eRef<eRefCounter> vertexOwner;
        const ePoint4* vertices = nullptr;
        int vertexCount = 0;
        std::vector<int> indices;
        int triangleCount = 0;
        eString name;
    };

    // The base view, then each sub-world's.
    void debugDraw(eOdeDebugDrawer& drawer) override;
    // The base draw, then the level meshes while odeDebugLevelMeshes is on.
    void draw(eOdeDebugDrawer& drawer) override;
    void addPhysicable(ePhysicsStepClient* client) override;
    void create() override;
    void destroy() override;
    void collide() override;
    void nearCallback(dxGeom* g1, dxGeom* g2) override;

    void step(float dt);
    bool isGeomActive(dxGeom* geom) const;
    void addSubWorld(eOdeWorldBase* world);
    void removeSubWorld(eOdeWorldBase* world);

    // A level mesh in the auxiliary space over the vertices (which vertexOwner keeps alive) and the
    // triangles' indices, tagged WORLD with the flags and its record index. Returns the index, or
    // -1: for an index not below the vertex count (a warning naming the mesh), and past
    // MAX_LEVEL_MESHES (an error naming the count).
    int addLevelMesh(const ePoint4* vertices, int vertexCount, std::vector<int> indices, std::uint32_t flags,
                     const void* node, eRefCounter* vertexOwner, const char* name);
    int levelMeshCount() const noexcept { return int(_levelMeshes.size()); }
    const LevelMesh& levelMesh(int index) const { return _levelMeshes[index]; }
    bool levelMeshesBuilt() const noexcept { return _meshesBuilt; }

    std::uint32_t touch[MAX_IDS] = {};
    eOdeNearestContact nearest[MAX_IDS] = {};
    eOdeSecondContact second[MAX_IDS] = {};
    eOdeBodyContact bodyContact[MAX_IDS] = {};
    bool positiveSide = false;
    bool negativeSide = false;

private:
    void freeLevelMeshes();

    std::vector<LevelMesh> _levelMeshes;
    bool _meshesBuilt = false;
    eArray<eOdeWorldBase*> _subWorlds;
};

// The game's one global world.
eOdeWorld& theOdeWorld();
