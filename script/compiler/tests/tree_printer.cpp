/*
 * Turns a syntax tree into text by walking each list along its next links and descending into the
 * four child slots. printList() handles layout and recursion, describe() builds the line of one
 * node, and the small helpers render types, modifiers and literals. Output is appended to one
 * string, so its order is the order of the walk: a node, its children by slot, then its next
 * sibling.
 */
#include "script/compiler/tests/tree_printer.h"

#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"

#include <cstdio>

namespace {

// Escapes newlines, quotes and backslashes, so a string literal with a line break still takes one
// line of output. Null text prints as an empty pair of quotes.
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n')
            out += "\\n";
        else if (*p == '"' || *p == '\\')
            out += std::string("\\") + *p;
        else
            out += *p;
    }
    return out + "\"";
}

// Names the set bits from the lowest up, joined by commas: the value 5 gives the names of bits 0
// and 2. Bits from MODIFIER_COUNT on are left out.
std::string modifierText(unsigned modifiers) {
    std::string out;
    for (int bit = 0; bit < MODIFIER_COUNT; ++bit)
        if (modifiers & (1u << bit))
            out += (out.empty() ? "" : ",") + std::string(MODIFIER_NAMES[bit]);
    return out;
}

std::string typeText(const SyntaxNode* node) {
    return node->type ? std::string(node->type->name.c_str()) : "(none)";
}

// The node's type code decides which member of value is read; a bool is kept in the int member.
std::string literalText(const SyntaxNode* node) {
    char buffer[64];
    switch (node->typeCode()) {
    case ST_INT:
        return "int " + std::to_string(node->value.i);
    case ST_BOOL:
        return node->value.i ? "true" : "false";
    case ST_FLOAT:
        std::snprintf(buffer, sizeof buffer, "float %g", static_cast<double>(node->value.f));
        return buffer;
    case ST_STR:
        return "str " + quoted(node->value.text);
    case ST_REF:
        return "null";
    default:
        return "?";
    }
}

std::string describe(const SyntaxNode* node) {
    std::string line = nodeKindName(node->kind);
    line += " @" + std::to_string(node->line) + ":" + std::to_string(node->column);
    switch (node->kind) {
    case NodeKind::IDENTIFIER:
    case NodeKind::VAR:
        line += " " + std::string(node->name() ? node->name() : "");
        // A step of zero is left out, which keeps plain names short.
        if (node->value.i)
            line += " step=" + std::to_string(node->value.i);
        break;
    case NodeKind::LITERAL:
        line += " " + literalText(node);
        break;
    case NodeKind::BIN_OP:
        line += " " + std::string(binaryOpText(node->op));
        break;
    case NodeKind::UN_OP:
        line += " " + std::string(unaryOpText(node->op));
        break;
    case NodeKind::POSTFIX:
        // For POSTFIX, op is a flag and not a token code: nonzero means increment.
        line += node->op ? " ++" : " --";
        break;
    case NodeKind::REGULAR_FN:
    case NodeKind::FIELD:
    case NodeKind::LOCAL:
    case NodeKind::PARAM:
    case NodeKind::CAST:
    case NodeKind::CTOR:
    case NodeKind::NEW_ARRAY:
        line += " type=" + typeText(node);
        break;
    case NodeKind::NEW:
        line += node->value.i ? " form=init" : " form=call";
        break;
    default:
        break;
    }
    if (node->dims)
        line += " dims=" + std::to_string(node->dims);
    if (node->modifiers)
        line += " mods=" + modifierText(node->modifiers);
    return line;
}

// Recurses for children but loops over siblings. The slot label stands before the first node of a
// child list; later nodes get three spaces instead, so they line up with it.
void printList(std::string& out, const SyntaxNode* list, int indent, const char* slot) {
    bool first = true;
    for (const SyntaxNode* node = list; node; node = node->next) {
        out += std::string(static_cast<std::size_t>(indent), ' ');
        if (slot)
            out += first ? slot : "   ";
        out += describe(node) + "\n";
        // The label's width counts towards the indent: a root at 0 has children at 2, and their
        // children stand at 2 + 3 + 2 = 7.
        int childIndent = indent + (slot ? 3 : 0) + 2;
        static const char* SLOTS[4] = {"0: ", "1: ", "2: ", "3: "};
        for (int i = 0; i < 4; ++i)
            if (node->child[i])
                printList(out, node->child[i], childIndent, SLOTS[i]);
        first = false;
    }
}

} // namespace

std::string printTree(const SyntaxNode* list) {
    std::string out;
    printList(out, list, 0, nullptr);
    return out;
}
