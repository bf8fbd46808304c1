// The questions AI gadgets ask of the navigation meshes: the walkable point nearest to a position
// (point location, "moving to the boundary"), whether a position is on the meshes, whether one
// position can reach another, the next waypoint towards a goal, and steering along boundaries.
// Synchronous, allocation-free and read-only; they trust the indices the world file was checked for.
// The world-level queries are eNaviWorld's (navi_world.h); these are the mesh-level ones.
#pragma once

#include "engine/scene/nodes/navi_mesh.h"
#include "lang/math/plane.h"

// How candidate points compare: by horizontal distance and height, a water triangle's height
// counting one hundredth; between a water and a dry candidate at the same horizontal distance, by
// the raw height difference.
struct NaviDistance {
    bool isWater = false;
    float horizontal2 = 3.37e38f;
    float absDz = 3.37e38f;
    float combined = 3.37e38f;

    static NaviDistance of(const ePoint3& candidate, const ePoint3& p, bool water);
    bool isBetterThan(const NaviDistance& best) const;
};

struct NaviWaypoint {
    ePoint3 point;
    // 0 none, 1 portal, else the kind of a jump link (1 jump point, 2 spring, 3 teleporter).
    int linkKind = 0;
    ePoint3 linkTarget;
};

// The best candidate found so far by point location.
struct NaviCandidate {
    NaviDistance distance;
    ePoint3 point;
    int tri = -1;
};

// Offers the candidate points of one triangle for p under the open passages.
void testCandidateTri(const eNaviMesh& mesh, NaviCandidate& best, const ePoint3& p, int tri, int passages,
                      bool plain);
// The nearest point through the box tree, or over every triangle; the triangle or -1.
int locateInTree(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p, int passages, bool plain);
int locateLinear(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p, int passages, bool plain);

ePoint3 triCentroid(const eNaviMesh& mesh, int tri);
ePlane triPlane(const eNaviMesh& mesh, int tri);
// The sum of the outward normals of the triangle's boundary edges, weighted by the distance of
// (x, y) from each edge's line.
ePoint3 boundaryPush(const eNaviMesh& mesh, int tri, float x, float y);

// Where segments a-b and c-d cross in the XY plane.
bool segmentsIntersect2D(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& d, ePoint3& at);

// A heading along the mesh from triangle tri towards the target triangle, with table 0.
bool steerDirection(const eNaviMesh& mesh, ePoint3& dir, int tri, const eNaviMesh& targetMesh, int targetTri,
                    int edge, int& boundaryIndex, const ePoint3& from, const ePoint3& to);
// Whether a boundary edge blocks ahead and behind; blocked only ahead turns dir around.
bool isCornered(const eNaviMesh& mesh, int tri, const ePoint3& from, ePoint3& dir, float length);

struct NaviSlide {
    ePoint3* side;
    ePoint3* movement;
    ePoint3* heading;
    int* boundaryIndex;
};
// Steering along the boundary of triangle tri. The result is the null vector except where the
// way to the target crosses a boundary edge after a boundary was met (then that crossing).
ePoint3 slideAlongBoundary(const eNaviMesh& mesh, bool steerAlongEdge, const ePoint3& position,
                           const ePoint3& target, const NaviSlide& state, float probeLength, int tri,
                           const eNaviMesh& targetMesh, int targetTri, float sign);
