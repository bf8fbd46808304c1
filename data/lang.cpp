/*
 * Loads the localised texts of one language and hands them out by tag. Loading settles the
 * language first, because the input description and the file paths depend on it, then fills the
 * variable table and the tag table and finally sorts the tags. Lookups are binary searches, so
 * whatever changes the tag table must keep the order set by sortAndRemoveDuplicates. Variables are
 * put in when a text is requested, not when it is loaded, so a changed variable shows in the next
 * conversion.
 */
#include "data/lang.h"

#include "data/global_settings.h"
#include "data/ini_file.h"
#include "data/wide_text.h"

#include "io/file_system.h"
#include "lang/file_retry.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "lang/text_utils.h"
#include "lang/windows_1250.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "platform/memory_tracker.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"
#include "xml/input_desc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

E_TABLE_CLASS_RECORD(eLang, Gadget, eCreate<eLang>, langMsgHandler);

eLang theLang;

namespace {

// The input description reads the language and the platform of the loaded localisation.
class LangInputLink : public eInputDescLink {
public:
    eString language() override { return theLang.langID; }
    eInputDesc::Platform platform() override {
        // The Wii switch is tested first and wins over both Xbox conditions.
        if (theGlobalSettings.wii)
            return eInputDesc::Platform::WII;
        if (theGlobalSettings.xbox || theGlobalSettings.controlType == 1)
            return eInputDesc::Platform::XBOX;
        return eInputDesc::Platform::PC;
    }
};

// Narrow text of a wide run (the low byte of each unit), for names inside texts.
eString narrowOf(const char16_t* text, int length) {
    std::string narrow(std::size_t(length), '\0');
    for (int i = 0; i < length; ++i)
        narrow[std::size_t(i)] = char(text[i]);
    return eString(narrow.data(), length);
}

int findWide(const eWString& text, char16_t c, int from) {
    for (int i = from; i < text.length(); ++i)
        if (text[i] == c)
            return i;
    return -1;
}

} // namespace

eLang::eLang() {
    setName(eString("theLang"));
}

// Needs the table sorted. The comparison ignores case, so among tags that differ only in case the
// search lands on the first, whichever spelling was asked for.
int eLang::findTag(const char* tag) const {
    const TagEntry* first = _tags.begin();
    const TagEntry* last = _tags.end();
    const TagEntry* found = std::lower_bound(first, last, tag, [](const TagEntry& entry, const char* key) {
        return strCompareNoCase(entry.tag.c_str(), key) < 0;
    });
    if (found == last || strCompareNoCase(found->tag.c_str(), tag) != 0)
        return -1;
    return int(found - first);
}

eWString eLang::convert(const char* tag, bool* audio) {
    // Cleared before the early returns, so the caller reads false for an empty or unknown tag as
    // well.
    if (audio)
        *audio = false;
    if (!tag || !*tag)
        return eWString();
    int index = findTag(tag);
    if (index < 0) {
        // With tolerance on, a missing tag leaves only a console line; otherwise it raises the
        // continuable error. Both ways the caller gets a visible placeholder, such as "tag <foo>"
        // for foo.
        if (tolerateMissingTags)
            std::cout << "eLang::convert(): tag <" << tag << "> not found.\n" << std::flush;
        else
            eContinuableErrorf("eLang::convert(): tag <%s> not found.", tag);
        return eWString(eString::format("tag <%s>", tag));
    }
    TagEntry& entry = _tags[index];
    if (audio)
        *audio = entry.audioFlag != 0;
    entry.used = 1;
    // The stored text keeps its references; the replaced text is built anew on each call.
    return substituteVariables(tag, entry.text);
}

bool eLang::hasTag(const char* tag) {
    if (!tag || !*tag)
        return true;
    int index = findTag(tag);
    if (index >= 0) {
        _tags[index].used = 1;
        return true;
    }
    return tolerateMissingTags;
}

// Scans all slots, ignoring case, and returns the first match. Unfilled slots have an empty name,
// so a name that is not empty passes over them.
LangVariable* eLang::findVariable(const char* name) {
    for (LangVariable& variable : _variables)
        if (strCompareNoCase(variable.name, name) == 0)
            return &variable;
    return nullptr;
}

