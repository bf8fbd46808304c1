#include "script/runtime/code/fused_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The fused steps read the loads' and stores' operands at fixed places, so a run is fused only
// when those operands take one byte; any other run keeps its plain first opcode.
TEST(FusedCode, RunsAreFusedOnlyWhenTheirLocalOperandsTakeOneByte) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> code;
        int first;
    };
    const Case cases[] = {
        {"narrow add", {OP_LOAD, 0x10, OP_LOAD, 0x11, OP_IADD, OP_STORE, 0x12}, FUSED_LOAD_LOAD_IADD_STORE},
        {"two-byte first load", {OP_LOAD, 0x80, 0x10, OP_LOAD, 0x11, OP_IADD, OP_STORE, 0x12}, OP_LOAD},
        {"two-byte second load", {OP_LOAD, 0x10, OP_LOAD, 0x80, 0x11, OP_ISUB, OP_STORE, 0x12}, OP_LOAD},
        {"two-byte store", {OP_LOAD, 0x10, OP_PUSH_I1, OP_IADD, OP_STORE, 0x80, 0x12}, OP_LOAD},
        {"two-byte load before a comparison",
         {OP_LOAD, 0x10, OP_LOAD, 0x80, 0x11, OP_ILT, OP_BF, 0x01, OP_NOP},
         OP_LOAD},
        {"two-byte load before a return", {OP_LOAD, 0x80, 0x10, OP_RETURN}, OP_LOAD},
        // The branch distance is read as the plain branch reads it.
        {"two-byte branch distance",
         {OP_LOAD, 0x10, OP_LOAD, 0x11, OP_ILT, OP_BF, 0x80, 0x01, OP_NOP},
         FUSED_LOAD_LOAD_ILT_BF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eArray<std::uint8_t> run;
        FusedCode::build(c.code.data(), int(c.code.size()), run);
        ASSERT_EQ(run.count(), int(c.code.size()) + FusedCode::PADDING);
        EXPECT_EQ(run[0], c.first);
        EXPECT_EQ(run[1], c.code[1]);
    }
}

} // namespace
