// eOrtho2D: the group under which the user interface draws with a 2D orthographic projection,
// the origin at the top left of the screen and y growing downwards. Auto-sized (the default), its
// bounds follow the user interface's virtual screen each time it draws. Never culled. With its
// post-process flag set it runs the renderer's post-process chain in the second (blended) pass
// before drawing its content, so what it draws is not post-processed, and then its overlay
// target (a game screen's drawing) when it has one. Main thread only.
#pragma once

#include "engine/scene/core/group.h"

class eDrawProxyTarget;

class eOrtho2D : public eGroup {
    E_CLASS(eOrtho2D)

    eOrtho2D();
    ~eOrtho2D() override;

    int cull(eSceneDraw& context) override;
    void draw(eSceneDraw& context) override;

    void setHorizontal(float left, float right) noexcept;
    void setVertical(float bottom, float top) noexcept;
    void setAutoSize(bool on) noexcept { _autoSize = on; }
    void setPostProcess(bool on) noexcept { _postProcess = on; }
    bool startsPostProcess() const noexcept { return _postProcess; }
    // Not owned; drawn after the post-process chain.
    void setOverlayTarget(eDrawProxyTarget* target) noexcept { _overlayTarget = target; }
    eDrawProxyTarget* overlayTarget() const noexcept { return _overlayTarget; }

private:
    bool _autoSize = true;
    bool _postProcess = false;
    float _left = 0.0f;
    float _right;
    float _bottom;
    float _top = 0.0f;
    eDrawProxyTarget* _overlayTarget = nullptr;
};
