/*
 * Turns the frames parseIflFile reads into prepared materials, from which getMaterialAt picks one
 * by time. load appends, so a second call puts its frames behind the earlier ones, and
 * setTranspMode reaches only the materials present when it is called.
 */
#include "engine/material/ifl.h"

#include "engine/material/ifl_bitmap.h"
#include "engine/material/material_device.h"
#include "lang/registration.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eIfl, eRefCounter, eCreate<eIfl>, noMsgHandler);

eIfl::eIfl() = default;

eIfl::~eIfl() = default;

void eIfl::load(const char* name, int mode, bool alphaTest, eMaterialState* state, bool repeatU, bool repeatV,
                bool makeDynamic) {
    if (!materialDevice().hasDrawContext())
        return;
    eArray<eRef<eBitmap>> frames;
    parseIflFile(frames, name);
    for (eRef<eBitmap>& bitmap : frames) {
        if (makeDynamic)
            bitmap->makeDynamic();
        eRef<eTexture> texture(new eTexture(bitmap));
        texture->flags = repeatU ? texture->flags & ~eTexture::CLAMP_U : texture->flags | eTexture::CLAMP_U;
        texture->flags = repeatV ? texture->flags & ~eTexture::CLAMP_V : texture->flags | eTexture::CLAMP_V;
        eRef<eMaterial> material(new eMaterial(texture.get()));
        material->setTranspMode(mode);
        material->setAlphaTest(alphaTest);
        material->flags |= eMaterial::TWO_SIDED;
        material->materialState = state;
        materials.push(material);
        // Runs last because it uploads the bitmap, which must already be dynamic if that was asked
        // for.
        material->prepare();
    }
}

eMaterial* eIfl::getMaterialAt(float time) const {
    if (materials.isEmpty())
        return nullptr;
    // Not a number and negative times count as 0.
    double frame = time > 0.0f ? std::fmod(std::trunc(double(time)), double(materials.count())) : 0.0;
    return materials[int(frame)];
}

void eIfl::setTranspMode(int mode) {
    for (eRef<eMaterial>& material : materials)
        material->setTranspMode(mode);
}
