// eDrawContext: the one object through which the scene graph, the user interface and the
// effects draw. It keeps the model-matrix stack (its bottom entry holds the view of the camera
// being drawn), makes materials current with as few device changes as possible (textures per
// stage, sampler modes, texture transforms, culling, alpha test, blending, fog colour, lighting
// material), tests bounding spheres and boxes against the camera's planes, batches repeated
// draws of one geometry set (the MX buffer) and counts what was drawn. Exactly one is current
// at a time (getCurrent); main thread only.
//
// The context holds scene nodes (camera, transform, environment) without reading them itself;
// what it needs of them comes through drawSceneHooks, which the scene graph installs.
#pragma once

#include "engine/render/matrix_stack.h"
#include "lang/math/box.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eEnvironment;
class eFogEnv;
class eGeoSet;
class eMaterial;
class eMaterialState;
class eObserver;
class eTexTransform;
class eTexture;
class eTransform;

struct DrawStats {
    static constexpr int PRIMITIVES = 1;
    static constexpr int POSITION_TRIANGLES = 5;
    static constexpr int SET_MATERIAL_CALLS = 6;
    static constexpr int MATERIAL_CHANGES = 7;
    static constexpr int INDEXED_DRAWS = 10;
    static constexpr int NON_INDEXED_DRAWS = 11;
    static constexpr int IMMEDIATE_DRAWS = 13;
    static constexpr int IMMEDIATE_BATCHES = 14;
    static constexpr int COUNTERS = 15;

    std::int32_t counters[COUNTERS];
};

constexpr int E_MAX_MX_INSTANCES = 1;
constexpr int E_MAX_MX_BUFFER_SIZE = 1;

struct MxEntry {
    eMatrix4 matrices[E_MAX_MX_INSTANCES];
    eMaterial* material;
    eGeoSet* geoSet;
    eEnvironment* environment;
    std::int32_t count;
};

class eDrawContext;

// What the context needs of the scene nodes it holds.
struct eDrawSceneHooks {
    // The camera's projection, its look-at into the context's stack and its view planes
    // (setViewPlanes).
    void (*beginObserverDraw)(eObserver* observer, eDrawContext& context) = nullptr;
    // A negative world scale mirrors, and so flips the cull mode.
    float (*transformWorldScale)(const eTransform* transform) = nullptr;
    // An environment's full name, for the MX dump.
    eString (*environmentName)(const eEnvironment* environment) = nullptr;
};
extern eDrawSceneHooks drawSceneHooks;
// The number of lights in the scene; lit material states switch on min(count, 4).
extern int sceneLightCount;
// The light controllers' tint: setFog blends the fog colour toward it by the factor.
extern ePoint4 globalLightTintColor;
extern float globalLightTintFactor;
// The renderer's feature switches; bit 11 (0x800) lets fog draw.
extern std::uint32_t drawSwitches;

class eDrawContext : public eRefCounter {
public:
    // Cull codes of the view tests.
    static constexpr int OUTSIDE = 0;
    static constexpr int INSIDE = 64;
    static constexpr int CROSSING = 128;
    static constexpr int CROSSING_GUARD = 192;

    // Builds the stack, the MX entry and the three built-in materials, and becomes current.
    eDrawContext();
    ~eDrawContext() override;

    static eDrawContext* getCurrent() noexcept;

    // Views.
    void begin(eObserver* observer);
    void end();
    void resetStatistics();
    int getViewsBegun() const noexcept { return viewsBegun; }
    void resetStateCache();
    // The planes of the camera drawn now: six of the view, four of the guard band; a point p is
    // inside when n . p + d >= 0.
    void setViewPlanes(const ePlane* frustum, const ePlane* outer);

