// The bytecode instruction set: the opcode numbers, the text of every opcode (the table
// _OpcodeDescription: the seven code block names, then opcode n at entry n + 7) and the
// operands each opcode carries. Opcodes 0-183 exist; the table and the layouts are one
// definition, checked at compile time.
//
// An instruction is one opcode byte followed by its operands:
//   index  0-32767 in one byte (below 0x80) or two, high part first: ((b0 & 0x7F) << 8) | b1
//   byte   one unsigned byte
//   word   four bytes, little-endian: a 32-bit integer or an IEEE single
//   shift  a signed byte -127..127, or 0x80 and a signed 16-bit number, low byte first
// Branch distances are index operands counted from the end of the operand.
#pragma once

#include <cstdint>

enum Opcode : std::uint8_t {
    OP_BAD = 0,
    OP_NOP = 1,
    OP_END = 2,
    OP_SHIFT0 = 3,
    OP_SHIFT1 = 4,
    OP_SHIFT2 = 5,
    OP_SHIFT3 = 6,
    OP_I2F = 7,
    OP_I2S = 8,
    OP_I2B = 9,
    OP_F2I = 10,
    OP_T2W = 11,
    OP_INVOKE = 12,
    OP_FN_INVOKE = 13,
    OP_INVOKE_STACK_MEMBER = 14,
    OP_PUSH_ME = 15,
    OP_TOP_LOAD = 16,
    OP_TOP_LOAD_R = 17,
    OP_TOP_LOAD_T = 18,
    OP_TOP_STORE_R = 19,
    OP_TOP_STORE_T = 20,
    OP_TOP_STORE = 21,
    OP_SWAP = 22,
    OP_DUP_R = 23,
    OP_DUP = 24,
    OP_POP_R = 25,
    OP_POP_T = 26,
    OP_POP = 27,
    OP_POP2 = 28,
    OP_POP3 = 29,
    OP_POP4 = 30,
    OP_PUSH_F = 31,
    OP_PUSH_I = 32,
    OP_PUSH_0 = 33,
    OP_PUSH_I1 = 34,
    OP_PUSH_T = 35,
    OP_RETURN = 36,
    OP_STORE_T0 = 37,
    OP_LOAD_R = 38,
    OP_LOAD_T = 39,
    OP_LOAD = 40,
    OP_LOAD2 = 41,
    OP_LOAD3 = 42,
    OP_LOAD4 = 43,
    OP_STORE_R = 44,
    OP_STORE_T = 45,
    OP_STORE = 46,
    OP_STORE2 = 47,
    OP_STORE3 = 48,
    OP_STORE4 = 49,
    OP_GET_FIELD_R = 50,
    OP_GET_FIELD_T = 51,
    OP_GET_FIELD = 52,
    OP_GET_FIELD2 = 53,
    OP_GET_FIELD3 = 54,
    OP_GET_FIELD4 = 55,
    OP_PUT_FIELD_R = 56,
    OP_PUT_FIELD_T = 57,
    OP_PUT_FIELD = 58,
    OP_PUT_FIELD2 = 59,
    OP_PUT_FIELD3 = 60,
    OP_PUT_FIELD4 = 61,
    OP_GET_CLASS_FIELD = 62,
    OP_PUT_CLASS_FIELD4 = 70,
    OP_GET_ARRAY_FIELD = 71,
    OP_GET_ARRAY_R = 72,
    OP_GET_ARRAY_T = 73,
    OP_GET_ARRAY = 74,
    OP_GET_ARRAY2 = 75,
    OP_GET_ARRAY3 = 76,
    OP_GET_ARRAY4 = 77,
    OP_PUT_ARRAY_FIELD = 78,
    OP_PUT_ARRAY_R = 79,
    OP_PUT_ARRAY_T = 80,
    OP_PUT_ARRAY = 81,
    OP_PUT_ARRAY2 = 82,
    OP_PUT_ARRAY3 = 83,
    OP_PUT_ARRAY4 = 84,
    OP_YIELD = 85,
    OP_OWNER = 86,
    OP_SUPER = 87,
    OP_AFTER = 88,
    OP_GET_GADGET = 89,
    OP_GET_GLOBAL_GADGET = 90,
    OP_GET_NODE = 91,
    OP_GET_GLOBAL_NODE = 92,
    OP_GET_SPECIAL = 93,
    OP_GET_OBJ = 94,
    OP_PRINT_I = 95,
    OP_PRINT_T = 96,
    OP_PRINT_W = 97,
    OP_PRINT_F = 98,
    OP_PRINT_Z = 99,
    OP_PRINT_V2 = 100,
    OP_PRINT_V3 = 101,
    OP_PRINT_V4 = 102,
    OP_PRINT_P2 = 103,
    OP_PRINT_P3 = 104,
    OP_PRINT_PL = 105,
    OP_PRINT_LN = 106,
    OP_PRINT_Q = 107,
    OP_PRINT_R = 108,
    OP_PRINT_NL = 109,
    OP_SIGNAL = 110,
    OP_MDL_SHOW = 111,
    OP_MDL_HIDE = 112,
    OP_BF = 113,
    OP_BT = 114,
    OP_B = 115,
    OP_BK = 116,
    OP_FDIV = 117,
    OP_FMUL = 118,
    OP_FREM = 119,
    OP_FADD = 120,
    OP_FSUB = 121,
    OP_FNEG = 122,
    OP_IDIV = 123,
    OP_IMUL = 124,
    OP_IREM = 125,
    OP_IADD = 126,
    OP_ISUB = 127,
    OP_IAND = 128,
    OP_IOR = 129,
    OP_IXOR = 130,
    OP_ISHR = 131,
    OP_ISAR = 132,
    OP_ISAL = 133,
    OP_INEG = 134,
    OP_INOT = 135,
    OP_ZNOT = 136,
    OP_FLT = 137,
    OP_FLE = 138,
    OP_FGT = 139,
    OP_FGE = 140,
    OP_FNE = 141,
    OP_FEQ = 142,
    OP_ILT = 143,
    OP_ILE = 144,
    OP_IGT = 145,
    OP_IGE = 146,
    OP_INE = 147,
    OP_IEQ = 148,
    OP_RNE = 149,
    OP_REQ = 150,
    OP_MUL_Q3 = 151,
    OP_ADD_33 = 152,
    OP_SUB_33 = 153,
    OP_MUL_3F = 154,
    OP_MUL_F3 = 155,
    OP_DOT_33 = 156,
    OP_CAST = 157,
    OP_NEW = 158,
    OP_NEW_ARRAY = 159,
    OP_ARRAY_LENGTH = 160,
    OP_VEC_ACCESS2 = 161,
    OP_VEC_ACCESS3 = 162,
    OP_VEC_ACCESS4 = 163,
    OP_PAD4 = 164,
    OP_PAD7 = 167,
    // The status and send families: the low three bits give the parameter kind.
    OP_STATUS = 168,
    OP_SEND = 176,
    OPCODE_COUNT = 184,
};

