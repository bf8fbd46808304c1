// The objects that exist only for scripts: TObject (the base; it carries its script type),
// TArray (count elements of plain words, a fixed number of words each), TRefArray (one object
// reference per element) and TStrArray (one text per element). Arrays made by scripts are
// script-owned. The element width is not stored: readers pass the width the element type
// gives. Element access takes a possibly null array and any index: outside 0..count-1 reads
// zeros, null or the empty text and ignores writes (a written object or text is released).
#pragma once

#include "lang/object.h"
#include "script/runtime/code/value_words.h"

class TObject : public eRefCounter {
    E_CLASS(TObject)

    TObject() = default;

    const RuntimeType* type() const noexcept { return _type; }
    void setType(const RuntimeType* type) noexcept { _type = type; }

private:
    const RuntimeType* _type = nullptr;
};

class TArray : public TObject {
    E_CLASS(TArray)

    TArray() = default;
    // count (below 0: 0) elements of width zero words.
    TArray(int count, int width);
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;
    ~TArray() override;

    int count() const noexcept { return _count; }
    ScriptWord* items() noexcept { return _items; }
    // The storage stays.
    void clear() noexcept { _count = 0; }

    bool inRange(int index) const noexcept { return index >= 0 && index < _count; }
    // Whether width words from element index lie inside the storage: a reader that names a
    // wider element than the array was made with stops at its end.
    bool holds(int index, int width) const noexcept {
        return inRange(index) && width > 0 && (std::size_t(index) + 1) * std::size_t(width) <= _words;
    }

protected:
    ScriptWord* _items = nullptr;
    std::int32_t _count = 0;
    std::size_t _words = 0;
};

class TRefArray : public TArray {
    E_CLASS(TRefArray)

    TRefArray() = default;
    explicit TRefArray(int count) : TArray(count, 1) {}
    ~TRefArray() override;
};

class TStrArray : public TArray {
    E_CLASS(TStrArray)

    TStrArray() = default;
    // Every element the empty text (narrow or wide), one count each.
    TStrArray(int count, bool wide);
    ~TStrArray() override;
};

// Element access of the interpreter. `array` may be null or an object that is not a TArray.
namespace ScriptArray {

TArray* asArray(eRefCounter* object) noexcept;
// Copies width words of element index to out (zeros when out of range).
void read(eRefCounter* array, int index, int width, ScriptWord* out) noexcept;
void write(eRefCounter* array, int index, int width, const ScriptWord* in) noexcept;
// The element with one script reference added; null out of range.
ScriptWord readObject(eRefCounter* array, int index) noexcept;
// The element with one count added; the empty text out of range.
ScriptWord readText(eRefCounter* array, int index) noexcept;
// Takes over the word's reference (or count): stored in range, released otherwise.
void writeObject(eRefCounter* array, int index, ScriptWord object) noexcept;
void writeText(eRefCounter* array, int index, ScriptWord text) noexcept;
// Word stride * index + component; 0 / nothing when outside the storage.
ScriptWord readField(eRefCounter* array, int index, int stride, int component) noexcept;
void writeField(eRefCounter* array, int index, int stride, int component, ScriptWord value) noexcept;
// The count of a TArray, 0 for null, 1 for any other object.
int length(eRefCounter* object) noexcept;

} // namespace ScriptArray
