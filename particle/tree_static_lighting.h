// ePrecomputeTreeStaticLighting: bakes the static lights of a level into the vertex colours of its
// tree and bush proxies once, at begin, and merges the billboard meshes of each multi-billboard tree
// into one mesh per material that the renderer's "Tree" effect draws as camera-facing sprites. A
// proxy is lit only inside an environment, by the lights of every environment around it. Meshes get
// private copies of shared materials (one per proxy and source material) and geometry before they
// are written. Nothing is archived; nothing is reported: nodes no rule matches are left as they are.
// Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eEnvironment;
class eGroup;
class eNode;

class ePrecomputeTreeStaticLighting : public Gadget {
    E_CLASS(ePrecomputeTreeStaticLighting)

    // The light reaching one billboard (alphas 1).
    struct Lighting {
        ePoint4 ambient{0.0f, 0.0f, 0.0f, 1.0f};
        ePoint4 diffuse{0.0f, 0.0f, 0.0f, 1.0f};
    };

    ePrecomputeTreeStaticLighting() = default;

    // Runs bake over the current scene, timed.
    Actor* begin(Actor* owner, State* state) override;
    void bake(eNode* root);

    // The light at position from the environments' lights (outermost first) and the scene's
    // ambient colour. With radius > 0 a directional light's share follows the position's offset from
    // centre across a sphere of that radius; otherwise the direction from centre to position.
    static Lighting lightPoint(const ePoint3& position, const ePoint3& centre, float radius,
                               const std::vector<eEnvironment*>& environments, const ePoint4& sceneAmbient);
    // Merges the billboard meshes below group, one merged mesh per material (repeated passes).
    static void mergeBillboards(eGroup* group);

    static int meta(eObject* object, eMsg* msg);

    eString proxyPrefix{"drzewo"};
    eString proxy2Prefix{"krzaczek"};
    float topColorScaleFactor = 0.7f;
    float ambientToDiffuseProportion = 0.3f;
    ePoint3 blackColor{0.0f, 1.0f, 0.0f};
};
