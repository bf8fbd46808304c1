/*
 * Turns scanner tokens into the stream the parser reads, carrying out defines, includes and macro
 * calls on the way. nextToken takes tokens from the innermost open expansion or else the current
 * file, looks names up, and passes a '#' to directive, which reads its words raw. A macro call
 * collects its arguments through nextToken itself and pushes a context that later fetches drain.
 * These steps share the include stack, the expansions and the pending tokens, and complain can
 * empty the last two in mid-call. reset prepares another pass over the same scanners.
 */
#include "script/compiler/preprocessor.h"

#include "platform/fatal_error.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/lexical_context.h"
#include "script/compiler/symbol_table.h"
#include "script/compiler/token_codes.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace preprocessor_detail {

// Held by shared_ptr from both the macro table and the open expansions, so a running expansion
// keeps its body alive.
struct Macro {
    eString name;
    std::vector<eString> parameters;
    std::vector<Token> body;
    SourceLocation where; // the name in the definition
    std::string_view key; // the name's text in the name table
};

// The reading position within one call: bodyPos walks the body, and while argIndex names a
// parameter, argPos walks that argument's tokens first. The arguments are stored already expanded.
struct MacroExpandContext {
    std::vector<std::vector<Token>> arguments;
    std::shared_ptr<Macro> macro;
    std::size_t bodyPos = 0;
    int argIndex = -1; // the argument being handed out, -1 outside arguments
    std::size_t argPos = 0;
};

} // namespace preprocessor_detail

using preprocessor_detail::Macro;
using preprocessor_detail::MacroExpandContext;

namespace {

constexpr eErrorSite ERROR_AT_TOKEN{"Preprocessor", 645};
constexpr eErrorSite ERROR_PLAIN{"Preprocessor", 650};
constexpr eErrorSite ERROR_IN_MACRO_AT_TOKEN{"Preprocessor", 660};
constexpr eErrorSite ERROR_IN_MACRO{"Preprocessor", 667};

// Keywords and type names carry their own token codes, so they do not count as names: none can be
// defined or called as a macro, or replaced as a parameter.
bool isName(const Token& t) {
    return t.kind == TokenCode::VAR;
}

const char* nameOf(const Token& t) {
    return t.value.symbol->name;
}

bool onOneLine(const Token& t) {
    return t.location.firstLine == t.location.lastLine;
}

// "name/count(" then " a, b " for parameters, then ")". Built in a std::string: eString grows by
// exactly what is appended, so a long parameter list would be copied once per name.
std::string signatureText(const eString& name, const std::vector<eString>& names) {
    std::string text = name.c_str();
    text += "/" + std::to_string(names.size()) + "(";
    if (!names.empty()) {
        text += " ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0)
                text += ", ";
            text += names[i].c_str();
        }
        text += " ";
    }
    text += ")";
    return text;
}

// Location stands for identity: equal text at two places counts as different, and values are not
// compared.
bool sameTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || !(a[i].location == b[i].location))
            return false;
    return true;
}

bool sameCall(const MacroExpandContext& a, const MacroExpandContext& b) {
    if (a.macro != b.macro || a.arguments.size() != b.arguments.size())
        return false;
    for (std::size_t i = 0; i < a.arguments.size(); ++i)
        if (!sameTokens(a.arguments[i], b.arguments[i]))
            return false;
    return true;
}

void writeSeparator(std::ostream& out) {
    out << " // " << std::string(75, '-') << '\n';
}

} // namespace

// A compile error at a location; past the error limit of a pass the input is ended, so
// that hostile input cannot keep the preprocessor printing for ever.
void Preprocessor::complain(const SourceLocation& location, const char* format, ...) {
    if (_stopped)
        return;
    va_list args;
    va_start(args, format);
    reportTokenErrorV(location, format, args);
    va_end(args);
    if (++_reportedErrors >= _errorLimit) {
        reportTokenError(location, "too many errors: the rest of the input is skipped.");
        _stopped = true;
        _expansions.clear();
        _pending.clear();
    }
}

Preprocessor::Preprocessor(LexicalContext& context, const char* fileName)
    : _context(context), _mainScanner(context, fileName), _current(&_mainScanner) {}

Preprocessor::~Preprocessor() = default;

eString Preprocessor::getFileName() const {
    return _current->getFileName();
}

int Preprocessor::getLine() const {
    return _current->getLine();
}

