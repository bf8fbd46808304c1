// The symbol table's interning and the stability of its entries while it grows.
#include "script/compiler/symbol_table.h"
#include "script/compiler/token_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SymbolTable, InternFindsTheNewestEntryOrAddsOne) {
    SymbolTable table;
    SymbolEntry* older = table.insert("speed", TokenCode::VAR);
    SymbolEntry* newer = table.insert("speed", TokenCode::TYPE, 6);
    // intern matches by name alone: the request for VAR returns the newest entry although its
    // token is TYPE. Only a name that is not there yet makes a new entry, with the given token and
    // value 0.
    EXPECT_EQ(table.intern("speed", TokenCode::VAR), newer);
    SymbolEntry* added = table.intern("range", TokenCode::VAR);
    EXPECT_NE(added, older);
    EXPECT_EQ(added->token, TokenCode::VAR);
    EXPECT_EQ(added->value, 0);
    EXPECT_STREQ(added->name, "range");
    EXPECT_EQ(table.intern("range", TokenCode::TYPE), added) << "an existing name keeps its token";
    EXPECT_EQ(table.count(), 3);
}

TEST(SymbolTable, EntriesAndTextsStayPutWhileTheTableGrows) {
    SymbolTable table;
    std::vector<SymbolEntry*> entries;
    std::vector<const char*> texts;
    for (int i = 0; i < 20000; ++i) {
        std::string name = "name" + std::to_string(i);
        // Odd numbers go through insert and even ones through intern, so both ways of adding meet
        // the table while it grows.
        SymbolEntry* entry = i % 2 ? table.insert(name, TokenCode::VAR) : table.intern(name, TokenCode::VAR);
        entries.push_back(entry);
        texts.push_back(entry->name);
    }
    // A name as long as a block of the table's storage, and the empty name.
    SymbolEntry* longName = table.intern(std::string(100000, 'x'), TokenCode::VAR);
    SymbolEntry* empty = table.intern("", TokenCode::VAR);
    for (int i = 0; i < 20000; ++i) {
        std::string name = "name" + std::to_string(i);
        ASSERT_EQ(table.lookup(name), entries[std::size_t(i)]) << name;
        // The address shows that the text was not moved, and the comparison after it that its
        // bytes were not overwritten. Code that keeps an entry or its name across later insertions
        // depends on both.
        ASSERT_EQ(entries[std::size_t(i)]->name, texts[std::size_t(i)]);
        ASSERT_EQ(std::string(texts[std::size_t(i)]), name);
    }
    EXPECT_EQ(table.lookup(std::string(100000, 'x')), longName);
    EXPECT_EQ(longName->length, 100000u);
    EXPECT_EQ(table.lookup(""), empty);
    EXPECT_EQ(table.count(), 20002);
    // The pointers collected above are not used after this. The cleared table must forget the old
    // names and accept them again as new ones.
    table.clear();
    EXPECT_EQ(table.lookup("name7"), nullptr);
    EXPECT_EQ(table.intern("name7", TokenCode::VAR)->token, TokenCode::VAR);
}

} // namespace
