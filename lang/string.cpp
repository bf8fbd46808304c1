/*
 * Compiles the shared string code for 8-bit text and adds what only eString has, from decimal
 * conversion to printf-style formatting. Searches and comparisons read the block's zero-terminated
 * text in place, while reverse makes the block its own before writing. Formatting and decimal text
 * go through a stack buffer, and longer formatted results through a fresh block whose count the
 * returned string takes over.
 */
#include "lang/string.h"

#include "lang/internal/basic_string_impl.h"

#include <cstdio>
#include <cstring>
#include <ostream>

// The count starts at 1, a share no string holds, so balanced releases bring it back to 1 and
// never free this static block.
constinit eEmptyTextBlock<char> theEmptyStringBlock = {{1, 0, 1}, {0, 0}};
std::int32_t eTextBlock_LiveCount = 0;

template class eBasicString<char, eString>;

namespace {

eTextBlock<char>* decimalBlock(int value) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%i", value);
    return TextBlock::fromText(digits, n, eString::emptyBlock());
}

} // namespace

eString::eString(int value) : eBasicString(Adopted{}, decimalBlock(value)) {}

int eString::findLast(char c, int start) const {
    if (start < 0 || start > length())
        return -1;
    const char* hit = std::strrchr(c_str() + start, c);
    return hit ? static_cast<int>(hit - c_str()) : -1;
}

bool eString::iStartsWith(const char* prefix) const {
    const char* text = c_str();
    // A text shorter than the prefix stops here too: its terminator differs from the prefix
    // character.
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

eString& eString::reverse() {
    if (length() == 0)
        return *this;
    // This may replace _block, so the text pointer is taken only afterwards.
    reserveExtra(0);
    char* text = _block->text();
    for (int i = 0, j = _block->length - 1; i < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
    return *this;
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
    // The first vsnprintf uses up args; formatting a second time needs this copy.
    va_copy(again, args);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    // 2047 characters still fit beside the terminator, 2048 do not; a negative n from a failed
    // format gives the empty string.
    if (n < static_cast<int>(sizeof buffer)) {
        va_end(again);
        return eString(buffer, n);
    }
    // Longer results are kept whole rather than cut off.
    Block* block = TextBlock::allocate<char>(n + 1);
    std::vsnprintf(block->text(), static_cast<size_t>(n) + 1, fmt, again);
    va_end(again);
    block->length = n;
    return adopt(block);
}

std::ostream& operator<<(std::ostream& stream, const eString& string) {
    return stream << string.c_str();
}
