/*
 * Holds a copied table of compiler entry points and forwards the runtime's calls through it; an
 * unset entry makes its call do nothing or return null.
 */
#include "script/runtime/script_provider.h"

namespace {

ScriptProvider theProvider;

} // namespace

void installScriptProvider(const ScriptProvider* provider) {
    theProvider = provider ? *provider : ScriptProvider{};
}

namespace Runtime {

// Without an installed entry betweenPasses is not called either, so callers can't rely on it
// running.
void compileBatch(const eArray<eString>& names, void (*betweenPasses)(), const char* label) {
    if (theProvider.compileBatch)
        theProvider.compileBatch(names, betweenPasses, label);
}

ScriptType* typeForClass(const char* name, const eTypeInfo* nodeClass) {
    return theProvider.typeForClass ? theProvider.typeForClass(name, nodeClass) : nullptr;
}

void resolveAllTypes() {
    if (theProvider.resolveAllTypes)
        theProvider.resolveAllTypes();
}

} // namespace Runtime
