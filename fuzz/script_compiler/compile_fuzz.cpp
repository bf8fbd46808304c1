// Arbitrary text as an in-memory ('?') script through the whole compiler: parse, both checks,
// the property passes, code generation and the deadlock check. The input is cut at lines
// "#file" into the main source and further files served by name to includes, imports and base
// scripts (the root scripts Actor and Object are always the sample ones). Every input must end
// in a Script or in compile errors: no crash, no hang, no leak, no fatal error but the stages'.
#include "fuzz/script_compiler/segment_source.h"

#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "io/resource_cache.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/script_type.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

class CompileSource : public SegmentSource {
public:
    using SegmentSource::SegmentSource;
    bool readFile(const char* path, std::string& contents) override {
        if (std::strcmp(path, "scripts/Actor.def") == 0) {
            contents = "actor Actor { }\n";
            return true;
        }
        if (std::strcmp(path, "scripts/Object.def") == 0) {
            contents = "class Object { }\n";
            return true;
        }
        return SegmentSource::readFile(path, contents);
    }
};

void registerClasses() {
    registerCoreClasses();
    registerScriptRuntimeClasses();
    for (auto registrations : {sceneClassRegistrations(), worldClassRegistrations()})
        for (const eClassRegistration& registration : registrations)
            if (*registration.classId == 0 && !TypeInfo::getTypeInfoByName(registration.record->name()))
                Object::registerClass(registration);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    registerClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> segments = splitFuzzInput(data, size);
    std::string main = "?" + segments.front();
    // An in-memory text ends at its next '?' or NUL anyway; cut it here so the key is the text.
    main.resize(std::strcspn(main.c_str() + 1, "?") + 1);
    CompileSource source(segments);
    ScriptSource* previous = setScriptSource(&source);
    try {
        Script* script = getScript(main.c_str());
        if (script)
            script->release();
    } catch (const eErrorfException&) {
    }
    flushParseError();
    try {
        checkCompileErrors("fuzz");
    } catch (const eErrorfException&) {
    }
    releaseCompiledScripts();
    setScriptSource(previous);
    return 0;
}
