/*
 * Passes the runtime's requests for compiling and for types on to the compiler's free functions,
 * through one static object that the install function registers.
 */
#include "script/compiler/script_provider_link.h"

#include "script/compiler/compile_driver.h"
#include "script/compiler/script_type.h"
#include "script/runtime/actor/script_provider_link.h"

namespace {

class CompilerScriptProvider final : public eScriptProviderLink {
public:
    void compileBatch(const eArray<eString>& names, void (*betweenPasses)(), const char* label) override {
        compileScript(names, betweenPasses, label);
    }
    ScriptType* typeForClass(const char* name, const eTypeInfo* nodeClass) override {
        return ::typeForClass(nullptr, name, nodeClass);
    }
    // The leading :: is needed: without it the method would call itself without end.
    void resolveAllTypes() override { ::resolveAllTypes(); }
};

CompilerScriptProvider theCompilerProvider;

} // namespace

void installCompilerScriptProvider() {
    setScriptProviderLink(&theCompilerProvider);
}