// Copies the plain runs and replaces what stands between each pair of percent signs. With name set
// to "Ann", "Hi %name%, 100%%" has its first pair at 3 and 8, which gives "Hi Ann", and its second
// at 14 and 15, which gives one percent sign: "Hi Ann, 100%". Inserted values are not searched
// again, so a percent sign inside a value stays as it is.
eWString eLang::substituteVariables(const char* tag, const eWString& text) {
    eWString result;
    int from = 0;
    for (;;) {
        int open = findWide(text, u'%', from);
        if (open < 0)
            break;
        result += text.mid(from, open - from);
        int close = findWide(text, u'%', open + 1);
        if (close < 0)
            eErrorf("theLang::convert(): No variable end char '%%' in tag '%s'.\nNote: please use doubled "
                    "percent "
                    "sign ('%%%%') for percent sign ('%%')\n\nLocalized: '%s'.",
                    tag, utf8Of(text).c_str());
        if (close == open + 1) {
            result += u'%';
        } else {
            eString name = narrowOf(text.c_str() + open + 1, close - open - 1);
            if (LangVariable* variable = findVariable(name.c_str())) {
                result += variable->value;
            } else {
                eWarningf("WARNING: theLang.%s: Key '%s' not found.", "getVariable", name.c_str());
                // An unknown reference is kept with both its percent signs, so it can be seen in
                // the shown text.
                result += text.mid(open, close - open + 1);
            }
        }
        from = close + 1;
    }
    result += text.mid(from, text.length() - from);
    return result;
}

// Only reports, and stops at the first problem, so a text with several bad buttons gives one
// warning at a time.
void eLang::checkButtons(const char* tag, const eWString& text) const {
    int from = 0;
    for (;;) {
        int open = findWide(text, u'#', from);
        if (open < 0)
            return;
        int close = findWide(text, u'#', open + 1);
        if (close < 0) {
            eWarningf("theLang::convert(): No button end char '#' in tag '%s'.\nin language "
                      "'%s'.\nLocalized: '%s'.",
                      tag, langID.c_str(), utf8Of(text).c_str());
            return;
        }
        eString name = narrowOf(text.c_str() + open + 1, close - open - 1);
        // The name was cut out without its marks; the lookup gets it with the closing one put
        // back.
        if (!theInputDesc.isButtonTag(name + "#")) {
            eWarningf("theLang::convert(): Button #%s not recognized in tag '%s'\nin language "
                      "'%s'.\nLocalized: '%s'.",
                      name.c_str(), tag, langID.c_str(), utf8Of(text).c_str());
            return;
        }
        from = close + 1;
    }
}

void eLang::loadForCurrentPlatform() {
    // Emptied first so that tags of the language loaded before do not mix with the new ones.
    _tags.clear();
    const char* platform = theGlobalSettings.wii ? "wii" : theGlobalSettings.controlType == 1 ? "x360" : "pc";
    loadForSpecificPlatform(platform);
}

void eLang::loadForSpecificPlatform(const char* platform) {
    static MemoryTrackerTag* scope = nullptr;
    eMemoryTracker::push("eLang::loadForSpecificPlatform", &scope);
    // Pops the memory scope on every way out of the function, matching the push above.
    struct PopScope {
        ~PopScope() { eMemoryTracker::pop(); }
    } popScope;

    // Must come first: it may replace langID, which the link reports to the input description and
    // from which the paths below are built.
    chooseLanguages(platform);
    static LangInputLink inputLink;
    setInputDescLink(&inputLink);
    theInputDesc.load();
    loadVariables();
    // Points into langID, so langID must not be assigned while the paths are being formed.
    const char* id = langID.c_str();
    loadTagFile(eString::format("localization/%s/lang_%s.ini", id, id).c_str());
    loadTagFile(eString::format("localization/%s/lang_%s_extra_%s.ini", id, id, platform).c_str());
    // The order of the files matters: when the same tag occurs twice, the later file's text
    // survives the duplicate removal.
    loadTagFile("localization/lang_extra.ini");
    loadTagFile("localization/lang_talks.ini");
    loadTagFile("localization/lang_test_talks.ini");
    sortAndRemoveDuplicates();
}

