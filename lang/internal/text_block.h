// The copy-on-write steps shared by eString and eWString. A block pointer is never null;
// `empty` is the type's static empty block, which is never written and never freed.
#pragma once

#include "lang/string.h"

#include <cstring>
#include <new>

namespace TextBlock {

template <typename Char>
int measure(const Char* text) {
    const Char* end = text;
    while (*end)
        ++end;
    return static_cast<int>(end - text);
}

// A fresh block with count 1, length 0 and an empty text.
template <typename Char>
eTextBlock<Char>* allocate(int capacity) {
    auto* block = static_cast<eTextBlock<Char>*>(
        ::operator new(sizeof(eTextBlock<Char>) + static_cast<size_t>(capacity) * sizeof(Char)));
    block->count = 1;
    block->length = 0;
    block->capacity = capacity;
    block->text()[0] = 0;
    ++eTextBlock_LiveCount;
    return block;
}

template <typename Char>
void release(eTextBlock<Char>* block) noexcept {
    --eTextBlock_LiveCount;
    ::operator delete(block);
}

// The first n characters of text in a new block, or the empty block (count raised) for n <= 0.
template <typename Char>
eTextBlock<Char>* fromText(const Char* text, int n, eTextBlock<Char>* empty) {
    if (n <= 0) {
        ++empty->count;
        return empty;
    }
    eTextBlock<Char>* block = allocate<Char>(n + 1);
    std::memcpy(block->text(), text, static_cast<size_t>(n) * sizeof(Char));
    block->text()[n] = 0;
    block->length = n;
    return block;
}

template <typename Char>
eTextBlock<Char>* copyWithRoom(const eTextBlock<Char>* source, int extra) {
    eTextBlock<Char>* block = allocate<Char>(source->length + extra + 1);
    std::memcpy(block->text(), source->text(), static_cast<size_t>(source->length + 1) * sizeof(Char));
    block->length = source->length;
    return block;
}

// The copy-on-write step before every write: afterwards the block is the holder's own with room
// for n more characters, except that the empty block stays when nothing will be written.
template <typename Char>
void reserveExtra(eTextBlock<Char>*& block, int n, eTextBlock<Char>* empty) {
    if (n < 0)
        n = 0;
    if (block == empty) {
        if (n > 0) {
            --empty->count;
            block = allocate<Char>(n + 1);
        }
    } else if (block->count < 2) {
        if (block->length + n < block->capacity)
            return;
        eTextBlock<Char>* grown = copyWithRoom(block, n);
        release(block);
        block = grown;
    } else {
        --block->count;
        block = copyWithRoom(block, n);
    }
}

// Appends n characters; text must not point into the block (the caller copies such text first).
template <typename Char>
void append(eTextBlock<Char>*& block, const Char* text, int n, eTextBlock<Char>* empty) {
    reserveExtra(block, n, empty);
    if (n <= 0)
        return;
    Char* end = block->text() + block->length;
    std::memcpy(end, text, static_cast<size_t>(n) * sizeof(Char));
    end[n] = 0;
    block->length += n;
}

template <typename Char>
bool pointsInto(const eTextBlock<Char>* block, const Char* text) {
    auto address = reinterpret_cast<uintptr_t>(text);
    auto begin = reinterpret_cast<uintptr_t>(block->text());
    return address >= begin && address < begin + static_cast<uintptr_t>(block->capacity) * sizeof(Char);
}

template <typename Char>
int find(const eTextBlock<Char>* block, Char c, int start) {
    if (start < 0 || start > block->length)
        return -1;
    for (const Char* p = block->text() + start;; ++p) {
        if (*p == c)
            return static_cast<int>(p - block->text());
        if (*p == 0)
            return -1;
    }
}

template <typename Char>
int find(const Char* text, const Char* sub) {
    if (*sub == 0)
        return 0;
    for (const Char* p = text; *p; ++p) {
        const Char* a = p;
        const Char* b = sub;
        while (*b && *a == *b) {
            ++a;
            ++b;
        }
        if (*b == 0)
            return static_cast<int>(p - text);
    }
    return -1;
}

// Compares at most n characters as unsigned values, stopping at a terminator of either text.
template <typename Char>
bool equalPrefix(const Char* text, const Char* prefix, int n) {
    for (int i = 0; i < n; ++i) {
        if (text[i] != prefix[i])
            return false;
        if (text[i] == 0)
            return true;
    }
    return true;
}

template <typename Char>
Char asciiLower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <typename Char>
Char asciiUpper(Char c) {
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - ('a' - 'A')) : c;
}

template <typename Char>
bool equalTexts(const eTextBlock<Char>* a, const eTextBlock<Char>* b) {
    if (a->length != b->length)
        return false;
    const Char* p = a->text();
    const Char* q = b->text();
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return *p == *q;
}

template <typename Char>
bool equalTexts(const Char* p, const Char* q) {
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return *p == *q;
}

} // namespace TextBlock
