/*
 * Keeps a shader's parameters as a table of entries over one block of 32-bit words, and a
 * material's values as a second block of the same layout. The description's add methods append to
 * the table and the default block together; shader data starts from those defaults and finds each
 * value by the entry's offset. Archives store values by name and type instead of by position, so a
 * saved material can be read after the description has gained, lost or reordered parameters.
 */
#include "engine/material/shader_data.h"

#include "engine/material/shader_factory.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <cstdio>
#include <cstring>

E_TABLE_CLASS_RECORD(eShaderData, eRefCounter, eCreate<eShaderData>, noMsgHandler);

eRef<eShaderFactory> eShaderFactory::instance;

// The position is the type code, so the order must follow the PARAM constants.
const char* const eShaderDesc::TYPE_NAMES[5] = {"bool", "int", "float", "float4", "color4f"};

namespace {

// Where an unknown type is reported: writing, reading a described value, dropping a value the
// description does not declare, dropping a value read without a description.
constexpr eErrorSite WRITE_UNKNOWN_TYPE{"ShaderData", 134};
// Kept apart from the other sites so that the report tells at which step the type was met.
constexpr eErrorSite READ_UNKNOWN_TYPE{"ShaderData", 73};
constexpr eErrorSite SKIP_UNKNOWN_TYPE{"ShaderData", 85};
constexpr eErrorSite SKIP_UNDESCRIBED_UNKNOWN_TYPE{"ShaderData", 106};

// Bytes a value of the type takes in an archive; fatal for unknown types.
int archiveBytes(std::int32_t type, const eString& name, eErrorSite site) {
    // Differs from wordsOf for bools: one byte in an archive, a whole word in a value block.
    switch (type) {
    case eShaderDesc::PARAM_BOOL:
        return 1;
    case eShaderDesc::PARAM_INT:
    case eShaderDesc::PARAM_FLOAT:
        return 4;
    case eShaderDesc::PARAM_FLOAT4:
    case eShaderDesc::PARAM_COLOR4F:
        return 16;
    default:
        eErrorfAt(site, "%s: unknown eShaderParamType [%i]", name.c_str(), type);
    }
}

// The bytes have to be read even though they are dropped, or the next parameter's name would be
// read from the middle of this value. The buffer fits the largest type, 16 bytes.
void skipValue(Archive& archive, std::int32_t type, const eString& name, eErrorSite site) {
    std::uint8_t bytes[16];
    archive.serializeBytes(bytes, archiveBytes(type, name, site));
}

} // namespace

int eShaderDesc::wordsOf(std::int32_t type) noexcept {
    switch (type) {
    case PARAM_BOOL:
    case PARAM_INT:
    case PARAM_FLOAT:
        return 1;
    case PARAM_FLOAT4:
    case PARAM_COLOR4F:
        return 4;
    default:
        return 0;
    }
}

eShaderDesc::eShaderDesc(const char* name_) : name(name_) {}

eShaderDesc::~eShaderDesc() = default;

// Offsets count bytes while valueSize counts words: a bool followed by a float4 get offsets 0 and
// 4 and leave valueSize at 5. An unknown type adds an entry but no words.
eShaderParam& eShaderDesc::addParam(const char* paramName, std::int32_t type, const void* value) {
    int words = wordsOf(type);
    parameters.push(eShaderParam{valueSize * 4, type, eString(paramName)});
    int first = defaults.count();
    defaults.addCopies(0u, words);
    if (value && words > 0)
        std::memcpy(defaults.items() + first, value, std::size_t(words) * 4);
    valueSize += words;
    return parameters.last();
}

eShaderParam& eShaderDesc::addBool(const char* paramName, bool value) {
    // Widened to a word because addParam copies four bytes for a bool.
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

// The type is part of the match, so a parameter that kept its name but changed its type is not
// found and its archived value is dropped.
const eShaderParam* eShaderDesc::findParam(const char* paramName, std::int32_t type) const {
    for (const eShaderParam& param : parameters)
        if (param.type == type && std::strcmp(param.name.c_str(), paramName) == 0)
            return &param;
    return nullptr;
}

// Without a description the value block stays empty.
eShaderData::eShaderData(eShaderDesc* description_) : description(description_) {
    if (description_)
        values = description_->defaults;
}

// Both directions must handle the same fields in the same order: name, count, then name, type and
// value for each parameter.
void eShaderData::serialize(Archive& archive) {
    if (archive.isWriting()) {
        eString name = description ? description->name : eString();
        archive.serializeString(name);
        std::int32_t count = description ? description->parameters.count() : 0;
        archive.serialize(count);
        for (int i = 0; i < count; ++i) {
            eShaderParam& param = description->parameters[i];
            archive.serializeString(param.name);
            archive.serialize(param.type);
            // Stops at an unknown type before any of its value is written.
            int bytes = archiveBytes(param.type, param.name, WRITE_UNKNOWN_TYPE);
            // A value block shorter than its description (never made so here) writes zeros.
            std::uint8_t value[16] = {};
            int word = param.offset / 4;
            int words = eShaderDesc::wordsOf(param.type);
            if (word >= 0 && word + words <= values.count())
                std::memcpy(value, values.items() + word, std::size_t(words) * 4);
            archive.serializeBytes(value, bytes);
        }
        return;
    }

    eString name;
    archive.serializeString(name);
    std::int32_t count = 0;
    archive.serializeCount(count, 5);
    eShaderDesc* found = nullptr;
    // With no factory the description becomes null and every archived value is read and dropped,
    // which still leaves the archive at the end of this object.
    if (eShaderFactory* factory = eShaderFactory::instance) {
        found = factory->find(name.c_str());
        if (!found) {
            setConsoleColorRed();
            std::printf("WARNING: Shader '%s' not found.\n", name.c_str());
            setConsoleColorDefault();
            found = factory->getDefault();
        }
    }
    description = found;
    // The block is brought to the description's size before any value is stored, as the bounds
    // check below drops values that do not fit.
    if (found) {
        // Words the block gains are zero; the values are not reset to the defaults.
        int old = values.count();
        if (found->valueSize > old)
            values.addCopies(0u, found->valueSize - old);
        // Words are taken from the end, so the remaining ones keep their offsets.
        while (values.count() > found->valueSize)
            values.removeAt(values.count() - 1);
    }
    for (int i = 0; i < count; ++i) {
        eString paramName;
        std::int32_t type = 0;
        archive.serializeString(paramName);
        archive.serialize(type);
        if (!found) {
            skipValue(archive, type, paramName, SKIP_UNDESCRIBED_UNKNOWN_TYPE);
            continue;
        }
        // The offset comes from the present description, not from the archive: a float saved as
        // the first parameter lands in word 4 if a float4 now precedes it.
        const eShaderParam* param = found->findParam(paramName.c_str(), type);
        if (!param) {
            skipValue(archive, type, paramName, SKIP_UNKNOWN_TYPE);
            continue;
        }
        int bytes = archiveBytes(type, paramName, READ_UNKNOWN_TYPE);
        std::uint8_t value[16] = {};
        archive.serializeBytes(value, bytes);
        if (param->offset / 4 + eShaderDesc::wordsOf(type) <= values.count()) {
            // Assigning the whole word clears its other three bytes; copying the single byte would
            // leave old ones in place.
            if (type == eShaderDesc::PARAM_BOOL)
                values[param->offset / 4] = value[0];
            else
                std::memcpy(values.items() + param->offset / 4, value, std::size_t(bytes));
        }
    }
}
