// What the readers of INI-style files share: one file read through the script preprocessor
// (its comments, directives and lexical rules, included files through the file layer), the
// text of a token as the readers take it as a value, and the fatal report at the file and
// line. Lexical and directive errors the preprocessor only records are made fatal by
// finish(), naming the file, so they are not blamed on the next script compiled.
#pragma once

#include "data/script_file_source.h"

#include "lang/string.h"
#include "script/compiler/lexical_context.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/token.h"

#include <cstddef>

class PreprocessedFile {
public:
    explicit PreprocessedFile(const char* fileName);
    ~PreprocessedFile();
    PreprocessedFile(const PreprocessedFile&) = delete;
    PreprocessedFile& operator=(const PreprocessedFile&) = delete;

    // The next token's code (0 at the end; it stays 0).
    int next(Token& token);
    // Fatal "Preprocessor error:\n<file>(<line>): <message>", unless errors recorded before it
    // are reported first (they come earlier in the file).
    [[noreturn]] void error(const char* message);
    [[noreturn]] void error(const eString& message) { error(message.c_str()); }
    // Errors recorded while reading become one fatal report.
    void finish();

    Preprocessor& preprocessor() noexcept { return _preprocessor; }

private:
    ScopedFileLayerSource _source;
    eString _fileName;
    int _errorsBefore;
    LexicalContext _context;
    Preprocessor _preprocessor;
    bool _ended = false;
};

// The text of a token as a value: a number as written in the file ("3.", ".5", "1e5"), or
// the token text of the script language when the number came from a definition; every other
// token its token text.
eString valueText(const Token& token);
