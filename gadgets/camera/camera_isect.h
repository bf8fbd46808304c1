// eCameraIsectAction: the intersection query behind the camera collision. For a camera W and a
// target T it builds a wedge of six planes around the line of sight, clips every triangle of the
// colliders near the camera to it and keeps the pieces (at most 68) with the planes that cut them,
// sorted into the two sides of the camera-target line; sphere and cylinder nodes near the line of
// sight add to two push sums. responseSpherePoly is the swept-sphere contact the responses use.
// One instance serves the program (theCameraIsectAction); it allocates nothing, keeps nothing
// between queries and must not be re-entered: a query in progress is asserted. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "engine/scene/core/isect_action.h"
#include "lang/math/box.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"

#include <cstdint>

// The radius of the sphere the camera is modelled as.
constexpr float CAMERA_SPHERE_RADIUS = 29.0f;
// "No contact" for the swept-sphere tests and the empty extreme of a plane distance.
constexpr float CAMERA_NO_CONTACT = 3.37e38f;

// One clipped piece of a triangle: vertices first .. first + count - 1, each with the bits of the
// planes it lies on. A new triangle takes slots 9..11 and every clip that cuts writes one slot lower;
// a triangle inside every plane is stored at slot 3, where six clips would have left it.
struct eCameraPolygon {
    static constexpr int SLOTS = 12;

    ePoint3 vertex[SLOTS];
    std::uint8_t vertexBits[SLOTS];
    ePlane plane;
    int first = 0;
    int count = 0;
    std::uint32_t bits = 0;

    const ePoint3& at(int i) const noexcept { return vertex[first + i]; }
    // Keeps the part with plane distance >= 0; each new crossing vertex carries bit plus the bits
    // its edge's two ends share. False when fewer than three vertices are left. A polygon wholly
    // inside is left in place.
    bool clip(const ePlane& plane, std::uint8_t bit);
};

class eCameraIsectAction : public eIsectAction, public ePostDrawCallback {
public:
    static constexpr int MAX_POLYGONS = 68;
    // The plane bits, in the order of the letters "BTRLNF".
    enum : std::uint8_t { BIT_B = 1, BIT_T = 2, BIT_R = 4, BIT_L = 8, BIT_N = 16, BIT_F = 32 };
    enum Plane { PLANE_B, PLANE_T, PLANE_R, PLANE_L, PLANE_N, PLANE_F };
    // A polygon list: every kept polygon, or one side of the camera-target line.
    enum List { ALL, L_SIDE, R_SIDE };

    // Kind 40: nodes that no camera-static or hero query meets are never visited.
    eCameraIsectAction();

    void onPostDraw(eDrawContext*) override {}

    // Counters, clip flags, side lists and the straddle counter to zero: the start of a query.
    void resetQuery() noexcept;
    // The volume for camera w and target t; the tuning flag (setQueryFlags) widens the near margin.
    void buildVolume(const ePoint3& w, const ePoint3& t);
    // Zeroes the pushes and runs the visitor over the colliders of box.
    void collectPolygons(eALBox* box);
    // One triangle in world space, as a visited mesh hands it on; public so that a caller with
    // triangles of its own can feed the same store.
    void processTri(const ePoint3& a, const ePoint3& b, const ePoint3& c);
    // Clips the listed polygons again by one plane, with no bit; emptied ones stay with 0 vertices.
    void reclipList(List list, const ePlane& plane);
    // The extreme signed distances of the listed polygons' vertices; +-CAMERA_NO_CONTACT when empty.
    float minPlaneDistance(List list, const ePlane& plane) const;
    float maxPlaneDistance(List list, const ePlane& plane) const;
    // Lowers t to the first contact of the camera sphere moving from x0 along the unit direction u
    // with the polygon (0 when it touches already); t starts at CAMERA_NO_CONTACT.
    static void responseSpherePoly(float& t, const ePoint3& x0, const ePoint3& u,
                                   const eCameraPolygon& polygon);
    // With ')' toggled: the counters and the clip letters at the bottom-left of the screen.
    void drawQueryStats() const;
    // "BTRLNF" with '_' for each clear bit.
    static void clipLetters(std::uint32_t bits, char out[7]);

