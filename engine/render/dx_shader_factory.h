// eDXShaderFactory: the renderer's shader factory. It reads the shader list when the device is
// created and makes, for every shader that names techniques, a user static-mesh and a user
// skinned-mesh effect on the effect of "shaders\Common.fx" (registered with the renderer, which
// owns them); the descriptions only point to them. It passes the selection flag and colour to the
// effects and keeps the post-process blur amount. Main thread only.
#pragma once

#include "engine/material/shader_factory.h"
#include "engine/material/shader_list.h"
#include "lang/array.h"
#include "lang/ref.h"

class eDXShaderFactory final : public eShaderFactory, private eShaderEffectMaker {
public:
    eDXShaderFactory() = default;

    void load() override;
    eShaderDesc* find(const char* name) override;
    eShaderDesc* getDefault() override;
    // Kept here and handed to the post-process effect, which draws with it.
    void setBlurAmount(float amount) override;
    void setSelected(bool selected) override;
    void setSelectionColor(float red, float green, float blue) override;

    float getBlurAmount() const noexcept { return _blurAmount; }
    const eArray<eRef<eShaderDesc>>& descriptions() const noexcept { return _descriptions; }
    // The renderer's effects are gone: the descriptions no longer point to them.
    void forgetEffects();

private:
    eRefCounter* makeStaticEffect(const char* technique, const char* normalMapped, int maxTextures) override;
    eRefCounter* makeSkinnedEffect(const char* technique, const char* normalMapped, int maxTextures) override;
    void bindParameters(eRefCounter* effect, const eShaderDesc& description) override;

    eArray<eRef<eShaderDesc>> _descriptions;
    float _blurAmount = 0.0f;
};
