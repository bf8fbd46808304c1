/*
 * Computes gauge positions, pointer rays, stroke measures and heart flights for screens that keep
 * the state themselves. For a touch, careCameraOf fills a camera, pointerRay turns it and the
 * pointer into a segment, and traceRay reports the actor nearest along that segment. For the
 * hearts, buildSmallHearts clones the nodes and effects up front, and heartCurvePoint gives the
 * position for a moment of the flight.
 */
#include "game/screens/care_support.h"

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pointer_ray.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/window.h"
#include "game/framework/multiplayer/mp_game.h"
#include "lang/cloner.h"
#include "lang/math/srp.h"
#include "script/runtime/actor/actor.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

#include <algorithm>
#include <cmath>

namespace {

bool finite(const ePoint3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

eHeartGauge heartGaugeFor(float value) noexcept {
    // A value of 75 gives f = 0.75, hence crop 0.75 and top 67.5; 130 is held at 1. NaN fails both
    // comparisons below and ends at 0.
    float f = 1.0f - (100.0f - value) / 100.0f;
    // NaN shows the gauge whole rather than spreading into the crop.
    f = f > 1.0f ? 1.0f : f >= 0.0f ? f : 0.0f;
    return {f, ePoint2(0.0f, 90.0f * f)};
}

void showHeartGauge(eUINode* image, float value) {
    if (!image)
        return;
    eHeartGauge gauge = heartGaugeFor(value);
    // Only an image has a crop; another kind of node is just moved.
    if (image->isKindOf(&eUIImage::typeInfo))
        static_cast<eUIImage*>(image)->_crop = ePoint4(0.0f, 0.0f, gauge.crop, 0.0f);
    image->setLeftTop(gauge.leftTop);
}

bool pointerRay(const eCareCamera& camera, float aspect, const ePoint2& pointer, const ePoint3& velocity,
                float length, eCareRay& ray) {
    ePoint3 d;
    // The inputs are checked before d is used. The last check comes after ray has been written, so
    // a caller reads ray only when the result is true.
    if (!finite(velocity) || !finite(camera.position) ||
        !pointerDirection(camera.forward, camera.up, camera.right, camera.fov, aspect, pointer, d))
        return false;
    ePoint3 shift = velocity * 10.0f;
    ray.start = camera.position + shift;
    ray.end = camera.position + d * length + shift;
    // Large finite inputs can still overflow on the way.
    return finite(ray.start) && finite(ray.end);
}

bool careCameraOf(const Actor* actor, eCareCamera& camera) {
    eObserver* observer = actor ? theMPGame.getObserverOfActor(actor) : nullptr;
    if (!observer && theApplication)
        observer = theApplication->getObserver();
    // On failure the caller's camera keeps the values it came with.
    if (!observer)
        return false;
    camera.position = observer->getPosition();
    camera.forward = observer->getForward();
    camera.up = observer->getUp();
    camera.right = observer->getRight();
    camera.fov = observer->getFov();
    return true;
}

float careViewAspect() {
    return theMPGame.getViewAspectScale() * getViewportAspect();
}

int eGroomingTracer::onNearestHit(const ePoint3& p, eTriMesh* mesh, int, const ePlane&) {
    // The hit arrives in the node's own space and is stored in world space. hitActor is cleared
    // first because a nearer hit replaces an earlier one and may belong to no actor.
    hitPoint = nodeSRP.transformPoint(p);
    hitActor = nullptr;
    for (eNode* at = mesh; at; at = at->getParent())
        if (at->isKindOf(&Actor::typeInfo)) {
            hitActor = static_cast<Actor*>(at);
            break;
        }
    if (!mesh && currentActor && currentActor->isKindOf(&Actor::typeInfo))
        hitActor = static_cast<Actor*>(currentActor);
    return 0;
}

eGroomingTracer::Result eGroomingTracer::traceRay(eALBox* box, const ePoint3& from, const ePoint3& to) {
    // Both results are reset so that a miss, or a null box, cannot return the actor of the
    // previous query.
    hitActor = nullptr;
    hitPoint = to;
    if (box)
        trace(box, from, to);
    return {hitActor, hitPoint};
}

float heartCurveScale() noexcept {
    int n = aspectNumerator(), d = aspectDenominator();
    if (n == 4 && d == 3)
        return 0.75f;
    if (n == 16 && d == 10)
        return 0.9f;
    return 1.0f;
}

ePoint2 heartCurvePoint(const eHeartCurve& curve, float s, float offset, float t) noexcept {
    // The offset pushes the two inner x values in opposite directions, so it bends the path and
    // leaves both ends in place.
    const float x[4] = {s * curve.p[0].x, s * curve.p[1].x + offset, s * curve.p[2].x - offset,
                        s * curve.p[3].x};
    const float y[4] = {curve.p[0].y, curve.p[1].y, curve.p[2].y, curve.p[3].y};
    auto cubic = [t](const float* v) {
        // Cubic Bezier coefficients without the constant term, so t = 0 gives 0 and t = 1 gives
        // v[3] - v[0]. For values 0, 1, 1, 0 they are c = 3, b = -3, a = 0, and t = 0.5 gives
        // 0.75.
        float c = 3.0f * (v[1] - v[0]);
        float b = 3.0f * (v[2] - v[1]) - c;
        float a = v[3] - v[0] - c - b;
        return a * t * t * t + b * t * t + c * t;
    };
    return ePoint2(cubic(x), cubic(y));
}

float strokeQuality(const eArray<ePoint2>& samples, float interval) noexcept {
    int n = samples.count();
    if (n < 2)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 1; i < n; ++i) {
        float dx = samples[i].x - samples[i - 1].x, dy = samples[i].y - samples[i - 1].y;
        sum += std::sqrt(dx * dx + dy * dy);
    }
    // Divides by the number of samples, not of gaps: (0, 0) and (3, 4) with interval 0.5 give 5 /
    // (2 * 0.5) = 5. The interval must not be 0.
    return sum / (float(n) * interval);
}

void addPointerSample(eArray<ePoint2>& samples, const ePoint2& sample) {
    // Removing from the front keeps the samples in time order, which strokeQuality needs to
    // measure consecutive distances.
    if (samples.count() >= MAX_POINTER_SAMPLES)
        samples.removeAt(0);
    samples.push(sample);
}

namespace {

// Copies keep aiming at the original node; each leaf that does is turned to the copy.
void retarget(eUIEffect* effect, eUINode* from, eUINode* to) {
    if (!effect)
        return;
    if (effect->isKindOf(&eUISimpleEffect::typeInfo)) {
        auto* simple = static_cast<eUISimpleEffect*>(effect);
        // A leaf with no node is also given the copy; a leaf aimed at some other node keeps its
        // target.
        if (simple->node() == from || !simple->node())
            simple->setNode(to);
    } else if (effect->isKindOf(&eUIMultiEffect::typeInfo)) {
        auto* multi = static_cast<eUIMultiEffect*>(effect);
        for (int i = 0; i < multi->effectCount(); ++i)
            retarget(multi->effect(i), from, to);
    }
}

} // namespace

eString smallHeartEffect(int index) {
    return eString::format("show_small_heart%i", index);
}

void buildSmallHearts(eUIRoot& screen, int count, eArray<eCareHeart>& hearts) {
    hearts.clear();
    eUINode* first = screen.getNode("small_heart0");
    eUIAsset* asset = screen.rootAsset();
    eUIEffect* firstEffect = asset ? asset->getEffect(eString("show_small_heart0"), true) : nullptr;
    // The first node is used from here on without a test, and it becomes heart 0 even when count
    // is 0.
    eUINode* parent = first->getParent();
    eUIArrayArea* area =
        parent && parent->isKindOf(&eUIArrayArea::typeInfo) ? static_cast<eUIArrayArea*>(parent) : nullptr;
    eCareHeart heart;
    heart.node = first;
    hearts.push(heart);
    for (int i = 1; i < count; ++i) {
        // Each heart has its own cloner, shared by its node and its effect. Without an array area
        // as parent the copy is still listed in hearts but attached to nothing.
        eCloner cloner;
        eRef<eUINode> node(static_cast<eUINode*>(cloner.clone(static_cast<eObject*>(first))));
        node->_name = eString::format("small_heart%i", i);
        if (area)
            area->addChild(node.get());
        if (firstEffect && asset) {
            eRef<eUIEffect> effect(static_cast<eUIEffect*>(cloner.clone(static_cast<eObject*>(firstEffect))));
            retarget(effect.get(), first, node.get());
            effect->_name = smallHeartEffect(i);
            asset->addEffect(effect.get());
        }
        eCareHeart copy;
        copy.node = node;
        hearts.push(copy);
    }
}
