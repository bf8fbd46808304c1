/*
 * Reads a source text token by token from a byte buffer with a cursor. Each nextToken call drops
 * blanks and comments, notes where the token starts, then picks one of four scanning methods by
 * the first character; that method moves the cursor past the token and returns its code. Cursor,
 * line and column move together, and a newline is counted only by the blank loop or by advance, so
 * code that jumps the cursor forward must stop before one. Columns count bytes from 0, a tab as
 * one.
 */
#include "script/compiler/scanner.h"

#include "platform/fatal_error.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/lexical_context.h"
#include "script/compiler/script_source.h"
#include "script/compiler/token_codes.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// Digits kept of one run of digits; a longer run continues as the next token.
constexpr int MAX_DIGITS = 256;

bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

bool startsName(int c) {
    return isLetter(c) || c == '@' || c == '_';
}

bool continuesName(int c) {
    return startsName(c) || isDigit(c);
}

// Decimal digits as a 32-bit int, saturating at INT_MAX.
std::int32_t digitsToInt(const std::string& digits) {
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        // Stopping at the first excess keeps v far below the 64-bit limit however many digits
        // follow: 2147483648 gives 2147483647.
        if (v > INT_MAX)
            return INT_MAX;
    }
    return static_cast<std::int32_t>(v);
}

void writeSeparator(std::ostream& out) {
    out << " // " << std::string(75, '-') << '\n';
}

} // namespace

Scanner::Scanner(LexicalContext& context, const char* fileName)
    : _context(context), _fileName(context.keepFileName(fileName ? fileName : "")) {
    // With '?' the text is the tail of the kept name itself, so _source points into _fileName and
    // _ownedSource stays unused. A null fileName becomes an empty name and takes the file branch.
    if (_fileName[0] == '?') {
        _source = _fileName + 1;
        _length = std::strlen(_source);
    } else {
        if (!scriptSource().readText(_fileName, _ownedSource))
            eErrorf("file '%s' failed to read", _fileName);
        _source = _ownedSource.data();
        // The text ends at its first zero byte, as a loaded text does.
        _length = strnlen(_source, _ownedSource.size());
    }
    _context.sourceOpened(_length);
    _text.reserve(40);
    rewind();
}

void Scanner::rewind() {
    _pos = 0;
    _line = 1;
    _column = 0;
}

eString Scanner::getFileName() const {
    return eString(_fileName);
}

void Scanner::dumpContext(std::ostream& out) const {
    writeSeparator(out);
    out << "Scanner: file: " << _fileName << "(" << _line << ")." << '\n';
    writeSeparator(out);
}

// Looks ahead without moving. Bytes come back as 0 to 255, so the -1 past the end cannot be
// mistaken for one.
int Scanner::peek(int ahead) const {
    std::size_t at = _pos + static_cast<std::size_t>(ahead);
    return at < _length ? static_cast<unsigned char>(_source[at]) : -1;
}

bool Scanner::atEnd() const {
    return _pos >= _length;
}

void Scanner::advance() {
    if (_pos >= _length)
        return;
    if (_source[_pos++] == '\n') {
        ++_line;
        _column = 0;
    } else {
        ++_column;
    }
}

// Leaves the newline unread, so that the blank loop in nextToken counts the line.
void Scanner::skipToLineEnd() {
    const void* lineEnd = std::memchr(_source + _pos, '\n', _length - _pos);
    std::size_t end =
        lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - _source) : _length;
    _column += static_cast<int>(end - _pos);
    _pos = end;
}

// After "/*": up to and including the first "*/". False when the source ends first.
bool Scanner::skipBlockComment() {
    while (!atEnd()) {
        if (peek() == '*' && peek(1) == '/') {
            advance();
            advance();
            return true;
        }
        // Goes byte by byte through advance, since a block comment may hold newlines that must be
        // counted.
        advance();
    }
    return false;
}

int Scanner::nextToken(TokenValue& value, SourceLocation& location) {
    value.intValue = 0;
    for (;;) {
        for (; _pos < _length; ++_pos) {
            char c = _source[_pos];
            if (c == '\n') {
                ++_line;
                _column = 0;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++_column;
            } else {
                break;
            }
        }
        // Taken again after each skipped comment, so it marks the token itself. The end is preset
        // to the start because END_OF_INPUT returns before the end is filled in below.
        location.firstLine = _line;
        location.firstColumn = _column;
        location.fileName = _fileName;
        location.text = _source + _pos;
        location.lastLine = _line;
        location.lastColumn = _column;
        if (atEnd())
            return TokenCode::END_OF_INPUT;

        int c = peek();
        // A semicolon starts a line comment just as // does.
        if (c == ';' || (c == '/' && peek(1) == '/')) {
            skipToLineEnd();
            continue;
        }
        if (c == '/' && peek(1) == '*') {
            advance();
            advance();
            skipBlockComment();
            continue;
        }
        break;
    }

    int c = peek();
    int code;
    if (startsName(c)) {
        code = scanName(value, _pos);
    } else if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
        code = scanNumber(value, location);
    } else if (c == '"') {
        code = scanString(value, location);
    } else {
        code = scanOperator(c);
    }
    // The end is the position just past the token: ab at column 4 gives columns 4 to 6.
    location.lastLine = _line;
    location.lastColumn = _column;
    return code;
}

