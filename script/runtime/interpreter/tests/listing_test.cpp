/*
 * Sends script assembly through the assembler and the lister and checks that the two agree.
 * Shorthand text is assembled into bytes, the bytes are listed as text, and that text is compared
 * with a golden file or a literal; one test then assembles the listing again. An AssemblyContext
 * carries the script and state whose tables turn indices into names, so the same context has to
 * serve both directions. The last two tests call the dump functions and the single-instruction
 * lister directly.
 */
#include "script/runtime/actor/listing.h"
#include "script/runtime/code/bytecode.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "testing/golden_file.h"

#include <set>
#include <sstream>

namespace {

// A script whose tables give the listing its names: an output signal, a model node, a function,
// a state whose name begins with '@', a native method and two entries of the type table.
const char* const CONTEXT = R"(
native eIntArray
type int
type Actor
script W {
    output ready
    model_node head "Bip01 Head"
    function int f(int) {
        load #-1
        return
    }
    state Run default {
        state @inner {
        }
    }
}
)";

// One instruction of every opcode that runs, in the assembler's shorthand.
const char* const EVERY_OPCODE = R"(
nop
shift W::Run(using W)
shift W::Run::@inner[-128](using W::Run)
shift W::Run[3, 40](using W)
shift W[127, 1, 2](using W)
i2f
i2s
i2b
f2i
t2w
invoke sqrtf
fn_invoke f #0 (1 cells, retType=int)
invoke_stack_member get
push_me
top_load_r #(-)1
top_load_t #(-)2
top_load #(-)3
top_store_r #(-)1
top_store_t #(-)2
top_store #(-)3
swap
dup_r
dup
pop_r
pop_t
pop
pop2
pop3
pop4
push_f 1.5
push_i -7
push_0
push_i1
push_t "line\nbreak, "quoted""
return
unref_local_t #1
load_r #-1
load_t #0
load #1
load2 #2
load3 #3
load4 #300
store_r #0
store_t #1
store #2
store2 #3
store3 #4
store4 #5
get_field_r #0
get_field_t #1
get_field #2
get_field2 #3
get_field3 #4
get_field4 #5
put_field_r #0
put_field_t #1
put_field #2
put_field2 #3
put_field3 #4
put_field4 #5
get_array_field.y/3
get_array_r
get_array_t
get_array
get_array2
get_array3
get_array4
put_array_field.w/4
put_array_r
put_array_t
put_array
put_array2
put_array3
put_array4
yield
owner
super
after @later
push_t "later"
end
@later:
get_gadget #1
get_global_gadget #2
get_node #3
get_global_node #4
get_special #0
get_obj
print_i
print_t
print_w
print_f
print_z
print_v2
print_v3
print_v4
print_p2
print_p3
print_pl
print_ln
print_q
print_r
print_nl
signal ready()
show head
hide head
@top:
bf @bottom
bt @bottom
b @bottom
bk @top
@bottom:
fdiv
fmul
frem
fadd
fsub
fneg
idiv
imul
irem
iadd
isub
iand
ior
ixor
ishr
isar
isal
ineg
inot
znot
flt
fle
fgt
fge
fne
feq
ilt
ile
igt
ige
ine
ieq
rne
req
mul_q3
add_33
sub_33
mul_3f
mul_f3
dot_33
cast #1 c++ node Actor
new #1 c++ node Actor
new_array #0 int
array_length
vec_access2.y
vec_access3.z
vec_access4.w
status isOpen()
status has(g)
status named(ag)
status above(n)
status near(t)
status inside(f)
send open()
send give(g)
send call(ag)
send set(n)
send blend(t)
send setLocalPos(f)
end
)";

// Expected listing of EVERY_OPCODE. Each listed line carries its byte offset, so inserting an
// instruction shifts the lines after it and the golden file has to be renewed.
const char* const GOLDEN = "cases/every_opcode.lst";

using Listing = RuntimeTest;

