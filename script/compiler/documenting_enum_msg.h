// The two visitors that turn a class's "enum" declarations into interface documentation:
// DumpEnumMsgXML writes one element per declaration straight into an XML writer, and
// DumpEnumMsgHTML collects the declarations by category for the HTML page. Class handlers
// may attach a note to the declaration before it (enumInfo) and declare storage-less
// properties through the shorter forms below. Each visitor lives for one class's enumeration.
#pragma once

#include "script/vocabulary/enum_msg.h"
#include "xml/xml_writer.h"

#include <ostream>
#include <string>
#include <vector>

// Derived visitors implement the long property forms only. Each short form below is virtual but by
// default passes its arguments on, so a declaration made either way ends in the same override.
class DocumentingEnumMsg : public eEnumMsg {
public:
    virtual void enumInfo(const char* text) = 0;
    // The offset -1 marks a property without storage. The three-argument call resolves because the
    // using-declarations below bring the base overloads back into scope; without them this
    // two-argument overload would hide them.
    virtual void enumBoolProp(const char* name, bool defaultValue) { enumBoolProp(name, -1, defaultValue); }
    virtual void enumFloatProp(const char* name, float defaultValue) {
        enumFloatProp(name, -1, defaultValue);
    }
    virtual void enumIntProp(const char* name, int defaultValue) { enumIntProp(name, -1, defaultValue); }
    virtual void enumStringProp(const char* name, const char* defaultValue) {
        enumStringProp(name, -1, defaultValue);
    }
    virtual void enumNodeProp(const char* name, const eTypeInfo* nodeClass) {
        enumNodeProp(name, -1, nodeClass);
    }
    virtual void enumGadgetProp(const char* name, const eTypeInfo* gadgetClass) {
        enumGadgetProp(name, -1, gadgetClass);
    }
    using eEnumMsg::enumBoolProp;
    using eEnumMsg::enumFloatProp;
    using eEnumMsg::enumGadgetProp;
    using eEnumMsg::enumIntProp;
    using eEnumMsg::enumNodeProp;
    using eEnumMsg::enumStringProp;
};

// Streaming visitor: an element is written as soon as its declaration arrives and nothing is
// collected, so the output order is the order of the handler's calls. The object's lifetime
// brackets the class element, so it must be destroyed before the next class is started on the same
// writer.
class DumpEnumMsgXML : public DocumentingEnumMsg {
public:
    // Opens the class's "gadget" element; the destructor closes it.
    DumpEnumMsgXML(irr::io::IIrrXMLWriter<char>* writer, const char* className);
    ~DumpEnumMsgXML() override;
    // A copy would write the closing tag a second time when it is destroyed.
    DumpEnumMsgXML(const DumpEnumMsgXML&) = delete;
    DumpEnumMsgXML& operator=(const DumpEnumMsgXML&) = delete;

    void enumStatus(const char* name, const eTypeInfo* argumentClass) override;
    void enumMessage(const char* name, const eTypeInfo* argumentClass) override;
    void enumEvent(const char* name, const eTypeInfo* argumentClass) override;
    // The offset is ignored here and in the other property overrides, so properties with and
    // without storage look the same in the output.
    void enumBoolProp(const char* name, int offset, bool defaultValue) override;
    void enumFloatProp(const char* name, int offset, float defaultValue) override;
    void enumIntProp(const char* name, int offset, int defaultValue) override;
    void enumStringProp(const char* name, int offset, const char* defaultValue) override;
    void enumNodeProp(const char* name, int offset, const eTypeInfo* nodeClass) override;
    void enumGadgetProp(const char* name, int offset, const eTypeInfo* gadgetClass) override;
    void enumFloatConst(const char* name, float value) override;
    void enumIntConst(const char* name, int value) override;
    // The method, owning class and adapter are not used. argumentTypes must hold at least
    // argumentCount words and is not read when the count is 0.
    void enumFunction(const char* name, NativeMethod method, const eTypeInfo* owningClass,
                      NativeAdapter adapter, int argumentCount, ScriptTypeWord resultType,
                      const ScriptTypeWord* argumentTypes) override;
    void enumListener(const char* messageName, ListenerHandler handler,
                      const eTypeInfo* argumentClass) override;
    using DocumentingEnumMsg::enumFunction;
    // A note is kept only right after a feature element, once.
    void enumInfo(const char* text) override;
    using DocumentingEnumMsg::enumBoolProp;
    using DocumentingEnumMsg::enumFloatProp;
    using DocumentingEnumMsg::enumGadgetProp;
    using DocumentingEnumMsg::enumIntProp;
    using DocumentingEnumMsg::enumNodeProp;
    using DocumentingEnumMsg::enumStringProp;

private:
    // Writes a self-contained element with a name and at most one more attribute. When attribute
    // is null, value is ignored.
    void feature(const char* element, const char* name, const char* attribute, const std::string& value);

