#include "script/compiler/script_type.h"

#include "lang/object.h"
#include "lang/type_info.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/syntax_node.h"
#include "script/runtime/actor/static_pool.h"

#include <iostream>
#include <string>

namespace {

constexpr int BASIC_COUNT = ST_QUATF + 1;

// The 23 static basic records; they outlive every release of the type system.
ScriptType basicRecords[BASIC_COUNT];

ScriptTypeServices* theServices = nullptr;
// Every type in order of creation.
eArray<ScriptType*> theRegistry;
// Indexed by codes 0-22 and followed by the null type's slot.
ScriptType* theBasicTypes[24] = {};
ScriptType* theNullType = nullptr;

bool isBasicRecord(const ScriptType* type) noexcept {
    return type >= basicRecords && type < basicRecords + BASIC_COUNT;
}

const eTypeInfo* classNamed(std::string_view name) {
    std::string text(name);
    return TypeInfo::getTypeInfoByName(text.c_str());
}

// Script path without ".def", with forward slashes: the name of its actor type.
eString actorTypeName(const eString& path) {
    eString name = path;
    if (name.length() >= 4 && std::string_view(name.c_str() + name.length() - 4) == ".def")
        name = name.left(name.length() - 4);
    // A script given as text in memory ('?') is as long as its source: copy it only to change it.
    if (name.find('\\', 0) >= 0)
        name.replace('\\', '/');
    return name;
}

ScriptType* findByName(std::string_view name) {
    for (ScriptType* type : theRegistry)
        if (std::string_view(type->name.c_str(), type->name.length()) == name)
            return type;
    return nullptr;
}

void releaseCreatedType(ScriptType* type) {
    if (theServices) {
        if (type->features)
            theServices->releaseFeatures(type->features);
        if (type->script)
            theServices->releaseScript(type->script);
    }
    type->features = nullptr;
    type->script = nullptr;
    delete type;
}

} // namespace

const eArray<ScriptType*>& typeRegistry() noexcept {
    return theRegistry;
}

ScriptType* nullType() noexcept {
    return theNullType;
}

ScriptTypeServices* setScriptTypeServices(ScriptTypeServices* services) noexcept {
    ScriptTypeServices* previous = theServices;
    theServices = services;
    return previous;
}

ScriptTypeServices* scriptTypeServices() noexcept {
    return theServices;
}

bool isTypeSystemBuilt() noexcept {
    return theNullType != nullptr;
}

void initTypeSystem() {
    if (theNullType)
        return;
    addFatalExitStep(releaseTypeSystem);
    for (int code = 0; code < BASIC_COUNT; ++code) {
        basicRecords[code].code = code;
        basicRecords[code].name = scriptTypeNames[code];
        theBasicTypes[code] = &basicRecords[code];
    }
    theBasicTypes[ST_NODE] = typeForClass(nullptr, "eNode", classNamed("eNode"));
    theBasicTypes[ST_GADGET] = typeForClass(nullptr, "Gadget", classNamed("Gadget"));
    theBasicTypes[ST_ACTOR] = typeForClass(nullptr, "Actor", classNamed("Actor"));
    theBasicTypes[ST_OBJECT] = typeForClass(nullptr, "eRefCounter", &eRefCounter::typeInfo);
    for (int code = 0; code < BASIC_COUNT; ++code)
        if (theRegistry.find(theBasicTypes[code]) < 0)
            theRegistry.push(theBasicTypes[code]);
    theNullType = new ScriptType;
    theNullType->code = ST_REF;
    theNullType->name = "<null>";
    theNullType->typeInfo = &eObject::typeInfo;
    theBasicTypes[ST_REF] = theNullType;
}

void releaseTypeSystem() {
    for (ScriptType* type : theRegistry)
        type->arrayType = nullptr;
    eArray<ScriptType*> created;
    for (ScriptType* type : theRegistry)
        if (!isBasicRecord(type))
            created.push(type);
    theRegistry.clear();
    for (ScriptType* type : created)
        releaseCreatedType(type);
    if (theNullType)
        releaseCreatedType(theNullType);
    theNullType = nullptr;
    // The pool's static nodes cache the types of the scripts they hold.
    theStaticPool.forgetTypes();
    if (theServices)
        theServices->typeSystemReleased();
    for (ScriptType*& slot : theBasicTypes)
        slot = nullptr;
    for (ScriptType& record : basicRecords)
        record.name = "";
}