// Rewinds instead of reopening: the include scanners stay, and a zero _includeReplay makes the
// next pass take them again in the order they were opened. Definitions, counters and flags are
// dropped, so that pass meets its directives afresh with the whole error and token allowance.
void Preprocessor::reset() {
    _mainScanner.rewind();
    for (auto& scanner : _includeScanners)
        scanner->rewind();
    _defines.clear();
    _defineIndex.clear();
    _macros.clear();
    _includeStack.clear();
    _expansions.clear();
    _pending.clear();
    _includeReplay = 0;
    _current = &_mainScanner;
    _argumentDepth = 0;
    _expandedTokens = 0;
    _budgetReported = false;
    _depthReported = false;
    _reportedErrors = 0;
    _stopped = false;
}

// Bypasses pending tokens, expansions, defines and macros; directives read with it, so their own
// words are not replaced.
int Preprocessor::rawToken(Token& token) {
    return _current->nextToken(token);
}

const Preprocessor::Define* Preprocessor::findDefine(std::string_view name) const {
    if (_defineIndex.empty()) // most files define nothing: no name is hashed for them
        return nullptr;
    auto it = _defineIndex.find(name);
    return it == _defineIndex.end() ? nullptr : &_defines[it->second];
}

const std::vector<std::shared_ptr<Macro>>* Preprocessor::findMacros(std::string_view name) const {
    if (_macros.empty())
        return nullptr;
    auto it = _macros.find(name);
    return it == _macros.end() ? nullptr : &it->second;
}

int Preprocessor::nextToken(TokenValue& value, SourceLocation& location) {
    Token t;
    bool held = false;
    // Most tokens come straight from the file being read and are neither directives nor names
    // with a definition: they reach the caller without passing through a token record.
    if (!_stopped && _pending.empty() && _expansions.empty()) {
        int kind = _current->nextToken(value, location);
        if (kind == TokenCode::VAR) {
            // The use keeps its own location and takes only value and kind. The value is not
            // looked up again: after "#define A B" and "#define B 5", A gives the name B, not 5.
            if (const Define* d = findDefine(value.symbol->text())) {
                value = d->token.value;
                return d->token.kind;
            }
            if (!findMacros(value.symbol->text()))
                return kind;
        } else if (kind != '#' && kind != TokenCode::END_OF_INPUT) {
            return kind;
        }
        // The end of a file is read again below, where the includes are left.
        if (kind != TokenCode::END_OF_INPUT) {
            // A '#' or macro name is already consumed at this point, so it is carried into the
            // loop as held instead of fetching the token after it.
            t.value = value;
            t.location = location;
            t.kind = kind;
            held = true;
        }
    }
    for (;;) {
        if (held) {
            held = false;
        } else if (_stopped) {
            t = Token{};
            t.location.fileName = _current->fileName();
            t.location.firstLine = t.location.lastLine = _current->getLine();
            break;
        } else if (!_pending.empty()) {
            // A pending token already came through nextToken when expandCall read it, so it is not
            // looked up again.
            t = _pending.back();
            _pending.pop_back();
            break;
        } else if (!fetch(t)) {
            t.kind = TokenCode::END_OF_INPUT;
            break;
        }
        if (isName(t)) {
            if (const Define* d = findDefine(t.value.symbol->text())) {
                t.value = d->token.value;
                t.kind = d->token.kind;
                break;
            }
            // True also covers a call that failed with a message: the name is swallowed and the
            // loop goes on. False leaves it as an ordinary name.
            if (findMacros(t.value.symbol->text()) && expandCall(t))
                continue;
            break;
        }
        if (t.kind == '#') {
            directive();
            continue;
        }
        break;
    }
    value = t.value;
    location = t.location;
    return t.kind;
}

