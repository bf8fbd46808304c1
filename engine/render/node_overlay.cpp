/*
 * Draws a node through a temporary camera by borrowing the context's matrix stack and drawing
 * state. The new view is built on a pushed entry and copied to the bottom one, the node is drawn
 * once for each of two pass masks, and the saved values then go back.
 */
#include "engine/render/node_overlay.h"

#include "engine/app/main_loop.h"
#include "engine/render/draw_context.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/scene.h"

namespace {

constexpr int DEPTH_LESS_EQUAL = 4;

} // namespace

void drawNodeOverlay(eDrawContext* context, eNode* node, float fovDegrees, const ePoint3& eye,
                     const ePoint3& target, float zNear, float zFar, bool clearDepth) {
    int previousDepth = exchangeDepthFunc(DEPTH_LESS_EQUAL);
    MatrixStackEntry savedView = context->matrices.bottom();
    context->setPerspectiveProjection(fovDegrees, getViewportAspect(), zNear, zFar);
    if (clearDepth)
        clearDepthBuffer();
    // The view is built on an entry of its own, so the caller's top matrix survives the identity()
    // and lookAt() that follow.
    context->matrices.push();
    context->matrices.identity();
    context->matrices.lookAt(eye, target, ePoint3(0.0f, 0.0f, 1.0f));
    context->matrices.setBottom(context->matrices.top());
    context->setAmbientColor(ePoint4(0.7f, 0.7f, 1.0f, 1.0f));
    context->setCullMode(3);
    std::int32_t savedClipping = context->cullState;
    std::int32_t savedPasses = context->drawPassMask;
    // The planes are another view's: nothing of the overlay is tested against them.
    context->cullState = eSceneDraw::INSIDE;
    for (std::int32_t passes : {0x10000009, 0x20000009}) {
        context->drawPassMask = passes;
        node->drawNode(*context);
    }
    context->drawPassMask = savedPasses;
    context->cullState = savedClipping;
    context->matrices.pop();
    context->matrices.setBottom(savedView);
    eScene* scene = eScene::current();
    // The ambient colour is not saved beforehand but read again from the current scene; with no
    // scene it becomes zero.
    context->setAmbientColor(scene ? scene->ambientColor : ePoint4(0.0f, 0.0f, 0.0f, 0.0f));
    exchangeDepthFunc(previousDepth);
}