ScriptType* basicType(int code) noexcept {
    if (code >= 0 && code <= static_cast<int>(ST_REF))
        return theBasicTypes[code];
    return nullptr;
}

ScriptType* typeFromWord(ScriptTypeWord word) {
    if (word < static_cast<ScriptTypeWord>(SCRIPT_TYPE_COUNT)) {
        if (word <= ST_REF)
            return theBasicTypes[word];
        // Arrays and lists have no basic record; a native interface declaring them gets the
        // error type, which silences every check on the value.
        return theBasicTypes[ST_ERROR];
    }
    const auto* typeInfo = reinterpret_cast<const eTypeInfo*>(word);
    ScriptType* type = typeForClass(nullptr, typeInfo->name(), typeInfo);
    resolveType(type);
    return type;
}

ScriptType* typeForClass(const SyntaxNode* source, std::string_view name, const eTypeInfo* typeInfo) {
    if (ScriptType* existing = findByName(name))
        return existing;
    auto* type = new ScriptType;
    if (source) {
        type->line = source->line;
        type->column = source->column;
    }
    type->name = eString(name.data(), static_cast<int>(name.size()));
    type->code = ST_REF;
    type->typeInfo = typeInfo;
    theRegistry.push(type);
    return type;
}

ScriptType* typeForScript(FeatureList* features, Script* script) {
    eString name;
    if (script)
        name = actorTypeName(theServices->scriptPath(script));
    else
        name = theServices->featuresClass(features)->name();
    if (ScriptType* existing = findByName(std::string_view(name.c_str(), name.length()))) {
        if (!existing->features) {
            existing->typeInfo = theServices->featuresClass(features);
            existing->features = features;
            existing->code = ST_REF;
            if (script && !existing->script) {
                theServices->addScriptRef(script);
                existing->script = script;
            }
        } else if (features != existing->features) {
            theServices->releaseFeatures(features);
        }
        return existing;
    }
    auto* type = new ScriptType;
    type->name = name;
    type->code = ST_REF;
    type->typeInfo = theServices->featuresClass(features);
    type->features = features;
    if (script) {
        theServices->addScriptRef(script);
        type->script = script;
    }
    theRegistry.push(type);
    return type;
}

ScriptType* typeFor(const eTypeInfo* typeInfo, Script* script, int depth) {
    ScriptType* type = nullptr;
    for (ScriptType* candidate : theRegistry) {
        if (candidate->code == ST_REF && candidate->typeInfo == typeInfo && candidate->script == script) {
            type = candidate;
            break;
        }
    }
    if (!type && theServices)
        type = typeForScript(
            script ? theServices->scriptFeatures(script) : theServices->classFeatures(typeInfo), script);
    if (!type)
        type = typeForClass(nullptr, typeInfo->name(), typeInfo);
    return arrayTypeOf(type, depth);
}

ScriptType* arrayTypeOf(ScriptType* type, int depth) {
    for (int level = 0; level < depth && type; ++level) {
        if (!type->arrayType) {
            auto* array = new ScriptType;
            array->code = ST_ARRAY;
            array->name = type->name + "[]";
            array->elementType = type;
            theRegistry.push(array);
            type->arrayType = array;
        }
        type = type->arrayType;
    }
    return type;
}

ScriptType* typeByName(std::string_view name) {
    if (const eTypeInfo* typeInfo = classNamed(name))
        return typeForClass(nullptr, name, typeInfo);
    if (CompileContext* context = currentCompileContext())
        return context->findImportedType(name);
    return nullptr;
}

ScriptType* findActorTypeByScript(std::string_view name) {
    const eTypeInfo* actor = theBasicTypes[ST_ACTOR] ? theBasicTypes[ST_ACTOR]->typeInfo : nullptr;
    if (!actor)
        return nullptr;
    for (ScriptType* type : theRegistry)
        if (type->typeInfo == actor && std::string_view(type->name.c_str(), type->name.length()) == name)
            return type;
    return nullptr;
}

