/*
 * Turns a cell number into a typed value: cellWord() finds the field record, checks it and hands
 * back the raw word with its type code, and the readers accept only the codes they can interpret.
 */
#include "gadgets/ai/script_cells.h"

#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/script_type.h"

#include <cmath>

namespace {

// The word of cell n with its type code, or false when the actor has no such cell.
bool cellWord(const Actor* actor, int cell, ScriptWord& word, int& code) {
    if (!actor || cell < 0)
        return false;
    const Script* script = actor->script();
    if (!script || cell >= script->fieldCount())
        return false;
    const FieldRecord& field = script->field(cell);
    // The offset counts words and is checked against this actor's own storage before anything is
    // read.
    if (!field.type || field.offset >= actor->fieldWordCount())
        return false;
    word = actor->fieldWords()[field.offset];
    code = field.type->code;
    return true;
}

} // namespace

float scriptCellFloat(const Actor* actor, int cell) {
    ScriptWord word = 0;
    int code = 0;
    if (!cellWord(actor, cell, word, code) || code != ST_FLOAT)
        return 0.0f;
    const float value = wordFloat(word);
    // A NaN or infinity would spread through later distance sums, so it reads as 0.
    return std::isfinite(value) ? value : 0.0f;
}

bool scriptCellBool(const Actor* actor, int cell) {
    ScriptWord word = 0;
    int code = 0;
    if (!cellWord(actor, cell, word, code))
        return false;
    switch (code) {
    case ST_BOOL:
    case ST_BYTE:
    case ST_SHORT:
    case ST_INT:
        return wordInt(word) != 0;
    default:
        return false;
    }
}

float scriptCellRadius(const Actor* actor) {
    const float r = scriptCellFloat(actor, CELL_RADIUS);
    // A NaN would fail this comparison as well, giving 0.
    return r > 0.0f ? r : 0.0f;
}
