// eOrtho2D: the group under which the user interface draws with a 2D orthographic projection,
// the origin at the top left of the screen and y growing downwards. Auto-sized (the default), its
// bounds follow the user interface's virtual screen each time it draws. Never culled. Stand-in
// until the user interface is built: no post-processing pass, no overlay target. Main thread only.
#pragma once

#include "engine/scene/group.h"

class eOrtho2D : public eGroup {
    E_CLASS(eOrtho2D)

    eOrtho2D();
    ~eOrtho2D() override;

    int cull(eSceneDraw& context) override;
    void draw(eSceneDraw& context) override;

    void setHorizontal(float left, float right) noexcept;
    void setVertical(float bottom, float top) noexcept;
    void setAutoSize(bool on) noexcept { _autoSize = on; }

private:
    bool _autoSize = true;
    float _left = 0.0f;
    float _right;
    float _bottom;
    float _top = 0.0f;
};
