// ePathCamCtrl: the camera controller of a placed camera. When the camera's animation places it on
// a spline, the view rides that spline so that it keeps the camera's optimal distance from a
// followed point (the master), travelling at most the camera's path speed, optionally shifted
// sideways towards the master and held at a height above it. Without a spline the view is the
// camera node's own pose looking at its target. Every search is bounded (100 bisection rounds,
// 100 scan steps, 3 recursion levels) and falls back to its last value with a console message,
// so a degenerate spline never hangs. The camera and the master are not owned. Main thread only.
#pragma once

#include "engine/scene/core/camera_ctrl.h"
#include "lang/math/point.h"
#include "lang/ref.h"

#include <cstdint>

class eBezierSplineNode;
class eCamera;

class ePathCamCtrl : public eCameraCtrl {
    E_CLASS(ePathCamCtrl)

    // Draws a debug text at a screen pixel (x from the left, y from the bottom).
    using DebugTextDrawer = void (*)(int x, int y, const char* text);

    ePathCamCtrl();
    // Takes the spline from the camera's path constraint, or else its local position as the rest.
    explicit ePathCamCtrl(eCamera* camera);
    ePathCamCtrl(const ePathCamCtrl& source, eCloner& cloner);
    ~ePathCamCtrl() override;

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new ePathCamCtrl(*this, cloner); }

    // The observer's step is in frames; the path speed is per second.
    void evaluate(eObserver* observer, float step, float) override { eval(observer, step / 30.0f); }
    // Not implemented by the path camera: fatal.
    void notify(std::int32_t value) override;
    void reset(eObserver* observer) override { reset(observer, 0); }

    void eval(eObserver* observer, float timeStep);
    // Search mode 0 puts the view at the spline's start; 1 nearest, 2 lower, 3 higher parameter.
    void reset(eObserver* observer, int searchMode);
    void setMaster(eILookAtTarget* master) noexcept { _master = master; }
    eILookAtTarget* master() const noexcept { return _master; }
    bool isAtEnd() const;

    float binarySearch(float x, bool flag);
    float findFirstOptimal(eObserver* observer);
    float findNextOptimal(eObserver* observer, float timeStep);
    void place(eObserver* observer);

    // Path controllers alive now.
    static int liveCount() noexcept;
    // Where the texts of the developer key ')' go: nowhere until the program installs the
    // screen's debug text, as this library draws nothing itself.
    static void setDebugTextDrawer(DebugTextDrawer drawer) noexcept;
    static int meta(eObject* object, eMsg* msg);

    eCamera* camera() const noexcept { return _camera; }
    eBezierSplineNode* spline() const noexcept { return _spline; }
    float pathPos = 0.0f;
    std::int32_t distanceMode = 0;
    bool use3D = false;
    bool signalEnd = true;
    bool allowBeforeStart = false;
    bool allowPastEnd = true;
    std::int32_t placeMode = 0;
    float heightOffset = 180.0f;
    float sideMoveMin = -9999.0f;
    float sideMoveMax = 9999.0f;
    std::int32_t searchMode = 0;
    ePoint3 restPosition = ePoint3(0.0f, 0.0f, 0.0f);

private:
    ePoint3 masterPoint() const;
    float measure(float u);
    float findFirstOptimalInRange(eObserver* observer, float a, float b, float step, int depth);
    void considerCandidate(eObserver* observer, float candidate, float& best, float& bestDistance);
    // One scan from pathPos in steps of stepSize: the lowest (or highest) measure met and where.
    float scan(float stepSize, bool keepLowest, float limit, float& extreme, const char* message);
    float optimalDistance() const;
    void drawDebugTexts(float distanceBefore);

    eCamera* _camera = nullptr;
    eRef<eBezierSplineNode> _spline;
    eILookAtTarget* _master = nullptr;
};
