// The code generator: the last stage of a unit. It walks the checked tree of every code block
// (state blocks, When and handle bodies, functions, constructors) and writes its bytecode
// into the block's Fnct, carrying out conversions and reporting the errors that only show
// while emitting (stage "code generator"). The emitter checks room before every byte: past
// CODE_BUFFER_SIZE bytes compiling stops with a fatal error, never a write past the buffer.
#pragma once

class CompileContext;

inline constexpr int CODE_BUFFER_SIZE = 16384;

void generateCode(CompileContext& context);
