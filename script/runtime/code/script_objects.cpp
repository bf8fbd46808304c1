/*
 * Implements the script arrays as one flat block of words and the element access the interpreter
 * uses on it. Reads and writes go through a kind check and a bounds check before they touch the
 * block, and a failed check gives a default or drops the write. Plain access copies bits and
 * leaves counts alone; the object and text variants move one reference or count together with the
 * word. The derived destructors give up what the elements own, then the base frees the block.
 */
#include "script/runtime/code/script_objects.h"

#include "lang/registration.h"

#include <cstring>

E_TABLE_CLASS_RECORD(TObject, eRefCounter, eCreate<TObject>, noMsgHandler);
E_TABLE_CLASS_RECORD(TArray, TObject, eCreate<TArray>, noMsgHandler);
E_TABLE_CLASS_RECORD(TRefArray, TArray, eCreate<TRefArray>, noMsgHandler);
E_TABLE_CLASS_RECORD(TStrArray, TArray, eCreate<TStrArray>, noMsgHandler);

// The block starts as zero words: 3 elements of width 2 give _words = 6. With no words _items
// stays null, and holds then refuses every index.
TArray::TArray(int count, int width) {
    _count = count < 0 ? 0 : count;
    _words = std::size_t(_count) * std::size_t(width < 0 ? 0 : width);
    if (_words > 0)
        _items = new ScriptWord[_words]();
}

TArray::~TArray() {
    delete[] _items;
}

TRefArray::~TRefArray() {
    for (int i = 0; i < _count; ++i)
        scriptRelease(wordObject(_items[i]));
    // The references are given up, so a count of 0 makes the bounds check fail until the base
    // destructor frees the block.
    clear();
}

TStrArray::TStrArray(int count, bool wide) : TArray(count, 1) {
    // Zero words will not do here: textAddRef counts through the word, so each slot needs a real
    // text block.
    for (int i = 0; i < _count; ++i)
        _items[i] = emptyTextWord(wide);
}

TStrArray::~TStrArray() {
    for (int i = 0; i < _count; ++i)
        textRelease(_items[i]);
    clear();
}

namespace ScriptArray {

TArray* asArray(eRefCounter* object) noexcept {
    return object && object->isKindOf(&TArray::typeInfo) ? static_cast<TArray*>(object) : nullptr;
}

namespace {

// The element's words, null when out of range.
ScriptWord* element(eRefCounter* object, int index, int width) noexcept {
    TArray* array = asArray(object);
    // With 4 elements of width 2 there are 8 words. Asked for width 3, index 1 ends at word 6 and
    // passes; index 2 would end at word 9 and gives null.
    if (!array || !array->holds(index, width))
        return nullptr;
    return array->items() + std::size_t(index) * std::size_t(width);
}

} // namespace

void read(eRefCounter* array, int index, int width, ScriptWord* out) noexcept {
    if (ScriptWord* words = element(array, index, width))
        std::memcpy(out, words, sizeof(ScriptWord) * std::size_t(width));
    else
        std::memset(out, 0, sizeof(ScriptWord) * std::size_t(width));
}

// Overwrites without releasing the old words, so object and text elements must go through
// writeObject and writeText.
void write(eRefCounter* array, int index, int width, const ScriptWord* in) noexcept {
    if (ScriptWord* words = element(array, index, width))
        std::memcpy(words, in, sizeof(ScriptWord) * std::size_t(width));
}

ScriptWord readObject(eRefCounter* array, int index) noexcept {
    ScriptWord* word = element(array, index, 1);
    if (!word)
        return 0;
    // The caller's word owns this reference, apart from the one the array keeps.
    scriptAddRef(wordObject(*word));
    return *word;
}

ScriptWord readText(eRefCounter* array, int index) noexcept {
    TArray* typed = asArray(array);
    ScriptWord* word = element(array, index, 1);
    if (!word) {
        // Wide only when the array carries a type whose element is wstr; a null array or one
        // without a type gives the narrow text.
        bool wide = typed && typed->type() && typed->type()->elementType &&
                    typed->type()->elementType->code == ST_WSTR;
        return emptyTextWord(wide);
    }
    textAddRef(*word);
    return *word;
}

void writeObject(eRefCounter* array, int index, ScriptWord object) noexcept {
    ScriptWord* word = element(array, index, 1);
    if (!word) {
        scriptRelease(wordObject(object));
        return;
    }
    // The slot gets its new word before the old one is released, so whatever the release sets off
    // finds no dead reference in the array.
    ScriptWord old = *word;
    *word = object;
    scriptRelease(wordObject(old));
}

void writeText(eRefCounter* array, int index, ScriptWord text) noexcept {
    ScriptWord* word = element(array, index, 1);
    if (!word) {
        textRelease(text);
        return;
    }
    ScriptWord old = *word;
    *word = text;
    textRelease(old);
}

ScriptWord readField(eRefCounter* array, int index, int stride, int component) noexcept {
    TArray* typed = asArray(array);
    if (!typed || !typed->holds(index, stride) || component < 0 || component >= stride)
        return 0;
    // With stride 3, element 2 and component 1 this is word 7. No count is added.
    return typed->items()[std::size_t(index) * std::size_t(stride) + std::size_t(component)];
}

void writeField(eRefCounter* array, int index, int stride, int component, ScriptWord value) noexcept {
    TArray* typed = asArray(array);
    if (!typed || !typed->holds(index, stride) || component < 0 || component >= stride)
        return;
    typed->items()[std::size_t(index) * std::size_t(stride) + std::size_t(component)] = value;
}

int length(eRefCounter* object) noexcept {
    if (!object)
        return 0;
    TArray* array = asArray(object);
    return array ? array->count() : 1;
}

} // namespace ScriptArray