// The round trip compares two listings, not the source with a listing, because the source is
// shorthand: a label such as @top comes out as a distance and a target offset.
TEST_F(Listing, EveryOpcodeListsAndAssemblesBack) {
    Fixture& context = load(CONTEXT);
    Script* script = context.script("W");
    AssemblyContext assembly{script, script->state(1), "every opcode", 1};
    eArray<std::uint8_t> code = assembleCode(EVERY_OPCODE, assembly);
    std::string listing = listCode(code, assembly).c_str();
    EXPECT_TRUE(matchesGolden(GOLDEN, listing));
    // listing(assemble(text)) == text
    eArray<std::uint8_t> again = assembleCode(listing.c_str(), assembly);
    EXPECT_EQ(std::string(listCode(again, assembly).c_str()), listing);

    // Collects the opcodes found at real instruction starts. listInstruction takes offset by
    // reference and moves it past the opcode and its operands, which is why the loop has no step
    // of its own and operand bytes are not counted as opcodes.
    std::set<int> seen;
    Fnct fnct;
    fnct.code = code;
    for (int offset = 0; offset < fnct.codeLength();) {
        seen.insert(fnct.codeStart()[offset]);
        std::ostringstream ignored;
        listInstruction(&fnct, script, script->state(1), ignored, offset);
    }
    // Goes through the opcode numbers, not the text, so a newly added executable opcode fails here
    // until EVERY_OPCODE gets a line for it.
    for (int opcode = 0; opcode < OPCODE_COUNT; ++opcode) {
        if (isExecutable(opcode)) {
            EXPECT_TRUE(seen.count(opcode)) << "no " << opcodeName(opcode) << " in the golden listing";
        }
    }
}

// Lines whose form depends on the operand: assembled and listed again.
TEST_F(Listing, OperandFormsAreWrittenAsTheListingSays) {
    Fixture& context = load(CONTEXT);
    Script* script = context.script("W");
    AssemblyContext assembly{script, script->state(1), "forms", 1};
    struct Row {
        const char* code;
        const char* listed;
    };
    // The offsets reveal operand sizes: load #0 takes one opcode byte and one operand byte, so the
    // next load starts at 0x002. In the fn_invoke row the name x does not survive, because the
    // listing looks the name up by index, and W has one function while the index is 9.
    const Row rows[] = {
        // A target whose name begins with '@' shows its index too.
        {"shift W::Run::@inner(using W::Run)",
         "| 0x000: shift W::Run::@inner/2(using W::Run)[tId=2, pId=1]\n"},
        {"push_t \"a\\nb\"", "| 0x000: push_t \"a\\nb\"\n"},
        {"load #0\nload #-1", "| 0x000: load #0\n| 0x002: load #-1\n"},
        {"send set(n)", "| 0x000: send set(n)\n"},
        {"fn_invoke x #9 (0 cells, retType=void)",
         "| 0x000: fn_invoke <TODO: out of range fnIdx - probably calling to different scrpt> #9 (0 cells, "
         "retType=void)\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(std::string(listCode(assembleCode(row.code, assembly), assembly).c_str()), row.listed)
            << row.code;

    // A bk whose operand ends at 0x40 with a distance of 32 goes back to 0x020.
    eArray<std::uint8_t> code;
    // One-byte nops fill 0x00 to 0x3D, which puts OP_BK at 0x3E and its single operand byte at
    // 0x3F. The distance counts from the end of the instruction: 0x40 - 0x20 = 0x20.
    for (int i = 0; i < 0x3E; ++i)
        code.push(OP_NOP);
    code.push(OP_BK);
    // The distance is stored as a positive number; the opcode itself means backwards, and the
    // listing adds the minus sign.
    Bytecode::writeIndex(code, 32);
    std::string listing = listCode(code, assembly).c_str();
    EXPECT_NE(listing.find("| 0x03E: bk -32 [0x020]\n"), std::string::npos);

    // Without a script the listing shows indices.
    AssemblyContext bare;
    // The assembler accepts the same bare numbers that the listing falls back to, so this form
    // also survives a round trip.
    eArray<std::uint8_t> pushed = assembleCode("push_t 2\nsignal 0()", bare);
    EXPECT_EQ(std::string(listCode(pushed, bare).c_str()), "| 0x000: push_t 2\n| 0x002: signal 0()\n");
}

TEST_F(Listing, HeaderAndCodeDump) {
    Fixture& context = load(CONTEXT);
    Script* script = context.script("W");
    Fnct* f = script->functionForSlot(0);
    std::ostringstream text;
    dumpFnctHeader(f, text, 2);
    dumpFnctCode(f, script, script, text, 4);
    // The last argument of each dump call is an indent in spaces. The header starts at 2 and puts
    // its second line two deeper, at 4, which is where the code is asked to start.
    EXPECT_EQ(text.str(), "  function int f( int )\n    numLocals = 0, index = 7\n    | 0x000: load #-1\n    "
                          "| 0x002: return\n");
}

TEST_F(Listing, OpcodesPastTheTableAreFatal) {
    Fnct fnct;
    // 190 is 0xBE, the form in which the message shows it. No script or state is needed, since the
    // listing stops at the opcode.
    fnct.code.push(190);
    int offset = 0;
    std::ostringstream text;
    EXPECT_EQ(fatalMessage([&] { listInstruction(&fnct, nullptr, nullptr, text, offset); }),
              "unknown op 0xBE");
}

} // namespace
