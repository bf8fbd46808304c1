// The token record every phase of the script compiler passes around: a value, the exact place
// in the source and the token code (token_codes.h). Locations point into source buffers and
// file names that the LexicalContext and the scanners keep alive, so a token stays valid for
// as long as the context and the preprocessor that produced it.
#pragma once

#include "lang/string.h"

#include <cstdint>

struct SymbolEntry;

// Where a token stands. Lines count from 1, columns from 0; last line and column are the
// position just after the token. The parser copies one per symbol it shifts or reduces, so the
// record holds nothing it does not read (32 bytes).
struct SourceLocation {
    int firstLine = 0;
    int firstColumn = 0;
    int lastLine = 0;
    int lastColumn = 0;
    const char* fileName = nullptr;
    const char* text = nullptr; // the token's first character in its source buffer

    bool operator==(const SourceLocation&) const = default;
};

// The value of a token, chosen by its code: I_LTRL int, F_LTRL float, S_LTRL the interned text,
// VAR, TYPE and keywords their name-table entry.
union TokenValue {
    std::int32_t intValue;
    float floatValue;
    const char* text;
    SymbolEntry* symbol;
};

struct Token {
    TokenValue value{};
    SourceLocation location;
    int kind = 0; // token code; 0 is the end of the input
};

// The text of a token: operators their spelling, F_LTRL "%f", I_LTRL "%i", S_LTRL its text
// (without quotes), names their name, a single character itself, keywords their keyword,
// the two forms of return "vreturn" and "areturn".
eString tokenText(int kind, TokenValue value);
inline eString tokenText(const Token& token) {
    return tokenText(token.kind, token.value);
}

// The characters of a token as written in its source (its location's text up to its last column,
// never past the end of its line): "1e5" for a float literal whose text is "100000.000000". Empty
// for a token that spans lines. A token replaced by a define keeps the place of its use, so its
// source text is the defined name.
eString tokenSourceText(const Token& token);
