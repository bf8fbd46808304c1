/*
 * Prepares a script function for running and describes it as text. makeRunForm turns the code and
 * the parameter and local types into the run form, with sizes counted in words, while displayName
 * and describe build the readable names.
 */
#include "script/runtime/fnct.h"

#include "script/runtime/fused_code.h"
#include "script/runtime/opcodes.h"
#include "script/runtime/script.h"

namespace {

// A null type reads as void, and a code outside the name table gives the error type's name.
const char* codeName(const RuntimeType* type) {
    int code = type ? type->code : int(ST_VOID);
    return code >= 0 && code < SCRIPT_TYPE_COUNT ? scriptTypeNames[code] : scriptTypeNames[ST_ERROR];
}

} // namespace

Fnct::~Fnct() {
    if (countsSlotKinds)
        noteFunctionSlotKinds(this, -1);
}

void Fnct::makeRunForm() const {
    FusedCode::build(code.items(), code.count(), _runForm.code);
    _runForm.paramWords = paramWords();
    _runForm.localWords = localWordCount();
    _runForm.resultWidth = typeWidth(resultType);
    _runForm.countedParams = false;
    for (const RuntimeType* type : params)
        _runForm.countedParams |= wordKindOf(type) != WordKind::PLAIN;
    // With no locals, countedLocals stays false and zeroLocals stays true; a single ST_STR or
    // ST_WSTR local turns zeroLocals off for the whole function.
    _runForm.countedLocals = false;
    _runForm.zeroLocals = true;
    for (const RuntimeType* type : locals) {
        _runForm.countedLocals |= wordKindOf(type) != WordKind::PLAIN;
        _runForm.zeroLocals &= type->code != ST_STR && type->code != ST_WSTR;
    }
    // Records the code pointer and the three counts that this form was built from.
    _formCode = code.items();
    _formSizes[0] = code.count();
    _formSizes[1] = params.count();
    _formSizes[2] = locals.count();
}

eString Fnct::displayName() const {
    return kind < FIRST_SLOT_KIND ? eString(_OpcodeDescription[kind]) : name;
}

eString Fnct::describe() const {
    eString text = eString(codeName(resultType)) + " " + name;
    if (params.isEmpty())
        return text + "()";
    text += "( ";
    for (int i = 0; i < params.count(); ++i) {
        if (i > 0)
            text += ", ";
        text += codeName(params[i]);
    }
    return text + " )";
}

int Fnct::paramWords() const noexcept {
    int words = 0;
    for (const RuntimeType* type : params)
        words += typeWidth(type);
    return words;
}

int Fnct::localWordCount() const noexcept {
    int words = 0;
    for (const RuntimeType* type : locals)
        words += typeWidth(type);
    return words;
}