// Accepts langID if it is among the platform's text languages lang1, lang2 and so on, and falls
// back to lang1 if not. The first numVoiceLangs of these also have voices. With 2 voice and 4 text
// languages, choosing lang2 keeps its own voices, while choosing lang3 gives its texts with the
// voices of lang1.
void eLang::chooseLanguages(const char* platform) {
    eIniFile config;
    config.parse(CONFIG_FILE);
    eIniSection* section = config.findSection(platform);
    if (!section)
        eErrorf("Platform '%s' not found in '%s'.", platform, CONFIG_FILE);
    // A missing key gives -1 and so ends in the same fatal error as a zero or negative count.
    int voices = section->getInt("numVoiceLangs", -1);
    if (voices <= 0)
        eErrorf("%s: Invalid key '%s' (%i) for platform '%s'.", CONFIG_FILE, "numVoiceLangs", voices,
                platform);
    int texts = section->getInt("numTextLangs", -1);
    if (texts <= 0)
        eErrorf("%s: Invalid key '%s' (%i) for platform '%s'.", CONFIG_FILE, "numTextLangs", texts, platform);
    // Voice languages are the leading part of the text list, so there cannot be more of them than
    // texts.
    if (texts < voices)
        eErrorf("%s: numTextLangs(%i) < numVoiceLangs(%i) for platform '%s'.", CONFIG_FILE, texts, voices,
                platform);
    eString fallback;
    for (int i = 1; i <= texts; ++i) {
        eString key = eString::format("lang%i", i);
        eString code = section->getString(key.c_str());
        if (code.isEmpty())
            eErrorf("%s: key '%s' not found for platform '%s'.", CONFIG_FILE, key.c_str(), platform);
        // Since at least one voice language is required, lang1 can serve as default for both text
        // and voice.
        if (i == 1)
            fallback = code;
        // The loop ends at the match, so a missing key further down the list goes unreported.
        // langID keeps the spelling it had, not that of the file.
        if (strCompareNoCase(code.c_str(), langID.c_str()) == 0) {
            voiceLangID = i <= voices ? langID : fallback;
            return;
        }
    }
    eContinuableErrorf("Lang '%s' not found for platform '%s'. Using default '%s'.", langID.c_str(), platform,
                       fallback.c_str());
    langID = fallback;
    voiceLangID = fallback;
}

// Fills the slots in file order from the [default] section: entry 0 goes to slot 0, and so on.
// Anything that does not fit the fixed table is fatal here, whereas setVariable shortens a long
// value with a warning.
void eLang::loadVariables() {
    eIniFile file;
    file.parse(VARIABLES_FILE);
    eIniSection* section = file.findSection("default");
    if (!section)
        eErrorf("%s: Section [default] not found..", VARIABLES_FILE);
    const eArray<eIniEntry>& entries = section->entries();
    if (entries.count() > MAX_VARIABLES)
        eErrorf("%s: Too many variables in (%i), max %i.", VARIABLES_FILE, entries.count(), MAX_VARIABLES);
    for (int i = 0; i < entries.count(); ++i) {
        const eIniEntry& entry = entries[i];
        // A length equal to NAME_SIZE is refused too, since the last byte must stay zero as
        // terminator.
        if (entry.key.length() >= LangVariable::NAME_SIZE)
            eErrorf("%s: Key '%s' too long, max %i characters.", VARIABLES_FILE, entry.key.c_str(),
                    LangVariable::NAME_SIZE - 1);
        // The limit applies to the converted text, counted in 16-bit units, because that is what
        // is stored.
        eWString value = fromWindows1250(entry.value);
        if (value.length() >= LangVariable::VALUE_SIZE)
            eErrorf("%s: Key '%s' - default value ('%s') too long, max %i characters.", VARIABLES_FILE,
                    entry.key.c_str(), entry.value.c_str(), LangVariable::VALUE_SIZE - 1);
        LangVariable& variable = _variables[i];
        // Zeroing the slot supplies the terminators for the two copies below, which copy none, and
        // leaves no old bytes in a table that is saved byte for byte.
        std::memset(&variable, 0, sizeof variable);
        std::memcpy(variable.name, entry.key.c_str(), std::size_t(entry.key.length()));
        std::memcpy(variable.value, value.c_str(), std::size_t(value.length()) * sizeof(char16_t));
    }
}

void eLang::sortAndRemoveDuplicates() {
    // Case-insensitive order, exact spelling breaking ties so that equal tags meet; stable, so
    // of equal tags the one read last is kept.
    std::stable_sort(_tags.begin(), _tags.end(), [](const TagEntry& a, const TagEntry& b) {
        int order = strCompareNoCase(a.tag.c_str(), b.tag.c_str());
        return order != 0 ? order < 0 : a.tag.compare(b.tag.c_str()) < 0;
    });
    eArray<TagEntry> kept;
    kept.reserve(_tags.count());
    int duplicates = 0;
    for (int i = 0; i < _tags.count(); ++i) {
        // Equal tags are neighbours after the sort, so each entry is dropped if the next has the
        // same spelling. Three equal tags count as 2 duplicates and the third is kept. "Start" and
        // "start" are different here and both stay.
        if (i + 1 < _tags.count() && _tags[i].tag == _tags[i + 1].tag) {
            ++duplicates;
            std::cout << colorRed << "theLang: Duplicate tag '" << _tags[i].tag << "' in language '" << langID
                      << "'.\n"
                      << colorDefault << std::flush;
            eLogf("theLang: Duplicate tag '%s' in language '%s'.\n", _tags[i].tag.c_str(), langID.c_str());
            continue;
        }
        kept.push(_tags[i]);
    }
    _tags = std::move(kept);
    if (duplicates > 0)
        eWarningf("Please correct loc kit to remove any duplicates!\n%i numDuplicated tag(s)...\nPlease see "
                  "console "
                  "for details...\n",
                  duplicates);
}

