/*
 * Turns an XML list of shaders into descriptions with their effects. The outer loop passes each
 * shader element to a reader that checks its attributes, has the maker build the effects, appends
 * the description, fills it from the child elements and finally binds the parameters to the
 * effects. Both loops advance the same XML reader, so whatever the inner one consumes is gone for
 * the outer one. Faulty elements are reported and left out, while a list that yields no shader at
 * all is an error.
 */
#include "engine/material/shader_list.h"

#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "xml/xml_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

eShaderEffectMaker::~eShaderEffectMaker() = default;

namespace {

// An attribute's value, empty when absent.
const char* attributeOf(const eXmlReader& reader, const char* name) {
    // Gives callers text they can parse or copy without a null check; a missing number then reads
    // as 0.
    const char* value = reader.getAttributeValue(name);
    return value ? value : "";
}

void unknownNode(int type) {
    setConsoleColorRed();
    std::printf("Unknown XML element encountered (type = %i)\n", type);
    setConsoleColorDefault();
}

// "%f,%f,%f,%f": the components that are missing stay 0.
void readVector(const char* text, float v[4]) {
    // Cleared first because sscanf leaves the components it does not reach untouched: "1,0.5"
    // gives 1, 0.5, 0, 0.
    v[0] = v[1] = v[2] = v[3] = 0.0f;
    std::sscanf(text, "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
}

void addParam(const char* file, const eXmlReader& reader, eShaderDesc& description) {
    const char* type = reader.getAttributeValue("type");
    const char* name = reader.getAttributeValue("name");
    const char* value = attributeOf(reader, "value");
    // An absent attribute and an empty one are treated alike.
    if (!type || !*type) {
        eWarningf("%s: <param> needs 'type' attribute", file);
        return;
    }
    if (!name || !*name) {
        eWarningf("%s: <param> needs 'name' attribute", file);
        return;
    }
    float v[4];
    if (std::strcmp(type, "bool") == 0) {
        // Bools are written as numbers: any integer other than 0 is true, and text that does not
        // start with a number counts as 0.
        description.addBool(name, std::atoi(value) != 0);
    } else if (std::strcmp(type, "int") == 0) {
        description.addInt(name, std::atoi(value));
    } else if (std::strcmp(type, "float") == 0) {
        description.addFloat(name, float(std::atof(value)));
    } else if (std::strcmp(type, "float4") == 0) {
        readVector(value, v);
        description.addFloat4(name, v[0], v[1], v[2], v[3]);
    } else if (std::strcmp(type, "color4f") == 0) {
        readVector(value, v);
        description.addColor4f(name, v[0], v[1], v[2], v[3]);
    } else {
        eWarningf("%s: <param> has unknown type '%s'", file, type);
    }
}

void readShader(const char* file, eXmlReader& reader, eShaderEffectMaker& maker,
                eArray<eRef<eShaderDesc>>& out) {
    // All attributes are taken before the child loop, since reading on moves the reader off this
    // element.
    eString type = attributeOf(reader, "type");
    eString name = attributeOf(reader, "name");
    eString technique = attributeOf(reader, "technique");
    eString skinned = attributeOf(reader, "skinnedTechnique");
    eString normalMapped = attributeOf(reader, "normalmappedTechnique");
    eString skinnedNormalMapped = attributeOf(reader, "skinnedNormalmappedTechnique");
    const char* maxTexturesText = reader.getAttributeValue("maxTextures");
    // The checks come before any effect is made, so a rejected shader leaves nothing behind in the
    // list or the maker. Its children stay unread and go through the caller's loop.
    if (type.isEmpty()) {
        eWarningf("%s: <shader> needs 'type' attribute", file);
        return;
    }
    if (name.isEmpty()) {
        eWarningf("%s: <shader> needs 'name' attribute", file);
        return;
    }
    // A normal-mapped technique alone does not satisfy this check.
    if (technique.isEmpty() && skinned.isEmpty()) {
        eWarningf("%s: <shader> needs 'technique' or 'skinnedTechnique' attribute", file);
        return;
    }
    // -1 stands for an absent attribute, and a value out of range is reported and then treated the
    // same way.
    int maxTextures = maxTexturesText ? std::atoi(maxTexturesText) : -1;
    if (maxTextures != -1 && (maxTextures < 0 || maxTextures > MAX_SHADER_TEXTURES)) {
        eContinuableErrorf("%s: <shader> 'maxTextures' attribute value (%i) outside range [0..%i]", file,
                           maxTextures, MAX_SHADER_TEXTURES);
        maxTextures = -1;
    }

    eRefCounter* staticEffect = nullptr;
    eRefCounter* skinnedEffect = nullptr;
    // Either technique is enough for an effect, so a shader with "skinnedTechnique" and
    // "normalmappedTechnique" gets both a static and a skinned one, the static one with an empty
    // plain technique.
    if (!technique.isEmpty() || !normalMapped.isEmpty())
        staticEffect = maker.makeStaticEffect(technique.c_str(), normalMapped.c_str(), maxTextures);
    if (!skinned.isEmpty() || !skinnedNormalMapped.isEmpty())
        skinnedEffect = maker.makeSkinnedEffect(skinned.c_str(), skinnedNormalMapped.c_str(), maxTextures);
    eRef<eShaderDesc> description = new eShaderDesc(name.c_str());
    description->user = strEqualNoCase(type.c_str(), "user") ? 1 : 0;
    description->techniqueName = technique;
    description->staticEffect = staticEffect;
    description->skinnedEffect = skinnedEffect;
    // Appended before its parameters are read; the list refers to the same object, so the ones
    // added below show up there too.
    out.push(description);

    // A child's end tag, whatever it closes, ends the list of children.
    if (!reader.isEmptyElement()) {
        while (reader.read()) {
            int node = reader.getNodeType();
            if (node == eXmlReader::ELEMENT_END)
                break;
            // Text between the children is passed over silently; other node types are reported.
            if (node == eXmlReader::ELEMENT) {
                const char* element = reader.getNodeName();
                if (std::strcmp(element, "param") == 0)
                    addParam(file, reader, *description);
                else if (std::strcmp(element, "shading") != 0)
                    eWarningf("%s: Unsupported xml node \"%s\".", file, element);
            } else if (node != eXmlReader::TEXT) {
                unknownNode(node);
            }
        }
    }
    // Has to follow the child loop, as the description has no parameters before it. An effect that
    // was not made is skipped.
    for (eRefCounter* effect : {staticEffect, skinnedEffect})
        if (effect)
            maker.bindParameters(effect, *description);
}

} // namespace

// Reads from the given memory when there is any, with the file name then used for messages;
// otherwise the reader gets the name alone.
void readShaderList(const char* fileName, eShaderEffectMaker& maker, eArray<eRef<eShaderDesc>>& out,
                    const void* data, int size) {
    std::unique_ptr<eXmlReader> reader =
        data ? std::make_unique<eXmlReader>(fileName, data, size) : std::make_unique<eXmlReader>(fileName);
    // The array may already hold shaders from earlier calls, so only the growth shows whether this
    // list supplied one.
    int before = out.count();
    while (reader->read()) {
        int node = reader->getNodeType();
        // Nesting is not checked: a shader element is accepted at any depth, and "shading" is
        // simply passed through. End tags and text need no action here.
        if (node == eXmlReader::ELEMENT) {
            const char* element = reader->getNodeName();
            if (std::strcmp(element, "shader") == 0)
                readShader(fileName, *reader, maker, out);
            else if (std::strcmp(element, "shading") != 0)
                eWarningf("%s: Unsupported xml node \"%s\".", fileName, element);
        } else if (node == eXmlReader::CDATA || node == eXmlReader::NONE) {
            unknownNode(node);
        }
    }
    if (out.count() == before)
        eErrorf("%s: Nie znaleziono żadnych shaderów. Potrzbny conajmniej jeden.", fileName);
}
