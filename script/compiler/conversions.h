// Conversions between script types: which exist, which need an explicit cast, what each costs
// (overload resolution prefers the cheapest) and which instructions carry them out. The checks
// ask without an emitter; the code generator passes one and receives the instructions as the
// cost is worked out. Main thread only.
#pragma once

#include <cstdint>

struct ScriptType;
struct SyntaxNode;

inline constexpr std::int32_t IMPOSSIBLE_CONVERSION = 0x7FFFFFFF;

// The instructions a conversion may need.
enum class ConversionOp { I2F, T2W, F2I, I2S, I2B, CAST };

class ConversionEmitter {
public:
    virtual ~ConversionEmitter() = default;
    // typeIndex: for CAST the target type's registry position, otherwise -1.
    virtual void emitConversion(ConversionOp op, int typeIndex) = 0;
};

// Cost of converting a value of basic type code from into code to (0 same or free, higher is
// worse, IMPOSSIBLE_CONVERSION none). value may be null; an int literal narrows for free when it
// fits the target.
std::int32_t conversionCost(int from, int to, const SyntaxNode* value, bool explicitCast,
                            ConversionEmitter* emitter);
// Whether a reference or array value converts; a down-cast emits CAST when accepted.
bool isAssignable(ScriptType* from, ScriptType* to, bool explicitCast, ConversionEmitter* emitter);
// 0 or IMPOSSIBLE_CONVERSION for reference and array types, else conversionCost; emits nothing.
std::int32_t argumentCost(ScriptType* from, ScriptType* to, const SyntaxNode* value, bool explicitCast);
// True when the conversion exists; always true from the error type.
bool convert(ScriptType* from, ScriptType* to, const SyntaxNode* value, bool explicitCast,
             ConversionEmitter* emitter);
// convert, reporting a failure at value: "can't %s from '%s' to '%s' (%s).", and the hint when an
// explicit cast would have converted.
bool convertChecked(ScriptType* from, ScriptType* to, const SyntaxNode* value, const char* context,
                    bool explicitCast, ConversionEmitter* emitter);