    // Materials.
    void setMaterial(eMaterial* material, int pass);
    void setDefaultMaterial(int index);
    void beginImmediate();
    void endImmediate() {}
    void onMaterialDestroyed(eMaterial* material);
    void setForceBlend(bool flag);
    void setFade(float f);
    float multiplyFade(float f);
    void setMaterialState(eMaterialState* state);
    bool isLit() const;
    void setAmbientColor(const ePoint4& color);
    void setSamplerFlags(std::int32_t flags, int stage);
    void setTextureTransform(eTexTransform* transform, int stage);

    // Culling and depth.
    void setCullMode(int mode);
    void setInvertCulling(bool flag);
    void updateCullMode();
    void enableDepthTest();
    void disableDepthTest();

    // Matrices.
    void syncWorldMatrix();
    void invalidateWorldMatrix() { uploadedTransform = nullptr; }
    void loadWorldMatrix();
    void begin2D(float left, float right, float bottom, float top);
    void end2D();
    void setTexGenPlanes(const ePoint3& origin, const ePoint3& pointU, const ePoint3& pointV);
    void disableTexGen();
    void setInstanceMatrix(int index, const eMatrix4& matrix);

    // Visibility in the space of the top of the stack.
    int testSphere(const eSphere& sphere) const;
    int testBox(const eBox3& box) const;

    // Fog.
    void setFog(eFogEnv* newFog);
    void setFogColorOverride(bool flag) { fogColorOverride = flag; }
    void setOverrideFogColor(std::uint32_t color) { overrideFogColor = color; }
    void setRenderStateFog(bool flag);
    eEnvironment* getEnvironment() const noexcept { return environment; }
    void setEnvironment(eEnvironment* env) { environment = env; }

    // Batching.
    void addInstance(eGeoSet* geoSet, eMaterial* material);
    void flushInstances(eEnvironment* env);
    void drawInstanceBatch(MxEntry& entry);
    void dumpInstances() const;

    // Counts into the current statistics record.
    void count(int counter, int n = 1) noexcept { currentStats->counters[counter] += n; }

    std::int32_t counters[5] = {};
    DrawStats* currentStats = nullptr;
    DrawStats stats[8] = {};
    std::uint8_t debugSwitches[4] = {0, 0, 1, 1};
    std::int32_t viewsBegun = 0;
    std::uint8_t switchA = 0;
    eMaterial* currentMaterial = nullptr;
    std::int32_t currentPass = -1;
    std::uint8_t switchB = 1;
    // The layer bound to each stage; NOT_CACHED when unknown.
    eTexture* stageTexture[5] = {};
    std::int32_t cachedFlags = 0x30;
    float cachedAlphaRef = -1.0f;
    eMaterialState* currentMaterialState = nullptr;
    std::uint8_t forceBlend = 0;
    std::uint8_t depthTest = 1;
    std::uint8_t invertCulling = 0;
    std::int32_t cullMode = 2;
    eTransform* currentTransform = nullptr;
    eTransform* uploadedTransform = nullptr;
    eEnvironment* environment = nullptr;
    eFogEnv* fog = nullptr;
    std::uint32_t fogColor = 0;
    std::uint8_t fogColorOverride = 0;
    std::uint32_t overrideFogColor = 0;
    std::uint8_t renderStateFog = 0;
    std::int32_t cullState = CROSSING_GUARD;
    std::int32_t samplerFlags = 0;
    float fade = 1.0f;
    eObserver* observer = nullptr;
    std::int32_t drawPassMask = 0x30000000;
    float time = 0.0f;
    eTexTransform* stageTexTransform[5] = {};
    ePoint4 ambientColor;
    eRef<eMaterial> builtinMaterials[3];
    std::int32_t mxCount = 0;
    eMatrixStack matrices;
    MxEntry mxBuffer[E_MAX_MX_BUFFER_SIZE] = {};
    std::uint8_t frameworkByte = 0;

    ePlane frustumPlanes[6] = {};
    ePlane outerPlanes[4] = {};

    static eTexture* const NOT_CACHED;
    static constexpr int WORLD_UPLOADS = 1;

private:
    int _victimIndex = 0;
};
