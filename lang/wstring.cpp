/*
 * Builds 16-bit strings from 8-bit text and integers, narrows them again, and writes them to
 * streams as UTF-8. The constructors hand a ready counted block to the base class, which adopts
 * it. No code page is involved: the conversions work on byte values, and they differ in whether
 * bytes from 0x80 up are zero-extended or sign-extended.
 */
#include "lang/internal/basic_string_impl.h"
#include "lang/string.h"

#include <cstdio>
#include <ostream>

// Constant initialisation makes this block ready before any static string in another file is
// constructed.
constinit eEmptyTextBlock<char16_t> theEmptyWStringBlock = {{1, 0, 1}, {0, 0}};

template class eBasicString<char16_t, eWString>;

namespace {

// A block holding 8-bit text widened with widenCopy; the empty block for "".
eTextBlock<char16_t>* widened(const char* text) {
    int n = TextBlock::measure(text);
    if (n == 0) {
        // The shared block gains a reference here because the adopting string takes over the one
        // returned.
        eTextBlock<char16_t>* empty = eWString::emptyBlock();
        ++empty->count;
        return empty;
    }
    // One extra unit holds the terminator, which widenCopy writes; length leaves it out. "ab" asks
    // for 3 units and has length 2.
    eTextBlock<char16_t>* block = TextBlock::allocate<char16_t>(n + 1);
    widenCopy(block->text(), text);
    block->length = n;
    return block;
}

eTextBlock<char16_t>* widenedDecimal(int value) {
    // The longest 32-bit value, -2147483648, needs 11 characters and a terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%i", value);
    return widened(digits);
}

} // namespace

eWString::eWString(int value) : eBasicString(Adopted{}, widenedDecimal(value)) {}

eWString::eWString(const eString& text) : eBasicString(Adopted{}, widened(text.c_str())) {}

eWString::eWString(const char* text) : eBasicString(Adopted{}, widened(text)) {}

eString eWString::toNarrow() const {
    char* buffer = new char[static_cast<size_t>(length()) + 2];
    narrowCopy(buffer, c_str());
    eString result(buffer);
    delete[] buffer;
    return result;
}

// Formatting happens in 8 bits and the result is widened byte by byte, so %s takes char text, not
// 16-bit text.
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
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. For the last
        // character text[i + 1] is the terminator, which fails the range test.
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner is written as the replacement character, bytes EF BF
            // BD.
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

// Zero-extends, so byte 0xE9 becomes 0x00E9. dst needs room for the terminator too.
void widenCopy(char16_t* dst, const char* src) {
    do {
        *dst++ = static_cast<unsigned char>(*src);
    } while (*src++);
}

// Sign-extends, so byte 0xE9 becomes 0xFFE9, unlike in widenCopy. A terminator is written only if
// src ends within n characters.
char16_t* widenCopyN(char16_t* dst, const char* src, int n) {
    for (int i = 0; i < n; ++i) {
        dst[i] = static_cast<char16_t>(static_cast<signed char>(src[i]));
        if (src[i] == 0)
            break;
    }
    return dst;
}

// Keeps the low byte of each unit, so U+0141 becomes 'A'. The curly apostrophe is handled apart
// because its low byte, 0x19, is a control character.
void narrowCopy(char* dst, const char16_t* src) {
    do {
        *dst++ = *src == u'\u2019' ? '\'' : static_cast<char>(*src & 0xFF);
    } while (*src++);
}

// Widens narrow as widenCopyN does, so text copied by that function compares equal. The result is
// the difference of the first unequal units, and 0 when n is 0.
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