int Scanner::scanName(TokenValue& value, std::size_t start) {
    // A name never spans lines, so its characters are the source's own.
    std::size_t end = _pos;
    while (end < _length && continuesName(static_cast<unsigned char>(_source[end])))
        ++end;
    // Counts only from the cursor, as any digits before it were counted when scanNumber read them.
    _column += static_cast<int>(end - _pos);
    _pos = end;
    SymbolEntry* entry = _context.internName(std::string_view(_source + start, end - start));
    value.symbol = entry;
    return entry->token;
}

// Collects the digits in _text, applies a suffix and returns an integer token, or a float one if
// there was a point or an exponent. So 3s gives 90, 2m gives 3600, 1.5s gives 45.0 and 2e3 gives
// 2000.0. Digits directly followed by '_' turn out to begin a name, which scanName finishes from
// the first digit.
int Scanner::scanNumber(TokenValue& value, SourceLocation& location) {
    if (peek() == '.') {
        // ".5_x" is the member access '.' followed by the name "5_x".
        int i = 1;
        while (isDigit(peek(i)))
            ++i;
        if (peek(i) == '_') {
            advance();
            return '.';
        }
    }

    std::size_t start = _pos;
    _text.clear();
    auto takeDigits = [this] {
        for (int n = 0; n < MAX_DIGITS && isDigit(peek()); ++n) {
            _text += static_cast<char>(peek());
            advance();
        }
    };

    bool isFloat = false;
    if (peek() != '.') {
        takeDigits();
        if (peek() == '_')
            return scanName(value, start);
    }
    if (peek() == '.') {
        isFloat = true;
        _text += '.';
        advance();
        takeDigits();
    }
    if (peek() == 'e' || peek() == 'E') {
        isFloat = true;
        _text += 'e';
        advance();
        takeDigits();
    }

    int factor = 1;
    switch (peek()) {
    case 'f':
    case 'F':
        advance();
        break;
    case 's':
    case 'S':
        factor = 30;
        advance();
        break;
    case 'm':
    case 'M':
        factor = 1800;
        advance();
        break;
    default:
        break;
    }

    // A letter, '@' or '_' left here is reported and dropped, and the number still returned: 12ab
    // reports 'a', yields 12, and b follows as a name.
    if (startsName(peek())) {
        SourceLocation at = location;
        at.firstLine = at.lastLine = _line;
        at.firstColumn = _column;
        at.lastColumn = _column + 1;
        at.text = _source + _pos;
        reportTokenError(at, "bad suffix '%c'.", static_cast<char>(peek()));
        advance();
    }

    if (isFloat) {
        value.floatValue = std::strtof(_text.c_str(), nullptr) * static_cast<float>(factor);
        return TokenCode::F_LTRL;
    }
    // Unsigned multiplication makes a product beyond 32 bits wrap, where a signed one would be
    // undefined.
    value.intValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(digitsToInt(_text)) *
                                               static_cast<std::uint32_t>(factor));
    return TokenCode::I_LTRL;
}

// There are no escapes: a backslash is an ordinary character, and the next quote ends the literal.
// An unclosed literal is reported but still returned with the text read so far.
int Scanner::scanString(TokenValue& value, SourceLocation& location) {
    advance(); // the opening quote
    // The text runs to the closing quote, a line break or the end, within one line.
    std::size_t start = _pos;
    std::size_t end = start;
    while (end < _length && _source[end] != '"' && _source[end] != '\n' && _source[end] != '\r')
        ++end;
    _column += static_cast<int>(end - start);
    _pos = end;
    if (end < _length && _source[end] == '"') {
        advance();
    } else {
        // Set early, because nextToken fills in the end only after this method returns and the
        // error report needs it now.
        location.lastLine = _line;
        location.lastColumn = _column;
        // A line break stays for the blank skipping, which counts the line.
        reportTokenError(location, end < _length ? "end-of-line while parsing string literal."
                                                 : "end-of-file while parsing string literal.");
    }
    value.text = _context.internLiteral(std::string_view(_source + start, end - start));
    return TokenCode::S_LTRL;
}

// Takes the longest operator that fits, looking one character further at a time: >>> gives SHR_TK,
// >> gives SAR_TK and >= gives GE_TK. A character without a case of its own is returned as its own
// code, unknown bytes included.
int Scanner::scanOperator(int c) {
    using namespace TokenCode;
    advance();
    int next = peek();
    auto take = [this](int code) {
        advance();
        return code;
    };
    switch (c) {
    case '!':
        return next == '=' ? take(NE_TK) : '!';
    case '&':
        return next == '&' ? take(L_AND_TK) : '&';
    case '|':
        return next == '|' ? take(L_OR_TK) : '|';
    case '+':
        return next == '+' ? take(INCR_TK) : '+';
    case '-':
        return next == '-' ? take(DECR_TK) : '-';
    case '=':
        return next == '=' ? take(EQ_TK) : '=';
    case '<':
        if (next == '<')
            return take(SAL_TK);
        return next == '=' ? take(LE_TK) : LT_TK;
    case '>':
        if (next == '>') {
            advance();
            return peek() == '>' ? take(SHR_TK) : SAR_TK;
        }
        return next == '=' ? take(GE_TK) : GT_TK;
    default:
        return c;
    }
}
