/*
 * Holds the list of shader descriptions and links each one to the renderer's effects. load hands
 * this object to readShaderList as the effect maker, so the private make and bind methods are
 * reached from there. The selection setters act on the effect the renderer has at that moment and
 * do nothing without one, while the blur amount is also stored here.
 */
#include "engine/render/dx_shader_factory.h"

#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/effects/fx_user_mesh.h"
#include "engine/render/fx_post_process.h"
#include "lang/text_utils.h"

void eDXShaderFactory::load() {
    readShaderList(SHADER_LIST_FILE, *this, _descriptions);
}

// Linear search that ignores case; if two descriptions share a name, the first in the list wins.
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

// The emulator's container is the one the static, skinned, tree, grass, proxy and shader list
// effects share, so the switch and the colour set there reach every mesh effect.
void eDXShaderFactory::setSelected(bool selected) {
    if (eFXFFPEmulator* ffp = DXRDR->getFFPEffect(); ffp && ffp->getFx())
        ffp->setSelected(selected);
}

void eDXShaderFactory::setSelectionColor(float red, float green, float blue) {
    if (eFXFFPEmulator* ffp = DXRDR->getFFPEffect(); ffp && ffp->getFx())
        ffp->setSelectionColor(red, green, blue);
}

// effectOfShaderData reads staticEffect with no other check than null, so these pointers must be
// cleared once the effects are gone.
void eDXShaderFactory::forgetEffects() {
    for (eRef<eShaderDesc>& description : _descriptions) {
        description->staticEffect = nullptr;
        description->skinnedEffect = nullptr;
    }
}

eRefCounter* eDXShaderFactory::makeStaticEffect(const char* technique, const char* normalMapped,
                                                int maxTextures) {
    auto* effect = new eFXUserStaticMesh();
    // Registered first because setTechniqueTable looks techniques up through getFx(), and a null
    // effect there is fatal.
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
