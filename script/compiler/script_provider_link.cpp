#include "script/compiler/script_provider_link.h"

#include "script/compiler/compile_driver.h"
#include "script/compiler/script_type.h"
#include "script/runtime/script_provider.h"

void installCompilerScriptProvider() {
    static const ScriptProvider provider = [] {
        ScriptProvider links;
        links.compileBatch = compileScript;
        links.typeForClass = [](const char* name, const eTypeInfo* nodeClass) {
            return typeForClass(nullptr, name, nodeClass);
        };
        links.resolveAllTypes = resolveAllTypes;
        return links;
    }();
    installScriptProvider(&provider);
}