// The value of the first status opcode, as the trace checks it.
constexpr int E_OP_STATUS = OP_STATUS;

// Parameter kinds of status and send (the low three bits of the opcode).
enum ParamKind : std::uint8_t {
    PARAM_NONE = 0,
    PARAM_OBJECT = 1,
    PARAM_TEXT = 2,
    PARAM_FLOAT = 3,
    PARAM_FLOAT2 = 4,
    PARAM_FLOAT3 = 5,
};

// What follows an opcode byte.
enum class Operands : std::uint8_t {
    NONE,
    INDEX,
    INDEX_INDEX, // get_array_field, put_array_field: stride, component
    SHIFT0,      // index
    SHIFT1,      // index, shift number
    SHIFT2,      // index, shift number, byte
    SHIFT3,      // index, shift number, byte, byte
    FN_INVOKE,   // slot, argument words, result type byte
    WORD,        // push_f, push_i
    BYTE,        // mdl_show, mdl_hide, vec_access*
    BRANCH,      // after, bf, bt, b, bk: a distance
};

constexpr int CODE_BLOCK_KINDS = 7;
constexpr int OPCODE_DESCRIPTION_COUNT = CODE_BLOCK_KINDS + OPCODE_COUNT;

// The 191 texts: "<enter>" ... "<statecode>", then the opcodes.
extern const char* const _OpcodeDescription[OPCODE_DESCRIPTION_COUNT];

const char* opcodeName(int opcode) noexcept;
Operands operandsOf(int opcode) noexcept;
// False for the opcodes that stop the program when run (0, 62-70, 164-167, 174, 175, 182, 183
// and any number from 184 on).
bool isExecutable(int opcode) noexcept;
