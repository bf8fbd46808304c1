// eDrawContext: the one object through which the scene graph, the user interface and the
// effects draw; the scene graph's nodes see it as their eSceneDraw. It keeps the model-matrix
// stack (its bottom entry holds the view of the camera being drawn), makes materials current with
// as few device changes as possible (textures per stage, sampler modes, texture transforms,
// culling, alpha test, blending, fog colour, lighting material), batches repeated draws of one
// geometry set (the MX buffer) and counts what was drawn. Each state a material sets has one
// owner and one way there: device states through the device, the emulation state through the
// render context, the GL-style layer's settings through the layer. Exactly one is current at a
// time (getCurrent), and the renderer's render context follows it (its view, its statistics,
// its material's effect); main thread only.
#pragma once

#include "engine/material/material_switch.h"
#include "engine/render/effects/render_context.h"
#include "engine/render/immediate/matrix_stack.h"
#include "engine/scene/core/scene_draw.h"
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

// The light controllers' tint: setFog blends the fog colour toward the colour (the night fog) by
// the factor (the night ratio). Beside it the level's ambient colour the day light publishes, in
// floats and in 0-255 steps.
struct eLightTint {
    ePoint4 color{0.0f, 0.0f, 0.0f, 0.0f};
    float factor = 0.0f;
    ePoint3 ambient{0.0f, 0.0f, 0.0f};
    std::int32_t ambientBytes[3] = {0, 0, 0};
};
const eLightTint& globalLightTint();
void setGlobalLightTint(const eLightTint& tint);

// The projection the current observer last computed; projectToScreen (screen_text.h) reads it.
const eMatrix4& lastProjection();
void setLastProjection(const eMatrix4& projection);

class eDrawContext final : public eSceneDraw, private eMaterialTarget {
public:
    // Builds the stack, the MX entry and the three built-in materials, and becomes current.
    eDrawContext();
    ~eDrawContext() override;

    static eDrawContext* getCurrent() noexcept;

    // Views.
    void begin(eObserver* observer);
    void end();
    void resetStatistics();
    int getViewsBegun() const noexcept { return viewsBegun; }
    void resetStateCache() override;

    // Materials.
    void setMaterial(eMaterial* material, int pass) override;
    void setDefaultMaterial(int index);
    void beginImmediate();
    void endImmediate() {}
    void onMaterialDestroyed(eMaterial* material);
    void setForceBlend(bool flag);
    bool isForcingBlend() const noexcept { return materials.isForcingBlend(); }
    eMaterial* currentMaterial() const noexcept { return materials.currentMaterial(); }
    void setFade(float f) override;
    float multiplyFade(float f) override;
    void setMaterialState(eMaterialState* state) override;
    bool isLit() const { return materials.isLit(); }
    void setAmbientColor(const ePoint4& color) override;
    void setSamplerFlags(std::int32_t flags, int stage);
    void setTextureTransform(eTexTransform* transform, int stage);

    // Views: an observer's setupView calls these.
    void setPerspectiveProjection(float fovDegrees, float aspect, float zNear, float zFar) override;
    void setOrthographicProjection(float left, float right, float bottom, float top, float zNear,
                                   float zFar) override;
    void lookAt(const ePoint3& eye, const ePoint3& centre, const ePoint3& up) override;
    int viewportWidth() const override;
    int viewportHeight() const override;
    float viewportAspect() const override;
    float viewAspectScale() const override;
    const eMatrix4& getViewMatrix() const override { return matrices.bottom().matrix; }
    void setDrawBounds(const eBox3* localBox) override;
    bool depthContentBounds(eBox3& worldBox) const override;

    // Light slots.
    void loadLight(int slot, const ePoint4& diffuse, const ePoint4& ambient, const ePoint4& specular,
                   const ePoint4* position, const eMatrix4& frame) override;
    void setLightAttenuation(int slot, float constant, float linear, float quadratic) override;
    void enableLight(int slot, bool on) override;
    void enableLighting(bool on) override;
    bool isMaterialLit() const override { return materials.isLit(); }

    // Culling and depth.
    void setCullMode(int mode) override;
    void setInvertCulling(bool flag) override;
    void updateCullMode();
    void enableDepthTest();
    void disableDepthTest();

