#include "engine/material/shader_data.h"

#include "lang/registration.h"

#include <cstring>

E_TABLE_CLASS_RECORD(eShaderData, eRefCounter, eCreate<eShaderData>, noMsgHandler);

namespace {

int wordsOf(std::int32_t type) {
    return type == eShaderDesc::PARAM_FLOAT4 || type == eShaderDesc::PARAM_COLOR4F ? 4 : 1;
}

} // namespace

eShaderDesc::eShaderDesc() = default;

eShaderDesc::~eShaderDesc() {
    setEffect(nullptr);
}

void eShaderDesc::setEffect(eRefCounter* e) {
    if (e)
        e->addRef();
    if (effect)
        effect->release();
    effect = e;
}

eShaderParam& eShaderDesc::addParam(const char* paramName, std::int32_t type, const void* value) {
    int words = wordsOf(type);
    parameters.push(eShaderParam{valueSize * 4, type, eString(paramName)});
    int first = defaults.count();
    defaults.addCopies(0u, words);
    if (value)
        std::memcpy(defaults.items() + first, value, std::size_t(words) * 4);
    valueSize += words;
    return parameters.last();
}

eShaderParam& eShaderDesc::addBool(const char* paramName, bool value) {
    std::uint32_t word = value ? 1 : 0;
    return addParam(paramName, PARAM_BOOL, &word);
}

eShaderParam& eShaderDesc::addInt(const char* paramName, std::int32_t value) {
    return addParam(paramName, PARAM_INT, &value);
}

eShaderParam& eShaderDesc::addFloat(const char* paramName, float value) {
    return addParam(paramName, PARAM_FLOAT, &value);
}

eShaderParam& eShaderDesc::addFloat4(const char* paramName, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    return addParam(paramName, PARAM_FLOAT4, v);
}

eShaderParam& eShaderDesc::addColor4f(const char* paramName, float r, float g, float b, float a) {
    const float v[4] = {r, g, b, a};
    return addParam(paramName, PARAM_COLOR4F, v);
}

const eShaderParam* eShaderDesc::findParam(const char* paramName, std::int32_t type) const {
    for (const eShaderParam& param : parameters)
        if (param.type == type && std::strcmp(param.name.c_str(), paramName) == 0)
            return &param;
    return nullptr;
}

eShaderData::eShaderData(eShaderDesc* description_) : description(description_) {
    if (description_)
        values = description_->defaults;
}
