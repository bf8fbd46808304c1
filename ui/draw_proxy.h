// eDrawProxy: a scene node that draws through an eDrawProxyTarget, so that objects outside the
// scene graph (the loading screen, drawers of the user interface) draw where the node sits. The
// node is never culled and is drawn in draw pass 2; it does not own its target, which must
// outlive it or be cleared. Unlit, it switches the environment's lighting off while its target
// draws. Main thread only.
#pragma once

#include "engine/scene/core/node.h"

class eSceneDraw;
class eDrawProxy;

class eDrawProxyTarget {
public:
    virtual void draw(eSceneDraw& context) = 0;

    // The proxy that draws this target; set by the proxy.
    eDrawProxy* drawProxy = nullptr;

protected:
    ~eDrawProxyTarget() = default;
};

class eDrawProxy : public eNode {
    E_CLASS(eDrawProxy)

    // The node flags every proxy carries: no view culling, draw pass 2, and the pass node
    // dumps mark.
    static constexpr std::uint32_t PROXY_FLAGS = 0x20800040;

    eDrawProxy();
    // With ortho set the target draws in the user interface's 2D projection.
    eDrawProxy(eDrawProxyTarget* target, bool unlit, bool ortho);
    ~eDrawProxy() override;

    int cull(eSceneDraw& context) override;
    void draw(eSceneDraw& context) override;

    eDrawProxyTarget* getTarget() const noexcept { return _target; }
    void setTarget(eDrawProxyTarget* target) noexcept { _target = target; }

private:
    eDrawProxyTarget* _target = nullptr;
    bool _unlit = false;
    bool _ortho = false;
};
