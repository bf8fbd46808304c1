/*
 * Feeds the tokens of one file to the INI readers and turns errors the preprocessor merely
 * recorded into a fatal report. The global error count is noted at construction and compared in
 * finish(), so only errors added since then count against this file.
 */
#include "data/internal/preprocessed_file.h"

#include "script/compiler/error_manager.h"
#include "script/compiler/token_codes.h"

#include <cerrno>

namespace {

std::size_t theExpansionBudget = Preprocessor::DEFAULT_EXPANSION_BUDGET;

} // namespace

void setPreprocessedFileExpansionBudget(std::size_t tokens) {
    theExpansionBudget = tokens;
}

PreprocessedFile::PreprocessedFile(const char* fileName)
    : _fileName(fileName), _errorsBefore(getCompileErrorCount()), _preprocessor(_context, fileName) {
    _preprocessor.setExpansionBudget(theExpansionBudget);
    errno = 0; // the file was read: what the file layer's calls left is no cause of later reports
}

PreprocessedFile::~PreprocessedFile() = default;

int PreprocessedFile::next(Token& token) {
    // Once the end is seen the preprocessor is not asked again; further calls give a blank token
    // and 0.
    if (_ended) {
        token = Token{};
        return 0;
    }
    int code = _preprocessor.nextToken(token);
    if (code == TokenCode::END_OF_INPUT)
        _ended = true;
    return code;
}

void PreprocessedFile::error(const char* message) {
    // Recorded errors go first: if there are some, finish() reports them and the message given
    // here is not reached.
    finish();
    _preprocessor.error(message);
}

void PreprocessedFile::finish() {
    flushParseError();
    if (getCompileErrorCount() <= _errorsBefore)
        return;
    const char* label = getCompileLabel();
    // The label makes the report name this file; the guard puts the previous label back on leaving
    // the scope.
    setCompileLabel(_fileName.c_str());
    struct RestoreLabel {
        const char* label;
        ~RestoreLabel() { setCompileLabel(label); }
    } restore{label};
    checkCompileErrors("preprocessing");
}

eString valueText(const Token& token) {
    bool number = token.kind == TokenCode::I_LTRL || token.kind == TokenCode::F_LTRL;
    const char* spelling = token.location.text;
    // A number that came from a definition may have a location that spells the definition's name,
    // hence the test of the first character. The last column is exclusive: "1e5" from column 4 to
    // 7 gives 3 characters.
    if (number && spelling && token.location.firstLine == token.location.lastLine &&
        ((*spelling >= '0' && *spelling <= '9') || *spelling == '.')) {
        int length = token.location.lastColumn - token.location.firstColumn;
        if (length > 0)
            return eString(spelling, length);
    }
    return tokenText(token);
}