// The next token before defines and macros: from the innermost expansion, else from the file
// being read, returning from includes as they end. False at the end of the main file.
bool Preprocessor::fetch(Token& token) {
    for (;;) {
        if (_expansions.empty()) {
            if (rawToken(token) != TokenCode::END_OF_INPUT)
                return true;
            if (_current == &_mainScanner || _includeStack.empty())
                return false;
            _current = _includeStack.back();
            _includeStack.pop_back();
            continue;
        }
        // A copy of the pointer, since a failing paste may reach the error limit and clear
        // _expansions while the context is in use. The test before pop_back below is there for the
        // same reason.
        std::shared_ptr<MacroExpandContext> top = _expansions.back();
        if (nextFromContext(*top, token)) {
            // The count runs over the whole pass, not one call. With a budget of 100 the 101st
            // token is discarded, all open expansions are dropped and expandCall refuses further
            // calls, so reading goes on in the file.
            if (++_expandedTokens > _expansionBudget) {
                if (!_budgetReported)
                    complain(token.location, "macro expansion too long: more than %zu tokens.",
                             _expansionBudget);
                _budgetReported = true;
                _expansions.clear();
                continue;
            }
            return true;
        }
        if (!_expansions.empty() && _expansions.back() == top)
            _expansions.pop_back();
    }
}

// One token of an expansion, with the "##" pastes that follow it carried out.
bool Preprocessor::nextFromContext(MacroExpandContext& context, Token& token) {
    if (!takeContextToken(context, token))
        return false;
    const std::vector<Token>& body = context.macro->body;
    for (;;) {
        if (context.argIndex >= 0 && context.argPos < context.arguments[context.argIndex].size())
            break; // the argument goes on; "##" binds its last token only
        std::size_t at = context.bodyPos;
        // For the body "a # # b", a is taken first and at is 1; both marks match, and bodyPos
        // moves to 3, where b is taken as right. Marks with nothing after them, or followed by a
        // third '#', do not paste.
        if (at + 2 >= body.size() || body[at].kind != '#' || body[at + 1].kind != '#' ||
            body[at + 2].kind == '#')
            break;
        context.argIndex = -1;
        context.bodyPos += 2;
        Token right;
        if (!takeContextToken(context, right))
            break;
        // A right-hand argument gives only its first token here; the rest come on later calls, as
        // the check at the top of the loop stops further pasting until the argument is used up.
        paste(token, right);
    }
    return true;
}

bool Preprocessor::takeContextToken(MacroExpandContext& context, Token& token) {
    const Macro& macro = *context.macro;
    for (;;) {
        if (context.argIndex >= 0) {
            const std::vector<Token>& arg = context.arguments[context.argIndex];
            if (context.argPos < arg.size()) {
                // Argument tokens leave without being compared with the parameter names, so an
                // argument that happens to spell a parameter is not replaced again.
                token = arg[context.argPos++];
                return true;
            }
            context.argIndex = -1;
        }
        if (context.bodyPos >= macro.body.size())
            return false;
        const Token& t = macro.body[context.bodyPos++];
        if (isName(t)) {
            int parameter = -1;
            // The search stops at the first match, so of two parameters with the same name only
            // the first is used.
            for (std::size_t i = 0; i < macro.parameters.size() && parameter < 0; ++i)
                if (macro.parameters[i] == nameOf(t))
                    parameter = static_cast<int>(i);
            if (parameter >= 0 && parameter < static_cast<int>(context.arguments.size())) {
                context.argIndex = parameter;
                context.argPos = 0;
                continue;
            }
        }
        token = t;
        return true;
    }
}

// The result stays in left with left's kind, and its location grows to cover both. nextToken looks
// a joined name up like any other, so a paste can form the name of a define or macro. On failure
// left is kept and right, already consumed, is lost.
void Preprocessor::paste(Token& left, const Token& right) {
    using namespace TokenCode;
    if (isName(left) && isName(right)) {
        std::string joined = std::string(nameOf(left)) + nameOf(right);
        left.value.symbol = _context.internName(joined);
    } else if (isName(left) && right.kind == I_LTRL && onOneLine(right)) {
        std::string joined = std::string(nameOf(left)) + tokenSourceText(right).c_str();
        left.value.symbol = _context.internName(joined);
    } else if (left.kind == S_LTRL &&
               ((right.kind == I_LTRL && onOneLine(right)) || right.kind == S_LTRL || isName(right))) {
        std::string joined = left.value.text;
        if (right.kind == I_LTRL)
            joined += tokenSourceText(right).c_str();
        else if (right.kind == S_LTRL)
            joined += right.value.text;
        else
            joined += nameOf(right);
        left.value.text = _context.internLiteral(joined);
    } else {
        complain(right.location, "unable to concatenate.");
        return;
    }
    left.location.lastLine = right.location.lastLine;
    left.location.lastColumn = right.location.lastColumn;
}

