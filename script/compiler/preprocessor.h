// Preprocessor: the token source of the parser, the listing tool and the INI and definitions
// readers. It hands out the scanner's tokens after carrying out the directives '#define',
// '#include' and '#macro', replacing defined names by their values and expanding macro calls
// (overloaded by argument count, with "##" pasting). Errors are reported to the error manager
// and reading goes on; error() is the fatal report for readers outside the compiler.
// The context must outlive the preprocessor; tokens stay valid while both live.
#pragma once

#include "lang/array.h"
#include "lang/string.h"
#include "script/compiler/scanner.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace preprocessor_detail {
struct Macro;
struct MacroExpandContext;
} // namespace preprocessor_detail

// One entry of the preprocessor's table of definitions, in the order the definitions were read.
struct PreprocessorDefine {
    eString name;
    Token token; // the value; a sign written before a number is already applied
};
template <>
struct eRelocatable<PreprocessorDefine> : std::true_type {};

class Preprocessor : public Tokenizer {
public:
    using Define = PreprocessorDefine;

    // Bounds that keep hostile input finite; a definition that goes past one is reported as an
    // error and not carried out.
    static constexpr int MAX_INCLUDE_DEPTH = 64;
    static constexpr int MAX_INCLUDE_FILES = 4096; // include directives carried out in one pass
    static constexpr int MAX_EXPANSION_DEPTH = 256;
    static constexpr std::size_t DEFAULT_EXPANSION_BUDGET = 1'000'000;
    static constexpr int MAX_REPORTED_ERRORS = 1000; // then the rest of the input is skipped

    Preprocessor(LexicalContext& context, const char* fileName);
    ~Preprocessor() override;
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    int nextToken(TokenValue& value, SourceLocation& location) override;
    using Tokenizer::nextToken;
    // The file being read now (an included file while one is open) and its line.
    eString getFileName() const override;
    int getLine() const override;
    void dumpContext(std::ostream& out) const override;

    // Starts a new pass over the same file; includes are served again by the scanners opened
    // in the first pass, in order.
    void reset();
    // The fatal error of readers outside the compiler; names the current file and line, the
    // macro being expanded and the token when one is given. Never returns.
    [[noreturn]] void error(const char* message, const SourceLocation* location = nullptr);

    const eArray<Define>& defines() const { return _defines; }
    LexicalContext& context() const { return _context; }

    // How many tokens macro expansions may deliver in one pass before the rest is refused.
    void setExpansionBudget(std::size_t tokens) { _expansionBudget = tokens; }
    // Lower bounds for the include directives carried out and the errors reported in one pass;
    // the fuzz targets keep their runs short with them.
    void setPassLimits(int includes, int errors) {
        _includeLimit = includes;
        _errorLimit = errors;
    }

private:
    using Macro = preprocessor_detail::Macro;
    using MacroExpandContext = preprocessor_detail::MacroExpandContext;

    void complain(const SourceLocation& location, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    int rawToken(Token& token);
    bool fetch(Token& token);
    bool nextFromContext(MacroExpandContext& context, Token& token);
    bool takeContextToken(MacroExpandContext& context, Token& token);
    void paste(Token& left, const Token& right);
    void directive();
    void defineDirective();
    void includeDirective();
    void macroDirective();
    std::shared_ptr<Macro> parseMacroDefinition();
    bool expandCall(const Token& name);
    const Define* findDefine(std::string_view name) const;
    const std::vector<std::shared_ptr<Macro>>* findMacros(std::string_view name) const;

    LexicalContext& _context;
    Scanner _mainScanner;
    Scanner* _current;
    eArray<Define> _defines;
    std::unordered_map<std::string_view, int> _defineIndex; // keys are name-table texts
    // Macros of each name in definition order; keys are name-table texts.
    std::unordered_map<std::string_view, std::vector<std::shared_ptr<Macro>>> _macros;
    std::vector<std::unique_ptr<Scanner>> _includeScanners;
    std::vector<Scanner*> _includeStack;
    std::size_t _includeReplay = 0;
    std::vector<std::shared_ptr<MacroExpandContext>> _expansions;
    std::vector<Token> _pending; // tokens to hand out again before reading on
    int _argumentDepth = 0;      // macro calls whose arguments are being read
    std::size_t _expansionBudget = DEFAULT_EXPANSION_BUDGET;
    int _includeLimit = MAX_INCLUDE_FILES;
    int _errorLimit = MAX_REPORTED_ERRORS;
    std::size_t _expandedTokens = 0;
    bool _budgetReported = false;
    bool _depthReported = false;
    int _reportedErrors = 0;
    bool _stopped = false;
};
