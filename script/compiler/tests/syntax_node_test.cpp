// Lists of syntax nodes and freeing whole trees.
#include "script/compiler/compile_context.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/token.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives a bare node at an empty location. The caller owns it until it is linked into a list or
// tree that freeTree() takes.
SyntaxNode* nodeOfKind(NodeKind kind) {
    return new SyntaxNode(SourceLocation{}, kind, ST_VOID);
}

// Follows the next links and leaves children out, so the expectations compare the order of a
// single list; a null list gives an empty vector.
std::vector<NodeKind> kindsOf(const SyntaxNode* list) {
    std::vector<NodeKind> kinds;
    for (; list; list = list->next)
        kinds.push_back(list->kind);
    return kinds;
}

// Appending null on either side returns the other list. GADGET put before FIELD and ASSIGN gives
// three nodes, and since tail is then part of list, freeing list frees it too.
TEST(SyntaxNode, AppendingToAnEmptyListGivesTheAppendedListItself) {
    SyntaxNode* tail = appendNode(nodeOfKind(NodeKind::FIELD), nodeOfKind(NodeKind::ASSIGN));
    EXPECT_EQ(appendNode(nullptr, tail), tail);
    SyntaxNode* list = appendNode(nodeOfKind(NodeKind::GADGET), tail);
    EXPECT_EQ(listLength(list), 3);
    EXPECT_EQ(lastNode(list)->kind, NodeKind::ASSIGN);
    EXPECT_EQ(appendNode(list, nullptr), list);
    EXPECT_EQ(firstNodeOfKind(list, NodeKind::FIELD), tail);
    EXPECT_EQ(firstNodeOfKind(list, NodeKind::CLASS), nullptr);
    freeTree(list);
}

// The input alternates between kinds below CODE_BOUNDARY and kinds at or above it, so a partition
// that reversed either side would show. CODE_BOUNDARY itself lands in rest: the limit is
// exclusive.
TEST(SyntaxNode, PartitionKeepsTheOrderOnBothSides) {
    SyntaxNode* list = nullptr;
    for (NodeKind kind : {NodeKind::FIELD, NodeKind::ASSIGN, NodeKind::REGULAR_FN, NodeKind::FN_INVOKE,
                          NodeKind::GADGET, NodeKind::CODE_BOUNDARY})
        list = appendNode(list, nodeOfKind(kind));
    SyntaxNode* below = nullptr;
    SyntaxNode* rest = nullptr;
    partitionByKind(list, NodeKind::CODE_BOUNDARY, below, rest);
    EXPECT_EQ(kindsOf(below),
              (std::vector<NodeKind>{NodeKind::FIELD, NodeKind::REGULAR_FN, NodeKind::GADGET}));
    EXPECT_EQ(kindsOf(rest),
              (std::vector<NodeKind>{NodeKind::ASSIGN, NodeKind::FN_INVOKE, NodeKind::CODE_BOUNDARY}));
    // The two results hold the nodes of the old list between them, so they are freed here and list
    // is not.
    freeTree(below);
    freeTree(rest);
    // Both pointers still have their old values here; partitioning null must overwrite them with
    // null.
    partitionByKind(nullptr, NodeKind::CODE_BOUNDARY, below, rest);
    EXPECT_EQ(below, nullptr);
    EXPECT_EQ(rest, nullptr);
}

// Has no expectations: it passes by finishing. A free that called itself for each next or child
// link would need 300000 nested calls and could exhaust the stack.
TEST(SyntaxNode, LongListsAndDeepTreesAreFreedWithoutRecursion) {
    SyntaxNode* list = nodeOfKind(NodeKind::BLOCK);
    SyntaxNode* tail = list;
    // Linking at the kept tail avoids a search for the end of the list on each turn.
    for (int i = 0; i < 300000; ++i)
        tail = tail->next = nodeOfKind(NodeKind::YIELD);
    SyntaxNode* deep = nodeOfKind(NodeKind::UN_OP);
    for (int i = 0; i < 300000; ++i)
        deep = new SyntaxNode(SourceLocation{}, NodeKind::UN_OP, ST_VOID, deep);
    // Hangs the deep chain under the head of the long list, so one freeTree() call meets both
    // shapes.
    list->child[0] = deep;
    freeTree(list);
}

TEST(SyntaxNode, ConstructionTakesTheBasicTypeAndTheLocation) {
    CompileContext context;
    SourceLocation at{};
    at.fileName = "scripts/A.def";
    at.firstLine = 70000; // kept in 16 bits
    at.firstColumn = 9;
    // An int node built with ST_REF stands for the null literal and takes nullType().
    SyntaxNode* literalNull = newIntNode(at, 0, ST_REF);
    EXPECT_EQ(literalNull->type, nullType());
    SyntaxNode* gadgetLocal = new SyntaxNode(at, NodeKind::LOCAL, ST_GADGET);
    EXPECT_EQ(gadgetLocal->type, basicType(ST_GADGET));
    // The basic type found under ST_GADGET carries the code ST_REF, so code and lookup key differ.
    EXPECT_EQ(gadgetLocal->type->code, ST_REF);
    EXPECT_EQ(gadgetLocal->line, 70000 & 0xFFFF);
    EXPECT_EQ(gadgetLocal->column, 9);
    EXPECT_STREQ(gadgetLocal->fileName(), "scripts/A.def");
    freeTree(literalNull);
    freeTree(gadgetLocal);
}

} // namespace
