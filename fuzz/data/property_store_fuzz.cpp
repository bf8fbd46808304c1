// Arbitrary text as the property stores of three actors: the input is cut at lines "#file" into
// the level's "levelProps.exlprops", the subclass store "scripts/b.exaprops" and the instance
// store "scripts/c_c.exaprops". Their gadgets publish a field of several kinds, an owned object
// among them, so the stores' values go through the object-file reader. A store of the wrong
// structure stops the load with its message; nothing may crash, hang or leak.
#include "data/property_store.h"
#include "fuzz/script_compiler/segment_source.h"

#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/registration.h"
#include "lang/tests/published_fields.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A gadget with one field for each property kind under test, so that values parsed from a store
// land in real C++ members. Store text can reach a field only through its row in
// publishFuzzGadget, which ties the field's name to its offset.
class FuzzGadget : public Gadget {
    E_CLASS(FuzzGadget)

    float _speed = 1.0f;
    bool _visible = false;
    std::int32_t _count = 0;
    eString _label;
    ePoint3 _offset{};
    eQuat _turn{0, 0, 0, 1};
    eRef<eRefCounter> _part;
    eArray<float> _steps;
};

} // namespace

eTypeInfo FuzzGadget::typeInfo{"FuzzGadget",        0x7E5F0002,   &Gadget::typeInfo,
                               eCreate<FuzzGadget>, noMsgHandler, eTypeInfo::CONCRETE};
std::uint32_t FuzzGadget::classId = 0;

namespace {

// publishFuzzGadget passes eight rows for this table; a further field needs a row there and room
// here.
eTypeProperty theFuzzGadgetTable[9];

// The kind in each row must match the member's C++ type, because the offset alone says nothing
// about what is stored there. The row for _part also passes the type info of the object it refers
// to, and _steps combines the element kind with the array flag.
void publishFuzzGadget() {
    using TestFields::offsetOf;
    TestFields::publish(FuzzGadget::typeInfo, theFuzzGadgetTable,
                        {{PROPERTY_FLOAT, "_speed", offsetOf(&FuzzGadget::_speed)},
                         {PROPERTY_BOOL, "_visible", offsetOf(&FuzzGadget::_visible)},
                         {PROPERTY_INT, "_count", offsetOf(&FuzzGadget::_count)},
                         {PROPERTY_STRING, "_label", offsetOf(&FuzzGadget::_label)},
                         {PROPERTY_FLOAT3, "_offset", offsetOf(&FuzzGadget::_offset)},
                         {PROPERTY_QUAT, "_turn", offsetOf(&FuzzGadget::_turn)},
                         {PROPERTY_OBJECT_REF, "_part", offsetOf(&FuzzGadget::_part), &eRefCounter::typeInfo},
                         {PROPERTY_FLOAT | PROPERTY_ARRAY, "_steps", offsetOf(&FuzzGadget::_steps)}});
}

// The new script goes into the vector of references first, so the raw pointer returned stays valid
// as long as the caller keeps that vector.
Script* makeScript(std::vector<eRef<Script>>& scripts, const char* path, const char* store) {
    Script* script = new Script;
    scripts.push_back(script);
    script->setPath(eString(path));
    script->setPropertyText(eString("propertyStore"), eString(store));
    // Two gadgets of one type let a store address the same field names under different gadget
    // names.
    for (const char* gadgetName : {"motor", "wheel"})
        script->declareGadget(script, eString(gadgetName), &FuzzGadget::typeInfo);
    return script;
}

void addActor(std::vector<eRef<Actor>>& actors, const char* name, Script* script) {
    Actor* actor = new Actor;
    actors.push_back(actor);
    actor->setName(eString(name));
    actor->setScript(script);
    theActors.push(actor);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerCoreClasses();
    registerScriptRuntimeClasses();
    publishFuzzGadget();
    Object::registerClass(eRegistrationOf<FuzzGadget>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> files = splitFuzzInput(data, size);
    // The order here is the order of the pieces in the input, the level's store first.
    const char* names[] = {"levels/farm/levelProps.exlprops", "scripts/b.exaprops", "scripts/c_c.exaprops"};
    // All three files are written for each input, so none keeps text from the previous one. With a
    // single piece, the second and third files become empty; pieces after the third are ignored.
    for (std::size_t i = 0; i < 3; ++i)
        fuzzFolder().put(names[i], i < files.size() ? files[i] : std::string());

    std::vector<eRef<Script>> scripts;
    std::vector<eRef<Actor>> actors;
    // Names and paths must go on fitting the files above: scripts/b.def belongs with
    // scripts/b.exaprops, and script c on actor c with scripts/c_c.exaprops.
    addActor(actors, "a", makeScript(scripts, "scripts/a.def", "level"));
    addActor(actors, "b", makeScript(scripts, "scripts/b.def", "subclass"));
    addActor(actors, "c", makeScript(scripts, "scripts/c.def", "instance"));
    try {
        loadPropertyStore(eString("levels\\farm"));
    } catch (const eException&) {
    }
    // The global list outlives this call, so it is emptied after a failed load too, while the
    // local vectors still hold the actors.
    theActors.clear();
    return 0;
}
