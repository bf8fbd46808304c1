// eMerekIA: the hero collision action. The hero's movement physics runs it once per sub-step to
// collide the hero's three-section shape (eHShape) at a trial position against the colliders of
// the hero's collision box: a vertical probe along the hero's axis (ground, a step at mid height,
// ceiling, water surface) and a wall test of each section against the triangles' edges. It answers
// the horizontal push-out (or, in a corner, a unit slide direction), the ground and ceiling
// corrections and kinds, the node and material stood on, and the hurt and destroy notices. The
// wall records of a query live in one shared fixed store: queries run strictly one at a time.
// Per query: setPosition, beginQuery, iterateColliders, collectContacts, computeGroundCorrection,
// computeCeilingCorrection, resolveWalls, then the accessors. Main thread only; no allocation
// during a query.
#pragma once

#include "engine/scene/core/isect_action.h"
#include "engine/scene/nodes/sphere_response.h"
#include "engine/world/surface_material.h"
#include "gadgets/hero/hero_shape.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"

#include <cstdint>

class Actor;
class eCollision;
class eHistory;
class eTriMesh;

// One wall contact: an edge the shape's axis must keep radius away from, in plan.
struct eMerekContact {
    static constexpr std::uint32_t ACTIVE = 0x1;
    static constexpr std::uint32_t SECTION0 = 0x2;
    static constexpr std::uint32_t SECTION1 = 0x4;
    static constexpr std::uint32_t SECTION2 = 0x8;

    ePoint3 a{0.0f, 0.0f, 0.0f};
    ePoint3 b{0.0f, 0.0f, 0.0f};
    std::uint32_t flags = 0;
    float radius = 0.0f;
    float closestX = 0.0f;
    float closestY = 0.0f;
    std::uint8_t inside = 0;
    float t = 0.0f;
    ePoint3 normal{0.0f, 0.0f, 0.0f};

    // The plan projection of p on the edge's line (closest, t, inside).
    void project(const ePoint3& p);
};

class eMerekIA : public eIsectAction, public eMaterialService {
public:
    static constexpr int HERO_KIND = 32;
    static constexpr int SECTION_SLOTS = 32;
    static constexpr int GADGET_SLOTS = 16;
    static constexpr int STORE_SIZE = 3 * SECTION_SLOTS + GADGET_SLOTS;

    static constexpr std::uint32_t NORMAL = 0;
    static constexpr std::uint32_t SWAMP_FLOOR = 0x40000004;
    static constexpr std::uint32_t HURT_OBJECT = 0x20000007;
    static constexpr std::uint32_t DESTROYABLE = 0x80000000;
    static constexpr std::uint32_t HURT_NO_RESPONSE = 0x20000010;
    static constexpr int JUMP_ATTACK = 8;

    eMerekIA();
    eMerekIA(const eMerekIA&) = delete;
    eMerekIA& operator=(const eMerekIA&) = delete;
    ~eMerekIA();

    // Set-up when the owning movement gadget begins: the actor's shape (its first eHShape child),
    // touch listener and attack; the history's water and hurt switches (none without a history).
    void attachToActor(eNode* actor, const eHistory* history);
    void setWaterWindow(float low, float high) noexcept {
        waterLow = low;
        waterHigh = high;
    }
    void setShape(eHShape* s) noexcept { shape = s; }
    eHShape* getShape() const noexcept { return shape; }

    // The query, in this order.
    void setPosition(float x, float y, float z) noexcept;
    void setPosition(const ePoint3& p) noexcept { setPosition(p.x, p.y, p.z); }
    void beginQuery();
    bool iterateColliders(eALBox* box) override;
    // The same over one subtree (tests, tools).
    void visitSubtree(eNode* node);
    void collectContacts();
    void computeGroundCorrection(const ePoint3& p, float verticalStep, int direction, float maxSnap);
    void computeCeilingCorrection(const ePoint3& p);
    void computeCeilingCorrection(const ePoint3& p, float height);
    void resolveWalls(const ePoint3& p, float x, float y);

