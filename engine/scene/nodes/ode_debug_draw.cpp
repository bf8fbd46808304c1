/*
 * Draws the physics world through the scene's draw context while a debug key's count is odd. The
 * view function makes the scene the current transform, loads the bottom matrix and hands the world
 * a drawer to call back. A material call sets the flat colour for later triangles, and poses
 * bracket geometry with a push and a pop. The matrix stack and current transform belong to the
 * caller's drawing too, so both are put back at the end.
 */
#include "engine/scene/nodes/ode_debug_draw.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/world/ode_world.h"
#include "lang/math/srp.h"
#include "platform/debug_keys.h"

#include <algorithm>

void eSceneOdeDebugDrawer::setLight(const ePoint3&, const ePoint4&, const ePoint4&, const ePoint4&) {}

void eSceneOdeDebugDrawer::setMaterial(const ePoint4& ambient, const ePoint4& diffuse, const ePoint4&, float,
                                       bool, bool, bool) {
    // Ambient 0.3 plus diffuse 0.8 gives 1.1, held at 1.0; alpha comes from the diffuse colour
    // alone.
    _colour = ePoint4(std::min(1.0f, ambient.x + diffuse.x), std::min(1.0f, ambient.y + diffuse.y),
                      std::min(1.0f, ambient.z + diffuse.z), diffuse.w);
}

void eSceneOdeDebugDrawer::pushPose(const eMatrix4& pose) {
    _context.pushMatrix();
    _context.multMatrix(eSRP::fromMatrix4(pose));
    uploadMatrix(_context);
}

void eSceneOdeDebugDrawer::popPose() {
    _context.popMatrix();
    uploadMatrix(_context);
}

void eSceneOdeDebugDrawer::uploadMatrix(eSceneDraw& context) {
    // The context uploads only when the transform being drawn changes, and the geoms are drawn
    // under one: every pose is uploaded anew.
    context.invalidateWorldMatrix();
    context.syncWorldMatrix();
}

void eSceneOdeDebugDrawer::drawTriangles(const std::vector<ePoint3>& points, const std::vector<ePoint3>&) {
    if (!points.empty())
        _context.drawPrimitives(eSceneDraw::TRIANGLES, points.data(), int(points.size()), _colour);
}

void eSceneOdeDebugDrawer::drawLines(const std::vector<ePoint3>& points, const ePoint4& colour) {
    if (!points.empty())
        _context.drawPrimitives(eSceneDraw::LINES, points.data(), int(points.size()), colour);
}

bool drawPhysicsDebugView(eSceneDraw& context) {
    const std::uint8_t count = getDebugKeyCount('U');
    eOdeWorld& world = theOdeWorld();
    // Count 1 shows the geoms, 2 nothing, 3 the geoms with level meshes, 4 nothing again.
    if (!(count & 1) || !world.world())
        return false;
    eScene* scene = eScene::current();
    if (!scene)
        return false;
    odeDebugSetLevelMeshes((count & 2) != 0);
    // Geoms are posed in world space, drawn as the scene's own content.
    eTransform* saved = context.currentTransform;
    context.currentTransform = scene;
    context.setMaterial(nullptr, 0);
    context.pushMatrix();
    context.loadBottomMatrix();
    eSceneOdeDebugDrawer::uploadMatrix(context);
    eSceneOdeDebugDrawer drawer(context);
    world.draw(drawer);
    context.popMatrix();
    context.currentTransform = saved;
    // The pop restores the stack, but vertices keep going through the last uploaded matrix until
    // this call.
    eSceneOdeDebugDrawer::uploadMatrix(context);
    return true;
}
