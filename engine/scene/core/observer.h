// eObserver: the view node. It keeps a perspective field of view (degrees) or an orthographic
// box, near and far distances, a view orientation from pitch and heading (with the forward, up
// and right vectors derived from them), an optional look-at point and an optional camera
// controller that moves it every frame. setupView loads its projection and view into a draw
// context and computes the ten view-space planes the context culls against. The world is Z-up;
// pitch 0 and heading 0 look along +Y. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/math/matrix4.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"

class eCameraCtrl;

class eObserver : public eTransform {
    E_CLASS(eObserver)

    // Node flags of an observer: the cached facing rotations are valid.
    static constexpr std::uint32_t UPRIGHT_FACING_VALID = 0x10000;
    static constexpr std::uint32_t FULL_FACING_VALID = 0x20000;
    // Plane indices: the six of the view, then the guard band's bottom, top, left and right.
    enum {
        BOTTOM,
        TOP,
        LEFT,
        RIGHT,
        NEAR,
        FAR,
        GUARD_BOTTOM,
        GUARD_TOP,
        GUARD_LEFT,
        GUARD_RIGHT,
        PLANE_COUNT
    };

    // At the origin with pitch and heading 0, named "Observer".
    eObserver();
    eObserver(const ePoint3& position, float pitch, float heading);
    // The same at the origin under another name.
    explicit eObserver(const eString& name, eGroup* parent = nullptr);
    eObserver(const eObserver& source, eCloner& cloner);
    ~eObserver() override;

    // The transform's form (an older layout before archive version 154 or in quick saves), the
    // projection, the vectors and angles as stored, the look-at switch (from 19) and the
    // controller (from 24). Near and far are read and dropped.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eObserver(*this, cloner); }
    // Drops the facing caches and, unless the animation is stopped, runs the controller first.
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;

    // A null controller is ignored.
    virtual void setCameraCtrl(eCameraCtrl* ctrl);
    virtual void removeCameraCtrl();
    virtual eCameraCtrl* getCameraCtrl();
    virtual void ctrlNotify(std::int32_t value);
    virtual bool hasActiveCtrl();
    virtual int getActiveCtrlState();
    // Evaluates the controller, when there is one, for this observer.
    virtual bool updateCtrl(float step, float time);
    virtual void resetCtrl();

    // Switches orthographic off.
    void setFov(float degrees);
    void setNearFar(float nearDistance, float farDistance);
    // Switches orthographic on; only top shapes the view, the others are kept.
    void setOrtho(float left, float right, float bottom, float top);
    void setViewAngles(float pitch, float heading);
    // Pitch held in [-89, 89]; heading the remainder by 360 with the sign of the sum.
    void rotateBy(float dPitch, float dHeading);
    // Points the view along v, which is kept as given (not normalised). A zero vector leaves the
    // view as it was.
    void setViewDir(const ePoint3& v);
    // Projection, view and planes for one view of the context.
    void setupView(eSceneDraw* context);
    eQuat getUprightFacingRotation();
    eQuat getFullFacingRotation();

    void setLookAtMode(bool on) noexcept { _lookAtMode = on; }
    void setLookAtPoint(const ePoint3& point) noexcept { _lookAtPoint = point; }
    bool getLookAtMode() const noexcept { return _lookAtMode; }
    const ePoint3& getLookAtPoint() const noexcept { return _lookAtPoint; }
    void setPosition(const ePoint3& position) { _localSRP.position = position; }
    const ePoint3& getPosition() const { return _localSRP.position; }
    float getFov() const noexcept { return _fov; }
    float getNear() const noexcept { return _zNear; }
    float getFar() const noexcept { return _zFar; }
    bool isOrtho() const noexcept { return _ortho; }
    float getOrthoLeft() const noexcept { return _orthoLeft; }
    float getOrthoRight() const noexcept { return _orthoRight; }
    float getOrthoBottom() const noexcept { return _orthoBottom; }
    float getOrthoTop() const noexcept { return _orthoTop; }
    float getPitch() const noexcept { return _pitch; }
    float getHeading() const noexcept { return _heading; }
    const ePoint3& getForward() const noexcept { return _forward; }
    const ePoint3& getUp() const noexcept { return _up; }
    const ePoint3& getRight() const noexcept { return _right; }
    const ePlane& getPlane(int index) const noexcept { return _planes[index]; }
    // The perspective projection of the last setupView (row vectors, camera looking along -z);
    // identity before the first and for orthographic views.
    const eMatrix4& getProjection() const noexcept { return _projection; }
    // The seconds the last controller update took (the camera share of the frame report).
    static float lastCameraUpdateSeconds() noexcept;

    // The flag byte the observer file of older versions carries.
    void set(std::uint8_t flag) noexcept { _flag = flag; }
    std::uint8_t getFlag() const noexcept { return _flag; }

    // What an observer cutting to this one ("cut_to_camera") takes: the vertical field of view in
    // radians, the position and the view direction. Only a placed camera gives them; false here.
    virtual bool cutView(float& fovY, ePoint3& position, ePoint3& direction);

    // "cut_to_camera" with a camera: takes its field of view, position and direction.
    static int meta(eObject* object, eMsg* msg);

protected:
    void cutToCamera(eObject* camera);

    ePlane _planes[PLANE_COUNT] = {};
    eMatrix4 _projection = eMatrix4::identity();
    eRef<eCameraCtrl> _cameraCtrl;
    bool _lookAtMode = false;
    ePoint3 _lookAtPoint;
    bool _ortho = false;
    float _orthoRight = 200.0f;
    float _orthoLeft = -200.0f;
    float _orthoBottom = -200.0f;
    float _orthoTop = 200.0f;
    float _fov = 75.0f;
    float _zNear = 32.0f;
    float _zFar = 220000.0f;
    ePoint3 _forward;
    ePoint3 _up;
    ePoint3 _right;
    float _pitch = 0.0f;
    float _heading = 0.0f;
    eQuat _uprightFacing;
    eQuat _fullFacing;
    std::uint8_t _flag = 0;
};
