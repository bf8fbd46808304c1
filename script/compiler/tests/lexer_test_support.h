// Helpers of the scanner, preprocessor and error-manager tests: files served from memory, the
// error manager drained between cases, and a one-line-per-token listing.
#pragma once

#include "lang/exception.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/script_source.h"
#include "script/compiler/symbol_table.h"
#include "script/compiler/token_codes.h"
#include "script/compiler/tokenizer.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lexer_test {

// Serves files from a map; every request is recorded.
class MemorySource : public ScriptSource {
public:
    MemorySource() : _previous(setScriptSource(this)) {}
    ~MemorySource() override { setScriptSource(_previous); }

    bool readFile(const char* path, std::string& contents) override {
        requests.push_back(path);
        auto it = files.find(path);
        if (it == files.end())
            return false;
        contents = it->second;
        return true;
    }

    std::map<std::string, std::string> files;
    std::vector<std::string> requests;

private:
    ScriptSource* _previous;
};

struct DrainedErrors {
    int count = 0;
    std::string text;
};

// Takes what the error manager collected and leaves it empty.
inline DrainedErrors drainErrors() {
    flushParseError();
    DrainedErrors drained{getCompileErrorCount(), getCompileErrorText().c_str()};
    if (drained.count > 0) {
        installErrorfThrower();
        try {
            checkCompileErrors("test");
        } catch (const eErrorfException&) {
        }
    }
    return drained;
}

inline std::string kindName(int kind) {
    using namespace TokenCode;
    switch (kind) {
    case F_LTRL:
        return "float";
    case I_LTRL:
        return "int";
    case S_LTRL:
        return "string";
    case VAR:
        return "name";
    case TYPE:
        return "type";
    default:
        break;
    }
    if (!operatorText(kind).empty())
        return "op";
    if (!keywordText(kind).empty() || kind == VOID_RETURN_TK || kind == ARG_RETURN_TK)
        return "keyword";
    return "char";
}

// "line:col-line:col kind text", strings in quotes.
inline std::string describe(const Token& t) {
    char where[64];
    std::snprintf(where, sizeof where, "%i:%i-%i:%i ", t.location.firstLine, t.location.firstColumn,
                  t.location.lastLine, t.location.lastColumn);
    std::string text = tokenText(t).c_str();
    if (t.kind == TokenCode::S_LTRL)
        text = "\"" + text + "\"";
    return where + kindName(t.kind) + " " + text;
}

// Kinds and texts only: "name a", "op >>>", "int 60".
inline std::string brief(const Token& t) {
    std::string text = tokenText(t).c_str();
    if (t.kind == TokenCode::S_LTRL)
        text = "\"" + text + "\"";
    return kindName(t.kind) + " " + text;
}

// Every token up to the end of the input (at most `limit`), joined with " | ".
inline std::string briefAll(Tokenizer& tokenizer, int limit = 10000) {
    std::string out;
    Token t;
    for (int i = 0; i < limit && tokenizer.nextToken(t) != 0; ++i)
        out += (out.empty() ? "" : " | ") + brief(t);
    return out;
}

} // namespace lexer_test
