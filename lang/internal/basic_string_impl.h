// The operations eString and eWString share, compiled once per width by string.cpp and
// wstring.cpp (which instantiate eBasicString explicitly).
#pragma once

#include "lang/internal/text_block.h"
#include "lang/string.h"

// Copies exactly n characters without looking for a terminator, so text must have n readable ones.
template <typename Char, class Derived>
eBasicString<Char, Derived>::eBasicString(const Char* text, int n)
    : _block(TextBlock::fromText(text, n, emptyBlock())) {}

template <typename Char, class Derived>
eBasicString<Char, Derived>::eBasicString(const Char* text)
    : _block(TextBlock::fromText(text, TextBlock::measure(text), emptyBlock())) {}

template <typename Char, class Derived>
eBasicString<Char, Derived>::eBasicString(Char c, int n) : _block(emptyBlock()) {
    if (n <= 0) {
        // The initialiser took the empty block without counting it. Only this path keeps that
        // block, so the holder is counted here; below, the pointer is simply replaced.
        ++_block->count;
        return;
    }
    _block = TextBlock::allocate<Char>(n + 1);
    Char* text = _block->text();
    for (int i = 0; i < n; ++i)
        text[i] = c;
    text[n] = 0;
    _block->length = n;
}

template <typename Char, class Derived>
Derived& eBasicString<Char, Derived>::operator=(const Char* text) {
    // The copy is made before the old block goes, so text may point into it.
    Block* fresh = TextBlock::fromText(text, TextBlock::measure(text), emptyBlock());
    // The test sees the count before the decrement: 1 means this string was the last holder.
    // fromText has already counted the new block, even when it is the empty one.
    if (_block->count-- == 1)
        freeBlock(_block);
    _block = fresh;
    return self();
}

template <typename Char, class Derived>
void eBasicString<Char, Derived>::clear() noexcept {
    Block* empty = emptyBlock();
    // Raised before the old count drops, so clearing an already empty string goes, say, from 1 to
    // 2 and back to 1, and the static block does not reach freeBlock.
    ++empty->count;
    if (_block->count-- == 1)
        freeBlock(_block);
    _block = empty;
}

template <typename Char, class Derived>
void eBasicString<Char, Derived>::freeBlock(Block* block) noexcept {
    TextBlock::release(block);
}

template <typename Char, class Derived>
void eBasicString<Char, Derived>::reserveExtra(int n) {
    TextBlock::reserveExtra(_block, n, emptyBlock());
}

template <typename Char, class Derived>
Derived& eBasicString<Char, Derived>::operator+=(const Derived& other) {
    // Holding the source block keeps its text alive when other is, or shares with, this string.
    Derived source(other);
    // Appending "ab" to itself: the block has two holders, so append moves this string to a copy
    // with capacity 2 + 2 + 1 = 5 and reads the source from the old block.
    TextBlock::append(_block, source.c_str(), source.length(), emptyBlock());
    return self();
}

template <typename Char, class Derived>
Derived& eBasicString<Char, Derived>::operator+=(const Char* text) {
    int n = TextBlock::measure(text);
    // Growing frees an unshared old block before the new characters are copied, so text inside it
    // is copied first. With "abc" in a block of 4, appending its own tail "bc" has to grow, and
    // text would dangle.
    if (n > 0 && TextBlock::pointsInto(_block, text)) {
        Derived copy(text, n);
        TextBlock::append(_block, copy.c_str(), n, emptyBlock());
    } else {
        TextBlock::append(_block, text, n, emptyBlock());
    }
    return self();
}

template <typename Char, class Derived>
Derived& eBasicString<Char, Derived>::operator+=(Char c) {
    TextBlock::append(_block, &c, 1, emptyBlock());
    return self();
}

template <typename Char, class Derived>
Derived eBasicString<Char, Derived>::operator+(const Derived& other) const {
    Derived result(self());
    result += other;
    return result;
}

template <typename Char, class Derived>
Derived eBasicString<Char, Derived>::operator+(const Char* text) const {
    Derived result(self());
    result += text;
    return result;
}

template <typename Char, class Derived>
Derived eBasicString<Char, Derived>::operator+(Char c) const {
    Derived result(self());
    result += c;
    return result;
}

// start may equal the length. c is tested before the terminator, so searching for 0 finds the
// terminator's index rather than -1.
template <typename Char, class Derived>
int eBasicString<Char, Derived>::find(Char c, int start) const {
    return TextBlock::find(_block, c, start);
}

template <typename Char, class Derived>
int eBasicString<Char, Derived>::find(Derived sub) const {
    return TextBlock::find(c_str(), sub.c_str());
}

template <typename Char, class Derived>
Derived eBasicString<Char, Derived>::left(int n) const {
    if (n > length())
        n = length();
    return Derived(c_str(), n);
}

template <typename Char, class Derived>
Derived eBasicString<Char, Derived>::mid(int start, int n) const {
    // As unsigned, a negative start becomes huge, so one comparison rejects it along with a start
    // at or past the end.
    if (static_cast<unsigned>(start) >= static_cast<unsigned>(length()))
        return Derived();
    // Subtracting avoids the overflow that start + n could have: "abcdef" with start 4 and a huge
    // n gives 2, hence "ef".
    if (n > length() - start)
        n = length() - start;
    return Derived(c_str() + start, n);
}

template <typename Char, class Derived>
Derived eBasicString<Char, Derived>::right(int n) const {
    // Unlike left, asking for too much gives the empty string, not the whole: "abc" with n = 5
    // gives "".
    if (static_cast<unsigned>(n) > static_cast<unsigned>(length()))
        return Derived();
    return Derived(c_str() + length() - n, n);
}

template <typename Char, class Derived>
bool eBasicString<Char, Derived>::startsWith(const Char* prefix) const {
    return TextBlock::equalPrefix(c_str(), prefix, TextBlock::measure(prefix));
}

template <typename Char, class Derived>
bool eBasicString<Char, Derived>::startsWith(const Derived& prefix) const {
    return TextBlock::equalPrefix(c_str(), prefix.c_str(), prefix.length());
}

template <typename Char, class Derived>
Derived& eBasicString<Char, Derived>::toLower() {
    // Detaches from other holders before the in-place write, which is why the text pointer is
    // fetched afterwards. The empty block may stay, but its length 0 keeps the loop from writing.
    reserveExtra(0);
    Char* text = _block->text();
    for (int i = 0; i < _block->length; ++i)
        text[i] = TextBlock::asciiLower(text[i]);
    return self();
}

template <typename Char, class Derived>
Derived& eBasicString<Char, Derived>::toUpper() {
    reserveExtra(0);
    Char* text = _block->text();
    for (int i = 0; i < _block->length; ++i)
        text[i] = TextBlock::asciiUpper(text[i]);
    return self();
}

template <typename Char, class Derived>
int eBasicString<Char, Derived>::replace(Char from, Char to) {
    // 0 here even when the character occurs: nothing changes, and a shared block stays shared.
    if (from == to)
        return 0;
    reserveExtra(0);
    int replaced = 0;
    Char* text = _block->text();
    for (int i = 0; i < _block->length; ++i) {
        if (text[i] == from) {
            text[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

template <typename Char, class Derived>
bool eBasicString<Char, Derived>::operator==(const Char* text) const noexcept {
    return TextBlock::equalTexts(c_str(), text);
}

template <typename Char, class Derived>
bool eBasicString<Char, Derived>::operator==(const eBasicString& other) const noexcept {
    return TextBlock::equalTexts(_block, other._block);
}
