/*
 * Builds up the storage that tokens point into: the constructor enters type names and keywords
 * before any source name, and later names, literals and file names go into tables and a deque
 * whose texts callers hold as bare pointers. An include path is first kept, then recorded.
 */
#include "script/compiler/lexical_context.h"

#include "script/compiler/token_codes.h"
#include "script/vocabulary/script_type.h"

void registerKeywords(SymbolTable& names) {
    for (int code = ST_VOID; code <= static_cast<int>(ST_QUATF); ++code)
        names.insert(scriptTypeNames[code], TokenCode::TYPE, code);
    names.insert("return", TokenCode::ARG_RETURN_TK);
    for (const KeywordSpelling& k : SCRIPT_KEYWORDS)
        names.insert(k.text, k.code);
}

LexicalContext::LexicalContext() {
    registerKeywords(_names);
}

LexicalContext::~LexicalContext() = default;

SymbolEntry* LexicalContext::internName(std::string_view name) {
    return _names.intern(name, TokenCode::VAR);
}

const char* LexicalContext::internLiteral(std::string_view text) {
    return _literals.insert(text, TokenCode::S_LTRL)->name;
}

const char* LexicalContext::keepFileName(std::string_view name) {
    // A name handed back in is kept once: an in-memory source's name is its whole text.
    for (const std::string& kept : _fileNames)
        if (kept.data() == name.data() && kept.size() == name.size())
            return kept.c_str();
    // Short strings hold their characters inside the object itself, so the pointer stays good only
    // because growth at the deque's end leaves older elements in place.
    return _fileNames.emplace_back(name).c_str();
}

const char* LexicalContext::addIncludedFile(std::string_view path) {
    const char* kept = keepFileName(path);
    _includedFiles.push(eString(kept, static_cast<int>(path.size())));
    return kept;
}
