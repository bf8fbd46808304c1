/*
 * Mirrors the compiler's type registry in records for the runtime, so that one index serves for
 * both. The mirror owns the records, while the runtime table is handed plain pointers to them.
 * Records are made and refreshed on demand: runtimeTypeOf goes through typeOperand, which brings
 * the mirror up to date when the entry asked for is missing or stale.
 */
#include "script/compiler/runtime_types.h"

#include "platform/fatal_error.h"
#include "script/compiler/feature_list.h"
#include "script/compiler/script_type.h"
#include "script/runtime/code/native_methods.h"
#include "script/runtime/code/runtime_type.h"

#include <memory>
#include <vector>

namespace {

// Records made for the registry, position for position.
std::vector<std::unique_ptr<RuntimeType>> theMirror;

RuntimeType* makeRecord(const ScriptType* type) {
    auto record = std::make_unique<RuntimeType>();
    record->code = type->code;
    record->typeInfo = type->code == ST_REF ? type->typeInfo : nullptr;
    record->script = type->script;
    // A script given as text in memory is named by its whole text: shared, not copied again
    // behind "actor ".
    bool inMemory = type->code == ST_REF && type->script && type->name.startsWith("?");
    record->description = inMemory ? type->name : describeType(type);
    if (record->description.isEmpty())
        record->description = type->name;
    // The record lives on the heap, so this pointer stays valid when the vector grows.
    RuntimeType* raw = record.get();
    theMirror.push_back(std::move(record));
    return raw;
}

void syncMirror() {
    if (runtimeTypes().count() != int(theMirror.size()))
        eErrorf("runtime type table out of step with the compiler (%i entries, %i mirrored).",
                runtimeTypes().count(), int(theMirror.size()));
    // makeRecord appends to theMirror, which moves the loop on.
    while (int(theMirror.size()) < typeRegistry().count()) {
        const ScriptType* type = typeRegistry()[int(theMirror.size())];
        addRuntimeType(makeRecord(type));
    }
    // Element and array links, and late-bound classes and scripts.
    for (int i = 0; i < typeRegistry().count(); ++i) {
        // Runs after all records exist, since an array at index 5 may have its element type at
        // index 9. Older records are refreshed too, except for their description.
        const ScriptType* type = typeRegistry()[i];
        RuntimeType* record = theMirror[std::size_t(i)].get();
        record->code = type->code;
        if (type->code == ST_REF) {
            record->typeInfo = type->typeInfo;
            record->script = type->script;
        }
        if (type->elementType) {
            int element = registryIndex(type->elementType);
            if (element >= 0 && element < int(theMirror.size())) {
                record->elementType = theMirror[std::size_t(element)].get();
                theMirror[std::size_t(element)]->arrayType = record;
            }
        }
    }
}

} // namespace

const RuntimeType* runtimeTypeOf(const ScriptType* type) {
    if (!type)
        return basicRuntimeType(ST_VOID);
    // Basic types have ready-made records and need no registry entry.
    if (type->code != ST_REF && type->code != ST_ARRAY && type->code >= 0 && type->code < ST_REF)
        return basicRuntimeType(type->code);
    // typeOperand may have to sync first, so the mirror is indexed only after it returns.
    int position = typeOperand(type);
    if (position < 0)
        return basicRuntimeType(type->code == ST_ARRAY ? ST_ARRAY : ST_REF);
    return theMirror[std::size_t(position)].get();
}

// With 10 records mirrored and 12 types registered, index 11 triggers a sync that adds records 10
// and 11. An unregistered type returns its negative index without a sync.
int typeOperand(const ScriptType* type) {
    int position = registryIndex(type);
    if (position >= 0 &&
        (position >= int(theMirror.size()) || theMirror[std::size_t(position)]->code != type->code ||
         (type->code == ST_REF && theMirror[std::size_t(position)]->script != type->script)))
        syncMirror();
    else if (position >= 0 && type->elementType && !theMirror[std::size_t(position)]->elementType)
        syncMirror();
    return position;
}

void releaseCompilerTables() {
    // The table points at records theMirror owns, so it is emptied before they are destroyed;
    // pointers from runtimeTypeOf to mirrored records end here too.
    truncateRuntimeTypes(0);
    theMirror.clear();
    truncateNativeMethods(0);
}
