/*
 * Collects the tunable properties of gadget classes, fills them from XML and writes them to
 * actors. build asks the class of each gadget on the root chain for its "enum" answer and keeps
 * one property list per slot. load and loadFrom then parse the elements, and readValue clears the
 * flag of a property it has read; apply and reapplyAll pass on only properties whose flag is
 * cleared. build has to run first, because reading looks only for properties already collected.
 */
#include "script/runtime/actor/script_config.h"

#include "io/file_system.h"
#include "io/path.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"
#include "script/vocabulary/enum_msg.h"
#include "xml/xml_reader.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// The "enum" visitor that turns the properties a class declares between beginGroup and
// endGroup into unset Properties of one gadget slot.
class CollectConfigEnumMsg : public eEnumMsg {
public:
    explicit CollectConfigEnumMsg(int slot) : _slot(slot) {}

    void beginGroup() override { _collecting = true; }
    void endGroup() override { _collecting = false; }
    // The default gives the property its kind, which readValue later switches on; as a value it is
    // not applied while the flag is set.
    void enumBoolProp(const char* name, int offset, bool defaultValue) override {
        if (Property* property = add(name, offset))
            property->setBool(defaultValue);
    }
    void enumFloatProp(const char* name, int offset, float defaultValue) override {
        if (Property* property = add(name, offset))
            property->setFloat(defaultValue);
    }
    void enumIntProp(const char* name, int offset, int defaultValue) override {
        if (Property* property = add(name, offset))
            property->setInt(defaultValue);
    }
    void enumColorProp(const char* name, int offset, std::uint32_t defaultColor) override {
        if (Property* property = add(name, offset))
            property->setColor(defaultColor);
    }

    eRef<GadgetConfig> config;

private:
    Property* add(const char* name, int offset) {
        if (!_collecting)
            return nullptr;
        if (!config)
            config = new GadgetConfig;
        eRef<Property> property(new Property(StringPool::add(eString(name))));
        property->setGadgetIndex(_slot);
        property->setDelivery(offset);
        // The list's reference keeps the property alive after this method returns the plain
        // pointer.
        config->properties().push(property);
        return property;
    }

    int _slot;
    bool _collecting = false;
};

// Root states of the chain: the script, then each script it extends.
template <class Visit>
bool forEachRootDecl(Script* script, Visit visit) {
    // A copied script does not take over gadget declarations, so inherited ones are reached only
    // through baseScript.
    for (Script* root = script; root; root = root->baseScript())
        for (int i = 0; i < root->gadgetDeclCount(); ++i)
            if (visit(root->gadgetDecl(i)))
                return true;
    return false;
}

// "TRUE", "1" and "0x10" are true; "yes" parses as 0 and is false.
bool parseBool(const char* text) {
    return strEqualNoCase(text, "true") || std::strtol(text, nullptr, 0) != 0;
}

void readValue(Property& property, const char* text) {
    switch (property.kind()) {
    case PK_BOOL:
        property.setBool(parseBool(text));
        break;
    case PK_FLOAT:
        property.setFloat(std::strtof(text, nullptr));
        break;
    // Parsing in 64 bits lets "-1" and "4294967295" both end as 0xFFFFFFFF, where a 32-bit parse
    // would clamp the second.
    case PK_COLOR:
        // Colours are written as integers, signed or not.
        property.setColor(std::uint32_t(std::strtoll(text, nullptr, 0)));
        break;
    default:
        property.setInt(std::int32_t(std::strtoll(text, nullptr, 0)));
        break;
    }
    property.clearFlag();
}

} // namespace

void ScriptConfig::build(Script* script) {
    _script = script;
    _gadgets.clear();
    // gadgetCount includes the inherited slots, so gadgets of the base scripts have a place here
    // too.
    _gadgets.addCopies(eRef<GadgetConfig>(), script->gadgetCount());
    forEachRootDecl(script, [&](const GadgetDecl& decl) {
        if (!decl.gadgetClass || decl.slot < 0 || decl.slot >= _gadgets.count())
            return false;
        eRef<CollectConfigEnumMsg> collect(new CollectConfigEnumMsg(decl.slot));
        // No gadget exists at this point: the handler gets null and has to answer from the class
        // alone.
        if (eClassMessageHandler handler = decl.gadgetClass->handler())
            handler(nullptr, collect);
        _gadgets[decl.slot] = collect->config;
        return false;
    });
}

eString ScriptConfig::filePath(const Script* fileScript) {
    return replaceExtension(fileScript->path().c_str(), "xml");
}

bool ScriptConfig::load(Script* fileScript) {
    _fileScript = fileScript;
    eString path = filePath(fileScript);
    // Without a file the properties collected by build stay unset, so apply changes nothing.
    if (!fileExists(path.c_str())) {
        eWarningf("Config file '%s' is empty.\nPlease run ScriptConfigTool (F11)...", path.c_str());
        return false;
    }
    eXmlReader reader(path.c_str());
    read(reader);
    return true;
}

bool ScriptConfig::loadFrom(const char* fileName, const void* data, int size) {
    eXmlReader reader(fileName, data, size);
    read(reader);
    return true;
}

void ScriptConfig::read(eXmlReader& reader) {
    while (reader.read()) {
        switch (reader.getNodeType()) {
        case eXmlReader::ELEMENT:
            // Matched at any depth; the name of the root element is not checked.
            if (std::strcmp(reader.getNodeName(), "GadgetConfig") == 0)
                readGadget(reader);
            break;
        case eXmlReader::ELEMENT_END:
        case eXmlReader::TEXT:
        case eXmlReader::COMMENT:
        case eXmlReader::CDATA:
        case eXmlReader::UNKNOWN:
            break;
        default:
            std::cout << "Unknown XML element encountered (type = " << reader.getNodeType() << ")";
            break;
        }
    }
}

void ScriptConfig::readGadget(eXmlReader& reader) {
    const char* name = reader.getAttributeValue("_name");
    if (!name)
        eErrorf("%s: xml read error: need '_name' attribute", reader.getFileName().c_str());
    GadgetConfig* config = nullptr;
    // The walk starts at the script itself, so its gadget hides a base script's gadget of the same
    // name.
    forEachRootDecl(_script, [&](const GadgetDecl& decl) {
        if (decl.name != name)
            return false;
        config = gadgetConfig(decl.slot);
        return true;
    });
    // An unknown gadget, or one without tunable properties, is skipped without a message.
    if (!config)
        return;
    // The collected properties drive the lookup: unknown attributes are ignored, and a property
    // without an attribute stays as it was.
    for (const eRef<Property>& property : config->properties())
        if (const char* text = reader.getAttributeValue(property->name()))
            readValue(*property, text);
}

void ScriptConfig::apply(int slot, Actor* actor) const {
    GadgetConfig* config = gadgetConfig(slot);
    if (!config)
        return;
    for (const eRef<Property>& property : config->properties())
        if (!property->flag())
            property->apply(actor);
}

void ScriptConfig::reapplyAll(Actor* actor) const {
    if (!_script)
        return;
    forEachRootDecl(_script, [&](const GadgetDecl& decl) {
        if (!gadgetConfig(decl.slot))
            return false;
        apply(decl.slot, actor);
        // The values are in place before the gadget is told, and it is told even when the file set
        // none of them.
        if (Gadget* gadget = actor->gadget(decl.slot))
            gadget->onConfigApplied();
        return false;
    });
}
