// eLang, the static gadget "theLang": maps localisation tags to 16-bit texts of the chosen
// language, each with a flag that says whether a spoken recording exists. Loading chooses
// the text and voice languages of a platform from "localization/langs.cfg", loads the input
// description, the variables of "localization\\variables.ini" and the tag files of the
// language, sorts the tags (without regard to ASCII case) and removes exact duplicates.
// Texts handed out have their %variable% references replaced; #button# references are
// checked at load time and left for the text renderer. Errors in the files are fatal; unknown
// tags, variables and buttons are reported and the program goes on. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

struct TagEntry {
    eString tag; // narrow, windows-1250
    eWString text;
    std::int16_t audioFlag = 0;
    std::uint8_t used = 0;
};
template <>
struct eRelocatable<TagEntry> : std::true_type {};

// One text variable; the saved game keeps the whole table byte for byte.
struct LangVariable {
    static constexpr int NAME_SIZE = 20;  // at most 19 characters
    static constexpr int VALUE_SIZE = 60; // at most 59 characters
    char name[NAME_SIZE];
    char16_t value[VALUE_SIZE];
};
static_assert(sizeof(LangVariable) == 140);

class eLang : public Gadget {
    E_CLASS(eLang)

    static constexpr int MAX_VARIABLES = 16;
    static constexpr const char* CONFIG_FILE = "localization/langs.cfg";
    static constexpr const char* VARIABLES_FILE = "localization\\variables.ini";
    static constexpr const char* UNUSED_TAGS_FILE = "unused_tags.ini";

    // All languages "en", no tags, no variables.
    eLang();

    // The text of a tag with its variables replaced; audio tells whether a recording exists.
    // An empty tag gives the empty text; an unknown one is reported and gives "tag <tag>".
    eWString convert(const char* tag, bool* audio);
    eWString convert(const char* tag) { return convert(tag, nullptr); }
    // True for a known tag (then marked used), for the empty tag, or with tolerateMissingTags.
    bool hasTag(const char* tag);

    // Empties the tag table and loads for "wii" (the Wii switch), "x360" (control type 1) or "pc".
    void loadForCurrentPlatform();
    // Chooses the languages, loads the input description, the variables and the tag files.
    void loadForSpecificPlatform(const char* platform);
    // The text and the voice language.
    void setLanguage(const eString& code);
    // Takes "-ltl", "-dut" and "-lang=<code>"; 1 when taken, -1 when not.
    int parseOption(const eString& option);
    // With dumpUnusedTags, writes "unused_tags.ini": every tag never asked for, in table order.
    void writeUnusedTags() const;

    // The script interface.
    eWString getVariable(const eString& name);
    void setVariable(const eString& name, const eWString& value);
    void reload(const eString& language);

    // Tools that nothing in the game calls.
    // A UTF-16 file with byte-order mark: tag,audioFlag,"text" per tag that starts with prefix
    // and not with excludedPrefix (empty: none excluded), under the local common path.
    bool saveAllTagsStartsWithToFile(const char* fileName, const char* prefix,
                                     const char* excludedPrefix) const;
    // Inserts at the sorted place, or warns that the tag exists.
    void addTag(const char* tag, const eWString& text, int audioFlag);
    void removeTagsStartingWith(const char* prefix);
    void dump() const;

    const eArray<TagEntry>& tags() const noexcept { return _tags; }
    void clearTags() { _tags.clear(); }
    // The variable table as the saved game stores it.
    LangVariable* variables() noexcept { return _variables; }
    static constexpr int VARIABLE_TABLE_SIZE = MAX_VARIABLES * int(sizeof(LangVariable));

    eString langID = "en";
    eString voiceLangID = "en";
    eString legalLangID = "en";
    bool tolerateMissingTags = false;
    bool dumpUnusedTags = false;

private:
    void chooseLanguages(const char* platform);
    void loadVariables();
    void loadTagFile(const char* fileName);
    void sortAndRemoveDuplicates();
    // The text with its variable references replaced; tag names the text in messages.
    eWString substituteVariables(const char* tag, const eWString& text);
    void checkButtons(const char* tag, const eWString& text) const;
    LangVariable* findVariable(const char* name);
    // Index of a tag (either of several that differ only in case), or -1.
    int findTag(const char* tag) const;

    LangVariable _variables[MAX_VARIABLES] = {};
    eArray<TagEntry> _tags;
};
static_assert(eLang::VARIABLE_TABLE_SIZE == 2240);

// The class handler: "parseOption" and "enum", the rest to Gadget's.
int langMsgHandler(eObject* object, eMsg* msg);

extern eLang theLang;
