// The three kinds of value-stack word and how the runtime owns them. A plain word is copied
// freely (a 32-bit value in the low half: floats by their bits, integers sign-extended to 32
// bits); an object word holds an eRefCounter pointer that owns one script reference; a text
// word holds an eString or eWString text block that owns one count. Both text block types
// start with their count and are freed the same way, so text words are owned alike.
#pragma once

#include "lang/object.h"
#include "lang/string.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"

inline eRefCounter* wordObject(ScriptWord word) noexcept {
    return reinterpret_cast<eRefCounter*>(word);
}
inline ScriptWord objectWord(eRefCounter* object) noexcept {
    return reinterpret_cast<ScriptWord>(object);
}
inline eString::Block* wordText(ScriptWord word) noexcept {
    return reinterpret_cast<eString::Block*>(word);
}
inline eWString::Block* wordWideText(ScriptWord word) noexcept {
    return reinterpret_cast<eWString::Block*>(word);
}

inline void textAddRef(ScriptWord word) noexcept {
    ++wordText(word)->count;
}
inline void textRelease(ScriptWord word) noexcept {
    eString::releaseBlock(wordText(word));
}
// The shared empty text of a type (str or wstr), with one count for the word.
inline ScriptWord emptyTextWord(bool wide) noexcept {
    if (wide) {
        eWString::Block* block = eWString::emptyBlock();
        ++block->count;
        return reinterpret_cast<ScriptWord>(block);
    }
    eString::Block* block = eString::emptyBlock();
    ++block->count;
    return reinterpret_cast<ScriptWord>(block);
}
// A word of a string, with one count for the word.
inline ScriptWord textWordOf(const eString& text) noexcept {
    auto* block = const_cast<eString::Block*>(text.block());
    ++block->count;
    return reinterpret_cast<ScriptWord>(block);
}
inline ScriptWord textWordOf(const eWString& text) noexcept {
    auto* block = const_cast<eWString::Block*>(text.block());
    ++block->count;
    return reinterpret_cast<ScriptWord>(block);
}

// Gives up what a word of that kind owns.
inline void releaseWord(WordKind kind, ScriptWord word) noexcept {
    if (kind == WordKind::OBJECT)
        scriptRelease(wordObject(word));
    else if (kind == WordKind::TEXT)
        textRelease(word);
}

// Releases the words of values laid out one after the other from `words`, by their types.
void releaseByTypes(ScriptWord* words, const eArray<const RuntimeType*>& types);
// Writes the default value of the type: the empty text for str and wstr (wstr: the empty wide
// text, never a null word), (0, 0, 0, 1) for quatf, zero words otherwise. Returns its width.
int writeDefault(ScriptWord* words, const RuntimeType* type);
