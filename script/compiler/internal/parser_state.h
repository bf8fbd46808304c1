// What the generated parser carries through one parse: the token source, the unit's context,
// the tree root, the count of reported syntax errors and whether declarations now stand inside
// a code block (locals) or directly in a body (fields).
#pragma once

class CompileContext;
class Tokenizer;
struct SyntaxNode;

struct ParserState {
    Tokenizer* tokens = nullptr;
    CompileContext* context = nullptr;
    SyntaxNode* root = nullptr;
    int syntaxErrors = 0;
    bool inCode = false;
};
