// eGameCamera: the camera node each player view is drawn through. It computes no view of its own:
// it keeps a ring of up to 32 blend entries, each naming a camera controller (eCameraCtrl2, such
// as the hero's follow camera) or a camera placed in the level, evaluates them every frame from
// the oldest to the newest and blends their poses with an ease-in/ease-out weight. A blend
// appends an entry, a cut replaces the ring by one entry, and entries older than a finished blend
// are dropped. It also keeps the camera-zone hint stack, the shake slots, the stick steering input
// the follow camera reads, the steering-impossible icon, the near and far planes and the camera
// debug mode. Controllers, targets and scene cameras are not owned: the scene and the script
// gadgets keep them alive; a controller whose gadget ends or dies leaves through
// releaseController, and resetCamera empties everything at a level start. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/scene/nodes/camera.h"
#include "gadgets/camera/camera_deflector.h"
#include "lang/math/point.h"
#include "lang/ref.h"

#include <span>
#include <vector>

class eCameraCtrl2;
class eCameraDeflector;
class eCameraTarget;
class eCameraZonePacket;
class ePathCamCtrl;
class Actor;
class eBitmap;
class Gadget;

struct CameraBlendEntry {
    ePoint3 lookAt;
    ePoint3 position;
    // 0 to 1; -1 in a slot never used.
    float progress = -1.0f;
    // Camera clock when pushed.
    float start = 0.0f;
    // Frames; not positive for a cut.
    float duration = 0.0f;
    // A controller entry's controller; null for a scene-camera entry.
    eCameraCtrl2* controller = nullptr;
    // A scene-camera entry's own camera controller. With controller it forms the identity of the
    // entry's pose source.
    eCameraCtrl* cameraCtrl = nullptr;
    // Whose look-at point the entry uses; null when it looks where its scene camera looks.
    eCameraTarget* target = nullptr;
    // Null for a controller entry.
    eCamera* camera = nullptr;
    float roll = 0.0f;
    // Vertical, radians.
    float fov = 0.0f;

    bool sameSource(const CameraBlendEntry& other) const noexcept {
        return controller == other.controller && cameraCtrl == other.cameraCtrl;
    }
};

// A camera-zone hint: the zone's packet and the node that sent it (the zone key).
struct CameraZoneHint {
    eRef<eCameraZonePacket> packet;
    eRef<eRefCounter> zone;
};

class eGameCamera : public eCamera, public eDeflectorHost {
    E_CLASS(eGameCamera)

    static constexpr int RING_SIZE = 32;
    static constexpr int SHAKE_SLOTS = 3;
    // The blend back to the game camera always lasts this many frames.
    static constexpr float BLEND_BACK_FRAMES = 45.0f;

    eGameCamera();
    explicit eGameCamera(const eString& name);
    eGameCamera(const eGameCamera& source, eCloner& cloner);
    ~eGameCamera() override;

    eObject* clone(eCloner& cloner) override { return new eGameCamera(*this, cloner); }
    void serialize(Archive& archive) override;
    void registerObject() override;
    void unregisterObject() override;
    void restoreInitialState(eAnimate* animation) override;
    // A do-nothing marker, except in camera debug mode (null), so that the free-fly debug controls
    // leave the game camera alone.
    eCameraCtrl* getCameraCtrl() override;
    void setCameraCtrl(eCameraCtrl*) override {}
    void removeCameraCtrl() override {}
    // The per-frame controller update, step in frames; answers false.
    bool updateCtrl(float step, float time) override;

    // Blend and cut requests. A null camera goes back to the game controller. The search mode (0
    // none, 1 both ways, 2 forwards, 3 backwards) tells a path camera where to start.
    void blendTo(eCamera* camera, int searchMode);
    void cutTo(eCamera* camera, int searchMode);
    void cutToGameCamera();
    // A follow camera's makeCurrent (takeOver) or scheduleCurrent; switched in at the next update.
    void requestController(eCameraCtrl2* controller, bool takeOver, bool force);
    void pushBlend(eCameraCtrl2* controller, eCameraCtrl* cameraCtrl, eCameraTarget* target, eCamera* camera,
                   float start, float duration);
    // A controller whose gadget ends or dies leaves the camera: its ring entries go, it stops being
    // the game or pending controller, and entries and path cameras looking at its target look
    // where their own camera looks. The view goes on from the entries left, or cuts to the game
    // controller when none is left.
    void releaseController(eCameraCtrl2* controller, eCameraTarget* target);
    // Level start or restart, before the scene restarts: empties the ring, hints and shakes.
    void resetCamera();

    eCamera* getSlaveCamera() const;
    bool isOnSceneCamera() const;
    Actor* getFollowedActor() const;
    // Orients the camera along a unit direction (z up) with a roll in radians.
    void lookAlong(const ePoint3& direction, float roll = 0.0f);

    // Sets the request filter of a network game and the view's pad.
    void setPlayerIndex(int index);
    int getPlayerIndex() const noexcept { return _playerIndex; }

