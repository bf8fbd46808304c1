/*
 * Decides whether one script type converts into another and at what cost, and hands the needed
 * instructions to an emitter if there is one. Basic types go through conversionCost, references
 * and arrays through isAssignable; argumentCost and convert pick between the two, and
 * convertChecked adds the error messages. Without an emitter the same code is a pure question, so
 * overload resolution and code generation cannot disagree.
 */
#include "script/compiler/conversions.h"

#include "lang/object.h"
#include "lang/type_info.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"

namespace {

// The node's own type code must be int, so a float literal does not qualify even after its
// conversion to int has been chosen.
bool isIntLiteralIn(const SyntaxNode* value, std::int32_t low, std::int32_t high) {
    return value && value->kind == NodeKind::LITERAL && value->typeCode() == ST_INT &&
           value->value.i >= low && value->value.i <= high;
}

// The groups whose members convert into each other explicitly.
int vectorGroup(int code) {
    switch (code) {
    case ST_VEC2F:
    case ST_PT2F:
        return 1;
    case ST_VEC3F:
    case ST_PT3F:
    case ST_LINEF:
        return 2;
    case ST_VEC4F:
    case ST_PLANEF:
    case ST_QUATF:
        return 3;
    default:
        return 0;
    }
}

// These pairs are free in both directions without a cast. Other members of a vector group, such as
// a plane and a quaternion, need an explicit one.
bool isImplicitPointPair(int from, int to) {
    return (from == ST_VEC2F && to == ST_PT2F) || (from == ST_PT2F && to == ST_VEC2F) ||
           (from == ST_VEC3F && to == ST_PT3F) || (from == ST_PT3F && to == ST_VEC3F);
}

void emit(ConversionEmitter* emitter, ConversionOp op, int typeIndex = -1) {
    if (emitter)
        emitter->emitConversion(op, typeIndex);
}

bool isReferenceOrArray(const ScriptType* type) {
    return type && (type->code == ST_REF || type->code == ST_ARRAY);
}

// The null test matters: a type without a class must not match a name for which the lookup yields
// nothing.
bool isClassNamed(const ScriptType* type, const char* name) {
    return type->typeInfo && type->typeInfo == TypeInfo::getTypeInfoByName(name);
}

const eTypeInfo* actorClass() {
    ScriptType* actor = basicType(ST_ACTOR);
    return actor ? actor->typeInfo : nullptr;
}

// Without the type services only identity can be established, so a base script is then not
// recognised.
bool scriptInherits(const Script* script, const Script* base) {
    if (script == base)
        return true;
    ScriptTypeServices* services = scriptTypeServices();
    return services && services->scriptInherits(script, base);
}

bool castTo(ScriptType* to, ConversionEmitter* emitter) {
    emit(emitter, ConversionOp::CAST, registryIndex(to));
    return true;
}

} // namespace

// Costs add up along the way. An explicit float to byte emits F2I (cost 1), goes on as int and
// emits I2B, giving 2. A bool to int costs 1 but a byte to int 0, so an overload taking int fits a
// byte better. The order of the tests matters, because the free cases must return before any
// instruction is emitted.
std::int32_t conversionCost(int from, int to, const SyntaxNode* value, bool explicitCast,
                            ConversionEmitter* emitter) {
    if (from == to)
        return 0;
    if (isImplicitPointPair(from, to))
        return 0;
    if (explicitCast && vectorGroup(from) != 0 && vectorGroup(from) == vectorGroup(to))
        return 1;
    if (to == ST_FLOAT) {
        if (from == ST_BOOL || from == ST_BYTE || from == ST_SHORT || from == ST_INT) {
            emit(emitter, ConversionOp::I2F);
            return 1;
        }
        return IMPOSSIBLE_CONVERSION;
    }
    if (to == ST_WSTR) {
        if (explicitCast && from == ST_STR) {
            emit(emitter, ConversionOp::T2W);
            return 0;
        }
        return IMPOSSIBLE_CONVERSION;
    }
    std::int32_t cost = 0;
    if (from == ST_FLOAT) {
        if (!explicitCast)
            return IMPOSSIBLE_CONVERSION;
        emit(emitter, ConversionOp::F2I);
        cost += 1;
        // From here the value is treated as the int that F2I leaves behind.
        from = ST_INT;
    }
    switch (to) {
    case ST_INT:
        if (from == ST_BYTE || from == ST_SHORT || from == ST_INT)
            return cost;
        if (from == ST_BOOL)
            return cost + 1;
        return IMPOSSIBLE_CONVERSION;
    case ST_SHORT:
        // The literal test precedes the cast test, so a fitting literal needs neither cast nor
        // instruction: 200 goes into a short for free, but into a byte only by an explicit cast
        // with I2S's counterpart I2B.
        if (isIntLiteralIn(value, -32768, 32767))
            return cost;
        if (explicitCast && from == ST_INT) {
            emit(emitter, ConversionOp::I2S);
            return cost + 1;
        }
        if (from == ST_SHORT || from == ST_BYTE || from == ST_BOOL)
            return cost;
        return IMPOSSIBLE_CONVERSION;
    case ST_BYTE:
        if (isIntLiteralIn(value, -128, 127))
            return cost;
        if (explicitCast && (from == ST_INT || from == ST_SHORT)) {
            emit(emitter, ConversionOp::I2B);
            return cost + 1;
        }
        if (from == ST_BYTE || from == ST_BOOL)
            return cost;
        return IMPOSSIBLE_CONVERSION;
    default:
        return IMPOSSIBLE_CONVERSION;
    }
}

