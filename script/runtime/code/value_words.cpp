/*
 * Walks values laid out back to back by their script types, releasing what each owns, and writes
 * the default value of a single type.
 */
#include "script/runtime/code/value_words.h"

void releaseByTypes(ScriptWord* words, const eArray<const RuntimeType*>& types) {
    for (const RuntimeType* type : types) {
        WordKind kind = wordKindOf(type);
        if (kind != WordKind::PLAIN)
            releaseWord(kind, *words);
        // Plain values are stepped over too, or the next type would be matched with the wrong
        // word.
        words += typeWidth(type);
    }
}

int writeDefault(ScriptWord* words, const RuntimeType* type) {
    int width = typeWidth(type);
    // A null type counts as void: width 0, nothing written.
    switch (type ? type->code : int(ST_VOID)) {
    case ST_STR:
        words[0] = emptyTextWord(false);
        break;
    case ST_WSTR:
        words[0] = emptyTextWord(true);
        break;
    case ST_QUATF:
        words[0] = words[1] = words[2] = 0;
        words[3] = floatWord(1.0f);
        break;
    default:
        for (int i = 0; i < width; ++i)
            words[i] = 0;
        break;
    }
    return width;
}
