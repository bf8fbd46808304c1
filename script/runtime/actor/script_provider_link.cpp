/*
 * Routes the runtime's compiler calls to the installed link, or to a base object that does nothing
 * and returns null types, so callers of scriptProviderLink get a usable object even before
 * installation.
 */
#include "script/runtime/actor/script_provider_link.h"

namespace {

eScriptProviderLink theNoCompiler;
eScriptProviderLink* theInstalledProvider = nullptr;

} // namespace

eScriptProviderLink::~eScriptProviderLink() = default;

void eScriptProviderLink::compileBatch(const eArray<eString>&, void (*)(), const char*) {}

ScriptType* eScriptProviderLink::typeForClass(const char*, const eTypeInfo*) {
    return nullptr;
}

void eScriptProviderLink::resolveAllTypes() {}

eScriptProviderLink& scriptProviderLink() {
    return theInstalledProvider ? *theInstalledProvider : theNoCompiler;
}

void setScriptProviderLink(eScriptProviderLink* link) {
    theInstalledProvider = link;
}