    // Matrices.
    void pushMatrix() override { matrices.push(); }
    void popMatrix() override { matrices.pop(); }
    void multMatrix(const eSRP& srp) override { matrices.multSRP(srp); }
    void loadMatrix(const eMatrix4& matrix, float scale) override { matrices.load(matrix, scale); }
    void loadBottomMatrix() override { matrices.loadBottom(); }
    const eMatrix4& getTopMatrix() const override { return matrices.getTopMatrix(); }
    float getTopScale() const override { return matrices.getScale(); }
    void syncWorldMatrix() override;
    void invalidateWorldMatrix() override { uploadedTransform = nullptr; }
    void loadWorldMatrix();
    void begin2D(float left, float right, float bottom, float top);
    void end2D();
    void setTexGenPlanes(const ePoint3& origin, const ePoint3& pointU, const ePoint3& pointV);
    void disableTexGen();
    void setInstanceMatrix(int index, const eMatrix4& matrix);
    // Makes the static-mesh effect's instancing technique current and counts what follows as
    // instanced draws; returns the statistics record to put back afterwards.
    DrawStats* beginInstancedDraw();

    // Fog.
    void setFog(eFogEnv* newFog) override;
    eFogEnv* getFog() const override { return fog; }
    void setFogColorOverride(bool flag) { fogColorOverride = flag; }
    void setOverrideFogColor(std::uint32_t color) { overrideFogColor = color; }
    void setRenderStateFog(bool flag);

    // Geometry, batching and primitives.
    void drawGeoSet(eGeoSet* geoSet, int instances) override;
    void addInstance(eGeoSet* geoSet, eMaterial* material) override;
    void flushInstances(eEnvironment* env) override;
    void drawInstanceBatch(MxEntry& entry);
    void dumpInstances() const;
    void drawPrimitives(ePrimitive kind, const ePoint3* positions, int count, const ePoint4& color) override;
    void drawTexturedPrimitives(ePrimitive kind, const ePoint3* positions, const float* texCoords, int count,
                                const ePoint4& color) override;
    int viewCounter() const override { return viewsBegun; }
    int selectStatistics(int record) override;
    void drawAxes(float length, float lineWidth) override;
    void drawWireSphere(const eSphere& sphere, const ePoint3& color) override;
    void drawDebugSphere(const eSphere& sphere, const ePoint3& color, bool solid) override;
    void drawDebugLine(const ePoint3& from, const ePoint3& to, const ePoint3& color, bool arrow) override;
    void setFillMode(bool wireframe) override;
    void drawText(const ePoint3& at, const char* text, const ePoint3& color) override;

    // Counts into the current statistics record.
    void count(int counter, int n = 1) noexcept { currentStats->counters[counter] += n; }

    std::int32_t counters[5] = {};
    DrawStats* currentStats = nullptr;
    DrawStats stats[8] = {};
    std::uint8_t debugSwitches[4] = {0, 0, 1, 1};
    std::int32_t viewsBegun = 0;
    std::uint8_t switchA = 0;
    std::uint8_t switchB = 1;
    // The current material and state, and what they set last.
    eMaterialSwitch materials;
    std::uint8_t depthTest = 1;
    std::uint8_t invertCulling = 0;
    std::int32_t cullMode = 2;
    eTransform* uploadedTransform = nullptr;
    eFogEnv* fog = nullptr;
    std::uint32_t fogColor = 0;
    std::uint8_t fogColorOverride = 0;
    std::uint32_t overrideFogColor = 0;
    std::uint8_t renderStateFog = 0;
    std::int32_t samplerFlags = 0;
    float fade = 1.0f;
    eTexTransform* stageTexTransform[5] = {};
    ePoint4 ambientColor;
    eRef<eMaterial> builtinMaterials[3];
    std::int32_t mxCount = 0;
    eMatrixStack matrices;
    MxEntry mxBuffer[E_MAX_MX_BUFFER_SIZE] = {};
    std::uint8_t frameworkByte = 0;

    static constexpr int WORLD_UPLOADS = 1;

private:
    // The material switch's decisions on the device, the emulation state and the GL-style layer.
    void countMaterialCall(bool changed) override;
    void applyLayer(int stage, eTexture& layer) override;
    void bindWhiteTexture() override;
    void clearStages() override;
    void applyShaderData(eShaderData& data) override;
    void setTwoSided(bool twoSided) override;
    void setAlphaTest(bool on, int reference, bool referenceChanged) override;
    void setTexturing(bool on) override;
    void setBlendMode(int mode, bool wasOpaque) override;
    void setSpecular(const ePoint4& colour, float shininess) override;
    void setSceneLights(bool on) override;
    bool isDeviceReady() const override;
    void materialMadeCurrent(eMaterial* material) override;
    // The fog colour to where fog is drawn: the device's render state or the emulation state.
    void applyFogColor(std::uint32_t color);

    int _victimIndex = 0;
};
