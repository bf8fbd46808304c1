// eNaviWorld, "theNaviWorld": the navigation world of the running level, which non-player
// characters find their ways through. It lists the level's navigation meshes (the group
// "#theNaviWorld" of the current scene owns the nodes), chooses the routing table of every query
// from the open passages, and reads and writes the level's "_build/_output.NaviWorld". The file is
// outside input: a bad one is a fatal report naming it and the field. One static instance, in the
// static pool for the whole run; main thread only.
#pragma once

#include "engine/app/application.h"
#include "engine/navi/navi_gen.h"
#include "engine/navi/navi_queries.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eNaviWorld : public Gadget, public ePostUpdateCallback {
    E_CLASS(eNaviWorld)

    // The version byte of the world record.
    static constexpr int FILE_VERSION = 12;
    static constexpr int ARCHIVE_VERSION = 177;
    static constexpr int OLDEST_ARCHIVE_VERSION = 139;
    // The world file of a level, inside the level's folder.
    static constexpr const char* FILE_NAME = "/_build/_output.NaviWorld";

    eNaviWorld();
    ~eNaviWorld() override;

    // The world record; reading replaces the meshes by the ones read (not attached to any scene).
    void serialize(Archive& archive) override;
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void onPostUpdate() override;

    virtual int getNumMeshes() { return int(_meshes.size()); }
    virtual int getNumPortals(int mesh) { return int(_meshes[std::size_t(mesh)]->portals().size()); }
    virtual int getPortalTargetMesh(int mesh, int portal) {
        return _meshes[std::size_t(mesh)]->portals()[std::size_t(portal)].targetMesh;
    }
    // A reserved operation; no caller relies on more.
    virtual int reserved() { return 1; }

    // The level's navigation at load: its source meshes leave the scene, then its world file
    // "<levelPath>/_build/_output.NaviWorld" is read when there is one (the per-user folder's or the
    // media folder's); without one the world is generated and written into the per-user folder.
    void genNaviMeshes(const char* levelPath);
    // The driver: collects and removes the current scene's source meshes, then reads the file
    // (loadOnly) or generates the world from them, and writes it when save is set.
    void genNaviMeshes(bool loadOnly, bool save, const char* levelPath);
    // The source meshes, jump points and springs under root; the meshes leave the scene.
    int collectSourceMeshes(eNode* root, NaviGenSource& source);
    // Generation from collected source geometry, replacing the meshes. False, with no meshes, when
    // the source has more triangles or vertices than generation can take (a continuable report).
    bool generate(NaviGenSource& source, bool forceDefaultShrinking);

    // The steps of generate, in order (navi_gen_world.cpp).
    // Each connected set of walkable triangles becomes a new mesh with shrunk boundaries.
    void splitElements(NaviCombined& combined, const std::vector<eString>& names, bool forceDefaultShrinking);
    // Portals over wall strips between meshes, from the combined mesh with its walls.
    void genConnectedPortals(const NaviCombined& combined);
    // Portals across gaps between facing boundaries.
    void genTracedPortals();
    // Of portals sharing target mesh and source edge the shortest stays; none from steep ground.
    void optimizePortals();
    // Counts inverted and steep triangles; answers the steep count.
    int checkNegativeNormals();
    void buildAbbTrees();
    // The designer links placed on the meshes; a point off the meshes drops its link with a warning.
    void placeJumpLinks(const std::vector<NaviJumpLink>& links);
    // The table count from the passage kinds present, the meta-node numbering and every table.
    void buildMetaGraph();
    int invertedTriCount() const noexcept { return numInvertedTris; }
    // Reads the file through the file layer and attaches its meshes to a new hidden group
    // "#theNaviWorld" of the current scene.
    void load(const char* path);
    // Writes the world into the per-user folder (the local common path followed by path).
    bool save(const char* path);
    // The world file's bytes.
    std::vector<std::uint8_t> saveToMemory();
    // Lists every navigation point of the tree named "NaviPoint..." with the mesh it stands on.
    void attachNaviPoints(eNode* root);
    // Forgets the meshes (the group keeps the nodes).
    void clear();
    // Takes the meshes as they are (tests and generation): their indices and table counts are set.
    void setMeshes(const std::vector<eRef<eNaviMesh>>& meshes, int numNaviTables);

    eNaviMesh* mesh(int i) const noexcept { return _meshes[std::size_t(i)].get(); }
    int meshCount() const noexcept { return int(_meshes.size()); }
    int numNaviTables() const noexcept { return _numNaviTables; }
    int currentNaviTable() const noexcept { return _currentNaviTable; }
    int genWaypointBits() const noexcept { return _genWaypointBits; }
    int moveToBoundaryBits() const noexcept { return _moveToBoundaryBits; }

    // Script methods.
    void setPassage(int idx, bool open);
    void setMoveToBoundaryBitsBC(int bits);
    void setGenWaypointBitsBC(int bits);
    // genWaypoint for scripts, which read its answer through the three getters after it.
    bool scriptGenWaypoint(ePoint3 start, ePoint3 goal, int bits);
    ePoint3 scriptGetWaypointPoint() { return _scriptWaypoint.point; }
    int scriptGetWaypointLinkKind() { return _scriptWaypoint.linkKind; }
    ePoint3 scriptGetWaypointLinkTarget() { return _scriptWaypoint.linkTarget; }

    bool isPassageOpen(int bit) const noexcept {
        return _currentNaviTable >= 0 && (_currentNaviTable & (1 << (bit & 31))) != 0;
    }
    // The table of a query: the forced one, else the caller's bits with the world's, within the tables.
    int waypointTable(int bits) const noexcept { return chooseTable(bits, _genWaypointBits); }
    int boundaryTable(int bits) const noexcept { return chooseTable(bits, _moveToBoundaryBits); }

    // Queries (navi_world_queries.cpp). A location is a mesh (null: none) and a triangle (-1).
    struct Location {
        eNaviMesh* mesh = nullptr;
        int tri = -1;
    };
    // The nearest walkable point over the meshes whose bit mask is not 0; p unchanged when none.
    Location moveToBoundaryS(ePoint3& out, const ePoint3& p, int passages, bool plain) const;
    Location moveToBoundary(ePoint3& out, const ePoint3& p, int bits, bool plain) const {
        return moveToBoundaryS(out, p, boundaryTable(bits), plain);
    }
    // The mesh-level location with the boundary table for bits; the linear scan when allowed.
    int meshMoveToBoundary(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p, int bits, bool plain,
                           bool allowLinear) const;
    bool isOnMesh(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p) const;
    Location isOnNaviMesh(bool& on, const ePoint3& p, bool loose) const;
    static int locationKind(const Location& location);
    bool canReach(const ePoint3& p, const ePoint3& q, int bits) const;
    bool genWaypoint(NaviWaypoint& waypoint, const ePoint3& start, const ePoint3& goal, int bits) const;
    void testPtToPtPathFindingOpt(const ePoint3& start, const ePoint3& goal, int bits) const;
    // The waypoint of genWaypoint from places already located (the start on from, the goal on to).
    bool waypointFrom(NaviWaypoint& waypoint, const Location& from, const ePoint3& start, const Location& to,
                      const ePoint3& goal, int bits) const {
        waypoint.linkKind = 0;
        if (!from.mesh || !to.mesh || from.tri < 0 || to.tri < 0 || from.tri >= from.mesh->numTris() ||
            to.mesh->firstNode() + to.tri >= from.mesh->tableRowSize() ||
            waypointTable(bits) >= from.mesh->tableCount()) {
            waypoint.point = start;
            return false;
        }
        return walkFunnel(waypoint, from, start, to, goal, waypointTable(bits));
    }

    static int meta(eObject* object, eMsg* msg);