void Preprocessor::directive() {
    Token name;
    rawToken(name);
    if (!isName(name)) {
        complain(name.location, "identifier expected for preprocessor directive.");
        return;
    }
    const char* word = nameOf(name);
    if (std::strcmp(word, "define") == 0)
        defineDirective();
    else if (std::strcmp(word, "include") == 0)
        includeDirective();
    else if (std::strcmp(word, "macro") == 0)
        macroDirective();
    else
        complain(name.location, "invalid preprocessor directive");
}

void Preprocessor::defineDirective() {
    using namespace TokenCode;
    Token name;
    rawToken(name);
    if (!isName(name)) {
        complain(name.location, "Identifier expected for <define> declaration.");
        return;
    }
    // The value of a duplicate is still read below, so that it does not spill into the input; the
    // first definition stays in force.
    bool duplicate = findDefine(nameOf(name)) != nullptr;
    if (duplicate)
        complain(name.location, "duplicated <define> '%s'.", nameOf(name));

    // A value is one token with an optional sign: in "#define N 1 2" the 2 stays in the input as
    // ordinary text.
    Token value;
    rawToken(value);
    if (value.kind == '-' || value.kind == '+') {
        char sign = static_cast<char>(value.kind);
        rawToken(value);
        if (value.kind == F_LTRL) {
            if (sign == '-')
                value.value.floatValue = -value.value.floatValue;
        } else if (value.kind == I_LTRL) {
            // Negated as unsigned, where wrapping is defined: 5 becomes 0xFFFFFFFB, read back as
            // -5, and the smallest int maps to itself instead of overflowing.
            if (sign == '-')
                value.value.intValue =
                    static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value.value.intValue));
        } else {
            complain(value.location, "float or int literal expected after '%c'.", sign);
            return;
        }
    }
    // A definition cut off by the end of the file defines nothing: its value would end the input.
    if (duplicate || value.kind == END_OF_INPUT)
        return;
    _defineIndex.emplace(nameOf(name), _defines.push({eString(nameOf(name)), value}));
}

void Preprocessor::includeDirective() {
    Token name;
    rawToken(name);
    if (name.kind != TokenCode::S_LTRL) {
        complain(name.location, "string expected after <include>.");
        return;
    }
    // The stack holds the including files, so this bounds nesting and stops a file that includes
    // itself; the next test bounds the number of includes in one pass.
    if (_includeStack.size() >= static_cast<std::size_t>(MAX_INCLUDE_DEPTH)) {
        complain(name.location, "includes nested deeper than %i files.", MAX_INCLUDE_DEPTH);
        return;
    }
    if (_includeReplay >= static_cast<std::size_t>(_includeLimit)) {
        complain(name.location, "more than %i includes.", _includeLimit);
        return;
    }
    // In a first pass the replay index equals the number of scanners, so each include opens a new
    // one, even for a path seen before. After reset the index starts behind, and scanners are
    // taken by order without looking at the path.
    if (_includeReplay < _includeScanners.size()) {
        _includeStack.push_back(_current);
        _current = _includeScanners[_includeReplay++].get();
        return;
    }

    // A bare name is looked for beside the including file: "x.h" in "a/b/main.s" becomes
    // "a/b/x.h". A path with either kind of slash is used as it stands.
    std::string path = name.value.text;
    if (path.find('\\') == std::string::npos && path.find('/') == std::string::npos) {
        std::string folder = _current->fileName();
        std::size_t slash = folder.find_last_of("/\\");
        folder.resize(slash == std::string::npos ? 0 : slash + 1);
        path = folder + path;
    }
    // The scanner gets the kept copy because path itself ends with this function.
    const char* kept = _context.addIncludedFile(path);
    auto scanner = std::make_unique<Scanner>(_context, kept);
    _includeStack.push_back(_current);
    _current = scanner.get();
    _includeScanners.push_back(std::move(scanner));
    ++_includeReplay;
}

void Preprocessor::macroDirective() {
    std::shared_ptr<Macro> macro = parseMacroDefinition();
    if (!macro)
        return;
    std::vector<std::shared_ptr<Macro>>& sameName = _macros[macro->key];
    for (const auto& old : sameName)
        if (old->parameters.size() == macro->parameters.size())
            complain(macro->where, "<macro> '%s' redefined.",
                     signatureText(old->name, old->parameters).c_str());
    // A redefinition is reported yet still appended; expandCall takes the first version that fits,
    // so the older one stays in force.
    sameName.push_back(std::move(macro));
}

