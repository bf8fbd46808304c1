// FeatureList: what a native class offers scripts, read once through its "enum" declarations
// (its own and its ancestors'): properties, messages, statuses, events, constants and native
// methods. The compiler's type services (installed by installCompilerTypeServices) make one per
// class type and per compiled script type; a script type lists the Actor class's features, the
// script's own functions being found through the Script itself. Native methods enter the
// runtime's native method table when a call first resolves to them. Main thread only.
#pragma once

#include "script/compiler/feature_kind.h"
#include "script/vocabulary/enum_msg.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Script;

struct Feature {
    const char* name = "";
    FeatureKind kind = FeatureKind::PROP;
    // Properties: the value's type code; native methods: the result type word.
    ScriptTypeWord type = ST_VOID;
    // Messages, statuses and events: the class of the parameter object, or null.
    const eTypeInfo* argumentClass = nullptr;
    // Properties: the storage offset (below 2: none); gadget and node properties: their class.
    int offset = -1;
    const eTypeInfo* valueClass = nullptr;
    // Constants, and the defaults of properties.
    int intValue = 0;
    float floatValue = 0.0f;
    const char* text = "";
    // Native methods.
    NativeMethod method = nullptr;
    NativeAdapter adapter = nullptr;
    int argumentCount = 0;
    ScriptTypeWord argumentTypes[6] = {};
    int nativeIndex = -1;
    // Messages a script's When clauses take: the sender classes they accept ("." the actor
    // itself, "" a sender without a name); null accepts any sender.
    std::shared_ptr<std::vector<std::string>> senders;
};

class FeatureList {
public:
    explicit FeatureList(const eTypeInfo* owner);

    const eTypeInfo* owner() const noexcept { return _owner; }
    const std::vector<Feature>& features() const noexcept { return _features; }
    std::vector<Feature>& features() noexcept { return _features; }

    // The first feature of that name and kind; for messages and statuses with a parameter class
    // (or none when argumentClass is null and anyArgument is false).
    Feature* find(std::string_view name, FeatureKind kind) noexcept;
    Feature* findMessage(std::string_view name, FeatureKind kind, const eTypeInfo* argumentClass) noexcept;
    // A copy of name that lives as long as the list.
    const char* keepName(std::string_view name);

private:
    const eTypeInfo* _owner;
    std::vector<Feature> _features;
    std::deque<std::string> _names;
};

// The features of a class, read on first request and kept until the type system is released.
const FeatureList& cachedClassFeatures(const eTypeInfo* typeInfo);
// A new copy of the features of a class (the caller owns the list).
FeatureList* readClassFeatures(const eTypeInfo* typeInfo);
// The features of a compiled script's actors: the Actor class's, then the messages the gadgets
// of its states listen to and the messages its When clauses take, with their accepted senders.
FeatureList* readScriptFeatures(Script* script);
// The index of the native method in the runtime's table, entering it on first use.
int resolveNativeMethod(Feature& feature);
// The class's properties, messages or events listed on the console as help after an error.
void listFeatures(const FeatureList* features, FeatureKind kind);

// Installs the type services of the compiler (class and script features, the script cache).
void installCompilerTypeServices();
