/*
 * Collects a class's declarations into per-category lists and prints them as HTML lists, splitting
 * each category into the class's own entries and the inherited ones. Every enum method reduces its
 * declaration to a name and a detail text and hands them to addEntry, which also remembers where a
 * following note belongs. Inheritance is not recorded during collection: writeCategory finds it
 * while printing, by running the parent's handler into a temporary collector and searching that
 * for the name. The handler must therefore have finished before writeCategories is called.
 */
#include "lang/type_info.h"
#include "platform/console_color.h"
#include "script/compiler/documenting_enum_msg.h"
#include "script/compiler/error_manager.h"
#include "script/runtime/actor/gadget.h"

#include <cstdio>
#include <iostream>

namespace {

// Indexed by the category enum, so the order here must match it.
const char* const categoryTitles[DumpEnumMsgHTML::CATEGORY_COUNT] = {
    "Properties", "Events", "Messages", "Statuses", "Constants", "Functions", "Listeners"};

// Used with "%6.2f", which pads to six characters: 1.5 becomes "  1.50". Even the largest float
// needs only 43 characters with its sign, so 64 bytes also hold the "default: " prefix.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A null class gives an empty text, which makes the page omit the parentheses when it is the whole
// detail.
std::string className(const eTypeInfo* type) {
    return type ? type->name() : "";
}

// Authors want the class itself, where tools only need to know it is a reference.
std::string typeName(ScriptTypeWord type) {
    const eTypeInfo* nativeClass = classOfTypeWord(type);
    return nativeClass ? nativeClass->name() : scriptTypeName(type);
}

// A throw-away collector, for asking which names another class declares.
struct Collector : DumpEnumMsgHTML {
    // The base class is complete at this point and Collector overrides nothing, so the handler's
    // calls land in the DumpEnumMsgHTML methods. The handler gets null as its first argument
    // because only declarations are wanted. The stream merely satisfies the base constructor;
    // collecting does not write to it.
    explicit Collector(const eTypeInfo* type) : DumpEnumMsgHTML(std::cout) { type->handler()(nullptr, this); }
};

} // namespace

void DumpEnumMsgHTML::addEntry(int category, const std::string& name, const std::string& detail) {
    // The entry is pushed before _lastCategory changes, which is why enumInfo can call back() on
    // that list without testing for an empty one.
    _entries[category].push_back({name, std::string(), detail});
    _lastCategory = category;
}

void DumpEnumMsgHTML::enumStatus(const char* name, const eTypeInfo* argumentClass) {
    addEntry(STATUSES, name, className(argumentClass));
}
void DumpEnumMsgHTML::enumMessage(const char* name, const eTypeInfo* argumentClass) {
    addEntry(MESSAGES, name, className(argumentClass));
}
void DumpEnumMsgHTML::enumEvent(const char* name, const eTypeInfo* argumentClass) {
    addEntry(EVENTS, name, className(argumentClass));
}
void DumpEnumMsgHTML::enumBoolProp(const char* name, int, bool defaultValue) {
    addEntry(PROPERTIES, name, defaultValue ? "default: true" : "default: false");
}
void DumpEnumMsgHTML::enumFloatProp(const char* name, int, float defaultValue) {
    addEntry(PROPERTIES, name, formatted("default: %6.2f", defaultValue));
}
void DumpEnumMsgHTML::enumIntProp(const char* name, int, int defaultValue) {
    addEntry(PROPERTIES, name, "default: " + std::to_string(defaultValue));
}
void DumpEnumMsgHTML::enumStringProp(const char* name, int, const char* defaultValue) {
    // The default is shown bare, without a "default: " prefix, so a null or empty one prints no
    // parentheses.
    addEntry(PROPERTIES, name, defaultValue ? defaultValue : "");
}
void DumpEnumMsgHTML::enumNodeProp(const char* name, int, const eTypeInfo* nodeClass) {
    addEntry(PROPERTIES, name, "class: " + className(nodeClass));
}
void DumpEnumMsgHTML::enumGadgetProp(const char* name, int, const eTypeInfo* gadgetClass) {
    addEntry(PROPERTIES, name, "class: " + className(gadgetClass));
}
void DumpEnumMsgHTML::enumFloatConst(const char* name, float value) {
    addEntry(CONSTANTS, name, formatted("value: %6.2f", value));
}
void DumpEnumMsgHTML::enumIntConst(const char* name, int value) {
    addEntry(CONSTANTS, name, "value: " + std::to_string(value));
}

