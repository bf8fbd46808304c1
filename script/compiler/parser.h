// The script parser: reads the tokens of one script from a token source (normally the
// Preprocessor of the file) and builds its syntax tree, reporting syntax errors to the error
// manager and recovering at the grammar's error rules. The tree belongs to the caller (freeTree).
#pragma once

class CompileContext;
class Tokenizer;
struct SyntaxNode;

struct ParseResult {
    // 0 accepted, 1 given up after an unrecoverable syntax error, 2 parser stack overflow.
    int status;
    // The import nodes followed by the declaration node; null when the parse failed before the
    // declaration was complete or tokens followed it.
    SyntaxNode* root;
    // Syntax errors reported (not counting those suppressed during recovery).
    int syntaxErrors;
};

ParseResult parseTokens(Tokenizer& tokens, CompileContext& context);

// The grammar's symbol names by symbol number, as syntax error messages print them.
const char* grammarSymbolName(int symbol) noexcept;
