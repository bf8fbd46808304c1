#include "engine/material/texture.h"

#include "engine/material/material_device.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eTexTransform, eRefCounter, eCreate<eTexTransform>, noMsgHandler);
E_TABLE_CLASS_RECORD(eTexture, eRefCounter, eCreate<eTexture>, noMsgHandler);

std::int32_t eTexture::liveCount = 0;

void eTexTransform::setValue(Channel channel, float v) {
    _values[channel] = v;
    _present[channel] = 1;
}

void eTexTransform::clearValue(Channel channel) {
    _present[channel] = 0;
}

float eTexTransform::value(Channel channel, float otherwise, float) const {
    return _present[channel] ? _values[channel] : otherwise;
}

eTexture::eTexture() {
    ++liveCount;
}

eTexture::eTexture(eBitmap* bitmap_) : bitmap(bitmap_) {
    ++liveCount;
}

eTexture::~eTexture() {
    --liveCount;
}

void eTexture::apply(eDrawContext* context, int stage) {
    materialDevice().applyTexture(*this, context, stage);
}

eGfxTexture* textureOfLayer(eTexture& texture) {
    return texture.bitmap ? textureOfBitmap(*texture.bitmap) : nullptr;
}