    void setQueryFlags(bool skipWater, bool tuning) noexcept {
        _skipWater = skipWater;
        _tuning = tuning;
    }
    bool isTuning() const noexcept { return _tuning; }

    int visitTriMesh(eTriMesh* node) override;
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;
    int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) override;
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override;
    eBox3 queryBounds() const override { return _queryBox; }
    // The mesh-local box spanning W and T (W and W + 60F for a mesh the camera may pass through),
    // grown by 58 world units.
    void updateLocalBounds() override;

    // The volume of the last buildVolume.
    const ePoint3& camera() const noexcept { return _w; }
    const ePoint3& target() const noexcept { return _t; }
    const ePoint3& forward() const noexcept { return _f; }
    const ePoint3& side() const noexcept { return _r; }
    const ePoint3& up() const noexcept { return _u; }
    const ePlane& plane(Plane which) const noexcept { return _planes[which]; }
    const ePlane& flippedNearPlane() const noexcept { return _flippedNear; }
    const ePlane& centrePlane() const noexcept { return _centre; }
    float viewDistance() const noexcept { return _viewDistance; }
    float nearMargin() const noexcept { return _nearMargin; }

    // The result of the last collection.
    int polygonCount() const noexcept { return _polyCount; }
    const eCameraPolygon& polygon(int i) const noexcept { return _polygons[i]; }
    int listCount(List list) const noexcept;
    // The polygon index of a list's i-th entry.
    int listEntry(List list, int i) const noexcept;
    std::uint32_t clipFlags() const noexcept { return _clipFlags; }
    int triangleCount() const noexcept { return _triCount; }
    int vertexCount() const noexcept { return _vertCount; }
    int insideCount() const noexcept { return _insideCount; }
    int straddleCount() const noexcept { return _straddleCount; }
    float yawPush() const noexcept { return _yawPush; }
    float pitchPush() const noexcept { return _pitchPush; }

    // Guards a query against re-entry; the resolver holds one for the whole call.
    class Use {
    public:
        explicit Use(eCameraIsectAction& query);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        eCameraIsectAction& _query;
    };

private:
    // False, with the overflow line once per run, when the store is full.
    bool hasRoom() const;
    void keepTriangle(const ePoint3& a, const ePoint3& b, const ePoint3& c);
    int filterMesh(eTriMesh* mesh) const;
    int processMesh(eTriMesh* mesh);
    void addObstacle(const ePoint3& centre, float radius);
    void addCylinder(const ePoint3& base, const ePoint3& top, float scale, float radius, float height);

    ePoint3 _w{0, 0, 0}, _t{0, 0, 0}, _d{0, 0, 0}, _f{0, 1, 0}, _r{1, 0, 0}, _u{0, 0, 1};
    ePlane _planes[6] = {};
    ePlane _flippedNear{};
    ePlane _centre{};
    ePlane _forwardPlane{};
    float _viewDistance = 0.0f;
    float _nearMargin = 30.0f;
    eBox3 _queryBox{ePoint3(0, 0, 0), ePoint3(0, 0, 0)};
    bool _meshNoCamera = false;

    eCameraPolygon _polygons[MAX_POLYGONS];
    int _triCount = 0;
    int _polyCount = 0;
    int _vertCount = 0;
    int _insideCount = 0;
    std::uint32_t _clipFlags = 0;
    int _straddleCount = 0;
    std::uint8_t _lSide[MAX_POLYGONS] = {};
    std::uint8_t _rSide[MAX_POLYGONS] = {};
    int _lCount = 0;
    int _rCount = 0;
    float _yawPush = 0.0f;
    float _pitchPush = 0.0f;
    bool _skipWater = false;
    bool _tuning = false;
    bool _inUse = false;
};

// The program's one camera query.
eCameraIsectAction& theCameraIsectAction();
