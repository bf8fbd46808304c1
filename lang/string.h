// eString (8-bit text) and eWString (16-bit text, char16_t): a single pointer to a shared,
// reference-counted, copy-on-write text block. Copying shares the block; a string makes the
// block its own before it writes. Every empty string shares one static block per type, so
// empty strings never allocate. Strings and the blocks they share belong to one thread at a
// time: the counts are plain integers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

class Archive;

// The text block: count, length, capacity, then `capacity` characters from byte 12.
// length excludes the terminator; capacity includes it (capacity >= length + 1).
template <typename Char>
struct eTextBlock {
    int32_t count;
    int32_t length;
    int32_t capacity;

    Char* text() noexcept { return reinterpret_cast<Char*>(this + 1); }
    const Char* text() const noexcept { return reinterpret_cast<const Char*>(this + 1); }
};
static_assert(sizeof(eTextBlock<char>) == 12 && sizeof(eTextBlock<char16_t>) == 12);

// Storage of the shared empty block of each type: a block header followed by its terminator.
template <typename Char>
struct eEmptyTextBlock {
    eTextBlock<Char> header;
    Char text[2];
};
static_assert(offsetof(eEmptyTextBlock<char>, text) == 12);
static_assert(offsetof(eEmptyTextBlock<char16_t>, text) == 12);

extern constinit eEmptyTextBlock<char> theEmptyStringBlock;
extern constinit eEmptyTextBlock<char16_t> theEmptyWStringBlock;

// Text blocks of both types allocated and not yet freed: tests check that text owners
// (script stacks, fields, arrays) give back every count they took.
extern std::int32_t eTextBlock_LiveCount;

// What eString and eWString share: the block they hold, its copy-on-write steps and every
// operation that reads or edits the text in the same way for both widths. Derived is the
// string class itself, so results keep their type.
template <typename Char, class Derived>
class eBasicString {
public:
    using Block = eTextBlock<Char>;

    eBasicString() noexcept : _block(emptyBlock()) { ++_block->count; }
    // The first n characters of text; n <= 0 gives the empty string.
    eBasicString(const Char* text, int n);
    eBasicString(const Char* text);
    // n copies of c.
    eBasicString(Char c, int n);
    eBasicString(const eBasicString& other) noexcept : _block(other._block) { ++_block->count; }
    ~eBasicString() {
        if (_block->count-- == 1)
            freeBlock(_block);
    }

    eBasicString& operator=(const eBasicString& other) noexcept {
        ++other._block->count;
        if (_block->count-- == 1)
            freeBlock(_block);
        _block = other._block;
        return *this;
    }
    Derived& operator=(const Char* text);
    void clear() noexcept;

    int length() const noexcept { return _block->length; }
    bool isEmpty() const noexcept { return _block->length == 0; }
    // Zero-terminated; valid while this string holds its block unchanged.
    const Char* c_str() const noexcept { return _block->text(); }
    Char operator[](int index) const noexcept { return _block->text()[index]; }

    // Makes the block this string's own with room for n more characters.
    void reserveExtra(int n);

    Derived& operator+=(const Derived& other);
    Derived& operator+=(const Char* text);
    Derived& operator+=(Char c);
    Derived operator+(const Derived& other) const;
    Derived operator+(const Char* text) const;
    Derived operator+(Char c) const;
    friend Derived operator+(const Char* text, const Derived& string) {
        Derived result(text);
        result += string;
        return result;
    }
    friend Derived operator+(Char c, const Derived& string) {
        Derived result(c, 1);
        result += string;
        return result;
    }

    // Index of the first c at or after start, -1 when absent; searching for '\0' gives the length.
    int find(Char c, int start = 0) const;
    // Index of the first occurrence of sub, -1 when absent; an empty sub gives 0.
    int find(Derived sub) const;
    Derived left(int n) const;
    // n characters from start; empty when start is not below the length.
    Derived mid(int start, int n) const;
    // The last n characters; empty when n exceeds the length.
    Derived right(int n) const;
    bool startsWith(const Char* prefix) const;
    bool startsWith(const Derived& prefix) const;

