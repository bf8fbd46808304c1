// Arbitrary text as the editable part of an actor's definition name (after "?"): applied to
// fields of every editable type at registration (with warnings) and again at a restart. Bad
// input must end in the parser's fatal report: no crash, no hang, no text block lost.
#include "lang/exception.h"
#include "lang/string.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/runtime_type.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Script* theScript = nullptr;

void setUp() {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setNoErrorDialog();
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    theScript = new Script(eString("F"));
    theScript->addRef();
    theScript->setPath(eString("F.def"));
    struct Field {
        const char* name;
        int code;
        std::uint16_t modifiers;
    };
    const Field fields[] = {
        {"flag", ST_BOOL, MOD_EDITABLE},
        {"small", ST_BYTE, MOD_EDITABLE},
        {"medium", ST_SHORT, MOD_EDITABLE},
        {"count", ST_INT, MOD_EDITABLE},
        {"speed", ST_FLOAT, MOD_EDITABLE},
        {"label", ST_STR, MOD_EDITABLE},
        {"wide", ST_WSTR, MOD_EDITABLE},
        {"spot", ST_VEC3F, MOD_EDITABLE},
        {"kept", ST_INT, MOD_EDITABLE | MOD_SESSION},
        {"fixed", ST_INT, 0},
    };
    for (const Field& field : fields)
        theScript->addField(eString(field.name), basicRuntimeType(field.code), field.modifiers);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    std::string defName = "F.def?" + std::string(reinterpret_cast<const char*>(data), size);
    if (defName.find('\0') != std::string::npos)
        return 0;
    int blocks = eTextBlock_LiveCount;
    {
        eRef<Actor> actor(new Actor);
        actor->setName(eString("fuzzed"));
        actor->setDefName(eString(defName.c_str()));
        actor->setScript(theScript);
        try {
            actor->registerObject();
            actor->restoreInitialState(actor->animation());
        } catch (const eException&) {
        }
        actor->unregisterObject();
    }
    // The editable strings and fields went with the actor.
    if (eTextBlock_LiveCount != blocks)
        std::abort();
    return 0;
}
