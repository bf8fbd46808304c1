/*
 * Reads the font and button tables from the input description and answers glyph lookups from them.
 * load resolves each button's font names to codes at once, so a font must stand before the buttons
 * that use it. The language is asked during load and is fixed in the codes until the next load;
 * the platform is asked at each lookup, as a button stores the codes of all three.
 */
#include "xml/input_desc.h"

#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "xml/xml_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

eInputDesc theInputDesc;

namespace {

eInputDescLink theDefaultInput;
eInputDescLink* theInstalledInput = nullptr;

// Hexadecimal first; decimal only when that reads nothing.
bool parseCode(const char* text, int& code) {
    // "10" therefore gives 16, and a "0x" prefix is accepted as well. Reading stops at the first
    // character that does not fit, so "12zz" gives 0x12. On failure code keeps the caller's value.
    unsigned int hex = 0;
    int decimal = 0;
    bool parsed = true;
    if (std::sscanf(text, "%x", &hex) == 1)
        code = int(hex);
    else if (std::sscanf(text, "%d", &decimal) == 1)
        code = decimal;
    else
        parsed = false;
    // Cleared so that a range error from sscanf does not linger for later code that checks errno.
    errno = 0;
    return parsed;
}

} // namespace

eInputDescLink::~eInputDescLink() = default;

eString eInputDescLink::language() {
    return "en";
}

eInputDesc::Platform eInputDescLink::platform() {
    return eInputDesc::Platform::PC;
}

eInputDescLink& inputDescLink() {
    return theInstalledInput ? *theInstalledInput : theDefaultInput;
}

// The pointer is kept as it is, so the link must live until another one or null replaces it.
void setInputDescLink(eInputDescLink* link) {
    theInstalledInput = link;
}

void eInputDesc::load() {
    _fonts.clear();
    _buttons.clear();
    eXmlReader reader(FILE_NAME);
    while (reader.read()) {
        switch (reader.getNodeType()) {
        case eXmlReader::ELEMENT: {
            const char* name = reader.getNodeName();
            // The root element holds no data of its own; its children arrive through this same
            // loop.
            if (std::strcmp(name, "input") == 0)
                break;
            if (std::strcmp(name, "font") == 0)
                readFont(reader);
            else if (std::strcmp(name, "button") == 0)
                readButton(reader);
            else
                eWarningf("%s: Unsupported xml node \"%s\".", FILE_NAME, name);
            break;
        }
        case eXmlReader::ELEMENT_END:
        case eXmlReader::TEXT:
        case eXmlReader::COMMENT:
        case eXmlReader::UNKNOWN:
            break;
        default:
            std::printf("Unknown XML element encountered (type = %d)\n", reader.getNodeType());
            break;
        }
    }
}

void eInputDesc::readFont(eXmlReader& reader) {
    const char* name = reader.getAttributeValue("name");
    if (!name) {
        eWarningf("%s: <font> needs 'name' attribute", FILE_NAME);
        name = "";
    }
    // The attribute for the current language, such as "code.en", goes before the plain "code".
    eString languageAttribute = "code." + inputDescLink().language();
    const char* codeText = reader.getAttributeValue(languageAttribute.c_str());
    if (!codeText)
        codeText = reader.getAttributeValue("code");
    if (!codeText) {
        eWarningf("%s: <font> needs 'code' or '%s' attribute", FILE_NAME, languageAttribute.c_str());
        codeText = "0";
    }
    // An empty attribute keeps NO_BUTTON_GLYPH without a warning, and so does an unreadable one,
    // with a warning. A missing attribute becomes "0" and thus code 0.
    int code = NO_BUTTON_GLYPH;
    if (*codeText && !parseCode(codeText, code))
        eWarningf("%s: <font> '%s': hex or decimal '%s' expected for code.", FILE_NAME, name, codeText);
    _fonts.push({name, code});
}

void eInputDesc::readButton(eXmlReader& reader) {
    const char* name = reader.getAttributeValue("name");
    if (!name) {
        eWarningf("%s: <button> needs 'name' attribute", FILE_NAME);
        name = "";
    }
    const char* tag = reader.getAttributeValue("tag");
    if (!tag) {
        eWarningf("%s: <button> needs 'tag' attribute", FILE_NAME);
        tag = "";
    }
    // The strings above live until the next read, which none of these calls makes.
    eString buttonName = name;
    int pc = findFontCode(reader.getAttributeValue("pc"), FILE_NAME, name);
    int xbox = findFontCode(reader.getAttributeValue("xbox"), FILE_NAME, name);
    int wii = findFontCode(reader.getAttributeValue("wii"), FILE_NAME, name);
    // The closing '#' is stored with the tag, so "A" becomes "A#" and cannot match the start of a
    // longer tag such as "AB#".
    _buttons.push({buttonName, eString(tag) + "#", pc, xbox, wii});
}

int eInputDesc::findFontCode(const char* fontName, const char* fileName, const char* buttonName) const {
    if (!fontName)
        return NO_BUTTON_GLYPH;
    for (const eInputFont& font : _fonts)
        if (strEqualNoCase(font.name.c_str(), fontName))
            return font.code;
    eWarningf("%s: button '%s' - font '%s' not found.", fileName, buttonName, fontName);
    return NO_BUTTON_GLYPH;
}

// With the tag "A#", the text "A#!" gives 2, the characters the caller has to skip. Stored tags
// end in '#', so a match is at least one character long.
int eInputDesc::findButtonGlyph(const char16_t* text, int& code) const {
    Platform platform = inputDescLink().platform();
    for (const eInputButton& button : _buttons) {
        const eString& tag = button.tag;
        int i = 0;
        // The end of the text stops the comparison, as its zero differs from the tag's characters.
        // The cast keeps tag bytes above 127 from turning negative.
        while (i < tag.length() && text[i] == char16_t(static_cast<unsigned char>(tag[i])))
            ++i;
        if (i < tag.length())
            continue;
        int glyph = platform == Platform::WII    ? button.wiiCode
                    : platform == Platform::XBOX ? button.xboxCode
                                                 : button.pcCode;
        // A match with this code is passed over, so a later button with the same tag can still
        // answer.
        if (glyph == 0xFFFF)
            continue;
        code = glyph;
        return tag.length();
    }
    code = NO_BUTTON_GLYPH;
    int length = 0;
    while (text[length])
        ++length;
    return length;
}

bool eInputDesc::isButtonTag(const eString& text) const {
    for (const eInputButton& button : _buttons)
        if (strEqualNoCase(button.tag.c_str(), text.c_str()))
            return true;
    return false;
}
