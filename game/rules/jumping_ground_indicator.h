// eJumpingGroundIndicator: a row of arrow meshes along the jumping course, sitting on the horse
// actor beside its eOde_horse, from which it takes the course spline, the obstacles' spline
// parameters and the number of obstacles passed. The row runs from the last obstacle passed to a
// little beyond the next one, scrolls forward at `speed` points a frame, fades in at its tail and
// out at its head, and starts again behind its window after a gap that depends on the
// difficulty. Hidden until a script calls `start`. The arrows belong to the scene (a group under
// the global environment); the gadget only points at them. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "script/runtime/gadgets/instance_container.h"

#include <vector>

class eBezierSplineNode;
class eGroup;
class eNode;
class eOde_horse;
class eTransform;

class eJumpingGroundIndicator : public eInstanceContainer {
    E_CLASS(eJumpingGroundIndicator)

    // Points the window reaches beyond the next obstacle, and the lead the row gets behind it
    // after the first obstacle.
    static constexpr int WINDOW_LEAD = 10;

    eJumpingGroundIndicator();
    ~eJumpingGroundIndicator() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The instance count and a new reference to the mesh's name.
    int instanceCount() const noexcept { return numIndicators; }
    eString instanceName() const { return meshName; }

    // The row's arrows, each a copy of a transform holding `arrow`, in a group attached to the
    // global environment.
    void build(eNode* arrow);
    // Points every `dist` along the spline up to each obstacle parameter, in course order; ends
    // gets each obstacle's point count and the total once more (one entry 0 without obstacles).
    void sample(eBezierSplineNode* spline, const std::vector<float>& obstacleParams);
    // One frame of placement: dt frames, `passed` obstacles of `obstacleCount` behind the horse.
    void place(float dt, int passed, int obstacleCount);

    // Script interface.
    void start() { _started = true; }
    void stop() { _started = false; }

    const eArray<eSRP>& points() const noexcept { return _points; }
    const eArray<int>& ends() const noexcept { return _ends; }
    eTransform* arrow(int i) const noexcept { return _arrows[i]; }
    int arrowCount() const noexcept { return _arrows.count(); }
    float scrollPosition() const noexcept { return _scroll; }
    int windowStart() const noexcept { return _windowStart; }
    int windowEnd() const noexcept { return _windowEnd; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString meshName;
    int numIndicators = 30;
    float dist = 100.0f;
    float speed = 0.5f;
    int numInactivesEasy = 70;
    int numInactivesHard = 700;
    float offsetZ = 10.0f;

private:
    void hideAll();
    void courseState(int& passed, int& obstacleCount) const;

    eOde_horse* _horse = nullptr;
    eRef<eGroup> _root;
    eArray<eTransform*> _arrows;
    eArray<eSRP> _points;
    eArray<int> _ends;
    float _scroll = 0.0f;
    int _windowStart = 0;
    int _windowEnd = 0;
    int _lastObstacle = -1;
    bool _started = false;
};