// NAME(p1, p2, ...) { body }, read raw from the current file.
std::shared_ptr<Macro> Preprocessor::parseMacroDefinition() {
    Token t;
    rawToken(t);
    if (!isName(t)) {
        complain(t.location, "must be identifier for macro name");
        return nullptr;
    }
    auto macro = std::make_shared<Macro>();
    macro->name = nameOf(t);
    macro->key = nameOf(t);
    macro->where = t.location;
    auto endOfFile = [&](const Token& at) {
        complain(at.location, "unexpected <end of file> in definition of macro '%s'.", macro->name.c_str());
        return nullptr;
    };

    rawToken(t);
    bool bodyOpened = false;
    if (t.kind != '(') {
        complain(t.location, "'%c' expected", '(');
        if (t.kind == TokenCode::END_OF_INPUT)
            return endOfFile(t);
        // With '(' missing, a '{' opens the body of a macro without parameters; any other token is
        // dropped in the parenthesis's place.
        bodyOpened = t.kind == '{';
    }
    if (!bodyOpened) {
        rawToken(t);
        if (t.kind != ')') {
            for (;;) {
                if (t.kind == TokenCode::END_OF_INPUT)
                    return endOfFile(t);
                eString parameter = tokenText(t);
                for (const eString& p : macro->parameters)
                    if (p == parameter) {
                        complain(t.location, "argname duplicated");
                        break;
                    }
                macro->parameters.push_back(parameter);
                rawToken(t);
                if (t.kind == ')')
                    break;
                if (t.kind != ',') {
                    // The stray token is taken as the next parameter.
                    complain(t.location, "'%c' expected", ',');
                    continue;
                }
                rawToken(t);
            }
        }
        rawToken(t);
        if (t.kind != '{') {
            complain(t.location, "'%c' expected.", '{');
            // Kept with an empty body, so that calls with this many arguments expand to nothing
            // instead of failing as unknown.
            return macro;
        }
    }

    // Starts at 1 for the brace already read: "{ a { b } }" goes 1, 2, 1, 0, storing the inner
    // pair but not the outer one.
    int depth = 1;
    for (;;) {
        // The body is stored raw, so its names are resolved only when the expansion hands them
        // out, with the definitions in force then.
        rawToken(t);
        if (t.kind == TokenCode::END_OF_INPUT)
            return endOfFile(t);
        if (t.kind == '{')
            ++depth;
        if (t.kind == '}' && --depth == 0)
            break;
        macro->body.push_back(t);
    }
    return macro;
}