    const ePoint3& getPosition() const noexcept { return position; }
    const ePoint3& getPushOut() const noexcept { return pushOut; }
    void clearPushOut() noexcept { pushOut = ePoint3(0.0f, 0.0f, 0.0f); }
    const ePoint3& getGroundCorrection() const noexcept { return groundCorrection; }
    const ePoint3& getCeilingCorrection() const noexcept { return ceilingCorrection; }
    const ePoint3& getGroundNormal() const noexcept { return groundNormal; }
    std::int32_t getGroundKind() const noexcept { return groundKind; }
    std::int32_t getCeilingKind() const noexcept { return ceilingKind; }
    bool isCornered() const noexcept { return cornered; }
    bool isCornerBlocked() const noexcept { return cornered && blocked; }
    eNode* getGroundNode() const noexcept { return groundKind == -1 ? nullptr : groundNode; }
    const eSurfaceMaterial* getGroundMaterial() const noexcept { return groundMaterial; }
    bool getCeilingPoint(ePoint3& out) const noexcept {
        out = ceilingPoint;
        return ceilingKind >= 0;
    }
    bool getGroundPoint(ePoint3& out) const noexcept {
        out = groundPoint;
        return groundKind >= 0;
    }
    void getCeilingNormal(ePoint3& out) const noexcept { out = ceilingNormal; }
    int getContactCount() const noexcept { return contactCount; }
    int getSectionCount(int s) const noexcept { return sectionCount[s]; }
    int getGadgetCount() const noexcept { return gadgetCount; }
    const ePoint3& getWaterPoint() const noexcept { return waterPoint; }
    // The shared store's record (sorted after collectContacts).
    static const eMerekContact& contact(int slot) noexcept;

    // The movement gadgets' short forms of the sequence: set-up from the history; the query
    // (beginQuery, then iterateColliders and collectContacts); and settling for a vertical step
    // (the ground and ceiling corrections, then the walls from the ground correction's horizontal
    // part).
    void attach(eNode* owner, const eHistory& history) { attachToActor(owner, &history); }
    void setWaterRange(float low, float high) noexcept { setWaterWindow(low, high); }
    void setFindAll(bool on) noexcept { findAll = on; }
    void runQuery(eALBox* box);
    // The move of the sub-step, for correction (zero: no slide in a corner).
    void setStep(const ePoint3& step) noexcept { _step = step; }
    ePoint3 correction() const { return correctionFor(_step); }
    void settle(float verticalStep, int direction, float maxSnap);
    // The push that keeps the shape out of the walls for a move of step (in a corner: the part of
    // the move along the slide direction, taking back the rest).
    ePoint3 correctionFor(const ePoint3& step) const;
    // The ceiling's kind when it lies at most reach above the shape's top (-1 otherwise), as the
    // query found it: the movement gadgets catch ceilings (ear walks) before the head touches.
    std::int32_t ceilingKindWithin(float reach) const noexcept;
    ePoint3 verticalCorrection() const noexcept { return ePoint3(0.0f, 0.0f, groundCorrection.z); }
    const eSurfaceMaterial& groundSurfaceOrDefault() const noexcept;

    // Visits.
    int visitTriMesh(eTriMesh* node) override;
    int visitActor(ePivot* actor) override;
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;
    int visitForest(eForest* node) override;
    int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) override;
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override;
    eBox3 queryBounds() const override;
    void updateLocalBounds() override;
    int filterActor(ePivot* actor) const override;

    // The attack the hero is making (0 none; 8 a jump attack), read through the item services.
    int attackType() const;

    // Switches of the query.
    bool verticalEnabled = true;
    bool wallEnabled = true;
    bool horizontalEdgesOnly = true;
    bool skipWater = false;
    bool snapDown = true;
    bool recordContacts = true;

    // Recording a vertical contact at p (relative to the position) with normal n, for the current
    // material. Shared with the shape-node and gadget visits.
    void recordVertical(const ePoint3& p, const ePoint3& n);
    // A gadget contact: a synthetic vertical edge of length 100 through point - distance n.
    void makeGadgetContact(eMerekContact& out, const ePoint3& n, const ePoint3& point, float distance,
                           float radius) const;
    // Through the contact filter into the gadget slots; a seventeenth prints "overrun".
    void addGadgetContact(const eMerekContact& record);
    // The contact filter: sends the hurt notice, answers whether the record is to be stored.
    bool filterContact(eMerekContact& record);

