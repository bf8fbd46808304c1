// What the care screens share: the heart gauge, the ray from the camera through the pointer,
// the tracer that finds the touched actor, and the small hearts that fly along a cubic curve.
// Main thread only.
#pragma once

#include "engine/scene/nodes/tracer.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "ui/ui_node.h"

class Actor;
class eALBox;
class eObserver;

// A need or state v in 0..100 shown on an image: crop (0, 0, f, 0) and left-top (0, 90·f) with
// f = clamp(1 - (100 - v) / 100, 0, 1).
struct eHeartGauge {
    float crop;
    ePoint2 leftTop;
};
eHeartGauge heartGaugeFor(float value) noexcept;
// Null (a gauge the asset lacks) shows nothing.
void showHeartGauge(eUINode* image, float value);

// The camera's place and axes as the pointer ray reads them.
struct eCareCamera {
    ePoint3 position{0.0f, 0.0f, 0.0f};
    ePoint3 forward{0.0f, 1.0f, 0.0f};
    ePoint3 up{0.0f, 0.0f, 1.0f};
    ePoint3 right{1.0f, 0.0f, 0.0f};
    // Vertical, in degrees.
    float fov = 60.0f;
};

struct eCareRay {
    ePoint3 start{0.0f, 0.0f, 0.0f};
    ePoint3 end{0.0f, 0.0f, 0.0f};
};
// The ray through the pointer (fractions of the screen, y down) of the given length, both ends
// moved by ten times the velocity. False, with no ray, for a field of view outside (0, 180) or
// a pointer, aspect or velocity that is not finite.
bool pointerRay(const eCareCamera& camera, float aspect, const ePoint2& pointer, const ePoint3& velocity,
                float length, eCareRay& ray);
// The camera of the actor's player, else the application's; false when there is none.
bool careCameraOf(const Actor* actor, eCareCamera& camera);
// The viewport's aspect times the view's split-screen scale.
float careViewAspect();

// The touch query: the hit nearest to the ray's start, its world point and the first actor above
// the hit node (the actor being visited when the hit has no node).
class eGroomingTracer : public eClosestDistanceTracer {
public:
    static constexpr int COLLISION_KIND = 160;

    struct Result {
        Actor* actor = nullptr;
        ePoint3 point{0.0f, 0.0f, 0.0f};
    };

    eGroomingTracer() : eClosestDistanceTracer(COLLISION_KIND) {}

    int onNearestHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;
    // The point is the end when nothing was hit.
    Result traceRay(eALBox* box, const ePoint3& from, const ePoint3& to);

    Actor* hitActor = nullptr;
    ePoint3 hitPoint{0.0f, 0.0f, 0.0f};
};

// The foal-care screen's query; the same behaviour.
class eFoalTracer : public eGroomingTracer {};

// One small heart in flight.
struct eCareHeart {
    eRef<eUINode> node;
    float launchTime = 0.0f;
    bool idle = true;
    bool arrived = false;
    float arrivalTime = 0.0f;
    float speed = 0.0f;
    float offset = 0.0f;
};
template <>
struct eRelocatable<eCareHeart> : std::true_type {};

// The flight curve: four control points, the first and last scaled in x by the display's scale.
struct eHeartCurve {
    ePoint2 p[4];
};
// 0.75 for a 4:3 display, 0.9 for 16:10, else 1.
float heartCurveScale() noexcept;
// The cubic's value at t (relative to the first control point) with the scale and the heart's offset.
ePoint2 heartCurvePoint(const eHeartCurve& curve, float scale, float offset, float t) noexcept;

// Stroke quality: the summed distances between consecutive samples over (count × interval); 0 with
// fewer than two samples.
float strokeQuality(const eArray<ePoint2>& samples, float interval) noexcept;
// Appends the sample, dropping the oldest first when six are held.
void addPointerSample(eArray<ePoint2>& samples, const ePoint2& sample);
constexpr int MAX_POINTER_SAMPLES = 6;

class eUIRoot;
// Heart 0 is the node "small_heart0"; hearts 1..count-1 are copies named "small_heart" and their
// number, added to its parent area, each with a copy of the effect "show_small_heart0" aimed at it
// and named "show_small_heart" and the number. All start idle. The screen collects its nodes
// afterwards. The node and the effect must exist (fatal otherwise).
void buildSmallHearts(eUIRoot& screen, int count, eArray<eCareHeart>& hearts);
// The effect name of heart i.
eString smallHeartEffect(int index);
