// Tokenizer: the abstract token source. The Scanner reads one file; the Preprocessor reads a
// file with its includes, defines and macros and is what every reader pulls tokens from.
#pragma once

#include "lang/string.h"
#include "script/compiler/token.h"

#include <iosfwd>

class Tokenizer {
public:
    virtual ~Tokenizer() = default;
    // The next token's code (0 at the end of the input), its value and its location.
    virtual int nextToken(TokenValue& value, SourceLocation& location) = 0;
    virtual eString getFileName() const = 0;
    virtual int getLine() const = 0;
    virtual void dumpContext(std::ostream& out) const = 0;

    // Fills a whole token record; returns its code.
    int nextToken(Token& token) {
        token.kind = nextToken(token.value, token.location);
        return token.kind;
    }
};
