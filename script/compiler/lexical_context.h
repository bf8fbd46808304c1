// LexicalContext: what the scanner and the preprocessor fill while they read a file: the name
// table (keywords and type names registered on construction), the table of string literals
// and the list of included files. It also keeps every file name a token can point at, so
// tokens and syntax-tree nodes stay valid for the context's lifetime. The compiler's
// CompileContext derives from it; INI and definitions readers may use one on its own.
// One thread at a time.
#pragma once

#include "lang/array.h"
#include "lang/string.h"
#include "script/compiler/symbol_table.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// Fills a name table with the type names void .. quatf (TYPE, value = type code), the word
// "return" and the 48 keywords, in that order. The LexicalContext constructor does it.
void registerKeywords(SymbolTable& names);

class LexicalContext {
public:
    LexicalContext();
    virtual ~LexicalContext();
    LexicalContext(const LexicalContext&) = delete;
    LexicalContext& operator=(const LexicalContext&) = delete;

    SymbolTable& names() { return _names; }
    SymbolTable& literals() { return _literals; }

    // The name-table entry of a name, entered as VAR when it is new.
    SymbolEntry* internName(std::string_view name);
    // A new literal-table entry (no sharing with equal texts); returns its stable text.
    const char* internLiteral(std::string_view text);
    // A copy of a file name (or in-memory source) that lives as long as the context.
    const char* keepFileName(std::string_view name);

    // Records a resolved include path; returns the kept copy the include's scanner reads.
    const char* addIncludedFile(std::string_view path);
    const eArray<eString>& includedFiles() const { return _includedFiles; }

    // A scanner opened a source of that many bytes.
    virtual void sourceOpened(std::size_t bytes) noexcept { (void)bytes; }

private:
    SymbolTable _names;
    SymbolTable _literals;
    std::deque<std::string> _fileNames; // a deque never moves its elements
    eArray<eString> _includedFiles;
};
