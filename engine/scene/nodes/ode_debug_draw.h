// The physics debug view drawn through the scene's draw interface: the global world's geoms and,
// on request, its level meshes, in world space. The draw interface has no lit material, so the lit
// colour is drawn flat (ambient plus diffuse). Debug key 'U' switches the view on; a second bit of
// its count (pressed twice more) adds the level meshes. Main thread only.
#pragma once

#include "engine/world/ode_debug.h"

#include <vector>

class eSceneDraw;

class eSceneOdeDebugDrawer final : public eOdeDebugDrawer {
public:
    explicit eSceneOdeDebugDrawer(eSceneDraw& context) : _context(context) {}

    void setLight(const ePoint3& direction, const ePoint4& ambient, const ePoint4& diffuse,
                  const ePoint4& specular) override;
    void setMaterial(const ePoint4& ambient, const ePoint4& diffuse, const ePoint4& specular, float shininess,
                     bool lighting, bool texturing, bool blend) override;
    void pushPose(const eMatrix4& pose) override;
    void popPose() override;
    void drawTriangles(const std::vector<ePoint3>& points, const std::vector<ePoint3>& normals) override;
    void drawLines(const std::vector<ePoint3>& points, const ePoint4& colour) override;

    // The top of the context's matrix stack made the one vertices go through.
    static void uploadMatrix(eSceneDraw& context);

private:
    eSceneDraw& _context;
    ePoint4 _colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// The view of the global world while debug key 'U' is toggled; false when nothing was drawn (also
// without a current scene).
bool drawPhysicsDebugView(eSceneDraw& context);