private:
    // The funnel walk of genWaypoint from the located start B towards the located goal G.
    bool walkFunnel(NaviWaypoint& waypoint, const Location& from, const ePoint3& B, const Location& to,
                    const ePoint3& G, int table) const;
    int chooseTable(int bits, int worldBits) const noexcept {
        int table = _currentNaviTable >= 0 ? _currentNaviTable : ((bits & 0xFF) | worldBits);
        return table & (_numNaviTables - 1);
    }
    void readMeshes(Archive& archive, int count);
    // A new hidden group "#theNaviWorld" of the current scene holding the meshes.
    void attachMeshesToScene();
    // The meshes named by the combined triangles' regions, from the first new one.
    int _firstNewMesh = 0;
    void checkLinks(const Archive& archive) const;

    // Also counted here, so that a world read outside a scene owns what it read.
    std::vector<eRef<eNaviMesh>> _meshes;
    int numInvertedTris = 0;
    ePoint3 invertedTriCentroid;
    int _numNaviTables = 1;
    int _currentNaviTable = -1;
    int _genWaypointBits = 0;
    int _moveToBoundaryBits = 6;
    // The last answer of scriptGenWaypoint.
    NaviWaypoint _scriptWaypoint;
    // Cleared by the per-frame callback.
    int _frameScratch = 0;
};

extern eNaviWorld theNaviWorld;

// Enters theNaviWorld into the static pool; only the first call acts.
void initNaviWorldModule();

void bindNaviClasses();
