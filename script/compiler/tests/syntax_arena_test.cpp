// Where syntax nodes live: a parse puts its tree in the compile context's arena, which frees it
// whole; nodes made outside a parse come from the heap and freeTree frees them. The checks'
// results and the file name work on either kind of node.
#include "script/compiler/compile_context.h"
#include "script/compiler/parser.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_arena.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/tests/front_end_harness.h"
#include "script/compiler/tests/lexer_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class SyntaxArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTestClasses();
        lexer_test::drainErrors();
    }
};

std::vector<SyntaxNode*> allNodes(SyntaxNode* list) {
    std::vector<SyntaxNode*> nodes;
    std::vector<SyntaxNode*> pending{list};
    while (!pending.empty()) {
        SyntaxNode* node = pending.back();
        pending.pop_back();
        for (; node; node = node->next) {
            nodes.push_back(node);
            for (SyntaxNode* child : node->child)
                if (child)
                    pending.push_back(child);
        }
    }
    return nodes;
}

TEST_F(SyntaxArenaTest, AParsedTreeLivesInItsContextsArenaUntilTheContextGoes) {
    lexer_test::MemorySource files;
    files.files["scripts/A.def"] = "actor A {\n int x = 5\n void f(int a) { x = a * 2 }\n}\n";
    auto context = std::make_unique<CompileContext>();
    context->setPath("scripts/A.def");
    SyntaxNode* root = nullptr;
    {
        Preprocessor tokens(*context, "scripts/A.def");
        root = parseTokens(tokens, *context).root;
    }
    ASSERT_NE(root, nullptr);
    std::vector<SyntaxNode*> nodes = allNodes(root);
    ASSERT_GT(nodes.size(), 10u);
    for (SyntaxNode* node : nodes)
        EXPECT_TRUE(context->syntaxArena().holds(node) && !node->fromHeap());
    EXPECT_EQ(SyntaxArena::byId(context->syntaxArena().id()), &context->syntaxArena());
    EXPECT_EQ(SyntaxArena::inUse(), nullptr) << "the parse stops using the arena when it ends";

    // Freeing any part of the tree leaves it whole; the checks may still annotate it.
    freeTree(nodes[3]);
    freeTree(root);
    EXPECT_EQ(allNodes(root).size(), nodes.size());
    root->setAccess(0x05000002);
    EXPECT_EQ(root->access(), 0x05000002u);

    std::uint16_t id = context->syntaxArena().id();
    context.reset();
    EXPECT_EQ(SyntaxArena::byId(id), nullptr);
}

TEST_F(SyntaxArenaTest, NodesMadeOutsideAParseComeFromTheHeap) {
    SourceLocation at{};
    SyntaxNode* list = newNameNode(at, NodeKind::VAR, "x");
    EXPECT_TRUE(list->fromHeap());
    {
        // A node made while an arena is in use belongs to it, even inside a heap node's list.
        SyntaxArena arena;
        SyntaxNode* fromArena = nullptr;
        {
            SyntaxArena::Use use(arena);
            fromArena = newIntNode(at, 3, ST_INT);
        }
        EXPECT_TRUE(arena.holds(fromArena) && !fromArena->fromHeap());
        SyntaxNode* holder = new SyntaxNode(at, NodeKind::UN_OP, ST_VOID, fromArena);
        EXPECT_TRUE(holder->fromHeap());
        EXPECT_FALSE(arena.holds(holder));
        holder->next = list;
        freeTree(holder); // frees holder and list, leaves the arena's node to the arena
        EXPECT_EQ(fromArena->value.i, 3);
    }
}

