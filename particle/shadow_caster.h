// Shadow casters and their manager. An actor casts a stencil shadow by carrying eShadowCaster:
// at begin it picks its shadow mesh ("shadow_low"/"shadow_high" by the quality setting, or
// "shadow", or a generated disc), builds the volume, finds the directional light that casts it and
// registers with the one eShadowManager. The manager is a scene node: drawn, it opens the shadow
// pass, lets every caster draw its volume (after distance and frustum tests) and closes the pass.
// "-nosv" keeps the casters registered but draws nothing. Main thread only.
#pragma once

#include "engine/scene/core/node.h"
#include "lang/array.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eGeoSet;
class eScene;
class eShadowCtrl;
class eShadowVolume;
class eTransform;
class eTriMesh;

// "-nosv": the manager draws nothing.
extern bool noShadowVolumes;

// Where the caster puts its light: a light aiming less than 45 degrees below the horizon is turned
// to exactly 45 degrees down (heading kept) and placed 100000 back along it from the origin;
// otherwise 100000 back from its target. A light aiming straight up has no heading: east is taken.
ePoint3 shadowLightOffset(const ePoint3& lightPosition, const ePoint3& targetPosition);

// The geometry set of the simple shadow: one triangle strip over max(n, 3) disc points at height
// offset, written from both ends of the circle inwards (n-1, 0, n-2, 1, ...) so that it covers the
// disc.
eGeoSet* makeSimpleShadowDisc(int n, float radius, float offset);

// The mesh complexity checks, warnings only: qwc = 2 + tc + 2 vc against maxQwc, and the bones of
// a skinning modifier against maxTransforms.
void checkShadowComplexity(eTriMesh* mesh, int maxQwc, int maxTransforms, const char* remark);

// Whether a caster's shadow can be seen: centre s and the light in camera space, s's squared
// distance from the camera (distanceSq) against degradationDist, and the sphere of radius r
// around s with the second sphere secondDist further from the light, against the six planes.
bool isShadowInView(const ePoint3& centre, const ePoint3& light, float distanceSq, float radius,
                    float secondDist, float degradationDist, const ePlane* frustum);

class eShadowCaster : public Gadget {
    E_CLASS(eShadowCaster)

    eShadowCaster();
    ~eShadowCaster() override;

    Actor* begin(Actor* owner, State* state) override;
    // Deletes the volume and leaves the manager.
    void end(Actor* owner, State* state) override;
    // Enabled, and the light back where begin found it.
    void restart() override;

    // The shadow pass's call: the caster's volume when it, its actor and its visibility set are
    // shown and the shadow is near and in view.
    void drawShadow(eSceneDraw& context);

    static int meta(eObject* object, eMsg* msg);

    std::uint8_t enabled = 0;
    std::uint8_t prepared = 0;
    std::uint8_t hideMesh = 1;
    eString mesh;
    eRef<eShadowVolume> volume;
    float sbOffsetX = 0.0f;
    float sbOffsetY = 0.0f;
    float sbOffsetZ = 100.0f;
    float sbRadius = 200.0f;
    float secondSphereDist = 200.0f;
    std::int32_t numSimpleVerts = 12;
    float simpleRadius = 32.0f;
    float simpleOffset = 32.0f;
    eNode* visSet = nullptr;
    ePoint3 lightPosition{0.0f, 0.0f, 0.0f};
    ePoint3 lightOffset{0.0f, 100000.0f, 160000.0f};
    std::uint8_t forceSimple = 0;
    eString root{"."};
    eTransform* rootNode = nullptr;
    float degradationDist = 1000000.0f;

private:
    // The shadow mesh under the root node; null when there is none (reported as the mesh value
    // asks).
    eTriMesh* findShadowMesh();
    void findLight(Actor* owner);
};

class eShadowManager : public eNode {
    E_CLASS(eShadowManager)

    // Named "$ShadowManager", in draw pass 1 and never view-culled; the one manager.
    eShadowManager();
    ~eShadowManager() override;

    static eShadowManager* instance() noexcept;
    // Creates the manager when there is none.
    static void registerCaster(eShadowCaster* caster);
    static void unregisterCaster(eShadowCaster* caster);

    // The pass over every caster, unless "-nosv", the render flags' shadow bit or no caster.
    void draw(eSceneDraw& context) override;
    int cull(eSceneDraw&) override { return 64; }
    // The begin and end markers when missing.
    void createMarkers();
    // Once per level after the actors have begun (nothing without a manager): the subtrees of
    // "global_env" (else the scene root) that hold casters move behind the other pass-1 children,
    // with the manager just before them, so that casters are not darkened by their own volumes; and
    // every caster finds its visibility set. A caster outside that group is fatal.
    static void prepareScene(eScene* scene);

    static int meta(eObject* object, eMsg* msg);

    eRef<eShadowCtrl> beginMarker;
    eRef<eShadowCtrl> endMarker;
    std::vector<eShadowCaster*> casters;
};
