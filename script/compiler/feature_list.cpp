/*
 * Gathers the members that scripts may use and answers the compiler's lookups on them. A class
 * handler called with a null object and a reader reports its declarations through the reader's
 * enum methods, which append Features to a list. cachedClassFeatures keeps one such list per
 * class; readClassFeatures and readScriptFeatures hand out new lists copied from it, the latter
 * extended by walking the script's states. The type system reaches these functions through the
 * services object that installCompilerTypeServices registers, and that object also empties the
 * cache when the type system is released.
 */
#include "script/compiler/feature_list.h"

#include "platform/console_color.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/runtime_types.h"
#include "script/compiler/script_type.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/native_methods.h"
#include "script/runtime/code/string_pool.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>

namespace {

// Each class's declarations are enumerated once per type system: the enumeration is the costly
// part, and a compile asks for the Actor class's list again for every script and state.
std::map<const eTypeInfo*, std::unique_ptr<FeatureList>> theClassFeatures;

// Turns the callbacks of a class handler into Features, in the order the handler makes them. Name,
// text and class pointers are stored as given, without a copy, so what they point to must outlive
// the list and the lists copied from it.
class FeatureReader : public eEnumMsg {
public:
    explicit FeatureReader(FeatureList& list) : _list(list) {}

    void enumStatus(const char* name, const eTypeInfo* argumentClass) override {
        addMessage(name, FeatureKind::STATUS, argumentClass);
    }
    void enumMessage(const char* name, const eTypeInfo* argumentClass) override {
        addMessage(name, FeatureKind::MSG, argumentClass);
    }
    void enumEvent(const char* name, const eTypeInfo* argumentClass) override {
        addMessage(name, FeatureKind::EVENT, argumentClass);
    }
    // A bool default shares intValue with the integers, as 1 or 0; only the type code tells them
    // apart.
    void enumBoolProp(const char* name, int offset, bool value) override {
        addProp(name, ST_BOOL, offset)->intValue = value ? 1 : 0;
    }
    void enumFloatProp(const char* name, int offset, float value) override {
        addProp(name, ST_FLOAT, offset)->floatValue = value;
    }
    void enumIntProp(const char* name, int offset, int value) override {
        addProp(name, ST_INT, offset)->intValue = value;
    }
    // A colour is listed as a plain integer with the same 32 bits, so 0xFF000000 is kept as
    // -16777216.
    void enumColorProp(const char* name, int offset, std::uint32_t value) override {
        addProp(name, ST_INT, offset)->intValue = int(value);
    }
    // A null default becomes the empty string, so text is never null for a property read here.
    void enumStringProp(const char* name, int offset, const char* value) override {
        addProp(name, ST_STR, offset)->text = value ? value : "";
    }
    void enumNodeProp(const char* name, int offset, const eTypeInfo* nodeClass) override {
        addProp(name, ST_NODE, offset)->valueClass = nodeClass;
    }
    void enumGadgetProp(const char* name, int offset, const eTypeInfo* gadgetClass) override {
        addProp(name, ST_GADGET, offset)->valueClass = gadgetClass;
    }
    void enumFloatConst(const char* name, float value) override {
        Feature& feature = add(name, FeatureKind::CONST);
        feature.type = ST_FLOAT;
        feature.floatValue = value;
    }
    void enumIntConst(const char* name, int value) override {
        Feature& feature = add(name, FeatureKind::CONST);
        feature.type = ST_INT;
        feature.intValue = value;
    }
    void enumFunction(const char* name, NativeMethod method, const eTypeInfo*, NativeAdapter adapter,
                      int argumentCount, ScriptTypeWord resultType,
                      const ScriptTypeWord* argumentTypes) override {
        Feature& feature = add(name, FeatureKind::NATIVE_FNCT);
        feature.method = method;
        feature.adapter = adapter;
        feature.type = resultType;
        // The count is clamped to the six slots of Feature::argumentTypes, so the copy below
        // cannot run past them: 8 becomes 6, and -1 becomes 0 and copies nothing.
        feature.argumentCount = argumentCount < 0 ? 0 : argumentCount > 6 ? 6 : argumentCount;
        for (int i = 0; i < feature.argumentCount; ++i)
            feature.argumentTypes[i] = argumentTypes[i];
    }

private:
    // The reference points into the feature vector, and the next append may move that storage.
    // Callers therefore fill in the entry at once and do not keep the reference; the same holds
    // for the pointer addProp returns.
    Feature& add(const char* name, FeatureKind kind) {
        Feature feature;
        feature.name = name;
        feature.kind = kind;
        _list.features().push_back(feature);
        return _list.features().back();
    }
    void addMessage(const char* name, FeatureKind kind, const eTypeInfo* argumentClass) {
        add(name, kind).argumentClass = argumentClass;
    }
    Feature* addProp(const char* name, ScriptTypeWord type, int offset) {
        Feature& feature = add(name, FeatureKind::PROP);
        feature.type = type;
        feature.offset = offset;
        return &feature;
    }

