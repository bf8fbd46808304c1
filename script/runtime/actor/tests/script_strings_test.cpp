#include "lang/cloner.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The script's old search, kept as the reference the index must agree with.
int scanFind(const Script& script, const eString& text) {
    for (int i = 0; i < script.stringCount(); ++i)
        if (script.string(i) == text)
            return i;
    return -1;
}

void expectScanIndices(Script& script, const std::vector<eString>& texts) {
    for (const eString& text : texts) {
        int expected = scanFind(script, text);
        int countBefore = script.stringCount();
        EXPECT_EQ(script.addString(text), expected >= 0 ? expected : countBefore) << text.c_str();
        EXPECT_EQ(script.stringCount(), countBefore + (expected >= 0 ? 0 : 1));
    }
}

std::vector<eString> table() {
    // Below and past the point where the index takes over, with repeats of early and late texts,
    // prefixes of one another and texts that differ only after a NUL (equal as eStrings).
    std::vector<eString> texts = {eString("a"), eString("b"),  eString("a"),
                                  eString(""),  eString("ab"), eString("")};
    for (int i = 0; i < 40; ++i)
        texts.push_back(eString(("s" + std::to_string(i % 25)).c_str()));
    for (const char* repeat : {"a", "b", "", "ab", "s0", "s24", "s3"})
        texts.push_back(eString(repeat));
    texts.push_back(eString("n\0x", 3));
    texts.push_back(eString("n\0y", 3));
    texts.push_back(eString("n"));
    texts.push_back(eString("n\0", 2));
    return texts;
}

TEST(ScriptStrings, AddStringGivesTheScansIndices) {
    eRef<Script> script(new Script(eString("S")));
    expectScanIndices(*script, table());
    EXPECT_EQ(script->addString(eString("n\0z", 3)), scanFind(*script, eString("n\0x", 3)));
}

TEST(ScriptStrings, ACloneKeepsTheTableAndItsIndices) {
    eRef<Script> script(new Script(eString("S")));
    expectScanIndices(*script, table());
    eCloner cloner;
    eRef<Script> copy(static_cast<Script*>(cloner.clone(script.get())));
    ASSERT_EQ(copy->stringCount(), script->stringCount());
    expectScanIndices(*copy, table());
    std::vector<eString> more = {eString("copy only"), eString("s7"), eString("copy only")};
    expectScanIndices(*copy, more);
    EXPECT_EQ(script->stringCount() + 1, copy->stringCount());
}

} // namespace
