// The sphere's answer to the level: eSphereResponseIA visits the colliders around a query sphere,
// records up to 16 contacts against triangles, edges, vertices, cylinders and spheres, and resolves
// them, largest overlap first, into one push-out vector. eMaterialService keeps per surface kind
// whether the kind responds or is detected and whether this query touched it.
// Use: setSphere, set the collision kind and motionDir, let the action visit the colliders of a
// box (iterateColliders), resolve, read getPushOut. All instances share one static contact table:
// a query is resolved before the next query of any instance starts. Main thread only.
#pragma once

#include "engine/scene/nodes/isect_actions.h"
#include "engine/world/surface_material.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"

#include <cstdint>

class eTriMesh;

class eMaterialService {
public:
    static constexpr int KINDS = 27;
    static constexpr std::uint32_t TOUCHED = 0x1;
    static constexpr std::uint32_t DETECTION_OFF = 0x10000000;
    static constexpr std::uint32_t RESPONSE_OFF = 0x20000000;

    eMaterialService();
    eMaterialService(const eMaterialService&) = delete;
    eMaterialService& operator=(const eMaterialService&) = delete;
    ~eMaterialService();

    void setMaterialEnabled(std::uint32_t kind, bool on) noexcept;
    void setMaterialDetected(std::uint32_t kind, bool on) noexcept;
    void clearTouched() noexcept;
    bool isTouched(std::uint32_t kind) const noexcept { return (getFlags(kind) & TOUCHED) != 0; }
    bool isHurtTouched() const noexcept;
    // Null selects the default material (kind NORMAL).
    void setCurrentMaterial(const eSurfaceMaterial* material) noexcept;
    const eSurfaceMaterial& currentMaterial() const noexcept { return *_current; }
    void markCurrent(std::uint32_t bits) noexcept;
    // A kind whose index lies outside the table reads 0 and writes nothing.
    void setFlags(std::uint32_t kind, std::uint32_t word) noexcept;
    std::uint32_t getFlags(std::uint32_t kind) const noexcept;

private:
    std::uint32_t* _flags;
    const eSurfaceMaterial* _current;
    eSurfaceMaterial* _defaultMaterial;
};

struct SphereContact {
    enum Kind : std::int32_t { NONE, CUT_TRI, CUT_EDGE, V_INSIDE, CYLINDER, SPHERE };

    ePlane plane;
    ePlane edges[3];
    ePoint3 vertices[3];
    float optimalDistance;
    // The sort key of resolve.
    float distanceFromPlane;
    float acos;
    std::int32_t kind;

    // Whether a sphere of radius r at c overlaps the triangle; sets kind and optimalDistance.
    bool classify(const ePoint3& c, float r);
};

// Told about every recorded contact.
class eSphereContactListener {
public:
    virtual void onContact(const SphereContact& contact) = 0;

protected:
    ~eSphereContactListener() = default;
};

class eSphereResponseIA : public eSphereIsectAction, public eMaterialService {
public:
    static constexpr int MAX_CONTACTS = 16;

    eSphereResponseIA();

    void setSphere(float radius, const ePoint3& centre);
    const ePoint3& getPushOut() const noexcept { return pushOut; }
    void resolve();
    int contactCount() const noexcept { return count; }
    // The recorded contacts of the query at hand (shared by every instance).
    static const SphereContact& contact(int index);

    // Groups and actors are walked down to their meshes and shapes.
    int visitNode(eNode* node) override;
    int visitGroup(eGroup* node) override;
    int visitTransform(eTransform* node) override;
    int visitPivot(ePivot* node) override;
    int visitActor(ePivot* actor) override;
    int visitTriMesh(eTriMesh* node) override;
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;
    // A scripted cylinder (height 0 or more, standing on centre) or sphere of owner.
    int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) override;
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override;
    eBox3 queryBounds() const override;
    void updateLocalBounds() override;

    int count = 0;
    ePoint3 pushOut{0.0f, 0.0f, 0.0f};
    bool recording = true;
    bool notify = false;
    bool conflict = false;
    ePoint3 conflictNormal{0.0f, 0.0f, 0.0f};
    ePoint3 motionDir{0.0f, 0.0f, 0.0f};
    ePoint3 localCentre{0.0f, 0.0f, 0.0f};
    float localRadius = 0.0f;
    eSphereContactListener* contactListener = nullptr;

private:
    // Filters the node and selects its material; false when it is skipped.
    bool enterNode(eNode* node, const eSurfaceMaterial* material);
    void leaveNode(bool nodeHit);
    int testMesh(eTriMesh* mesh);
    void testTriangle(const ePoint3 (&local)[3]);
    bool testSphere(const ePoint3& centre, float radius);
    bool testCylinder(const eSRP& frame, float radius, float bottom, float top);
    void keep(SphereContact& record);
    void markGadgetHit(eNode* owner);
};
