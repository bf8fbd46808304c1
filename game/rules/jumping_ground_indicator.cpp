/*
 * Shows a moving row of arrows between jumping obstacles. begin clones the arrows and samples the
 * course once into a flat list of placements, with an index marking where each obstacle's stretch
 * ends. On each update, place picks the stretch for the number of obstacles passed, advances a
 * fractional scroll position and maps each arrow to a point or hides it. sample must have filled
 * the points before anything can be shown, and the started flag gates the display.
 */
#include "game/rules/jumping_ground_indicator.h"

#include "data/global_settings.h"

#include "engine/anim/animate.h"
#include "engine/anim/spline_search.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/environment.h"
#include "gadgets/hero/horse.h"
#include "gadgets/hero/horse_obstacles.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "platform/memory_tracker.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eJumpingGroundIndicator, eInstanceContainer, eCreate<eJumpingGroundIndicator>,
                     eJumpingGroundIndicator::meta);

namespace {

using J = eJumpingGroundIndicator;

// The spline search's tolerance when stepping along the course.
constexpr float STEP_TOLERANCE = 0.001f;

void declare(eEnumMsg* e) {
    e->enumStringProp("meshName", propertyOffset(&J::meshName), "Jumping_Ground_Indicator_Arrow");
    e->enumIntProp("numIndicators", propertyOffset(&J::numIndicators), 30);
    e->enumFloatProp("dist", propertyOffset(&J::dist), 100.0f);
    e->enumFloatProp("speed", propertyOffset(&J::speed), 0.5f);
    e->enumIntProp("numInactivesEasy", propertyOffset(&J::numInactivesEasy), 70);
    e->enumIntProp("numInactivesHard", propertyOffset(&J::numInactivesHard), 700);
    e->enumFloatProp("offsetZ", propertyOffset(&J::offsetZ), 10.0f);
    enumNativeMethod<J>(e, "start", &J::start, ST_VOID, {});
    enumNativeMethod<J>(e, "stop", &J::stop, ST_VOID, {});
}

} // namespace

eJumpingGroundIndicator::eJumpingGroundIndicator() : meshName("Jumping_Ground_Indicator_Arrow") {}

eJumpingGroundIndicator::~eJumpingGroundIndicator() = default;

int eJumpingGroundIndicator::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    // The arrows are handed the traversal's action directly. The message is then reported as
    // handled and does not reach the base class. The object checks are needed because this static
    // handler casts the object to reach its arrows.
    if (object && msg->name() == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo) &&
        object->isKindOf(&eJumpingGroundIndicator::typeInfo)) {
        auto* traversal = static_cast<eTraverseMsg*>(msg);
        if (traversal->action)
            for (eTransform* arrow : static_cast<J*>(object)->_arrows)
                arrow->traverse(*traversal->action);
        return 1;
    }
    return eInstanceContainer::typeInfo.handler()(object, msg);
}

Actor* eJumpingGroundIndicator::begin(Actor* owner, State* state) {
    Actor* result = eInstanceContainer::begin(owner, state);
    _horse = static_cast<eOde_horse*>(findGadget(state, &eOde_horse::typeInfo));
    if (!_horse)
        errorf("Needs eOde_horse...");
    eRef<eRefCounter> loaded = theFactory.getUnique(meshName.c_str(), loadFxProxy);
    // If the resource is not a node, the arrows are still built, as transforms without a mesh, so
    // the row logic works unchanged.
    build(loaded && loaded->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(loaded.get()) : nullptr);
    std::vector<float> params;
    const eHorseObstacleTable& obstacles = theHorseObstacles();
    for (int i = 0; i < obstacles.count(); ++i)
        params.push_back(obstacles[i].courseParam);
    if (_horse->courseSpline)
        sample(_horse->courseSpline, params);
    return result;
}

