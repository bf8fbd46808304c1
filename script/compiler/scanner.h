// Scanner: turns the bytes of one script file, or of a script text given in memory after a
// leading '?', into tokens with exact locations. Names are looked up in (and entered into) the
// context's name table, whose entries decide the code: keywords and type names come out with
// their own codes, every other name as VAR. String literals are interned in the literal table.
// Numbers may carry the time suffixes s (x30) and m (x1800) or f (x1). Lexical errors go to the
// error manager and scanning goes on. The scanner reads its file at construction (through
// scriptSource()); the context must outlive it.
#pragma once

#include "script/compiler/script_source.h"
#include "script/compiler/tokenizer.h"

#include <string>

class LexicalContext;

class Scanner : public Tokenizer {
public:
    // fileName: a path, or '?' followed by the source text itself.
    Scanner(LexicalContext& context, const char* fileName);

    int nextToken(TokenValue& value, SourceLocation& location) override;
    using Tokenizer::nextToken;
    eString getFileName() const override;
    int getLine() const override { return _line; }
    void dumpContext(std::ostream& out) const override;

    // Back to the start of the source: line 1, column 0.
    void rewind();

    const char* fileName() const { return _fileName; }
    LexicalContext& context() const { return _context; }

private:
    int peek(int ahead = 0) const;
    void advance();
    bool atEnd() const;
    void skipToLineEnd();
    bool skipBlockComment();
    // The name begins at start: the read position, or the digits already read before it.
    int scanName(TokenValue& value, std::size_t start);
    int scanNumber(TokenValue& value, SourceLocation& location);
    int scanString(TokenValue& value, SourceLocation& location);
    int scanOperator(int c);

    LexicalContext& _context;
    const char* _fileName;
    ScriptText _ownedSource;
    const char* _source = nullptr;
    std::size_t _length = 0;
    std::size_t _pos = 0;
    int _line = 1;
    int _column = 0;
    std::string _text; // text of the number being read
};