// Voice follows text for now; chooseLanguages may later set the voice language to the default one.
void eLang::setLanguage(const eString& code) {
    langID = code;
    voiceLangID = code;
}

int eLang::parseOption(const eString& option) {
    using Entry = eSwitch<eLang, int>;
    // In the order in which they are tested, on the lower-cased switch.
    static constexpr Entry SWITCHES[] = {
        {"-ltl", eSwitchMatch::EQUALS,
         [](eLang& lang, const char*, const char*) {
             lang.tolerateMissingTags = true;
             return 1;
         }},
        {"-dut", eSwitchMatch::EQUALS,
         [](eLang& lang, const char*, const char*) {
             lang.dumpUnusedTags = true;
             return 1;
         }},
        {"-lang=", eSwitchMatch::BEGINS,
         [](eLang& lang, const char*, const char* value) {
             eString code(value);
             lang.setLanguage(code);
             // setLanguage does not touch legalLangID, so a later reload in another language
             // leaves the code given on the command line in place.
             lang.legalLangID = code;
             return 1;
         }},
    };
    return dispatchSwitch(SWITCHES, *this, option.c_str(), eSwitchCase::EXACT, -1);
}

// An entry counts as used once convert or hasTag has found it, so this is meaningful only after
// the texts have been requested. With every tag used, an empty file is written.
void eLang::writeUnusedTags() const {
    if (!dumpUnusedTags)
        return;
    std::string text;
    for (const TagEntry& entry : _tags) {
        if (entry.used)
            continue;
        text += entry.tag.c_str();
        text += '\n';
    }
    eString path = getLocalCommonPath() + UNUSED_TAGS_FILE;
    writeFile(path.c_str(), text.data(), std::uint32_t(text.size()));
}

eWString eLang::getVariable(const eString& name) {
    if (LangVariable* variable = findVariable(name.c_str()))
        return eWString(variable->value);
    eWarningf("WARNING: theLang.%s: Key '%s' not found.", "getVariable", name.c_str());
    // The same form that substituteVariables leaves in a text for an unknown name.
    return eWString(u'%', 1) + eWString(name) + u'%';
}

// Changes only variables that the variables file has declared; an unknown name is reported and no
// slot is taken for it.
void eLang::setVariable(const eString& name, const eWString& value) {
    LangVariable* variable = findVariable(name.c_str());
    if (!variable) {
        eWarningf("WARNING: theLang.%s: Key '%s' not found.", "setVariable", name.c_str());
        return;
    }
    int length = value.length();
    if (length >= LangVariable::VALUE_SIZE) {
        eWarningf("WARNING: setVariable(): Key '%s' - value ('%s') too long, max %i characters.\n",
                  name.c_str(), utf8Of(value).c_str(), LangVariable::VALUE_SIZE - 1);
        // Keeps the first 59 units, so the last unit of the slot remains zero.
        length = LangVariable::VALUE_SIZE - 1;
    }
    // The whole value is cleared first, otherwise a short value would leave the tail of a longer
    // one: "Ann" over "Robert" would read "Annert".
    std::memset(variable->value, 0, sizeof variable->value);
    std::memcpy(variable->value, value.c_str(), std::size_t(length) * sizeof(char16_t));
}

void eLang::reload(const eString& language) {
    _tags.clear();
    // Set before loading, since chooseLanguages checks langID against the platform's list and may
    // still replace it with the default.
    setLanguage(language);
    loadForCurrentPlatform();
}