void eJumpingGroundIndicator::build(eNode* arrow) {
    // Each arrow is a clone of this prototype, so it has a transform and an alpha of its own that
    // place can set independently.
    eRef<eTransform> prototype = new eTransform;
    if (arrow)
        prototype->attachChild(arrow);
    const std::int64_t before = getWorkingSetSize();
    _root = new eGroup(eString("root of eJumpingGroundIndicator"));
    _arrows.clear();
    for (int i = 0; i < numIndicators; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "eJumpingGroundIndicator.xform[%i]", i);
        prototype->setName(eString(name));
        eCloner cloner;
        auto* copy = static_cast<eTransform*>(cloner.clone(prototype.get()));
        // The group holds the arrows; _arrows keeps plain pointers, which stay valid only while
        // the group keeps its children.
        _root->attachChild(copy);
        _arrows.push(copy);
    }
    prepareSceneForDrawing(_root);
    setMemoryUsed(std::int32_t(getWorkingSetSize() - before));
    getGlobalEnv()->attachChild(_root);
}

void eJumpingGroundIndicator::sample(eBezierSplineNode* spline, const std::vector<float>& obstacleParams) {
    _points.clear();
    _ends.clear();
    if (!spline || !spline->spline())
        return;
    const eSplineList& splines = spline->splines();
    // The parameter carries over from one obstacle to the next, so the spacing runs on across
    // obstacles. If steps land at 0.1, 0.2, 0.3 and so on, obstacles at 0.25 and 0.55 give points
    // 0.1 and 0.2, then 0.3 to 0.5, and _ends becomes 2, 5, 5. The parameters must ascend: one
    // that lies behind t adds no points and repeats the previous end.
    float t = 0.0f;
    for (float b : obstacleParams) {
        for (;;) {
            // The step is tried on a copy. When it overshoots the obstacle, t stays at the last
            // accepted point and the next stretch retries from there, so no point is lost or
            // doubled.
            float next = t;
            advanceSplineParameter(next, splines, dist, STEP_TOLERANCE, false, 0);
            // A search that cannot move on (the spline's end, a distance of 0) ends the stretch
            // instead of sampling the same point for ever.
            if (!(next < b) || !(next > t))
                break;
            t = next;
            // Arrows point against the spline's tangent. Right and up are built from that
            // direction and the world z axis; for forward (0, 1, 0) they come out as (1, 0, 0) and
            // (0, 0, 1), which is the identity rotation.
            const ePoint3 forward = -spline->getWorldTangent(t).normalized();
            const ePoint3 right = forward.cross(ePoint3(0.0f, 0.0f, 1.0f)).normalized();
            const ePoint3 up = right.cross(forward);
            const float rows[9] = {right.x,   right.y, right.z, forward.x, forward.y,
                                   forward.z, up.x,    up.y,    up.z};
            _points.push(
                eSRP(1.0f, eQuat::fromMatrix(rows), spline->getWorldPoint(t) + ePoint3(0.0f, 0.0f, offsetZ)));
        }
        _ends.push(_points.count());
    }
    _ends.push(_points.count());
}

void eJumpingGroundIndicator::hideAll() {
    for (eTransform* arrow : _arrows)
        arrow->setAlpha(0.0f);
}

