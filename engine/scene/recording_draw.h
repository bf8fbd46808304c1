// eRecordingDraw: a draw context that draws nothing and writes every call down as a line of text,
// for tests and benchmarks of node drawing without a device. It keeps a matrix stack of its own
// (so the sphere and box tests answer as they would on screen, against the view planes set with
// setViewPlanes) and the opacity; everything else is only recorded. The view tests are recorded
// with their answer. Lines read, for example, "push", "multiply s=1 p=(0,0,5)",
// "material stone pass 0", "geoSet 2 triangles x1", "test sphere (0,0,5) r=1: inside", "pop".
// Materials and states go through the same material switch as on screen; with material effects
// recorded, what each call comes to follows it on lines of its own, indented: "  stage 0: a.tga",
// "  blend additive, depth writes off", "  alpha test > 127", "  scene lights on". Main thread
// only.
#pragma once

#include "engine/material/material_switch.h"
#include "engine/scene/scene_draw.h"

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

    const std::vector<std::string>& entries() const noexcept { return _entries; }
    // The entries, one a line.
    std::string text() const;
    void clear() { _entries.clear(); }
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
    void drawAxes(float length, float lineWidth) override;
    void drawWireSphere(const eSphere& sphere, const ePoint3& color) override;
    void drawText(const ePoint3& at, const char* text, const ePoint3& color) override;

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

    struct Entry {
        eMatrix4 matrix;
        float scale;
    };

    void record(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    std::vector<Entry> _stack;
    float _fade = 1.0f;
    eMaterialSwitch _materials;
    bool _materialEffects = false;
    eFogEnv* _fog = nullptr;
    // Written by the const view tests too.
    mutable std::vector<std::string> _entries;
};