    // The shake of amplitude with a position controller (camera space, frames).
    void startShake(float amplitude, eCtrl<ePoint3>* controller);
    // A shake gadget lends its own controller; null goes back to the loaded one.
    void setShakeController(eCtrl<ePoint3>* controller);
    // The deflectors join and leave this list themselves, as their gadgets begin and end.
    eCameraDeflectorList& deflectorList() override { return _deflectors; }

    // Read by the follow camera.
    float getYawInput() const noexcept { return _yawInput; }
    float getPitchInput() const noexcept { return _pitchInput; }
    float getZoomInput() const noexcept { return _zoomInput; }
    // Held, so that a second target whose actor goes mid-level is never read after it is freed.
    const std::vector<eRef<Gadget>>& getSecondTargets() const noexcept { return _secondTargets; }

    // What tests and the debug display read.
    int ringCount() const noexcept { return _ringCount; }
    // Live entry i, 0 the oldest.
    const CameraBlendEntry& entry(int i) const noexcept { return _blendRing[(_ringHead + i) % RING_SIZE]; }
    float clock() const noexcept { return _clock; }
    eCameraCtrl2* gameController() const noexcept { return _gameController; }
    eCameraTarget* gameTarget() const noexcept { return _gameTarget; }
    int activePad() const noexcept { return _activePad; }
    const std::vector<CameraZoneHint>& hintStack() const noexcept { return _hintStack; }
    float shakeTime(int slot) const noexcept { return _shakeTimes[slot]; }
    eNode* steeringIcon() const noexcept { return _steeringIcon; }
    float iconAlpha() const noexcept { return _iconAlpha; }

    // The near and far values every game camera shares, the "-fp=" far plane (0 when not given).
    // Reads the steering icon and the shake for every camera of the program; the game's static
    // load calls it, since files are read only while loading.
    static void loadSharedMedia();
    static float levelNearPlane() noexcept;
    static float levelFarPlane() noexcept;
    static float optionFarPlane() noexcept;
    static void setOptionFarPlane(float value) noexcept;
    // Switch the debug key '*' on or off and set the mouse mode.
    static void cameraDebugOn();
    static void cameraDebugOff();
    static bool isCameraDebug();

    static int meta(eObject* object, eMsg* msg);

private:
    int handleCameraMsg(eMsg* msg);
    void switchToPendingController();
    void activateGameController();
    void releaseGameTargetIfUnused();
    void attachPathCamera(eCamera* camera, int searchMode);
    eCameraTarget* targetFor(eCamera* camera) const;
    void evaluateBlends(float step, float fraction);
    bool evaluateEntryPose(CameraBlendEntry& entry, float step);
    void updateProgress(CameraBlendEntry& entry) const;

    void enterHint(eCameraZonePacket* packet, eRefCounter* zone);
    void leaveHint(eRefCounter* zone);
    void disableHintZone();
    void applyShake(float step);
    void handleStick(float step);
    void clearSteering();
    void checkIcon(float step);
    void fadeIcon(float step);
    void buildIcon();
    void releaseIcon();
    void applyNearFar();
    void setNear(float value);
    // Takes the program's shared icon and shake, once loadSharedMedia has read them.
    void loadMedia();
    eCtrl<ePoint3>* loadedShake();
    void beginCameraDebug();
    void endCameraDebug();

    int _ringCount = 0;
    CameraBlendEntry _blendRing[RING_SIZE];
    int _ringHead = 0;
    float _clock = 0.0f;
    eCameraCtrl2* _gameController = nullptr;
    eCameraCtrl2* _pendingController = nullptr;
    bool _pendingTakeOver = false;
    eCameraTarget* _gameTarget = nullptr;
    int _activePad = 0;
    bool _skipRequests = false;
    int _playerIndex = 0;

    std::vector<eRef<Gadget>> _secondTargets;
    eCameraDeflectorList _deflectors;
    eCtrl<ePoint3>* _shakeController = nullptr;
    eRef<eCtrl<ePoint3>> _loadedShakeController;
    // The shake archive is read when the first shake starts; a missing one is warned about once.
    float _shakeDuration = 20.0f;
    float _shakeTimes[SHAKE_SLOTS] = {40.0f, 40.0f, 40.0f};
    float _shakeAmplitudes[SHAKE_SLOTS] = {1.0f, 1.0f, 1.0f};
    eCtrl<ePoint3>* _shakeControllers[SHAKE_SLOTS] = {};
    ePoint3 _kickDirection{0.0f, 0.0f, 0.0f};
    float _kickVelocity = 0.0f;
    float _kickOffset = 0.0f;
    std::vector<CameraZoneHint> _hintStack;
    bool _firstUpdate = false;
    float _yawInput = 0.0f;
    float _pitchInput = 0.0f;
    float _zoomInput = 0.0f;
    float _yawVelocity = 0.0f;
    float _pitchSamples[4] = {};
    float _zoomSamples[4] = {};
    eRef<eNode> _steeringIcon;
    eRef<eBitmap> _iconBitmap;
    float _iconFade = 0.0f;
    float _iconTimer = 0.0f;
    float _iconAlpha = 0.0f;
    bool _iconEnabled = true;
    // Set once the 2-D layer was found, whether or not the icon could be made.
    bool _iconLayerFound = false;
};

std::span<const eClassRegistration> cameraClassRegistrations();