    // In-place edits; only ASCII letters change case.
    Derived& toLower();
    Derived& toUpper();
    // Replaces every `from` by `to`, returns how many were replaced.
    int replace(Char from, Char to);

    // Unit by unit, as unsigned values; no locale and no case folding.
    bool operator==(const Char* text) const noexcept;
    bool operator==(const eBasicString& other) const noexcept;

    // The block this string holds: its identity tells the archive which strings share text.
    const Block* block() const noexcept { return _block; }
    static Block* emptyBlock() noexcept {
        if constexpr (std::is_same_v<Char, char>)
            return &theEmptyStringBlock.header;
        else
            return &theEmptyWStringBlock.header;
    }

    // The text words of the script value stack each own one count of a block: a string that
    // shares such a block (one more count), and giving one count up (the block is freed at 0).
    static Derived shareBlock(Block* block) noexcept {
        ++block->count;
        return adopt(block);
    }
    static void releaseBlock(Block* block) noexcept {
        if (block->count-- == 1)
            freeBlock(block);
    }

protected:
    struct Adopted {};
    eBasicString(Adopted, Block* block) noexcept : _block(block) {}
    // A string that takes over the caller's count of block.
    static Derived adopt(Block* block) noexcept { return Derived(Adopted{}, block); }
    static void freeBlock(Block* block) noexcept;

    Derived& self() noexcept { return static_cast<Derived&>(*this); }
    const Derived& self() const noexcept { return static_cast<const Derived&>(*this); }

    Block* _block;
};

class eString : public eBasicString<char, eString> {
public:
    using eBasicString::eBasicString;
    using eBasicString::operator=;
    eString() noexcept = default;
    // The decimal text of value.
    explicit eString(int value);

    // Index of the last c at or after start, -1 when absent.
    int findLast(char c, int start = 0) const;
    // As startsWith, folding ASCII letters only.
    bool iStartsWith(const char* prefix) const;
    bool iStartsWith(const eString& prefix) const;
    eString& reverse();

    // Byte-wise on unsigned characters, no locale and no case folding.
    bool operator<(const eString& other) const noexcept { return compare(other.c_str()) < 0; }
    int compare(const char* text) const noexcept;

    static eString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static eString formatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

    // Reads or writes the string through the object archive; a block shared by several strings
    // is written once per archive and shared again after reading.
    static void serialize(Archive& archive, eString& string);
};

std::ostream& operator<<(std::ostream& stream, const eString& string);

class eWString : public eBasicString<char16_t, eWString> {
public:
    using eBasicString::eBasicString;
    using eBasicString::operator=;
    eWString() noexcept = default;
    explicit eWString(int value);
    // Widen 8-bit text, each byte zero-extended (widenCopy).
    explicit eWString(const eString& text);
    explicit eWString(const char* text);

    // The low byte of each unit (narrowCopy); U+2019 becomes '\''.
    eString toNarrow() const;

    // Formats 8-bit text, then widens it (each byte zero-extended).
    static eWString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};

// Writes the text as UTF-8 (debug dumps and traces).
std::ostream& operator<<(std::ostream& stream, const eWString& string);

// The shared code is compiled once per width, in string.cpp and wstring.cpp.
extern template class eBasicString<char, eString>;
extern template class eBasicString<char16_t, eWString>;

// Copies 8-bit text with its terminator, each byte zero-extended (0xE9 -> U+00E9).
void widenCopy(char16_t* dst, const char* src);
// Copies at most n characters, stopping after the terminator and writing nothing behind it;
// each byte is sign-extended (0xE9 -> U+FFE9). Returns dst.
char16_t* widenCopyN(char16_t* dst, const char* src, int n);
// Copies 16-bit text with its terminator, keeping the low byte of each unit; U+2019 becomes '\''.
void narrowCopy(char* dst, const char16_t* src);
// Compares at most n positions, the narrow byte sign-extended to 16 bits: the wide unit minus
// the narrow unit at the first difference, 0 when equal up to the wide terminator or over n.
int compareWideNarrow(const char16_t* wide, const char* narrow, int n);
