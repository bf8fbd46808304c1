/*
 * Classifies and converts 16-bit text one code unit at a time, except that UTF-8 output joins
 * surrogate pairs into one code point first. The functions keep no state, and the only shared data
 * is a constant table of letters.
 */
#include "data/wide_text.h"

namespace {

struct PolishLetter {
    char16_t unicode;
    unsigned char code;
};

// Searched from the front, so the order is free. The letters ó and Ó are missing because their
// code units lie below 256 and are handled before the search.
constexpr PolishLetter POLISH_LETTERS[] = {
    {u'ą', 0xB9}, {u'ć', 0xE6}, {u'ę', 0xEA}, {u'ł', 0xB3}, {u'ń', 0xF1}, {u'ś', 0x9C},
    {u'ż', 0xBF}, {u'ź', 0x9F}, {u'Ą', 0xA5}, {u'Ć', 0xC6}, {u'Ę', 0xCA}, {u'Ł', 0xA3},
    {u'Ń', 0xD1}, {u'Ś', 0x8C}, {u'Ż', 0xAF}, {u'Ź', 0x8F},
};

// Each following byte carries six bits. U+0105 gives 0xC0 | 4 and 0x80 | 5, that is C4 85.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

bool isWideBlank(char16_t c) noexcept {
    switch (c) {
    case u' ':
    case u'\t':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// On false, narrow is left as it was, so callers must test the result before using it.
bool narrowTagCharacter(char16_t c, char& narrow) noexcept {
    if (c < 256) {
        narrow = char(c);
        return true;
    }
    for (const PolishLetter& letter : POLISH_LETTERS) {
        if (letter.unicode == c) {
            narrow = char(letter.code);
            return true;
        }
    }
    return false;
}

std::string utf8Of(const char16_t* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        // The length test comes before the look at text[i + 1], so a high surrogate at the very
        // end is treated as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}
