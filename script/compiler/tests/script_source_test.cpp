// How scanners hold the text of a file: a copy a source hands over, or text it lends.
#include "script/compiler/lexical_context.h"
#include "script/compiler/scanner.h"
#include "script/compiler/script_source.h"
#include "script/compiler/token_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Lends the text it keeps; a zero byte in it ends the script as in a loaded file.
class LendingSource : public ScriptSource {
public:
    explicit LendingSource(std::string text) : _text(std::move(text)), _previous(setScriptSource(this)) {}
    ~LendingSource() override { setScriptSource(_previous); }
    bool readFile(const char*, std::string&) override { return false; }
    bool readText(const char* path, ScriptText& text) override {
        if (std::strcmp(path, "scripts/Lent.def") != 0)
            return false;
        text = ScriptText::borrowed(_text.data(), _text.size());
        return true;
    }
    const std::string& text() const { return _text; }

private:
    std::string _text;
    ScriptSource* _previous;
};

TEST(ScriptSource, ALentTextIsScannedWhereItLies) {
    LendingSource source(std::string("actor Lent {}\0hidden", 20));
    LexicalContext context;
    Scanner scanner(context, "scripts/Lent.def");
    Token token;
    int names = 0;
    while (scanner.nextToken(token) != TokenCode::END_OF_INPUT) {
        EXPECT_GE(token.location.text, source.text().data());
        EXPECT_LT(token.location.text, source.text().data() + 13);
        names += token.kind == TokenCode::VAR;
    }
    EXPECT_EQ(names, 1) << "the text ends at its zero byte";
}

} // namespace
