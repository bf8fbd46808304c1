// The draw whose model pose is being evaluated, for the bone operations that work against the view
// of the camera being drawn: null outside a pose evaluation. Main thread only.
#pragma once

class eSceneDraw;

const eSceneDraw* poseDrawContext() noexcept;

// Makes context the pose's draw for the scope's lifetime, then puts the previous one back.
class ePoseDrawScope {
public:
    explicit ePoseDrawScope(const eSceneDraw* context) noexcept;
    ~ePoseDrawScope();
    ePoseDrawScope(const ePoseDrawScope&) = delete;
    ePoseDrawScope& operator=(const ePoseDrawScope&) = delete;

private:
    const eSceneDraw* _previous;
};