void DumpEnumMsgHTML::enumFunction(const char* name, NativeMethod, const eTypeInfo*, NativeAdapter,
                                   int argumentCount, ScriptTypeWord resultType,
                                   const ScriptTypeWord* argumentTypes) {
    // The signature becomes the entry's name: two arguments A and B with result R give
    // "R&nbsp;&nbsp;&nbsp;f( A, B )", and no arguments give "f()". Since containsName compares
    // this whole text, a function counts as inherited only when the parent declares it with the
    // same result and argument types.
    std::string signature = typeName(resultType) + "&nbsp;&nbsp;&nbsp;" + name + "(";
    if (argumentCount > 0) {
        signature += ' ';
        for (int i = 0; i < argumentCount; ++i)
            signature += (i ? ", " : "") + typeName(argumentTypes[i]);
        signature += ' ';
    }
    addEntry(FUNCTIONS, signature + ")", std::string());
}

void DumpEnumMsgHTML::enumListener(const char* messageName, ListenerHandler, const eTypeInfo* argumentClass) {
    addEntry(LISTENERS, messageName, className(argumentClass));
}

void DumpEnumMsgHTML::enumInfo(const char* text) {
    if (_lastCategory < 0) {
        addCompileWarning();
        std::cout << colorRed << "WARNING: <eEnumMsg::info> used before any other enumeration..."
                  << colorDefault << std::endl;
        return;
    }
    // A second note for the same entry replaces the first.
    _entries[_lastCategory].back().note = text ? text : "";
}

void DumpEnumMsgHTML::printCategories(std::ostream& out) const {
    for (int category = 0; category < CATEGORY_COUNT; ++category) {
        out << categoryTitles[category] << ":\n";
        for (const Entry& entry : _entries[category])
            out << "  " << entry.name << " (" << entry.detail << ") " << entry.note << '\n';
    }
}

bool DumpEnumMsgHTML::containsName(const std::string& name) const {
    for (const std::vector<Entry>& list : _entries)
        for (const Entry& entry : list)
            if (entry.name == name)
                return true;
    return false;
}

// Writes one of the two groups; writeCategories calls it once for each. Both passes repeat the
// whole lookup and print only the entries that fall on their side.
void DumpEnumMsgHTML::writeCategory(const eTypeInfo* type, int category, bool inherited) {
    bool first = true;
    for (const Entry& entry : _entries[category]) {
        // Gadget's own parent declares for it, so a name not found there is looked up higher.
        const eTypeInfo* definingClass = nullptr;
        // For Gadget itself no lookup is made, so all its entries count as its own.
        if (type != &Gadget::typeInfo) {
            for (const eTypeInfo* asked = type->parent(); asked; asked = asked->parent()) {
                // The search covers every category, so a property also counts as inherited when
                // the parent uses that name for an event. The parent's handler runs again for each
                // entry.
                if (Collector(asked).containsName(entry.name)) {
                    definingClass = asked;
                    break;
                }
                // The search normally ends after the direct parent. Only when that parent is
                // Gadget does it go one step further, to Gadget's own parent.
                if (asked != &Gadget::typeInfo)
                    break;
            }
        }
        if ((definingClass != nullptr) != inherited)
            continue;
        if (first) {
            // Closes the list that is open at this point and starts a new one, leaving exactly one
            // open for the caller to close. This waits for the first matching entry, so a group
            // without entries writes neither heading nor list. An inherited entry implies that
            // type has a parent, so parent() is not null in the heading.
            _out << "</UL>\n";
            if (inherited)
                _out << "<P><B><I>Inherited from " << type->parent()->name() << "</I></B></P>\n";
            _out << "<UL>\n";
            first = false;
        }
        _out << "<LI>\n<FONT SIZE=2><B>";
        // The link expects an anchor named after the defining class on the same page.
        if (definingClass)
            _out << "<A HREF=\"#" << definingClass->name() << "\">" << entry.name << "</A>";
        else
            _out << entry.name;
        _out << "</B>";
        if (!entry.detail.empty())
            _out << " (" << entry.detail << ") ";
        if (!entry.note.empty())
            _out << " - <I>" << entry.note << "</I>";
        _out << "</FONT></LI> \n";
    }
}

void DumpEnumMsgHTML::writeCategories(const eTypeInfo* type) {
    for (int category = 0; category < CATEGORY_COUNT; ++category) {
        if (_entries[category].empty())
            continue;
        _out << "<P><B>" << categoryTitles[category] << ":</B></P>\n<UL>\n";
        writeCategory(type, category, false);
        writeCategory(type, category, true);
        _out << "</UL>\n";
    }
}