    FeatureList& _list;
};

// Gathers the listeners of one gadget class as messages.
class ListenerReader : public eEnumMsg {
public:
    explicit ListenerReader(FeatureList& list) : _list(list) {}

    // The handler itself is dropped; only the name and parameter class are kept. senders stays
    // null, so the message is open to any sender.
    void enumListener(const char* messageName, ListenerHandler, const eTypeInfo* argumentClass) override {
        Feature feature;
        feature.name = messageName;
        feature.kind = FeatureKind::MSG;
        feature.argumentClass = argumentClass;
        _list.features().push_back(feature);
    }

private:
    FeatureList& _list;
};

void addListeners(FeatureList& list, const State* state) {
    if (!state)
        return;
    // Base states go first, so their messages precede the state's own; a null base ends the
    // recursion.
    addListeners(list, state->baseState());
    for (int i = 0; i < state->gadgetDeclCount(); ++i) {
        const eTypeInfo* gadgetClass = state->gadgetDecl(i).gadgetClass;
        if (gadgetClass && gadgetClass->handler()) {
            eRef<ListenerReader> reader(new ListenerReader(list));
            // Two gadgets of one class append the same messages twice. Lookups by name return the
            // first match, so the repeats do not change what they find.
            gadgetClass->handler()(nullptr, reader);
        }
    }
}

// Merges the When clauses of one state into message entries, one per name. If a clause takes "hit"
// from "door", the entry gets the senders {"door"}; a clause on the actor itself makes that
// {"door", "."}; a world clause then drops the list, and later clauses leave the message open to
// all.
void addWhenMessages(FeatureList& list, const State* state) {
    for (int i = 0; i < state->whenCount(); ++i) {
        const When* when = state->when(i);
        if (when->isKindOf(&WhenGadget::typeInfo))
            continue;
        const eString& name = StringPool::at(when->nameIndex());
        std::string_view nameView(name.c_str(), std::size_t(name.length()));
        // World clauses are told apart by this flag and not by their empty sender string, because
        // "" is also a valid entry in a sender list.
        bool world = when->isKindOf(&WhenWorld::typeInfo);
        std::string sender = when->isKindOf(&WhenMe::typeInfo) ? "."
                             : world                           ? ""
                                                               : StringPool::at(when->sourceIndex()).c_str();
        // Only entries without a parameter class are merged with a clause. If the match came from
        // the Actor class or a gadget listener, its senders are null and it already accepts
        // everyone, so the clause changes nothing.
        Feature* found = nullptr;
        for (Feature& feature : list.features())
            if (feature.kind == FeatureKind::MSG && feature.type == ST_VOID && !feature.argumentClass &&
                nameView == feature.name)
                found = &feature;
        if (!found) {
            Feature feature;
            feature.name = list.keepName(nameView);
            feature.kind = FeatureKind::MSG;
            if (!world)
                feature.senders = std::make_shared<std::vector<std::string>>(1, sender);
            list.features().push_back(feature);
        } else if (found->senders) {
            if (world)
                found->senders.reset();
            else
                found->senders->push_back(sender);
        }
    }
}

// Listeners are added before the When clauses so that a clause can find a listener's message
// instead of adding a second entry. The state must not be null; readScriptFeatures tests the
// script before the first call.
void addStateMessages(FeatureList& list, State* state) {
    addListeners(list, state);
    addWhenMessages(list, state);
    for (int i = 0; i < state->subStateCount(); ++i)
        addStateMessages(list, state->subState(i));
}

// Connects the script type system to the compiler. The lists that classFeatures and scriptFeatures
// return are newly allocated and belong to the caller, who gives them back through
// releaseFeatures.
class CompilerTypeServices : public ScriptTypeServices {
public:
    FeatureList* classFeatures(const eTypeInfo* typeInfo) override { return readClassFeatures(typeInfo); }
    FeatureList* scriptFeatures(Script* script) override { return readScriptFeatures(script); }
    void releaseFeatures(FeatureList* features) override { delete features; }
    const eTypeInfo* featuresClass(const FeatureList* features) override { return features->owner(); }
    Script* obtainScript(const eString& path) override { return getScript(path.c_str()); }
    void addScriptRef(Script* script) override { script->addRef(); }
    void releaseScript(Script* script) override { script->release(); }
    eString scriptPath(const Script* script) override {
        eString path = script->path();
        // Only a trailing ".def" is cut: "npc/guard.def" gives "npc/guard", and other paths pass
        // unchanged.
        if (path.length() >= 4 && path.right(4) == ".def")
            path = path.left(path.length() - 4);
        return path;
    }
    bool scriptInherits(const Script* script, const Script* base) override {
        return script->derivesFrom(base);
    }
    void typeSystemReleased() override {
        // The cache is keyed by class pointers and its Features hold more of them, so it must not
        // outlive the types. References obtained from cachedClassFeatures are invalid from here
        // on.
        theClassFeatures.clear();
        releaseCompilerTables();
    }
};

} // namespace

