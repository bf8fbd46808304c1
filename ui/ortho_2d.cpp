#include "ui/ortho_2d.h"

#include "engine/app/render_link.h"
#include "engine/render/draw_context.h"
#include "ui/draw_proxy.h"
#include "ui/ui_screen.h"

eOrtho2D::eOrtho2D() : _right(uiScreenWidth()), _bottom(uiScreenHeight()) {
    setFlags(NO_VFC, true);
}

eOrtho2D::~eOrtho2D() = default;

int eOrtho2D::cull(eSceneDraw&) {
    return eSceneDraw::INSIDE;
}

void eOrtho2D::setHorizontal(float left, float right) noexcept {
    _left = left;
    _right = right;
}

void eOrtho2D::setVertical(float bottom, float top) noexcept {
    _bottom = bottom;
    _top = top;
}

void eOrtho2D::draw(eSceneDraw& context) {
    eDrawContext* drawContext = dynamic_cast<eDrawContext*>(&context);
    if (!drawContext) {
        eGroup::draw(context);
        return;
    }
    drawContext->flushInstances(nullptr);
    if (_postProcess && (context.drawPassMask & DRAW_PASS_2)) {
        renderLink().drawPostProcess();
        if (_overlayTarget)
            _overlayTarget->draw(context);
    }
    if (_autoSize) {
        _left = 0.0f;
        _right = uiScreenWidth();
        _bottom = uiScreenHeight();
        _top = 0.0f;
    }
    drawContext->syncWorldMatrix();
    drawContext->disableDepthTest();
    drawContext->begin2D(_left, _right, _bottom, _top);
    // Canvas units are no place in the camera's view: tested against it, a mesh of the layer (a
    // turret's sight) was culled and never drawn.
    const std::int32_t cullState = context.cullState;
    context.cullState = eSceneDraw::INSIDE;
    // The stack's bottom is the camera's view: the layer's transforms must stack on nothing, or a
    // mesh placed in canvas units lands wherever the camera puts that point.
    context.pushMatrix();
    context.loadMatrix(eMatrix4::identity(), 1.0f);
    eGroup::draw(context);
    context.popMatrix();
    context.cullState = cullState;
    drawContext->end2D();
    drawContext->enableDepthTest();
}
