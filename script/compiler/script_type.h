// ScriptType: the compiler's record of a type a script can mention, and the type registry that
// holds every such record for the run. Basic types (codes 0-22) are static records; class, actor
// and array types are created on demand and live until releaseTypeSystem. A type's position in
// the registry is the operand of the cast, new and new_array instructions, valid only until the
// type system is released. Two types are the same type only when they are the same record.
// Class and actor types are completed (their member lists, their compiled script) through the
// services the feature importer and the script cache install; see ScriptTypeServices.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"
#include "script/vocabulary/script_type.h"

#include <cstdint>
#include <string_view>

class eTypeInfo;
class FeatureList;
class Script;
struct SyntaxNode;

struct ScriptType {
    std::uint16_t line = 0; // of the declaration that created the type; 0 when none did
    std::uint16_t column = 0;
    eString name;
    std::int32_t code = ST_ERROR;
    const eTypeInfo* typeInfo = nullptr;
    FeatureList* features = nullptr;
    Script* script = nullptr; // one counted reference
    ScriptType* arrayType = nullptr;
    ScriptType* elementType = nullptr;

    bool isResolved() const noexcept {
        return code != ST_REF || (typeInfo != nullptr && features != nullptr);
    }
    bool isReference() const noexcept { return code == ST_REF; }
    bool isArray() const noexcept { return code == ST_ARRAY; }
};

// What the type model needs from the layers built on it: the members of native classes and
// compiled scripts, and the script cache. Until services are installed, class and actor types
// stay unresolved and actor types only match themselves.
class ScriptTypeServices {
public:
    virtual ~ScriptTypeServices() = default;
    // A new member list of a native class (its own members and its ancestors').
    virtual FeatureList* classFeatures(const eTypeInfo* typeInfo) = 0;
    // A new member list of a compiled script.
    virtual FeatureList* scriptFeatures(Script* script) = 0;
    virtual void releaseFeatures(FeatureList* features) = 0;
    // The class a member list describes.
    virtual const eTypeInfo* featuresClass(const FeatureList* features) = 0;
    // The compiled script of a path with ".def", from the script cache (which may compile it);
    // one counted reference for the caller.
    virtual Script* obtainScript(const eString& path) = 0;
    virtual void addScriptRef(Script* script) = 0;
    virtual void releaseScript(Script* script) = 0;
    // The path of a compiled script as it names itself.
    virtual eString scriptPath(const Script* script) = 0;
    // True when script is base or extends it.
    virtual bool scriptInherits(const Script* script, const Script* base) = 0;
    // Called by releaseTypeSystem after the registry is emptied, for the tables that cache types.
    virtual void typeSystemReleased() {}
};

// Installs the services (null: none) and returns the previous ones.
ScriptTypeServices* setScriptTypeServices(ScriptTypeServices* services) noexcept;
ScriptTypeServices* scriptTypeServices() noexcept;

// The registry: every type in order of creation.
const eArray<ScriptType*>& typeRegistry() noexcept;
// The type of the null literal; null until the type system is built. The basic types (basicType)
// of codes 7-10 are the class types of Gadget, eNode, Actor and eRefCounter once it is.
ScriptType* nullType() noexcept;

// Builds the type system once; later calls do nothing until releaseTypeSystem.
void initTypeSystem();
bool isTypeSystemBuilt() noexcept;
// Releases every created type, empties the registry and clears the basic table.
void releaseTypeSystem();

// A type word of the native interface: codes 0-22 give basic types, 23 the null type, any word
// above 25 is an eTypeInfo and gives its class type, resolved at once.
ScriptType* typeFromWord(ScriptTypeWord word);
// The basic type of a code 0-22, 23 the null type; null for 24, 25 and others.
ScriptType* basicType(int code) noexcept;
// The type named name, or a new class type (code 23) with that class, positioned at source.
ScriptType* typeForClass(const SyntaxNode* source, std::string_view name, const eTypeInfo* typeInfo);
// The actor type of a compiled script (or of the class of features when script is null).
ScriptType* typeForScript(FeatureList* features, Script* script);
// The registry type with exactly this class and script, else typeForScript; then depth array
// levels of it.
ScriptType* typeFor(const eTypeInfo* typeInfo, Script* script, int depth);
// depth levels of arrays of type; 0 gives type itself. The same element always gives the same
// array record.
ScriptType* arrayTypeOf(ScriptType* type, int depth);
// A registered class of that name, else an imported type of the current context by alias; null
// when neither has it.
ScriptType* typeByName(std::string_view name);
// The first registry type whose class is Actor and whose name is name.
ScriptType* findActorTypeByScript(std::string_view name);
// The registered class of that name. Reports "Class '%s' is not registered." (returns null) or
// "Class '%s' not derived from '%s'." (still returns the class) at node.
const eTypeInfo* findClassChecked(std::string_view name, const SyntaxNode* node, const eTypeInfo* base);
// Completes an unresolved class or actor type.
void resolveType(ScriptType* type);
void resolveAllTypes();
// The actor types of script take its member list anew (after its declarations changed).
void refreshScriptFeatures(Script* script);
// Binds a declaration's type from its type-name node (or wraps its basic type in its array
// depth when it has none). Reports unknown type names at node.
void resolveTypeName(SyntaxNode* node, const SyntaxNode* typeNameNode);
// Reports "unable to instantiate abstract native class '%s'." at node for abstract classes.
void checkInstantiable(const SyntaxNode* node, const eTypeInfo* typeInfo);
// The display name used in messages: "actor <path>", "c++ gadget <class>", "c++ node <class>",
// "c++ class <class>", "<element>[]" or the code name.
eString describeType(const ScriptType* type);
// Prints every registry type on the console (blue resolved, red not).
void dumpTypes();
// The position of type in the registry, -1 when absent.
int registryIndex(const ScriptType* type) noexcept;
// Debugging print on the console: "(" code name, "[]" depth times, ")".
void printTypeCode(const ScriptType* type, int depth);