    // Not owned: the destructor still writes through it but does not delete it, so the writer must
    // outlive this object.
    irr::io::IIrrXMLWriter<char>* _writer;
    // Set after a feature or function element, cleared after a listener and after a written note.
    // It starts false, so a note before the first declaration is dropped.
    bool _noteAllowed = false;
};

// Collecting visitor: the enumeration only fills the lists, and nothing reaches the page until
// writeCategories is called. The delay is needed because declarations arrive in mixed order while
// the page is grouped by category.
class DumpEnumMsgHTML : public DocumentingEnumMsg {
public:
    // The values index both _entries and the title table in the .cpp file, and their order is the
    // order of the sections on the page. A new category goes before CATEGORY_COUNT and needs a
    // title at the same position.
    enum { PROPERTIES, EVENTS, MESSAGES, STATUSES, CONSTANTS, FUNCTIONS, LISTENERS, CATEGORY_COUNT };
    // For functions, name holds the whole signature and detail stays empty. An empty detail or
    // note is left out of the page along with its punctuation.
    struct Entry {
        std::string name;
        std::string note;
        std::string detail;
    };

    // Keeps a reference, so the stream must outlive this object.
    explicit DumpEnumMsgHTML(std::ostream& out) : _out(out) {}

    void enumStatus(const char* name, const eTypeInfo* argumentClass) override;
    void enumMessage(const char* name, const eTypeInfo* argumentClass) override;
    void enumEvent(const char* name, const eTypeInfo* argumentClass) override;
    void enumBoolProp(const char* name, int offset, bool defaultValue) override;
    void enumFloatProp(const char* name, int offset, float defaultValue) override;
    void enumIntProp(const char* name, int offset, int defaultValue) override;
    void enumStringProp(const char* name, int offset, const char* defaultValue) override;
    void enumNodeProp(const char* name, int offset, const eTypeInfo* nodeClass) override;
    void enumGadgetProp(const char* name, int offset, const eTypeInfo* gadgetClass) override;
    void enumFloatConst(const char* name, float value) override;
    void enumIntConst(const char* name, int value) override;
    void enumFunction(const char* name, NativeMethod method, const eTypeInfo* owningClass,
                      NativeAdapter adapter, int argumentCount, ScriptTypeWord resultType,
                      const ScriptTypeWord* argumentTypes) override;
    void enumListener(const char* messageName, ListenerHandler handler,
                      const eTypeInfo* argumentClass) override;
    using DocumentingEnumMsg::enumFunction;
    // The note of the entry added last.
    void enumInfo(const char* text) override;
    using DocumentingEnumMsg::enumBoolProp;
    using DocumentingEnumMsg::enumFloatProp;
    using DocumentingEnumMsg::enumGadgetProp;
    using DocumentingEnumMsg::enumIntProp;
    using DocumentingEnumMsg::enumNodeProp;
    using DocumentingEnumMsg::enumStringProp;

    void addEntry(int category, const std::string& name, const std::string& detail);
    // A plain listing of the collected entries, for debugging.
    void printCategories(std::ostream& out) const;
    // Exact name match in any category.
    bool containsName(const std::string& name) const;
    // Own entries first, then those the parent class declares too.
    void writeCategory(const eTypeInfo* type, int category, bool inherited);
    // Call it after the class's handler has run, with the type whose declarations were collected,
    // because the type decides which entries count as inherited.
    void writeCategories(const eTypeInfo* type);

    // The category is not range-checked and must lie from 0 to CATEGORY_COUNT - 1. The returned
    // list is the live one; adding an entry to it can invalidate references to its elements.
    const std::vector<Entry>& entries(int category) const { return _entries[category]; }

private:
    // Entries keep declaration order, and repeated names are kept as separate entries.
    std::vector<Entry> _entries[CATEGORY_COUNT];
    // Names the list whose last entry takes the next note; -1 means nothing was declared yet.
    int _lastCategory = -1;
    std::ostream& _out;
};