bool isAssignable(ScriptType* from, ScriptType* to, bool explicitCast, ConversionEmitter* emitter) {
    if (!from || !to)
        return false;
    if (from == nullType() && to->code == ST_ARRAY)
        return true;
    // Arrays do not convert by element; both sides must be the very same type object.
    if (from->code == ST_ARRAY && to->code == ST_ARRAY)
        return from == to;
    // An array passes as a native object: references and nested arrays as TRefArray, strings as
    // TStrArray, and any element type as the common base eRefCounter.
    if (from->code == ST_ARRAY && to->code == ST_REF) {
        const ScriptType* element = from->elementType;
        int elementCode = element ? element->code : static_cast<int>(ST_ERROR);
        if ((elementCode == ST_REF || elementCode == ST_ARRAY) && isClassNamed(to, "TRefArray"))
            return true;
        if ((elementCode == ST_STR || elementCode == ST_WSTR) && isClassNamed(to, "TStrArray"))
            return true;
        return to->typeInfo == &eRefCounter::typeInfo;
    }
    if (from->code != ST_REF || to->code != ST_REF)
        return false;
    // Both types must be resolved before their class or script is read below.
    resolveType(from);
    resolveType(to);
    if (from == nullType())
        return true;
    if (!from->typeInfo || !to->typeInfo)
        return false;
    // The native class fits. A target without a script accepts that as a plain up-cast; one with a
    // script also needs the script inheritance, or an explicit down-cast from a base script or
    // from the native actor class.
    if (from->typeInfo->isDerivedFrom(to->typeInfo)) {
        if (!to->script)
            return true;
        if (from->script) {
            if (scriptInherits(from->script, to->script))
                return true;
            if (explicitCast && scriptInherits(to->script, from->script))
                return castTo(to, emitter);
            return false;
        }
        if (explicitCast && from->typeInfo == actorClass())
            return castTo(to, emitter);
        return false;
    }
    if (explicitCast && to->typeInfo->isDerivedFrom(from->typeInfo))
        return castTo(to, emitter);
    return false;
}

// References and arrays have no grades, just possible or not. A missing type counts as the error
// type.
std::int32_t argumentCost(ScriptType* from, ScriptType* to, const SyntaxNode* value, bool explicitCast) {
    if (isReferenceOrArray(from) || isReferenceOrArray(to))
        return isAssignable(from, to, explicitCast, nullptr) ? 0 : IMPOSSIBLE_CONVERSION;
    return conversionCost(from ? from->code : static_cast<int>(ST_ERROR),
                          to ? to->code : static_cast<int>(ST_ERROR), value, explicitCast, nullptr);
}

bool convert(ScriptType* from, ScriptType* to, const SyntaxNode* value, bool explicitCast,
             ConversionEmitter* emitter) {
    // The error behind an error type was found earlier, so accepting it here avoids follow-on
    // messages.
    if (from && from->code == ST_ERROR)
        return true;
    if (isReferenceOrArray(from) || isReferenceOrArray(to))
        return isAssignable(from, to, explicitCast, emitter);
    return conversionCost(from ? from->code : static_cast<int>(ST_ERROR),
                          to ? to->code : static_cast<int>(ST_ERROR), value, explicitCast,
                          emitter) != IMPOSSIBLE_CONVERSION;
}

bool convertChecked(ScriptType* from, ScriptType* to, const SyntaxNode* value, const char* context,
                    bool explicitCast, ConversionEmitter* emitter) {
    if (convert(from, to, value, explicitCast, emitter))
        return true;
    reportNodeError(value, "can't %s from '%s' to '%s' (%s).", explicitCast ? "cast" : "[auto]convert",
                    describeType(from).c_str(), describeType(to).c_str(), context);
    // A second try as an explicit cast, without the emitter: it only decides about the hint and
    // must not produce instructions.
    if (!explicitCast && convert(from, to, value, true, nullptr))
        reportNodeError(value, " -- this conversion is possible, but requires explicit cast.");
    return false;
}
