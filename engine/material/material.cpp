#include "engine/material/material.h"

#include "engine/material/material_device.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eMaterial, eRefCounter, eCreate<eMaterial>, noMsgHandler);

std::int32_t eMaterial::liveCount = 0;
bool materialsAtExit = false;

eMaterial::eMaterial() {
    ++liveCount;
}

eMaterial::eMaterial(eTexture* texture) {
    ++liveCount;
    layers.push(eRef<eTexture>(texture));
}

eMaterial::eMaterial(eBitmap* bitmap) {
    ++liveCount;
    layers.push(eRef<eTexture>(new eTexture(bitmap)));
}

eMaterial::~eMaterial() {
    if (!materialsAtExit)
        materialDevice().materialDestroyed(*this);
    --liveCount;
}

void eMaterial::prepare() {}