// Reads the arguments of a call of the macro named by `name` and pushes its expansion. False
// when the call is refused (too deep, or expansion stopped): the name then stands as it is.
bool Preprocessor::expandCall(const Token& name) {
    if (_budgetReported)
        return false;
    // Two kinds of nesting are bounded: calls inside arguments, which recurse through nextToken on
    // the machine stack, and open expansions, which lengthen the vector.
    if (_argumentDepth >= MAX_EXPANSION_DEPTH ||
        _expansions.size() >= static_cast<std::size_t>(MAX_EXPANSION_DEPTH)) {
        if (!_depthReported)
            complain(name.location, "macro '%s' nested deeper than %i calls.", nameOf(name),
                     MAX_EXPANSION_DEPTH);
        _depthReported = true;
        return false;
    }

    auto context = std::make_shared<MacroExpandContext>();
    Token t;
    ++_argumentDepth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{_argumentDepth};

    // Read with nextToken, so defines and macro calls within the arguments are expanded before
    // they are stored, and this function may be entered again from here.
    if (nextToken(t) != '(') {
        complain(t.location, "'%c' expected", '(');
        if (t.kind != TokenCode::END_OF_INPUT)
            _pending.push_back(t);
        return true;
    }
    if (nextToken(t) != ')') {
        // A first token other than ')' means at least one argument: "M()" has none, while "M(a,)"
        // has two, the second empty.
        context->arguments.emplace_back();
        int parens = 0;
        int braces = 0;
        for (;;) {
            if (t.kind == TokenCode::END_OF_INPUT) {
                complain(t.location, "<end of file> while parsing macro args.");
                return true;
            }
            if (t.kind == ')' && parens == 0)
                break;
            // Commas split only at the outer level: "M(f(a, b), {c, d})" has two arguments.
            if (t.kind == ',' && parens == 0 && braces == 0) {
                context->arguments.emplace_back();
            } else {
                if (t.kind == '(')
                    ++parens;
                else if (t.kind == ')')
                    --parens;
                else if (t.kind == '{')
                    ++braces;
                else if (t.kind == '}' && braces > 0)
                    --braces;
                context->arguments.back().push_back(t);
            }
            nextToken(t);
        }
    }

    // The first macro of that name whose parameter count fits, in definition order.
    const std::size_t argc = context->arguments.size();
    // Looked up after the arguments, as reading them can run directives that add macros.
    const std::vector<std::shared_ptr<Macro>>* versions = findMacros(nameOf(name));
    if (!versions)
        return false;
    for (const auto& m : *versions)
        if (!context->macro && m->parameters.size() == argc)
            context->macro = m;
    if (!context->macro) {
        std::string possibilities;
        for (const auto& m : *versions)
            possibilities += signatureText(m->name, m->parameters) + "\n";
        complain(name.location, "version of macro '%s'/%i not found.\npossibilities:\n%s", nameOf(name),
                 static_cast<int>(argc), possibilities.c_str());
        return true;
    }
    if (context->macro->body.empty())
        return true;
    // An expansion stays listed until a fetch finds it used up, so a macro M whose body is "M()"
    // still has its outer call open at the inner one, and is stopped. Calls whose arguments change
    // each time pass this test and are held by the depth and token limits.
    for (const auto& open : _expansions) {
        if (sameCall(*open, *context)) {
            // Empty names stand in for the arguments, so the message shows just name and count:
            // two of them print as "M/2( ,  )".
            std::vector<eString> blanks(argc);
            complain(name.location, "infinity recursion calling '%s'.",
                     signatureText(context->macro->name, blanks).c_str());
            return true;
        }
    }
    _expansions.push_back(std::move(context));
    return true;
}

// The head gives where reading stands now, the file and line of _current. The token's own place is
// added when a location is passed, and may lie elsewhere, as for a token from a macro body.
void Preprocessor::error(const char* message, const SourceLocation* location) {
    const char* file = _current->fileName();
    int line = _current->getLine();
    eString place;
    if (location)
        place = eString::format("%s(%i,%i).", location->fileName ? location->fileName : "",
                                location->firstLine, location->firstColumn + getColumnOffset());
    if (_expansions.empty()) {
        if (location)
            eErrorfAt(ERROR_AT_TOKEN, "Preprocessor error:\n%s(%i): %s\ntoken:\n%s", file, line, message,
                      place.c_str());
        eErrorfAt(ERROR_PLAIN, "Preprocessor error:\n%s(%i): %s", file, line, message);
    }
    // Each open expansion shows as the same fixed placeholder line.
    eString expanding;
    for (std::size_t i = 0; i < _expansions.size(); ++i)
        expanding += "\n     -   TODO";
    if (location)
        eErrorfAt(ERROR_IN_MACRO_AT_TOKEN,
                  "Preprocessor error:\n%s(%i): %s\nwhile expanding macro: %s\ntoken:\n%s\n", file, line,
                  message, expanding.c_str(), place.c_str());
    eErrorfAt(ERROR_IN_MACRO, "Preprocessor error:\n%s(%i): %s\nwhile expanding macro: %s\n", file, line,
              message, expanding.c_str());
}

void Preprocessor::dumpContext(std::ostream& out) const {
    writeSeparator(out);
    out << "Preprocessor: file: " << _mainScanner.fileName() << "(" << _mainScanner.getLine() << ")."
        << "\n\n";
    if (!_expansions.empty()) {
        out << "macro expand context: ";
        for (std::size_t i = 0; i < _expansions.size(); ++i)
            out << "\n     -   "
                << "TODO";
        out << '\n';
    }
    if (!_includeStack.empty()) {
        out << "include files context: ";
        for (std::size_t i = 0; i < _includeStack.size(); ++i) {
            // The stack holds the including files, so the file opened from entry i is the next
            // entry, or _current for the last. With main including a and a including b, the lines
            // show a and b; main heads the dump.
            const Scanner* open = i + 1 < _includeStack.size() ? _includeStack[i + 1] : _current;
            out << "\n#" << i << ": " << open->fileName() << "(" << open->getLine() << ")";
        }
        out << '\n';
    }
    writeSeparator(out);
}
