// eRecordingDraw: a draw context that draws nothing and writes every call down, for tests and
// benchmarks of node drawing without a device. It keeps a matrix stack of its own (so the sphere and
// box tests answer as they would on screen, against the view planes set with setViewPlanes) and the
// opacity; everything else is only recorded, with the view tests' answers. Calls are kept as small
// records and turned into lines of text only when asked: "push", "multiply s=1 p=(0,0,5) ...",
// "material stone pass 0", "geoSet 2 triangles x1", "test sphere (0,0,5) r=1: inside", "pop".
// Materials and states go through the same material switch as on screen; with material effects
// recorded, what each call comes to follows it on lines of its own, indented: "  stage 0: a.tga",
// "  blend additive, depth writes off", "  alpha test > 127", "  scene lights on". Main thread
// only.
#pragma once

#include "engine/material/material_switch.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/string.h"

#include <cstdint>
#include <string>
#include <vector>

class eRecordingDraw : public eSceneDraw, private eMaterialTarget {
public:
    eRecordingDraw();

    // Off at first: only the calls are written down.
    void setRecordMaterialEffects(bool on) { _materialEffects = on; }
    // Forced blending, as a fade of the draw context asks for it.
    void setForceBlend(bool on) { _materials.setForceBlend(on, *this); }
    const eMaterialSwitch& materialSwitch() const noexcept { return _materials; }

    // The calls so far as lines of text.
    const std::vector<std::string>& entries() const;
    // The entries, one a line.
    std::string text() const;
    // Forgets the calls (the stack and the opacity stay).
    void clear();
    int callCount() const noexcept { return int(_records.size()); }
    int depth() const noexcept { return int(_stack.size()) - 1; }
    float fade() const noexcept { return _fade; }

    void pushMatrix() override;
    void popMatrix() override;
    void multMatrix(const eSRP& srp) override;
    void loadMatrix(const eMatrix4& matrix, float scale) override;
    void loadBottomMatrix() override;
    const eMatrix4& getTopMatrix() const override { return _stack.back().matrix; }
    float getTopScale() const override { return _stack.back().scale; }
    void syncWorldMatrix() override;
    void invalidateWorldMatrix() override;
    void resetStateCache() override;

    void setMaterial(eMaterial* material, int pass) override;
    void setMaterialState(eMaterialState* state) override;
    void setAmbientColor(const ePoint4& color) override;
    void setFog(eFogEnv* fog) override;
    void setCullMode(int mode) override;
    void setInvertCulling(bool flag) override;
    float multiplyFade(float f) override;
    void setFade(float f) override;

    void drawGeoSet(eGeoSet* geoSet, int instances) override;
    void addInstance(eGeoSet* geoSet, eMaterial* material) override;
    void flushInstances(eEnvironment* environment) override;
    void drawPrimitives(ePrimitive kind, const ePoint3* positions, int count, const ePoint4& color) override;
    // Written down as "textured <kind> of <n> vertices (<colour>)".
    void drawTexturedPrimitives(ePrimitive kind, const ePoint3* positions, const float* texCoords, int count,
                                const ePoint4& color) override;
    int viewCounter() const override { return views; }
    // Views counted by the test that drives the context.
    int views = 0;
    void drawAxes(float length, float lineWidth) override;
    void drawWireSphere(const eSphere& sphere, const ePoint3& color) override;
    void drawDebugSphere(const eSphere& sphere, const ePoint3& color, bool solid) override;
    void drawDebugLine(const ePoint3& from, const ePoint3& to, const ePoint3& color, bool arrow) override;
    void setFillMode(bool wireframe) override;
    void drawText(const ePoint3& at, const char* text, const ePoint3& color) override;

    void setPerspectiveProjection(float fovDegrees, float aspect, float zNear, float zFar) override;
    void setOrthographicProjection(float left, float right, float bottom, float top, float zNear,
                                   float zFar) override;
    void lookAt(const ePoint3& eye, const ePoint3& centre, const ePoint3& up) override;
    int viewportWidth() const override { return _viewportWidth; }
    int viewportHeight() const override { return _viewportHeight; }
    float viewAspectScale() const override { return _viewAspectScale; }
    const eMatrix4& getViewMatrix() const override { return _stack.front().matrix; }
    // 640 x 480 and a view aspect scale of 1 at first.
    void setViewport(int width, int height, float viewAspectScale = 1.0f) {
        _viewportWidth = width;
        _viewportHeight = height;
        _viewAspectScale = viewAspectScale;
    }
    void loadLight(int slot, const ePoint4& diffuse, const ePoint4& ambient, const ePoint4& specular,
                   const ePoint4* position, const eMatrix4& frame) override;
    void setLightAttenuation(int slot, float constant, float linear, float quadratic) override;
    void enableLight(int slot, bool on) override;
    void enableLighting(bool on) override;
    bool isMaterialLit() const override { return _materials.isLit(); }
    eFogEnv* getFog() const override { return _fog; }

    int testSphere(const eSphere& sphere) const override;
    int testBox(const eBox3& box) const override;

private:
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
    bool isDeviceReady() const override { return true; }
    void materialMadeCurrent(eMaterial*) override {}
    void recordEffect(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    enum class Op : std::uint8_t {
        PUSH,
        POP,
        MULTIPLY,
        LOAD,
        LOAD_BOTTOM,
        SYNC_WORLD,
        INVALIDATE_WORLD,
        RESET_STATE_CACHE,
        MATERIAL,
        MATERIAL_STATE,
        AMBIENT,
        FOG,
        CULL_MODE,
        INVERT_CULLING,
        MULTIPLY_FADE,
        SET_FADE,
        GEO_SET,
        INSTANCE,
        FLUSH_INSTANCES,
        PRIMITIVES,
        AXES,
        WIRE_SPHERE,
        DEBUG_SPHERE,
        DEBUG_LINE,
        FILL_MODE,
        TEXT,
        TEST_SPHERE,
        TEST_BOX,
        EFFECT,
        PERSPECTIVE,
        ORTHOGRAPHIC,
        LOOK_AT,
        LIGHT,
        ATTENUATION,
        ENABLE_LIGHT,
        LIGHTING,
    };
    // Plain values, so that recording and forgetting stay cheap.
    struct Record {
        Op op;
        std::int32_t number;
        // The index of the call's name (material, environment) or text in _names; -1 for none.
        std::int32_t name;
        float values[9];
    };
    struct Entry {
        eMatrix4 matrix;
        float scale;
    };

    Record& record(Op op, std::int32_t number = 0) const;
    void name(Record& record, const eString& text) const;
    std::string format(const Record& record) const;

    std::vector<Entry> _stack;
    float _fade = 1.0f;
    eMaterialSwitch _materials;
    bool _materialEffects = false;
    eFogEnv* _fog = nullptr;
    int _viewportWidth = 640;
    int _viewportHeight = 480;
    float _viewAspectScale = 1.0f;
    // Written by the const view tests too.
    mutable std::vector<Record> _records;
    mutable std::vector<eString> _names;
    mutable std::vector<std::string> _lines;
};
