// eShaderDesc: a shader description of the shader list: a name, whether it is a user shader, its
// technique name, the user effects made for it (owned by the renderer; the description only
// points to them) and a table of typed parameters with their default value block. eShaderData: a
// material's values for a description's parameters, laid out as the default block; the draw
// context sends them to the description's effect when the material becomes current. Reading
// shader data looks the description up by name in the shader factory (shader_factory.h). Main
// thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/relocatable.h"
#include "lang/string.h"

#include <cstdint>

class Archive;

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

    // The type names of the shader list, by code.
    static const char* const TYPE_NAMES[5];
    // Words a value of the type takes in a value block (0 for unknown types).
    static int wordsOf(std::int32_t type) noexcept;

    explicit eShaderDesc(const char* name = "");
    ~eShaderDesc() override;

    // Appends an entry at the current value size; the default block grows by the type's words
    // and takes the value (zero words without one).
    eShaderParam& addParam(const char* name, std::int32_t type, const void* value);
    eShaderParam& addBool(const char* name, bool value);
    eShaderParam& addInt(const char* name, std::int32_t value);
    eShaderParam& addFloat(const char* name, float value);
    eShaderParam& addFloat4(const char* name, float x, float y, float z, float w);
    eShaderParam& addColor4f(const char* name, float r, float g, float b, float a);
    // The first entry of that name (case counts) and type, else null.
    const eShaderParam* findParam(const char* name, std::int32_t type) const;

    eString name;
    std::int32_t valueSize = 0;
    eArray<eShaderParam> parameters;
    eArray<std::uint32_t> defaults;
    // The "type" attribute was "user" (in any case).
    std::uint8_t user = 0;
    eString techniqueName;
    // The renderer's user effects for static and skinned meshes (eEffect), or null.
    eRefCounter* staticEffect = nullptr;
    eRefCounter* skinnedEffect = nullptr;
};

class eShaderData : public eRefCounter {
    E_CLASS(eShaderData)

    eShaderData() = default;
    explicit eShaderData(eShaderDesc* description);

    // The description's name, the parameter count, then each parameter's name, type and value (1
    // byte for bools, 4 for ints and floats, 4 floats for vectors). Reading keeps the values of
    // parameters the description still declares with the same type and skips the others; an
    // unknown shader falls back to the factory's default with a warning. A type code above 4 is
    // fatal.
    void serialize(Archive& archive) override;

    eRef<eShaderDesc> description;
    eArray<std::uint32_t> values;
};
