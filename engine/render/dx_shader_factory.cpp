#include "engine/render/dx_shader_factory.h"

#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/effects/fx_user_mesh.h"
#include "engine/render/fx_post_process.h"
#include "lang/text_utils.h"

#include <algorithm>
#include <vector>

void eDXShaderFactory::load() {
    readShaderList(SHADER_LIST_FILE, *this, _descriptions);
}

eShaderDesc* eDXShaderFactory::find(const char* name) {
    for (eRef<eShaderDesc>& description : _descriptions)
        if (strEqualNoCase(description->name.c_str(), name))
            return description;
    return nullptr;
}

eShaderDesc* eDXShaderFactory::getDefault() {
    return _descriptions.isEmpty() ? nullptr : _descriptions[0].get();
}

void eDXShaderFactory::setBlurAmount(float amount) {
    _blurAmount = amount;
    if (eFXPostProcess* post = DXRDR->getPostEffect())
        post->blurAmount = amount;
}

namespace {

// The selection switch and colour reach whatever effect draws the selected actor's meshes: the
// emulator, the static and skinned mesh effects, the tree, grass and proxy effects and the shader
// list's effects. Effects sharing one container get the value once.
template <typename Apply>
void forEachMeshEffect(Apply apply) {
    if (!DXRDR)
        return;
    std::vector<eFxEffect*> done;
    auto visit = [&](eEffect* effect) {
        eFxEffect* fx = effect ? effect->getFx() : nullptr;
        if (!fx || std::find(done.begin(), done.end(), fx) != done.end())
            return;
        done.push_back(fx);
        apply(*effect);
    };
    visit(DXRDR->getFFPEffect());
    visit(DXRDR->getStaticEffect());
    visit(DXRDR->getSkinnedEffect());
    visit(DXRDR->getTreeEffect());
    visit(DXRDR->getGrassEffect());
    visit(DXRDR->getProxyEffect());
    for (eRef<eEffect>& effect : DXRDR->userEffects)
        visit(effect.get());
}

} // namespace

void eDXShaderFactory::setSelected(bool selected) {
    forEachMeshEffect([selected](eEffect& effect) { effect.setSelected(selected); });
}

void eDXShaderFactory::setSelectionColor(float red, float green, float blue) {
    forEachMeshEffect([=](eEffect& effect) { effect.setSelectionColor(red, green, blue); });
}

void eDXShaderFactory::forgetEffects() {
    for (eRef<eShaderDesc>& description : _descriptions) {
        description->staticEffect = nullptr;
        description->skinnedEffect = nullptr;
    }
}

eRefCounter* eDXShaderFactory::makeStaticEffect(const char* technique, const char* normalMapped,
                                                int maxTextures) {
    auto* effect = new eFXUserStaticMesh();
    DXRDR->registerUserStaticEffect(effect);
    effect->setTechniqueTable(effect->userTable(), technique, normalMapped, maxTextures);
    return effect;
}

eRefCounter* eDXShaderFactory::makeSkinnedEffect(const char* technique, const char* normalMapped,
                                                 int maxTextures) {
    auto* effect = new eFXUserSkinnedMesh();
    DXRDR->registerUserSkinnedEffect(effect);
    effect->setTechniqueTable(effect->userTable(), technique, normalMapped, maxTextures);
    return effect;
}

void eDXShaderFactory::bindParameters(eRefCounter* effect, const eShaderDesc& description) {
    static_cast<eEffect*>(effect)->bindShaderParameters(description);
}