private:
    friend class eMerekVisits;

    // The current material: the visited geometry's, the default for null; a kind outside the flag
    // table reads as NORMAL, with one warning naming the material.
    void useMaterial(const eSurfaceMaterial* material, const char* name);
    std::uint32_t currentKind() const noexcept { return _kind; }
    std::uint32_t currentFlags() const noexcept { return getFlags(_kind); }
    void processTri(const ePoint3 (&local)[3]);
    void probeVertical(const ePoint3 (&world)[3], const ePlane& plane);
    void testSections(const ePoint3 (&world)[3], const ePlane& plane);
    bool testSectionEdge(int s, const ePoint3& A, const ePoint3& B, float& radius) const;
    void storeSection(int s, eMerekContact& record);
    bool resolvePass();
    bool edgePush(const eMerekContact& record, const ePoint3& Q, ePoint3& push) const;
    ePoint3 cornerDirection(int i, int k, const ePoint3& Q);
    void sendHurt(eMerekContact& record);
    void sendDestroy(eNode* node);
    bool jumpAttackOnDestroyable() const;

    // Shape nodes and gadgets (merek_visits.cpp).
    void cylinderNodeContacts(eCylNode* node, const eSRP& srp);
    void sphereNodeContacts(eSphNode* node, const eSRP& srp);
    bool sphereConeContact(const ePoint3& c, float rs, float apexZ, float H, float R, int section);
    bool hurtNoResponsePasses(const ePoint3& sphereCentre);
    void cylinderGadget(eCollision* gadget, eNode* owner, const ePoint3& v, float gr, float gh);
    void sphereGadget(eCollision* gadget, eNode* owner, const ePoint3& v, float gr);

public:
    // The query's boxes (world, and in the space of the node at hand).
    eBox3 probeBoxLocal{ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f)};
    eBox3 shapeBoxLocal{ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f)};
    eBox3 shapeBox{ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f)};
    eBox3 probeBox{ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f)};
    eBox3 queryBox{ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f)};
    float probeBottom = -100.0f;
    float probeTop = 200.0f;
    eHShape* shape = nullptr;
    ePoint3 position{0.0f, 0.0f, 0.0f};
    bool inForest = false;
    eQuat orientation = eQuat::identity();
    bool hasCeiling = false;
    int midClass = 0;
    int groundClass = 0;
    ePoint3 ceilingPoint{0.0f, 0.0f, 0.0f};
    ePoint3 midPoint{0.0f, 0.0f, 0.0f};
    ePoint3 groundPoint{0.0f, 0.0f, 0.0f};
    ePoint3 groundNormal{0.0f, 0.0f, 1.0f};
    ePoint3 ceilingNormal{0.0f, 0.0f, -1.0f};
    ePoint3 waterPoint{0.0f, 0.0f, 0.0f};
    float waterHigh = 110.0f;
    float waterLow = 0.0f;
    ePoint3 pushDirections[3 * SECTION_SLOTS + GADGET_SLOTS];
    int sectionCount[3] = {};
    int gadgetCount = 0;
    int contactCount = 0;
    bool cornered = false;
    bool cornerSection0 = false;
    bool cornerSection2 = false;
    bool blocked = false;
    bool blockedSection0 = false;
    bool blockedSection2 = false;
    int conflictIndex = -1;
    bool firstPass = false;
    int trianglesTested = 0;
    int verticalTraces = 0;
    int section = 0;
    ePoint3 pushOut{0.0f, 0.0f, 0.0f};
    ePoint3 groundCorrection{0.0f, 0.0f, 0.0f};
    ePoint3 ceilingCorrection{0.0f, 0.0f, 0.0f};
    eNode* groundNode = nullptr;
    eNode* actor = nullptr;
    const eSurfaceMaterial* groundMaterial = nullptr;
    std::int32_t groundKind = -1;
    std::int32_t ceilingKind = -1;
    int hurtProbeResult = -1;

private:
    eNode* _visitedNode = nullptr;
    ePoint3 _step{0.0f, 0.0f, 0.0f};
    std::int32_t _queryCeilingKind = -1;
    eCollision* _gadget = nullptr;
    std::uint32_t _kind = 0;
    // The records' active bits right after collectContacts: each resolveWalls starts from them.
    std::uint32_t _activeAfterCollect[STORE_SIZE] = {};
};