TEST_F(SyntaxArenaTest, ChecksAnnotateNodesOfBothKinds) {
    SourceLocation at{};
    int bindingTarget = 0;
    auto* symbol = reinterpret_cast<ScopeEntry*>(&bindingTarget);
    SyntaxArena arena;
    SyntaxNode* nodes[2] = {newSymbolNode(at, NodeKind::VAR, symbol), nullptr};
    {
        SyntaxArena::Use use(arena);
        nodes[1] = newSymbolNode(at, NodeKind::VAR, symbol);
    }
    for (SyntaxNode* node : nodes) {
        EXPECT_EQ(node->symbol(), symbol);
        EXPECT_EQ(node->binding(), nullptr);
        EXPECT_EQ(node->access(), 0u);
        node->setBinding(&bindingTarget);
        node->setAccess(7);
        EXPECT_EQ(node->binding(), &bindingTarget);
        EXPECT_EQ(node->access(), 7u);
        EXPECT_EQ(node->symbol(), symbol);
    }
    SyntaxNode* plain = newNameNode(at, NodeKind::IDENTIFIER, "y");
    EXPECT_EQ(plain->symbol(), nullptr) << "reading makes no record";
    EXPECT_EQ(plain->binding(), nullptr);
    freeTree(plain);
    freeTree(nodes[0]);
}

// A name and a binding share their place in the node: a node that has both (in either order, from
// the heap or an arena) must keep both, and one without a name must read none.
TEST_F(SyntaxArenaTest, ANodeKeepsBothItsNameAndItsBinding) {
    SourceLocation at{};
    int target = 0;
    SyntaxArena arena;
    for (bool fromArena : {false, true}) {
        SCOPED_TRACE(fromArena ? "arena" : "heap");
        std::optional<SyntaxArena::Use> use;
        if (fromArena)
            use.emplace(arena);
        SyntaxNode* named = newNameNode(at, NodeKind::FN_INVOKE, "f");
        named->setBinding(&target);
        SyntaxNode* boundFirst = newOpNode(at, NodeKind::FN_INVOKE, 0, nullptr);
        boundFirst->setBinding(&target);
        boundFirst->setName("g");
        SyntaxNode* bound = newOpNode(at, NodeKind::FN_INVOKE, 0, nullptr);
        bound->setBinding(&target);
        use.reset();
        EXPECT_STREQ(named->name(), "f");
        EXPECT_EQ(named->binding(), &target);
        EXPECT_STREQ(boundFirst->name(), "g");
        EXPECT_EQ(boundFirst->binding(), &target);
        EXPECT_EQ(bound->name(), nullptr);
        EXPECT_EQ(bound->binding(), &target);
        freeTree(named);
        freeTree(boundFirst);
        freeTree(bound);
    }
}

// A node keeps its file name by a number an arena gives back when it goes: numbers taken again by
// later arenas must not change the file of a node still alive, whichever arena made it.
TEST_F(SyntaxArenaTest, FileNamesStayRightWhileOtherArenasComeAndGo) {
    auto at = [](const char* file) {
        SourceLocation location{};
        location.fileName = file;
        location.firstLine = 4;
        return location;
    };
    auto longLived = std::make_unique<SyntaxArena>();
    SyntaxNode* kept = nullptr;
    SyntaxNode* moved = nullptr;
    {
        SyntaxArena::Use use(*longLived);
        kept = newNameNode(at("scripts/Kept.def"), NodeKind::VAR, "x");
        moved = newNameNode(at("scripts/Kept.def"), NodeKind::VAR, "y");
        EXPECT_STREQ(newNameNode(at(nullptr), NodeKind::VAR, "z")->fileName(), nullptr);
    }
    SyntaxNode* heap = newNameNode(at("scripts/Heap.def"), NodeKind::VAR, "h");
    for (int round = 0; round < 3; ++round) {
        SyntaxArena passing;
        SyntaxArena::Use use(passing);
        std::string name = "scripts/Passing" + std::to_string(round) + ".def";
        SyntaxNode* node = newNameNode(at(name.c_str()), NodeKind::VAR, "p");
        EXPECT_STREQ(node->fileName(), name.c_str());
        // Relocating a node of another arena while this one is in use: its new number must not
        // be one that goes with this arena.
        if (round == 0)
            moved->setLocation(at("scripts/Moved.def"));
    }
    EXPECT_STREQ(kept->fileName(), "scripts/Kept.def");
    EXPECT_STREQ(moved->fileName(), "scripts/Moved.def");
    EXPECT_STREQ(heap->fileName(), "scripts/Heap.def");
    EXPECT_EQ(heap->line, 4);
    freeTree(heap);
}

} // namespace
