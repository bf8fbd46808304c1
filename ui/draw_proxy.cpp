/*
 * Lets a target outside the scene graph draw at this node's place in the scene, with optional 2D
 * projection and lighting switched off around the call. The proxy and its target point at each
 * other, and the destructor undoes the target's side.
 */
#include "ui/draw_proxy.h"

#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "ui/ui_screen.h"

eDrawProxy::eDrawProxy() : eDrawProxy(nullptr, false, false) {}

eDrawProxy::eDrawProxy(eDrawProxyTarget* target, bool unlit, bool ortho)
    : _target(target), _unlit(unlit), _ortho(ortho) {
    if (_target)
        _target->drawProxy = this;
    setFlags(PROXY_FLAGS, true);
}

eDrawProxy::~eDrawProxy() {
    // A later proxy may have been built on the same target, and setTarget changes only this side,
    // so the link is cleared only if it still names this proxy.
    if (_target && _target->drawProxy == this)
        _target->drawProxy = nullptr;
}

int eDrawProxy::cull(eSceneDraw&) {
    return eSceneDraw::INSIDE;
}

void eDrawProxy::draw(eSceneDraw& context) {
    if (!_target)
        return;
    context.syncWorldMatrix();
    // Inside an environment its lights would shade a flat overlay.
    const bool unlit = _unlit && context.getEnvironment();
    if (unlit)
        glDisable(GL_LIGHTING);
    // A context of another kind gives null, and the target then draws without the 2D projection.
    eDrawContext* drawContext = _ortho ? dynamic_cast<eDrawContext*>(&context) : nullptr;
    if (drawContext)
        drawContext->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
    _target->draw(context);
    if (drawContext)
        drawContext->end2D();
    // Uses the condition saved before the draw, so lighting is turned back on only if it was
    // turned off here.
    if (unlit)
        glEnable(GL_LIGHTING);
}
