// eTail: a chain of the owner's bones (a horse's tail) simulated as spheres on ball joints in a
// private physics world that the gadget steps itself, with a capsule on the rump keeping the
// segments out of the body and the first bone turned by a damped spring. eTailExample is the same
// chain with its collider on the neck. Off screen the bones show their rest pose and nothing is
// simulated; a jump of the owner puts the chain back to rest instead of whipping it. Main thread.
#pragma once

#include "gadgets/hero/physicable.h"
#include "lang/math/plane.h"
#include "lang/math/srp.h"

#include <vector>

struct dxJoint;
class eTransform;

class eTail : public ePhysicable {
    E_CLASS(eTail)

    eTail() = default;
    ~eTail() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void beforeStep(float frames, eOdeWorldBase* world) override;
    void afterStep(float frames, eOdeWorldBase* world) override;
    bool needsStaticTriMeshes() override { return false; }
    bool registerWithWorld() override { return false; }

    virtual void placeCollider();
    virtual void buildCollider();
    virtual void resetColliderBits();
    virtual void findColliderBone();
    virtual void fillSegmentTables();

    // The anchor on the owner, the chain at rest, the gust timer cleared.
    void restartTailAndAss();
    void copyInitialToTransforms();
    void restartTail();

    // Segment i's mass and sphere radius.
    static float segmentMass(int i);
    static float segmentRadius(int i);
    // The owner seen from the observer: viewPosition in the observer's frame (looking along -z),
    // sides its bottom, top, left and right planes. Every side takes part.
    static bool isInView(const ePoint3& viewPosition, const ePlane sides[4], float degradationDistance);

    int boneCount() const noexcept { return int(_bones.size()); }
    eTransform* bone(int i) const noexcept { return _bones[i]; }
    dxBody* body(int i) const noexcept { return _bodies[i]; }
    float mass(int i) const noexcept { return _masses[i]; }
    float radius(int i) const noexcept { return _radii[i]; }
    eMiniOdeWorld& privateWorld() noexcept { return _world; }
    bool isRunning() const noexcept { return _running; }
    bool isHidden() const noexcept { return _hidden; }
    dxGeom* collider() const noexcept { return _collider; }

    eString firstBoneName = eString("Undefined bone First");
    eString lastBoneName = eString("Undefined bone Last");

protected:
    struct ColliderShape {
        float radius;
        float length;
        const char* name;
        // Offset from the bone, in its frame, and the axis the capsule is turned about by pi/2.
        ePoint3 offset;
        ePoint3 turnAxis;
        // Category 2 only while running (eTail) or always (eTailExample).
        bool alwaysPushes;
    };
    virtual ColliderShape colliderShape() const;

    eTransform* _colliderBone = nullptr;

private:
    void build();
    void drive(float frames);
    void applyGust(float frames);
    bool ownerVisible() const;
    eSRP ownerSRP() const;
    // The bone's SRP to the owner's actor (its world pose for an actor at the top).
    static eSRP boneSRP(eTransform* bone);

    eMiniOdeWorld _world;
    dxBody* _anchor = nullptr;
    std::vector<eTransform*> _bones;
    std::vector<dxBody*> _bodies;
    std::vector<dxGeom*> _spheres;
    std::vector<dxJoint*> _joints;
    std::vector<float> _masses;
    std::vector<float> _radii;
    std::vector<ePoint3> _initialPositions;
    std::vector<eQuat> _initialRotations;
    std::vector<eSRP> _initialSRPs;
    dxGeom* _collider = nullptr;
    eQuat _rumpRotation = eQuat::identity();
    eQuat _initialRumpRotation = eQuat::identity();
    ePoint3 _rumpAngularVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    eSRP _previousSRP = eSRP::identity();
    float _gustTimer = 0.0f;
    bool _running = false;
    bool _hidden = false;
};

class eTailExample : public eTail {
    E_CLASS(eTailExample)

    eTailExample() = default;

    void findColliderBone() override;

protected:
    ColliderShape colliderShape() const override;
};
