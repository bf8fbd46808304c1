/*
 * Draws one view by walking the scene graph again for each drawPassMask. drawSceneView opens and
 * closes the context around drawScenePasses, and there each traversal is followed by a flush, so
 * that batched instances go out before the mask changes. The debug settings are file-level state
 * and key toggles, read afresh for each view.
 */
#include "engine/render/scene_view_draw.h"

#include "engine/app/debug_keys.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/fx_water.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/nodes/edge_isect_action.h"
#include "engine/scene/nodes/ode_debug_draw.h"
#include "engine/scene/nodes/trash_draw.h"

namespace {

std::uint8_t theDebugDrawByte = 0;
// The stream has to outlive its use here, or be replaced with null before it is destroyed.
std::ostream* theSceneDumpStream = nullptr;

constexpr std::uint32_t DEBUG_DRAW_SWITCHES = 0x2000 | 0x4000 | 0x8000 | 0x20000;
constexpr int CULL_CLOCKWISE = 2;

eFXWater* water() {
    return DXRDR && DXRDR->getDevice() ? DXRDR->getWaterEffect() : nullptr;
}

void dumpPassLine(const char* pass) {
    if (!theSceneDumpStream || !isDebugKeyToggled('^'))
        return;
    *theSceneDumpStream
        << "// ----------------------------------------------------------------------------- // \n"
        << pass << '\n';
}

// True when a debug switch or key asks for the debug traversal.
bool isDebugTraversalWanted() {
    // One true term is enough. The 'g' count asks for the traversal in three presses of four (4 is
    // off, 5 is on); the 'O' count is cut to a byte first, so 256 wraps to 0 and is off, while 257
    // becomes 1 and is on.
    return (drawSwitches() & DEBUG_DRAW_SWITCHES) != 0 || isDebugKeyToggled('?') || isDebugKeyToggled(':') ||
           isDebugKeyToggled(';') || isDebugKeyToggled('J') || (theDebugDrawByte & 1) != 0 ||
           getDebugKeyCount('g') % 4 != 0 || std::uint8_t(getDebugKeyCount('O')) % 3 != 0;
}

} // namespace

std::uint8_t debugDrawByte() {
    return theDebugDrawByte;
}

void setDebugDrawByte(std::uint8_t value) {
    theDebugDrawByte = value;
}

void setSceneDumpStream(std::ostream* stream) {
    theSceneDumpStream = stream;
}

void drawScenePasses(eNode* root, eSceneDraw& context) {
    // While 'v' is toggled, the ENABLED bit is missing from the masks of both passes and of the
    // debug traversal.
    const std::uint32_t base = isDebugKeyToggled('v') ? eNode::VISIBLE : eNode::VISIBLE | eNode::ENABLED;

    dumpPassLine("pass#1");
    context.drawPassMask = std::int32_t(base | eNode::DRAW_PASS_1);
    if (eFXWater* effect = water())
        effect->resetParameters();
    root->drawNode(context);
    // Before the flush: what pass 1 still holds in instance batches is not in the water's copy.
    if (eFXWater* effect = water())
        effect->copyScene();
    context.flushInstances(nullptr);

    dumpPassLine("pass#2");
    context.drawPassMask = std::int32_t(base | eNode::DRAW_PASS_2);
    root->drawNode(context);
    context.flushInstances(nullptr);

    if (isDebugTraversalWanted()) {
        context.setCullMode(CULL_CLOCKWISE);
        context.drawPassMask = std::int32_t(base);
        root->debugDrawNode(context);
        context.flushInstances(nullptr);
    }
    drawPhysicsDebugView(context);
    drawGrabDiscs(context);
    eString trashStatus = drawTrash(context);
    if (!trashStatus.isEmpty())
        drawScreenText(8, 8, trashStatus.c_str());
    // Set whether or not the debug traversal ran, so the caller gets the same cull mode back
    // either way.
    context.setCullMode(CULL_CLOCKWISE);
}

void drawSceneView(eScene* scene, eDrawContext* context, eObserver* observer) {
    context->setAmbientColor(scene->ambientColor);
    context->begin(observer);
    context->pushMatrix();
    // The visible cells are worked out from the context after begin has taken the observer, and
    // the layer mask has to be in place before the passes.
    setGlobalLayerMask(scene->visibleCells(*context));
    drawScenePasses(scene, *context);
    context->popMatrix();
    context->end();
}
