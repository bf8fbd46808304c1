/*
 * Gives tokens back as text in two ways: tokenText() rebuilds it from code and value, while
 * tokenSourceText() copies the characters from the source buffer.
 */
#include "script/compiler/token.h"

#include "script/compiler/symbol_table.h"
#include "script/compiler/token_codes.h"

eString tokenText(int kind, TokenValue value) {
    using namespace TokenCode;
    if (std::string_view op = operatorText(kind); !op.empty())
        return eString(op.data(), static_cast<int>(op.size()));
    switch (kind) {
    case F_LTRL:
        return eString::format("%f", static_cast<double>(value.floatValue));
    case I_LTRL:
        return eString::format("%i", value.intValue);
    case S_LTRL:
        return value.text ? eString(value.text) : eString();
    case VAR:
    case TYPE:
        return value.symbol ? eString(value.symbol->name) : eString();
    case VOID_RETURN_TK:
        return eString("vreturn");
    case ARG_RETURN_TK:
        return eString("areturn");
    default:
        break;
    }
    // Codes below 256 are the character itself; this comes after the operators and named kinds,
    // and what is left is looked up as a keyword.
    if (kind > 0 && kind < 256)
        return eString(static_cast<char>(kind), 1);
    if (std::string_view keyword = keywordText(kind); !keyword.empty())
        return eString(keyword.data(), static_cast<int>(keyword.size()));
    return eString();
}

eString tokenSourceText(const Token& token) {
    const SourceLocation& l = token.location;
    if (!l.text || l.firstLine != l.lastLine)
        return eString();
    int n = 0;
    // The column difference limits the length: columns 4 to 7 over "1e5;" give "1e5". A line end
    // or terminator stops it sooner.
    while (n < l.lastColumn - l.firstColumn && l.text[n] != '\0' && l.text[n] != '\n')
        ++n;
    return eString(l.text, n);
}