const eTypeInfo* findClassChecked(std::string_view name, const SyntaxNode* node, const eTypeInfo* base) {
    std::string text(name);
    const eTypeInfo* typeInfo = TypeInfo::getTypeInfoByName(text.c_str());
    if (!typeInfo) {
        reportNodeError(node, "Class '%s' is not registered.", text.c_str());
        return nullptr;
    }
    if (base && !typeInfo->isDerivedFrom(base))
        reportNodeError(node, "Class '%s' not derived from '%s'.", text.c_str(), base->name());
    return typeInfo;
}

void resolveType(ScriptType* type) {
    if (!type || type->code != ST_REF || type->features || type == theNullType || !theServices)
        return;
    if (type->typeInfo) {
        type->features = theServices->classFeatures(type->typeInfo);
        return;
    }
    if (!type->script)
        type->script = theServices->obtainScript(type->name + ".def");
    ScriptType* actor = theBasicTypes[ST_ACTOR];
    type->typeInfo = actor ? actor->typeInfo : nullptr;
    if (type->script)
        type->features = theServices->scriptFeatures(type->script);
}

void resolveAllTypes() {
    // Resolving may compile scripts, which add types: walk by index. A native class only gets
    // its member list when a check first looks into it (resolveType there): most are never used.
    for (int i = 0; i < theRegistry.count(); ++i) {
        ScriptType* type = theRegistry[i];
        if (!type->isResolved() && !(type->typeInfo && !type->script))
            resolveType(type);
    }
}

void refreshScriptFeatures(Script* script) {
    if (!theServices || !script)
        return;
    for (ScriptType* type : theRegistry)
        if (type->code == ST_REF && type->script == script && type->features) {
            theServices->releaseFeatures(type->features);
            type->features = theServices->scriptFeatures(script);
        }
}

void resolveTypeName(SyntaxNode* node, const SyntaxNode* typeNameNode) {
    if (isInterfaceOnly())
        return;
    if (typeNameNode) {
        if (ScriptType* type = typeByName(typeNameNode->name() ? typeNameNode->name() : ""))
            node->type = arrayTypeOf(type, node->dims);
        else
            reportNodeError(
                typeNameNode,
                "Type '%s' not found - must be c++ class, imported, this class or one of its superclasses.",
                typeNameNode->name() ? typeNameNode->name() : "");
        return;
    }
    if (node->dims != 0) {
        node->type = arrayTypeOf(node->type, node->dims);
        node->dims = 0;
    }
}

void checkInstantiable(const SyntaxNode* node, const eTypeInfo* typeInfo) {
    if (typeInfo && (typeInfo->flags() & eTypeInfo::ABSTRACT))
        reportNodeError(node, "unable to instantiate abstract native class '%s'.", typeInfo->name());
}

eString describeType(const ScriptType* type) {
    if (!type)
        return eString();
    if (type->code == ST_REF) {
        if (type->script && theServices)
            return eString("actor ") + theServices->scriptPath(type->script);
        if (!type->typeInfo)
            return eString();
        const ScriptType* gadget = theBasicTypes[ST_GADGET];
        const ScriptType* node = theBasicTypes[ST_NODE];
        if (gadget && gadget->typeInfo && type->typeInfo->isDerivedFrom(gadget->typeInfo))
            return eString("c++ gadget ") + type->typeInfo->name();
        if (node && node->typeInfo && type->typeInfo->isDerivedFrom(node->typeInfo))
            return eString("c++ node ") + type->typeInfo->name();
        return eString("c++ class ") + type->typeInfo->name();
    }
    if (type->code == ST_ARRAY)
        return describeType(type->elementType) + "[]";
    return eString(scriptTypeName(static_cast<ScriptTypeWord>(type->code)));
}

void dumpTypes() {
    for (const ScriptType* type : theRegistry) {
        std::cout << (type->isResolved() ? colorBlue : colorRed) << "          '" << type->name << "'";
        if (type->script && theServices)
            std::cout << "  [et->_script='" << theServices->scriptPath(type->script) << "']";
        std::cout << colorEndl;
    }
}

int registryIndex(const ScriptType* type) noexcept {
    for (int i = 0; i < theRegistry.count(); ++i)
        if (theRegistry[i] == type)
            return i;
    return -1;
}

void printTypeCode(const ScriptType* type, int depth) {
    std::cout << "(" << scriptTypeNames[type ? type->code : static_cast<int>(ST_ERROR)];
    for (int i = 0; i < depth; ++i)
        std::cout << "[]";
    std::cout << ")";
}
