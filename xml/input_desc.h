// eInputDesc: the tables behind the controller-button tags of localised texts ("#A#"). The
// input description "localization/input.xml" names glyphs of the UI font ("font": a glyph
// code per name, optionally per language) and buttons ("button": a tag and the glyph to
// show on the PC, the Xbox and the Wii). theInputDesc is filled by load and read by the
// localisation (isButtonTag) and by the font's text drawing (findButtonGlyph).
//
// The language and the platform are asked of the localisation and the global settings,
// which live above this library: they install the two queries (the platform is the Wii with
// the Wii switch, else the Xbox with the Xbox switch or control type 1, else the PC). Until
// then the language is "en" and the platform the PC. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

#include <cstdint>

class eXmlReader;

// The glyph code meaning "no glyph".
inline constexpr int NO_BUTTON_GLYPH = 0xFEFE;

struct eInputFont {
    eString name;
    int code;
};

struct eInputButton {
    eString name;
    // The "tag" attribute followed by "#".
    eString tag;
    int pcCode;
    int xboxCode;
    int wiiCode;
};

template <>
struct eRelocatable<eInputFont> : std::true_type {};
template <>
struct eRelocatable<eInputButton> : std::true_type {};

class eInputDesc {
public:
    static constexpr const char* FILE_NAME = "localization/input.xml";

    enum class Platform { PC, XBOX, WII };

    // Empties both tables and reads the input description; a missing file is the file
    // layer's error. Problems in the file are warnings; the entry is still added.
    void load();
    // The code of the first font whose name equals fontName without regard to case. No font
    // name (null): NO_BUTTON_GLYPH quietly; no such font: NO_BUTTON_GLYPH and a warning.
    int findFontCode(const char* fontName, const char* fileName, const char* buttonName) const;
    // For the text after a tag's opening '#': the first button, in file order, whose tag
    // (with its closing '#') begins the text exactly and which has a glyph on the current
    // platform. Sets code to that glyph and returns the tag's length; without one, code is
    // NO_BUTTON_GLYPH and the result is the length of the whole text.
    int findButtonGlyph(const char16_t* text, int& code) const;
    // Whether some button's tag (which ends in '#') equals text without regard to case.
    bool isButtonTag(const eString& text) const;

    const eArray<eInputFont>& fonts() const noexcept { return _fonts; }
    const eArray<eInputButton>& buttons() const noexcept { return _buttons; }

private:
    void readFont(eXmlReader& reader);
    void readButton(eXmlReader& reader);

    eArray<eInputFont> _fonts;
    eArray<eInputButton> _buttons;
};

extern eInputDesc theInputDesc;

// What the input description asks of the localisation above it: the current language's code,
// which picks a font's "code.<language>" attribute, and the platform whose glyphs count. The
// localisation installs its link when it loads; until then the language is "en" and the
// platform the PC.
class eInputDescLink {
public:
    virtual ~eInputDescLink();

    virtual eString language();
    virtual eInputDesc::Platform platform();
};

// The installed link, or the one that answers the defaults.
eInputDescLink& inputDescLink();
// Not owned; null goes back to the defaults.
void setInputDescLink(eInputDescLink* link);