// Builds the whole text in memory before the file is touched. A tag "a" with flag 1 and text "Hi"
// becomes the line a,1,"Hi" ended by CR and LF.
bool eLang::saveAllTagsStartsWithToFile(const char* fileName, const char* prefix,
                                        const char* excludedPrefix) const {
    std::u16string text(1, u'\xFEFF');
    for (const TagEntry& entry : _tags) {
        if (!entry.tag.startsWith(prefix))
            continue;
        if (excludedPrefix && *excludedPrefix && entry.tag.startsWith(excludedPrefix))
            continue;
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0x9C
        // becomes 0x009C, not 0xFF9C.
        for (int i = 0; i < entry.tag.length(); ++i)
            text += char16_t(static_cast<unsigned char>(entry.tag[i]));
        text += u',';
        // The flag is printed as unsigned 16 bits, so -1 appears as 65535.
        for (char c : std::to_string(unsigned(std::uint16_t(entry.audioFlag))))
            text += char16_t(c);
        text += u",\"";
        text.append(entry.text.c_str(), std::size_t(entry.text.length()));
        text += u"\"\r\n";
    }
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first, so the mark 0xFEFF is written as FF FE and the file reads as
        // little-endian.
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    eString path = getLocalCommonPath() + fileName;
    // Asks again after each failed attempt, until the file can be written or the user declines,
    // which gives false.
    while (!isFileWritable(path.c_str()))
        if (!askRetryFileCreation(path.c_str()))
            return false;
    // Cleared so that the message below does not show the cause of an earlier failure.
    errno = 0;
    if (writeFile(path.c_str(), bytes.data(), std::uint32_t(bytes.size())))
        return true;
    std::cout << "eLang::saveAllTagsStartsWithToFile: " << fileName << ": " << std::strerror(errno)
              << std::endl;
    return false;
}

void eLang::addTag(const char* tag, const eWString& text, int audioFlag) {
    // Must be the same order as in sortAndRemoveDuplicates; with another one the tag could land
    // where findTag does not find it.
    auto before = [](const TagEntry& entry, const char* key) {
        int order = strCompareNoCase(entry.tag.c_str(), key);
        return order != 0 ? order < 0 : entry.tag.compare(key) < 0;
    };
    TagEntry* place = std::lower_bound(_tags.begin(), _tags.end(), tag, before);
    if (place != _tags.end() && place->tag == tag) {
        eWarningf("eLang::addTag: Tag '%s' already exist.", tag);
        return;
    }
    // Taken as an index because the table is rebuilt in a new array. Adding "b" to "a", "c" gives
    // index 1, and the copy loop puts it in just before "c".
    int index = int(place - _tags.begin());
    eArray<TagEntry> grown;
    grown.reserve(_tags.count() + 1);
    for (int i = 0; i < _tags.count(); ++i) {
        if (i == index)
            grown.push(TagEntry{eString(tag), text, std::int16_t(audioFlag), 0});
        grown.push(_tags[i]);
    }
    // A tag that sorts after all others, or the first one in an empty table, is not reached by the
    // loop and is appended here.
    if (index == _tags.count())
        grown.push(TagEntry{eString(tag), text, std::int16_t(audioFlag), 0});
    _tags = std::move(grown);
}

// The prefix is compared as startsWith does it, on the stored spelling. The remaining entries keep
// their order, so the table stays sorted for findTag.
void eLang::removeTagsStartingWith(const char* prefix) {
    eArray<TagEntry> kept;
    for (const TagEntry& entry : _tags)
        if (!entry.tag.startsWith(prefix))
            kept.push(entry);
    _tags = std::move(kept);
}

void eLang::dump() const {
    std::cout << "langID:   " << langID << '\n';
    for (const TagEntry& entry : _tags)
        std::cout << entry.tag << " = " << utf8Of(entry.text) << '\n';
    std::cout << std::flush;
}

// Options and declarations go to the global theLang, not to the object passed in. A switch that is
// taken ends the message with 1; one that is not goes on to Gadget's handler.
int langMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "parseOption") {
        if (eString option; optionText(msg, option) && theLang.parseOption(option) != -1)
            return 1;
    } else if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        // The cast relies on the type test above, as the name of the message alone does not prove
        // its class. There is no return in this branch, so Gadget can add its own declarations to
        // the same message.
        eEnumMsg* declarations = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eLang>(declarations, "getVariable", &eLang::getVariable, ST_WSTR, {ST_STR});
        enumNativeMethod<eLang>(declarations, "setVariable", &eLang::setVariable, ST_VOID, {ST_STR, ST_WSTR});
        enumNativeMethod<eLang>(declarations, "reload", &eLang::reload, ST_VOID, {ST_STR});
    }
    return Gadget::typeInfo.handler()(object, msg);
}
