// The test assembler: the inverse of the bytecode listing, and a small fixture language that
// builds compiled scripts and a scene of actors from text, for tests, benchmarks and the
// command-line harness until the compiler generates code. listing(assemble(text)) == text for
// the listing lines of every executable instruction.
//
// Code lines are listing lines with or without their "| 0x...: " prefix. Besides the listing's
// own forms, "@name:" lines are labels that "b", "bf", "bt", "bk" and "after" may name
// ("bf @done"), and a shift may name its states ("shift Walker::run[0.5](using Walker)").
//
// A fixture holds scripts, entries of the type table and a scene:
//   native Actor                       the class's natives join the native method table
//   type actor Walker | type int[] | type Float     an entry of the type table (cast/new operand)
//   script Walker [extends Base] [path "p.def"] [persistent simulated ...] {
//     field int count = 3 [persistent editable session]
//     node target Actor "../b" [array] [script Walker]    (or a script name for the class)
//     output done                      an output signal
//     gadget Timer timer               declared in the enclosing state
//     property timer.value = 2.5       a property of a gadget of this state
//     key mesh = "horse"               a state-level property
//     anim "walk"
//     model_node head "Bip01 Head"
//     function int add(int, int) locals(float) { ... }
//     enter | update | leave | statecode | beginSession | endSession | restartSession [locals(...)] { ... }
//     when me.hello | world.x | Walker.x | timer.x { ... }
//     signal done from "../a, ../b" { ... }
//     state Main [default terminal final] { ... }
//   }
//   scene { actor a Walker ["?count=5"] | group level { ... } }
// Errors name the fixture and the line and are fatal.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class Actor;
class Script;
class State;
class eScene;
class eTypeInfo;
struct RuntimeType;

// Names the code refers to: the script (strings, functions, model nodes, states) and the state
// whose shift targets the shifts index.
struct AssemblyContext {
    Script* script = nullptr;
    State* state = nullptr;
    // For error messages.
    const char* source = "<code>";
    int firstLine = 1;
};

// The bytecode of listing lines.
eArray<std::uint8_t> assembleCode(const char* text, const AssemblyContext& context);
// The listing of a whole code array, one instruction per line with its prefix.
eString listCode(const eArray<std::uint8_t>& code, const AssemblyContext& context);

// Everything a fixture made. Destroying it releases the scripts, the scene, and the type table
// and native method table entries it added.
class Fixture {
public:
    Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture();

    Script* script(const char* name) const;
    eScene* scene() const noexcept { return _scene; }
    // The first actor of that node name in the scene.
    Actor* actor(const char* name) const;
    // A runtime type the fixture made (kept until the fixture goes).
    const RuntimeType* makeType(int code, const eTypeInfo* typeInfo, Script* script,
                                const RuntimeType* element);

private:
    friend class FixtureParser;

    eArray<eRef<Script>> _scripts;
    eRef<eScene> _scene;
    eArray<RuntimeType*> _types;
    int _firstTableEntry = -1;
    int _firstNative = -1;
};

// Reads a fixture; `source` names it in error messages.
void loadFixture(Fixture& fixture, const char* text, const char* source);
