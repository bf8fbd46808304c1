#include "lang/internal/text_block.h"
#include "lang/string.h"

#include <cstdio>
#include <ostream>

constinit eEmptyTextBlock<char16_t> theEmptyWStringBlock = {{1, 0, 1}, {0, 0}};

namespace {

// A block holding 8-bit text widened with widenCopy; the empty block for "".
eTextBlock<char16_t>* widened(const char* text) {
    int n = TextBlock::measure(text);
    if (n == 0) {
        eTextBlock<char16_t>* empty = eWString::emptyBlock();
        ++empty->count;
        return empty;
    }
    eTextBlock<char16_t>* block = TextBlock::allocate<char16_t>(n + 1);
    widenCopy(block->text(), text);
    block->length = n;
    return block;
}

} // namespace

eWString::eWString(const char16_t* text, int n) : _block(TextBlock::fromText(text, n, emptyBlock())) {}

eWString::eWString(const char16_t* text)
    : _block(TextBlock::fromText(text, TextBlock::measure(text), emptyBlock())) {}

eWString::eWString(int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%i", value);
    _block = widened(digits);
}

eWString::eWString(char16_t c, int n) : _block(emptyBlock()) {
    if (n <= 0) {
        ++_block->count;
        return;
    }
    _block = TextBlock::allocate<char16_t>(n + 1);
    char16_t* text = _block->text();
    for (int i = 0; i < n; ++i)
        text[i] = c;
    text[n] = 0;
    _block->length = n;
}

eWString::eWString(const eString& text) : _block(widened(text.c_str())) {}

eWString::eWString(const char* text) : _block(widened(text)) {}

eWString& eWString::operator=(const char16_t* text) {
    Block* fresh = TextBlock::fromText(text, TextBlock::measure(text), emptyBlock());
    if (_block->count-- == 1)
        freeBlock(_block);
    _block = fresh;
    return *this;
}

void eWString::clear() noexcept {
    Block* empty = emptyBlock();
    ++empty->count;
    if (_block->count-- == 1)
        freeBlock(_block);
    _block = empty;
}

void eWString::freeBlock(Block* block) noexcept {
    TextBlock::release(block);
}

void eWString::reserveExtra(int n) {
    TextBlock::reserveExtra(_block, n, emptyBlock());
}

eWString& eWString::operator+=(const eWString& other) {
    eWString source(other);
    TextBlock::append(_block, source.c_str(), source.length(), emptyBlock());
    return *this;
}

eWString& eWString::operator+=(const char16_t* text) {
    int n = TextBlock::measure(text);
    if (n > 0 && TextBlock::pointsInto(_block, text)) {
        eWString copy(text, n);
        TextBlock::append(_block, copy.c_str(), n, emptyBlock());
    } else {
        TextBlock::append(_block, text, n, emptyBlock());
    }
    return *this;
}

eWString& eWString::operator+=(char16_t c) {
    TextBlock::append(_block, &c, 1, emptyBlock());
    return *this;
}

eWString eWString::operator+(const eWString& other) const {
    eWString result(*this);
    result += other;
    return result;
}

eWString eWString::operator+(const char16_t* text) const {
    eWString result(*this);
    result += text;
    return result;
}

eWString eWString::operator+(char16_t c) const {
    eWString result(*this);
    result += c;
    return result;
}

eWString operator+(const char16_t* text, const eWString& string) {
    eWString result(text);
    result += string;
    return result;
}

eWString operator+(char16_t c, const eWString& string) {
    eWString result(c, 1);
    result += string;
    return result;
}

int eWString::find(char16_t c, int start) const {
    return TextBlock::find(_block, c, start);
}

int eWString::find(eWString sub) const {
    return TextBlock::find(c_str(), sub.c_str());
}

eWString eWString::left(int n) const {
    if (n > length())
        n = length();
    return eWString(c_str(), n);
}

eWString eWString::mid(int start, int n) const {
    if (static_cast<unsigned>(start) >= static_cast<unsigned>(length()))
        return eWString();
    if (n > length() - start)
        n = length() - start;
    return eWString(c_str() + start, n);
}

eWString eWString::right(int n) const {
    if (static_cast<unsigned>(n) > static_cast<unsigned>(length()))
        return eWString();
    return eWString(c_str() + length() - n, n);
}

bool eWString::startsWith(const char16_t* prefix) const {
    return TextBlock::equalPrefix(c_str(), prefix, TextBlock::measure(prefix));
}

bool eWString::startsWith(const eWString& prefix) const {
    return TextBlock::equalPrefix(c_str(), prefix.c_str(), prefix.length());
}

eWString& eWString::toLower() {
    reserveExtra(0);
    char16_t* text = _block->text();
    for (int i = 0; i < _block->length; ++i)
        text[i] = TextBlock::asciiLower(text[i]);
    return *this;
}

eWString& eWString::toUpper() {
    reserveExtra(0);
    char16_t* text = _block->text();
    for (int i = 0; i < _block->length; ++i)
        text[i] = TextBlock::asciiUpper(text[i]);
    return *this;
}

int eWString::replace(char16_t from, char16_t to) {
    if (from == to)
        return 0;
    reserveExtra(0);
    int replaced = 0;
    char16_t* text = _block->text();
    for (int i = 0; i < _block->length; ++i) {
        if (text[i] == from) {
            text[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

bool eWString::operator==(const char16_t* text) const noexcept {
    return TextBlock::equalTexts(c_str(), text);
}

bool eWString::operator==(const eWString& other) const noexcept {
    return TextBlock::equalTexts(_block, other._block);
}

eString eWString::toNarrow() const {
    char* buffer = new char[static_cast<size_t>(length()) + 2];
    narrowCopy(buffer, c_str());
    eString result(buffer);
    delete[] buffer;
    return result;
}

eWString eWString::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    eString narrow = eString::formatV(fmt, args);
    va_end(args);
    return eWString(narrow);
}

std::ostream& operator<<(std::ostream& stream, const eWString& string) {
    const char16_t* text = string.c_str();
    for (int i = 0; text[i]; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        char bytes[4];
        int n;
        if (c < 0x80) {
            bytes[0] = static_cast<char>(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
            n = 4;
        }
        stream.write(bytes, n);
    }
    return stream;
}

void widenCopy(char16_t* dst, const char* src) {
    do {
        *dst++ = static_cast<unsigned char>(*src);
    } while (*src++);
}

char16_t* widenCopyN(char16_t* dst, const char* src, int n) {
    for (int i = 0; i < n; ++i) {
        dst[i] = static_cast<char16_t>(static_cast<signed char>(src[i]));
        if (src[i] == 0)
            break;
    }
    return dst;
}

void narrowCopy(char* dst, const char16_t* src) {
    do {
        *dst++ = *src == u'\u2019' ? '\'' : static_cast<char>(*src & 0xFF);
    } while (*src++);
}

int compareWideNarrow(const char16_t* wide, const char* narrow, int n) {
    for (int i = 0; i < n; ++i) {
        int w = wide[i];
        int c = static_cast<char16_t>(static_cast<signed char>(narrow[i]));
        if (w != c)
            return w - c;
        if (w == 0)
            return 0;
    }
    return 0;
}
