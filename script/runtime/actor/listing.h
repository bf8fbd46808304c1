// The bytecode listing: one text line per instruction of a Fnct's code, and a function's
// header line. A listing Script gives names (pool strings, functions, output signals, model
// nodes); a listing State gives the shift targets. Without them the listing shows indices.
// Colours act only on the console. The assembler (assembler.h) reads these lines back.
#pragma once

#include <ostream>

class Fnct;
class Script;
class State;

// Writes the instruction at offset (no line break) and advances offset past it. An opcode
// of 184 or more is fatal.
void listInstruction(const Fnct* fnct, const Script* script, const State* state, std::ostream& stream,
                     int& offset);
// "function <result> <name>( <params> )"
void dumpFnctHeader(const Fnct* fnct, std::ostream& stream, int indent);
// "numLocals = n, index = k", then one line per instruction, each at indent.
void dumpFnctCode(const Fnct* fnct, const Script* script, const State* state, std::ostream& stream,
                  int indent);
