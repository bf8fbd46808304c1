#include "script/compiler/script_tool.h"

#include "lang/string.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/error_manager.h"
#include "script/runtime/actor/script.h"

#include <cstdio>
#include <string>

namespace {

void prepare() {
    const ScriptToolOptions& options = scriptToolOptions();
    setBatchMode(true);
    setColumnOffset(options.msdev ? 0 : 1);
    setInterfaceOnly(options.interfaceOnly);
}

} // namespace

ScriptToolOptions& scriptToolOptions() {
    static ScriptToolOptions options;
    return options;
}

int runScriptTool(const char* list) {
    prepare();
    std::string names(list ? list : "");
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find_first_of(";,", start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        if (!name.empty()) {
            std::printf("compiling '%s'\n", name.c_str());
            std::fflush(stdout);
            Script* script = getScript(name.c_str());
            if (script)
                script->release();
        }
        start = end + 1;
    }
    releaseCompiledScripts();
    return 0;
}

int runPreprocessTool(const char* path) {
    prepare();
    preprocess(path);
    return 0;
}