void eJumpingGroundIndicator::place(float dt, int passed, int obstacleCount) {
    const int k = passed;
    // Nothing scrolls while the row is hidden here, so a stop followed by a start resumes at the
    // same position unless another obstacle has been passed.
    if (_ends.isEmpty() || _points.isEmpty() || !_started || k >= obstacleCount || k < 0 ||
        k >= _ends.count()) {
        hideAll();
        return;
    }
    const int n = _arrows.count();
    _scroll += speed * dt;
    const int a = k > 0 ? _ends[k - 1] : 0;
    const int b = _ends[k] + WINDOW_LEAD;
    // A newly passed obstacle moves the window and re-anchors the row. With 30 arrows and k = 0
    // the scroll starts at -30, so the row begins wholly before the first point. With a = 40 for a
    // later obstacle it starts at 20, so the arrows span points 20 to 49 and the leading ten show
    // at once.
    if (k != _lastObstacle) {
        _lastObstacle = k;
        _scroll = float(a - n + (k > 0 ? WINDOW_LEAD : 0));
        _windowStart = a;
        _windowEnd = b;
    }
    const int lastPoint = _points.count() - 1;
    // The lead can reach past the last sampled point, and an empty final stretch can start there,
    // so both bounds are clamped to valid indices.
    _windowStart = std::min(_windowStart, lastPoint);
    _windowEnd = std::min(_windowEnd, lastPoint);
    const int gap = theGlobalSettings.getDifficultyLevel() != 0 ? numInactivesHard : numInactivesEasy;
    // Once the tail reaches the window's end, the row jumps back by the window's length plus the
    // gap. With a window of 40 to 80 and a gap of 70, a scroll of 80 becomes -30, and the row
    // stays hidden until its head reaches point 40 again.
    if (float(_windowEnd) <= _scroll)
        _scroll += float(_windowStart - _windowEnd - gap);
    const float whole = std::trunc(_scroll);
    const float fraction = _scroll - whole;
    const int fadeIn = (3 * n) / 5;
    for (int i = 0; i < n; ++i) {
        eTransform* arrow = _arrows[i];
        int l = int(whole) + i;
        if (l < _windowStart) {
            arrow->setAlpha(0.0f);
            continue;
        }
        if (l > _windowEnd) {
            // Arrows beyond the end are shifted by the same amount as the scroll wrap, so they do
            // not jump when the wrap comes. They show at the start only if the gap is shorter than
            // the row: with a window of 40 to 80 and a gap of 10, index 95 becomes 45.
            l += _windowStart - _windowEnd - gap;
            if (l < _windowStart) {
                arrow->setAlpha(0.0f);
                continue;
            }
        }
        // A row scrolled beyond every point (a negative gap) has nothing to show there.
        if (l < 0 || l > lastPoint) {
            arrow->setAlpha(0.0f);
            continue;
        }
        arrow->setSRP(_points[l]);
        arrow->markBoundDirty();
        // Subtracting the fraction lets the alpha change smoothly between whole steps. With 30
        // arrows and no fraction, the fade-in covers 18 arrows, so arrow 9 gets 0.5; arrow 28 is
        // in the fade-out and gets about 0.67.
        const float u = float(i) - fraction;
        float alpha = 1.0f;
        if (u < float(fadeIn))
            alpha = u / float(fadeIn);
        else if (u > float(n - 3))
            alpha = 1.0f - (u - float(n - 3)) / 3.0f;
        arrow->setAlpha(alpha);
    }
}

void eJumpingGroundIndicator::courseState(int& passed, int& obstacleCount) const {
    passed = _horse ? _horse->getNumPassedObstacles() : 0;
    obstacleCount = theHorseObstacles().count();
}

void eJumpingGroundIndicator::update(eAnimate*) {
    eScene* scene = eScene::current();
    int passed = 0;
    int obstacleCount = 0;
    courseState(passed, obstacleCount);
    place(scene && scene->animation() ? scene->animation()->frameStep() : 0.0f, passed, obstacleCount);
}

void eJumpingGroundIndicator::restart() {
    eInstanceContainer::restart();
    _scroll = float(-numIndicators);
    _windowStart = 0;
    _windowEnd = _ends.isEmpty() ? 0 : _ends[0];
    // No obstacle has this index, so the next placement that is not hidden re-anchors the scroll
    // and the window.
    _lastObstacle = -1;
    int passed = 0;
    int obstacleCount = 0;
    courseState(passed, obstacleCount);
    place(0.0f, passed, obstacleCount);
    // Cleared after place, so a row that was running is put back at its start first; the next
    // update then hides it until a script calls start.
    _started = false;
}
