// eShaderDesc: a shader description: a name, an optional effect that draws materials using it,
// and a table of typed parameters with their default value block. eShaderData: a material's
// values for a description's parameters, laid out as the default block. The draw context sends
// them to the description's effect when the material becomes current. The effect is the
// renderer's (an eEffect); here it is only a counted object that the description holds.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/relocatable.h"
#include "lang/string.h"

#include <cstdint>

struct eShaderParam {
    std::int32_t offset;
    std::int32_t type;
    eString name;
};
template <>
struct eRelocatable<eShaderParam> : std::true_type {};

class eShaderDesc : public eRefCounter {
public:
    static constexpr std::int32_t PARAM_BOOL = 0;
    static constexpr std::int32_t PARAM_INT = 1;
    static constexpr std::int32_t PARAM_FLOAT = 2;
    static constexpr std::int32_t PARAM_FLOAT4 = 3;
    static constexpr std::int32_t PARAM_COLOR4F = 4;

    eShaderDesc();
    ~eShaderDesc() override;

    // Appends an entry at the current value size; the default block grows by the type's words
    // and takes the value (zero words without one).
    eShaderParam& addParam(const char* name, std::int32_t type, const void* value);
    eShaderParam& addBool(const char* name, bool value);
    eShaderParam& addInt(const char* name, std::int32_t value);
    eShaderParam& addFloat(const char* name, float value);
    eShaderParam& addFloat4(const char* name, float x, float y, float z, float w);
    eShaderParam& addColor4f(const char* name, float r, float g, float b, float a);
    const eShaderParam* findParam(const char* name, std::int32_t type) const;

    eRefCounter* getEffect() const noexcept { return effect; }
    // Holds one reference to the effect (null: none).
    void setEffect(eRefCounter* e);

    eString name;
    std::int32_t valueSize = 0;
    eArray<eShaderParam> parameters;
    eArray<std::uint32_t> defaults;
    eRefCounter* effect = nullptr;
};

class eShaderData : public eRefCounter {
    E_CLASS(eShaderData)

    eShaderData() = default;
    explicit eShaderData(eShaderDesc* description);

    eRef<eShaderDesc> description;
    eArray<std::uint32_t> values;
};