FeatureList::FeatureList(const eTypeInfo* owner) : _owner(owner) {}

Feature* FeatureList::find(std::string_view name, FeatureKind kind) noexcept {
    for (Feature& feature : _features)
        if (feature.kind == kind && name == feature.name)
            return &feature;
    return nullptr;
}

// Makes two passes so that an exact parameter class wins over a base class listed earlier. With a
// null argumentClass only entries without a parameter match, and the second pass is skipped.
Feature* FeatureList::findMessage(std::string_view name, FeatureKind kind,
                                  const eTypeInfo* argumentClass) noexcept {
    for (Feature& feature : _features)
        if (feature.kind == kind && name == feature.name && feature.argumentClass == argumentClass)
            return &feature;
    // An object parameter may be of a class derived from the declared one.
    if (argumentClass)
        for (Feature& feature : _features)
            if (feature.kind == kind && name == feature.name && feature.argumentClass &&
                argumentClass->isDerivedFrom(feature.argumentClass))
                return &feature;
    return nullptr;
}

const char* FeatureList::keepName(std::string_view name) {
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. In a vector, short strings stored inside the string object would move and leave
    // Feature::name dangling.
    return _names.emplace_back(name).c_str();
}

FeatureList* readScriptFeatures(Script* script) {
    FeatureList* list = new FeatureList(&Actor::typeInfo);
    // Working on a copy keeps this script's messages and sender lists out of the shared Actor
    // list.
    list->features() = cachedClassFeatures(&Actor::typeInfo).features();
    if (script)
        addStateMessages(*list, script);
    // The stable sort keeps equal names in the order they were added, so find still meets an Actor
    // feature before a script message of the same name and kind.
    std::stable_sort(list->features().begin(), list->features().end(),
                     [](const Feature& a, const Feature& b) { return std::strcmp(a.name, b.name) < 0; });
    return list;
}

const FeatureList& cachedClassFeatures(const eTypeInfo* typeInfo) {
    // The slot is created even for a null class or one without a handler; such a class gets an
    // empty list, which is cached too.
    std::unique_ptr<FeatureList>& list = theClassFeatures[typeInfo];
    if (!list) {
        list = std::make_unique<FeatureList>(typeInfo);
        if (typeInfo && typeInfo->handler()) {
            eRef<FeatureReader> reader(new FeatureReader(*list));
            typeInfo->handler()(nullptr, reader);
        }
    }
    return *list;
}

// The copy lets resolveNativeMethod store an index in the caller's Feature while the cached entry
// keeps -1.
FeatureList* readClassFeatures(const eTypeInfo* typeInfo) {
    auto* list = new FeatureList(typeInfo);
    list->features() = cachedClassFeatures(typeInfo).features();
    return list;
}

// Every list copy starts with nativeIndex -1, so a method already entered through another list is
// searched for first; pointer, adapter and name must all agree. Only a miss adds a record, and the
// index is then remembered in this Feature, which spares later calls the search.
int resolveNativeMethod(Feature& feature) {
    if (feature.nativeIndex < 0) {
        for (int i = 0; i < nativeMethods().count(); ++i) {
            const NativeMethodRecord& record = nativeMethods()[i];
            if (record.method == feature.method && record.adapter == feature.adapter &&
                std::strcmp(record.name, feature.name) == 0) {
                feature.nativeIndex = i;
                return i;
            }
        }
        feature.nativeIndex = addNativeMethod(feature.name, feature.method, feature.adapter, feature.type,
                                              feature.argumentCount, feature.argumentTypes);
    }
    return feature.nativeIndex;
}

void listFeatures(const FeatureList* features, FeatureKind kind) {
    if (!features)
        return;
    for (const Feature& feature : features->features())
        if (feature.kind == kind)
            std::cout << colorYellow << "        " << featureKindName(kind) << " " << feature.name
                      << (feature.argumentClass ? "(" : "")
                      << (feature.argumentClass ? feature.argumentClass->name() : "")
                      << (feature.argumentClass ? ")" : "") << colorEndl;
}

void installCompilerTypeServices() {
    // The static object lives until the program ends, so the registered pointer stays valid, and
    // repeated calls do nothing while it is still the one installed.
    static CompilerTypeServices services;
    if (scriptTypeServices() != &services)
        setScriptTypeServices(&services);
}
