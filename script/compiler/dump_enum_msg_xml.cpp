/*
 * Writes a class's declarations as a flat run of XML elements inside one enclosing element, which
 * the constructor opens and the destructor closes. Most enum methods go through feature, while
 * functions and listeners build their own elements because their attributes differ. The only state
 * carried between calls is the _noteAllowed flag, which decides whether the next enumInfo call
 * produces output.
 */
#include "lang/type_info.h"
#include "script/compiler/documenting_enum_msg.h"

#include <cstdio>

namespace {

// The "%6.2f" used below pads short numbers on the left, so 2.5 reaches the attribute as "  2.50"
// with two leading spaces.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Returns "" and not null because some callers turn the result into a std::string, which must not
// be built from a null pointer.
const char* className(const eTypeInfo* type) {
    return type ? type->name() : "";
}

} // namespace

DumpEnumMsgXML::DumpEnumMsgXML(irr::io::IIrrXMLWriter<char>* writer, const char* className)
    : _writer(writer) {
    _writer->openElement("gadget");
    _writer->addAttribute("class", className, false);
    // The start tag is closed without ending the element, so the declarations that follow become
    // its children.
    _writer->closeStartTag(false);
    _writer->increaseIndent(1);
}

DumpEnumMsgXML::~DumpEnumMsgXML() {
    _writer->decreaseIndent(1);
    _writer->writeClosingTag("gadget");
    _writer->writeText("");
}

void DumpEnumMsgXML::feature(const char* element, const char* name, const char* attribute,
                             const std::string& value) {
    _writer->openElement(element);
    _writer->addAttribute("name", name, false);
    if (attribute)
        _writer->addAttribute(attribute, value.c_str(), false);
    // The element is ended at once. A note therefore follows it as a sibling, and only its
    // position ties it to this feature.
    _writer->closeStartTag(true);
    _noteAllowed = true;
}

void DumpEnumMsgXML::enumStatus(const char* name, const eTypeInfo*) {
    feature("status", name, nullptr, {});
}
void DumpEnumMsgXML::enumMessage(const char* name, const eTypeInfo*) {
    feature("message", name, nullptr, {});
}
void DumpEnumMsgXML::enumEvent(const char* name, const eTypeInfo*) {
    feature("event", name, nullptr, {});
}
void DumpEnumMsgXML::enumBoolProp(const char* name, int, bool defaultValue) {
    feature("property", name, "default", defaultValue ? "true" : "false");
}
void DumpEnumMsgXML::enumFloatProp(const char* name, int, float defaultValue) {
    feature("property", name, "default", formatted("%6.2f", defaultValue));
}
void DumpEnumMsgXML::enumIntProp(const char* name, int, int defaultValue) {
    feature("property", name, "default", std::to_string(defaultValue));
}
void DumpEnumMsgXML::enumStringProp(const char* name, int, const char* defaultValue) {
    feature("property", name, "default", defaultValue ? defaultValue : "");
}
void DumpEnumMsgXML::enumNodeProp(const char* name, int, const eTypeInfo* nodeClass) {
    // A reference property has no default value, so this attribute carries the expected class
    // name, or "" when there is none.
    feature("property", name, "default", className(nodeClass));
}
void DumpEnumMsgXML::enumGadgetProp(const char* name, int, const eTypeInfo* gadgetClass) {
    feature("property", name, "default", className(gadgetClass));
}
void DumpEnumMsgXML::enumFloatConst(const char* name, float value) {
    feature("const", name, "value", formatted("%6.2f", value));
}
void DumpEnumMsgXML::enumIntConst(const char* name, int value) {
    feature("const", name, "value", std::to_string(value));
}

void DumpEnumMsgXML::enumFunction(const char* name, NativeMethod, const eTypeInfo*, NativeAdapter,
                                  int argumentCount, ScriptTypeWord resultType,
                                  const ScriptTypeWord* argumentTypes) {
    // Written without feature because the number of attributes varies. Types go through
    // scriptTypeName even for class references, unlike on the HTML page.
    _writer->openElement("function");
    _writer->addAttribute("name", name, false);
    _writer->addAttribute("return", scriptTypeName(resultType), false);
    _writer->addAttribute("numargs", argumentCount, false);
    // Attribute names count from 1: two arguments give numargs 2, arg1 and arg2. The temporary
    // string holding the name lives until the addAttribute call ends.
    for (int i = 0; i < argumentCount; ++i)
        _writer->addAttribute(("arg" + std::to_string(i + 1)).c_str(), scriptTypeName(argumentTypes[i]),
                              false);
    _writer->closeStartTag(true);
    _noteAllowed = true;
}

void DumpEnumMsgXML::enumListener(const char* messageName, ListenerHandler, const eTypeInfo* argumentClass) {
    _writer->openElement("listener");
    _writer->addAttribute("name", messageName, false);
    _writer->addAttribute("type", className(argumentClass), false);
    _writer->closeStartTag(true);
    // A listener takes no note, and one written here would read as the previous feature's.
    _noteAllowed = false;
}

void DumpEnumMsgXML::enumInfo(const char* text) {
    // A misplaced note is dropped silently here, while the HTML visitor prints and counts a
    // warning.
    if (!_noteAllowed)
        return;
    _writer->openElement("info");
    _writer->addAttribute("value", text ? text : "", false);
    _writer->closeStartTag(true);
    // Cleared so that a second note for the same feature is ignored; the first one stays.
    _noteAllowed = false;
}
