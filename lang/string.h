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

class eString {
public:
    using Block = eTextBlock<char>;

    eString() noexcept : _block(emptyBlock()) { ++_block->count; }
    // The first n characters of text; n <= 0 gives the empty string.
    eString(const char* text, int n);
    eString(const char* text);
    // The decimal text of value.
    explicit eString(int value);
    // n copies of c.
    eString(char c, int n);
    eString(const eString& other) noexcept : _block(other._block) { ++_block->count; }
    ~eString() {
        if (_block->count-- == 1)
            freeBlock(_block);
    }

    eString& operator=(const eString& other) noexcept {
        ++other._block->count;
        if (_block->count-- == 1)
            freeBlock(_block);
        _block = other._block;
        return *this;
    }
    eString& operator=(const char* text);
    void clear() noexcept;

    int length() const noexcept { return _block->length; }
    bool isEmpty() const noexcept { return _block->length == 0; }
    // Zero-terminated; valid while this string holds its block unchanged.
    const char* c_str() const noexcept { return _block->text(); }
    char operator[](int index) const noexcept { return _block->text()[index]; }

    // Makes the block this string's own with room for n more characters.
    void reserveExtra(int n);

    eString& operator+=(const eString& other);
    eString& operator+=(const char* text);
    eString& operator+=(char c);
    eString operator+(const eString& other) const;
    eString operator+(const char* text) const;
    eString operator+(char c) const;

    // Index of the first c at or after start, -1 when absent; searching for '\0' gives the length.
    int find(char c, int start = 0) const;
    // Index of the last c at or after start, -1 when absent.
    int findLast(char c, int start = 0) const;
    // Index of the first occurrence of sub, -1 when absent; an empty sub gives 0.
    int find(eString sub) const;
    eString left(int n) const;
    // n characters from start; empty when start is not below the length.
    eString mid(int start, int n) const;
    // The last n characters; empty when n exceeds the length.
    eString right(int n) const;
    bool startsWith(const char* prefix) const;
    bool startsWith(const eString& prefix) const;
    // As startsWith, folding ASCII letters only.
    bool iStartsWith(const char* prefix) const;
    bool iStartsWith(const eString& prefix) const;

    // In-place edits; only ASCII letters change case.
    eString& toLower();
    eString& toUpper();
    // Replaces every `from` by `to`, returns how many were replaced.
    int replace(char from, char to);
    eString& reverse();

    // Byte-wise on unsigned characters, no locale and no case folding.
    bool operator==(const char* text) const noexcept;
    bool operator==(const eString& other) const noexcept;
    bool operator<(const eString& other) const noexcept { return compare(other.c_str()) < 0; }
    int compare(const char* text) const noexcept;

    static eString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static eString formatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

    // Reads or writes the string through the object archive; a block shared by several strings
    // is written once per archive and shared again after reading.
    static void serialize(Archive& archive, eString& string);

    // The block this string holds: its identity tells the archive which strings share text.
    const Block* block() const noexcept { return _block; }
    static Block* emptyBlock() noexcept { return &theEmptyStringBlock.header; }

    // The text words of the script value stack each own one count of a block: a string that
    // shares such a block (one more count), and giving one count up (the block is freed at 0).
    static eString shareBlock(Block* block) noexcept {
        ++block->count;
        return eString(block);
    }
    static void releaseBlock(Block* block) noexcept {
        if (block->count-- == 1)
            freeBlock(block);
    }

private:
    explicit eString(Block* adopted) noexcept : _block(adopted) {}
    static void freeBlock(Block* block) noexcept;

    Block* _block;
};

eString operator+(const char* text, const eString& string);
eString operator+(char c, const eString& string);
std::ostream& operator<<(std::ostream& stream, const eString& string);

class eWString {
public:
    using Block = eTextBlock<char16_t>;

    eWString() noexcept : _block(emptyBlock()) { ++_block->count; }
    eWString(const char16_t* text, int n);
    eWString(const char16_t* text);
    explicit eWString(int value);
    eWString(char16_t c, int n);
    // Widen 8-bit text, each byte zero-extended (widenCopy).
    explicit eWString(const eString& text);
    explicit eWString(const char* text);
    eWString(const eWString& other) noexcept : _block(other._block) { ++_block->count; }
    ~eWString() {
        if (_block->count-- == 1)
            freeBlock(_block);
    }

    eWString& operator=(const eWString& other) noexcept {
        ++other._block->count;
        if (_block->count-- == 1)
            freeBlock(_block);
        _block = other._block;
        return *this;
    }
    eWString& operator=(const char16_t* text);
    void clear() noexcept;

    int length() const noexcept { return _block->length; }
    bool isEmpty() const noexcept { return _block->length == 0; }
    const char16_t* c_str() const noexcept { return _block->text(); }
    char16_t operator[](int index) const noexcept { return _block->text()[index]; }

    void reserveExtra(int n);

    eWString& operator+=(const eWString& other);
    eWString& operator+=(const char16_t* text);
    eWString& operator+=(char16_t c);
    eWString operator+(const eWString& other) const;
    eWString operator+(const char16_t* text) const;
    eWString operator+(char16_t c) const;

    int find(char16_t c, int start = 0) const;
    int find(eWString sub) const;
    eWString left(int n) const;
    eWString mid(int start, int n) const;
    eWString right(int n) const;
    bool startsWith(const char16_t* prefix) const;
    bool startsWith(const eWString& prefix) const;

    eWString& toLower();
    eWString& toUpper();
    int replace(char16_t from, char16_t to);

    // Code unit by code unit; against 8-bit text use compareWideNarrow.
    bool operator==(const char16_t* text) const noexcept;
    bool operator==(const eWString& other) const noexcept;

    // The low byte of each unit (narrowCopy); U+2019 becomes '\''.
    eString toNarrow() const;

    // Formats 8-bit text, then widens it (each byte zero-extended).
    static eWString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    const Block* block() const noexcept { return _block; }
    static Block* emptyBlock() noexcept { return &theEmptyWStringBlock.header; }

    // As eString::shareBlock and eString::releaseBlock.
    static eWString shareBlock(Block* block) noexcept {
        ++block->count;
        return eWString(block);
    }
    static void releaseBlock(Block* block) noexcept {
        if (block->count-- == 1)
            freeBlock(block);
    }

private:
    explicit eWString(Block* adopted) noexcept : _block(adopted) {}
    static void freeBlock(Block* block) noexcept;

    Block* _block;
};

eWString operator+(const char16_t* text, const eWString& string);
eWString operator+(char16_t c, const eWString& string);
// Writes the text as UTF-8 (debug dumps and traces).
std::ostream& operator<<(std::ostream& stream, const eWString& string);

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
