#include "lang/string.h"

#include "lang/internal/text_block.h"

#include <cstdio>
#include <cstring>
#include <ostream>

constinit eEmptyTextBlock<char> theEmptyStringBlock = {{1, 0, 1}, {0, 0}};
std::int32_t eTextBlock_LiveCount = 0;

eString::eString(const char* text, int n) : _block(TextBlock::fromText(text, n, emptyBlock())) {}

eString::eString(const char* text)
    : _block(TextBlock::fromText(text, TextBlock::measure(text), emptyBlock())) {}

eString::eString(int value) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%i", value);
    _block = TextBlock::fromText(digits, n, emptyBlock());
}

eString::eString(char c, int n) : _block(emptyBlock()) {
    if (n <= 0) {
        ++_block->count;
        return;
    }
    _block = TextBlock::allocate<char>(n + 1);
    std::memset(_block->text(), c, static_cast<size_t>(n));
    _block->text()[n] = 0;
    _block->length = n;
}

eString& eString::operator=(const char* text) {
    // The copy is made before the old block goes, so text may point into it.
    Block* fresh = TextBlock::fromText(text, TextBlock::measure(text), emptyBlock());
    if (_block->count-- == 1)
        freeBlock(_block);
    _block = fresh;
    return *this;
}

void eString::clear() noexcept {
    Block* empty = emptyBlock();
    ++empty->count;
    if (_block->count-- == 1)
        freeBlock(_block);
    _block = empty;
}

void eString::freeBlock(Block* block) noexcept {
    TextBlock::release(block);
}

void eString::reserveExtra(int n) {
    TextBlock::reserveExtra(_block, n, emptyBlock());
}

eString& eString::operator+=(const eString& other) {
    // Holding the source block keeps its text alive when other is, or shares with, this string.
    eString source(other);
    TextBlock::append(_block, source.c_str(), source.length(), emptyBlock());
    return *this;
}

eString& eString::operator+=(const char* text) {
    int n = TextBlock::measure(text);
    if (n > 0 && TextBlock::pointsInto(_block, text)) {
        eString copy(text, n);
        TextBlock::append(_block, copy.c_str(), n, emptyBlock());
    } else {
        TextBlock::append(_block, text, n, emptyBlock());
    }
    return *this;
}

eString& eString::operator+=(char c) {
    TextBlock::append(_block, &c, 1, emptyBlock());
    return *this;
}

eString eString::operator+(const eString& other) const {
    eString result(*this);
    result += other;
    return result;
}

eString eString::operator+(const char* text) const {
    eString result(*this);
    result += text;
    return result;
}

eString eString::operator+(char c) const {
    eString result(*this);
    result += c;
    return result;
}

eString operator+(const char* text, const eString& string) {
    eString result(text);
    result += string;
    return result;
}

eString operator+(char c, const eString& string) {
    eString result(c, 1);
    result += string;
    return result;
}

int eString::find(char c, int start) const {
    return TextBlock::find(_block, c, start);
}

int eString::findLast(char c, int start) const {
    if (start < 0 || start > length())
        return -1;
    const char* hit = std::strrchr(c_str() + start, c);
    return hit ? static_cast<int>(hit - c_str()) : -1;
}

int eString::find(eString sub) const {
    return TextBlock::find(c_str(), sub.c_str());
}

eString eString::left(int n) const {
    if (n > length())
        n = length();
    return eString(c_str(), n);
}

eString eString::mid(int start, int n) const {
    if (static_cast<unsigned>(start) >= static_cast<unsigned>(length()))
        return eString();
    if (n > length() - start)
        n = length() - start;
    return eString(c_str() + start, n);
}

eString eString::right(int n) const {
    if (static_cast<unsigned>(n) > static_cast<unsigned>(length()))
        return eString();
    return eString(c_str() + length() - n, n);
}

bool eString::startsWith(const char* prefix) const {
    return TextBlock::equalPrefix(c_str(), prefix, TextBlock::measure(prefix));
}

bool eString::startsWith(const eString& prefix) const {
    return TextBlock::equalPrefix(c_str(), prefix.c_str(), prefix.length());
}

bool eString::iStartsWith(const char* prefix) const {
    const char* text = c_str();
    for (; *prefix; ++text, ++prefix) {
        if (TextBlock::asciiLower(*text) != TextBlock::asciiLower(*prefix))
            return false;
    }
    return true;
}

bool eString::iStartsWith(const eString& prefix) const {
    const char* text = c_str();
    const char* p = prefix.c_str();
    for (int i = 0; i < prefix.length() && p[i]; ++i) {
        if (TextBlock::asciiLower(text[i]) != TextBlock::asciiLower(p[i]))
            return false;
    }
    return true;
}

eString& eString::toLower() {
    reserveExtra(0);
    char* text = _block->text();
    for (int i = 0; i < _block->length; ++i)
        text[i] = TextBlock::asciiLower(text[i]);
    return *this;
}

eString& eString::toUpper() {
    reserveExtra(0);
    char* text = _block->text();
    for (int i = 0; i < _block->length; ++i)
        text[i] = TextBlock::asciiUpper(text[i]);
    return *this;
}

int eString::replace(char from, char to) {
    if (from == to)
        return 0;
    reserveExtra(0);
    int replaced = 0;
    char* text = _block->text();
    for (int i = 0; i < _block->length; ++i) {
        if (text[i] == from) {
            text[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

eString& eString::reverse() {
    if (length() == 0)
        return *this;
    reserveExtra(0);
    char* text = _block->text();
    for (int i = 0, j = _block->length - 1; i < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
    return *this;
}

bool eString::operator==(const char* text) const noexcept {
    return TextBlock::equalTexts(c_str(), text);
}

bool eString::operator==(const eString& other) const noexcept {
    return TextBlock::equalTexts(_block, other._block);
}

int eString::compare(const char* text) const noexcept {
    return std::strcmp(c_str(), text);
}

eString eString::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    eString result = formatV(fmt, args);
    va_end(args);
    return result;
}

eString eString::formatV(const char* fmt, va_list args) {
    char buffer[2048];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    if (n < static_cast<int>(sizeof buffer)) {
        va_end(again);
        return eString(buffer, n);
    }
    // Longer results are kept whole rather than cut off.
    Block* block = TextBlock::allocate<char>(n + 1);
    std::vsnprintf(block->text(), static_cast<size_t>(n) + 1, fmt, again);
    va_end(again);
    block->length = n;
    return eString(block);
}

std::ostream& operator<<(std::ostream& stream, const eString& string) {
    return stream << string.c_str();
}
