// eSnowCameraCtrl: a follow camera for ground the character sinks into or wades through. Only the
// floor changes: a long vertical trace whose hit can be moved onto the curved (PN-triangle) surface
// the mesh's normals describe, a hold of 10 frames of scene time for surfaces the character passes
// through but the camera does not, and a snow point that follows the floor down at once and eases
// up, with the target placed between that point and the actor. Zone hints, steering, collision and
// the subjective view are the follow camera's. Time steps are frames of 1/30 s. Main thread only.
#pragma once

#include "gadgets/camera/follow_camera.h"

#include <vector>

class eTriMesh;

class eSnowCameraCtrl : public eFollowCameraCtrl {
    E_CLASS(eSnowCameraCtrl)

    // Scene frames a pass-through surface holds the floor before the trace is ignored.
    static constexpr float PASS_THROUGH_HOLD = 10.0f;
    // No-collide flags of a surface the character passes through and the camera does not.
    static constexpr std::uint16_t HERO_PASSES = 0x20;
    static constexpr std::uint16_t CAMERA_STOPS = 0x10;

    eSnowCameraCtrl();
    ~eSnowCameraCtrl() override;

    void restart() override;
    static int meta(eObject* object, eMsg* msg);

    void cutIn() override;
    ePoint3& getTargetPoint(ePoint3& out) override;
    void updateTarget(float dt, float fraction) override;
    bool isTracePointEnabled() override;
    bool allowsSubSteps() override { return false; }
    void resetTracePoint() override;
    bool traceFloorCeil() override;
    ePoint3& getResponsePoint(ePoint3& out, const ePoint3& point) override;

    // The point on the PN triangle of the mesh triangle (reference as the traces give it) under the
    // world hit; false when the mesh has no normals or the triangle cannot be read.
    static bool curvedSurfacePoint(eTriMesh* mesh, int triangle, const ePoint3& hit, ePoint3& out);

    // Read by tests.
    const ePoint3& snowPoint() const noexcept { return _snowPoint; }
    int snowCounter() const noexcept { return _snowCounter; }
    float passThroughTimer() const noexcept { return _passTimer; }
    bool isRelativeSteering() const noexcept { return _relativeSteering; }

    // Script properties, in their declared order.
    float pathDirAmount = 0.5f;
    bool disableNPatchTess = false;
    FloatValue traceToTargetRatio;

private:
    ePoint3 _snowPoint{0.0f, 0.0f, 0.0f};
    int _snowCounter = -1;
    float _passTimer = 0.0f;
    bool _relativeSteering = false;
    // Meshes already warned about for missing normals.
    std::vector<const eTriMesh*> _warned;
};
