// SyntaxNode: the one record kind of the script syntax tree. The parser builds it, both semantic
// checks annotate it (type, binding and access; a symbol, and the binding of a node that also has
// a name, rarely set, are kept beside the tree) and the code generator reads it. A node owns its next node
// and its four children; names, texts, types, symbols and bindings are owned elsewhere (the compile context's
// tables and the type registry). Nodes made while a SyntaxArena is in use (the parser's) belong to that
// arena: freeing them does nothing, and they go all at once with the arena, which lives as long as its
// compile context (as the names and file names they point at do; a node keeps its file name by a number that
// SyntaxArena gives). Other nodes come from the heap and are freed with freeTree. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScopeEntry;
struct ScriptType;
struct SourceLocation;

// Node kinds; the numbers are part of the tree's contract (the checks compare them, e.g. every
// kind below CODE_BOUNDARY is a declaration or code block).
enum class NodeKind : std::uint8_t {
    ENTER_FN = 0,
    UPDATE_FN = 1,
    LEAVE_FN = 2,
    BEGIN_FN = 3,
    END_FN = 4,
    RESTART_FN = 5,
    STATE_FN = 6,
    REGULAR_FN = 7,
    CONSTRUCTOR = 8,
    FN_BOUNDARY = 9,
    IMPORT = 10,
    ACTOR = 11,
    CLASS = 12,
    STATE = 13,
    GADGET = 14,
    FIELD = 15,
    PROP = 16,
    PROP_LIST = 17,
    NODE = 18,
    MODEL_NODE = 19,
    WHEN = 20,
    HANDLE = 21,
    INITIAL_BLOCK = 22,
    INITIAL_ENTRY = 23,
    CODE_BOUNDARY = 24,
    IDENTIFIER = 25,
    LITERAL = 26,
    ASSIGN = 27,
    VAR = 28,
    BIN_OP = 29,
    UN_OP = 30,
    BLOCK = 31,
    PARAM = 32,
    ACCESS = 33,
    ARRAY_ACCESS = 34,
    DIM = 35,
    FN_INVOKE = 36,
    CTOR = 37,
    RETURN = 38,
    IF = 39,
    WHILE = 40,
    LOCAL = 41,
    CAST = 42,
    SHIFT = 43,
    YIELD = 44,
    OWNER = 45,
    SUPER = 46,
    AFTER = 47,
    SIGNAL = 48,
    NEW = 49,
    NEW_ARRAY = 50,
    POSTFIX = 51,
    ARRAY_INITIALIZER = 52,
    FIELD_INITIALIZER = 53,
    TOP_BOUNDARY = 54,
};

inline constexpr int NODE_KIND_COUNT = 55;

// The system's kind names: "enter_fn", ... "?.top.?".
const char* nodeKindName(NodeKind kind) noexcept;

// Operator numbers of bin_op nodes.
enum class BinaryOp : std::uint8_t {
    ADD = 0,
    SUB = 1,
    MUL = 2,
    DIV = 3,
    MOD = 4,
    XOR = 5,
    LOGICAL_AND = 6,
    LOGICAL_OR = 7,
    BIT_AND = 8,
    BIT_OR = 9,
    SAR = 10,
    SAL = 11,
    SHR = 12,
    LE = 13,
    LT = 14,
    GE = 15,
    GT = 16,
    EQ = 17,
    NE = 18,
};
// Operator numbers of un_op nodes.
enum class UnaryOp : std::uint8_t { NEGATE = 0, NOT = 2, COMPLEMENT = 3, DOLLAR = 4 };
// Operator numbers of postfix nodes.
enum class PostfixOp : std::uint8_t { DECREMENT = 0, INCREMENT = 1 };

// The operator's source text ("+", "&&", ...), or "?" for a number out of range.
const char* binaryOpText(int op) noexcept;
const char* unaryOpText(int op) noexcept;

// Modifier bit numbers and their names ("default" ... "session"; bit 5 "<meta new>" has no keyword).
inline constexpr int MODIFIER_COUNT = 10;
inline constexpr const char* MODIFIER_NAMES[MODIFIER_COUNT] = {
    "default",    "terminal",   "persistent", "simulated", "editable",
    "<meta new>", "overridden", "final",      "latent",    "session",
};
// The modifier bits as declarations carry them (the same bits the runtime's states, fields and
// functions keep).
namespace SyntaxModifier {
enum : std::uint16_t {
    DEFAULT = 1 << 0,
    TERMINAL = 1 << 1,
    PERSISTENT = 1 << 2,
    SIMULATED = 1 << 3,
    EDITABLE = 1 << 4,
    META_NEW = 1 << 5,
    OVERRIDDEN = 1 << 6,
    FINAL = 1 << 7,
    LATENT = 1 << 8,
    SESSION = 1 << 9,
};
} // namespace SyntaxModifier

union NodeValue {
    std::int32_t i;   // int literal, bool 0/1, null 0, state-name step count, new form byte, row number
    float f;          // float literal
    const char* text; // string literal (interned)
};

// Three walks (the two checks and the code generator) load every node, so the record is kept
// small: small fields first, no padding, the checks' results inside it.
struct SyntaxNode {
    static constexpr int MAX_DIMS = 255;

    NodeKind kind;
    std::uint8_t op;
    std::uint8_t dims;

private:
    std::uint8_t _flags;

public:
    std::uint16_t modifiers;

private:
    std::uint16_t _file; // SyntaxArena's number of the file name; 0 for none

public:
    std::uint16_t line;   // of the node's token, from 1 (kept in 16 bits)
    std::uint16_t column; // from 0

private:
    std::uint32_t _access;

public:
    ScriptType* type;
    SyntaxNode* next;
    SyntaxNode* child[4];
    NodeValue value;

    // From the SyntaxArena in use, else from the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    // Kind and children set, type from the basic type of typeCode (a literal of type ref gets the
    // null type), every other field cleared, line, column and file from the location.
    SyntaxNode(const SourceLocation& location, NodeKind kind, int typeCode, SyntaxNode* child0 = nullptr,
               SyntaxNode* child1 = nullptr, SyntaxNode* child2 = nullptr, SyntaxNode* child3 = nullptr);
    SyntaxNode(const SyntaxNode&) = delete;
    SyntaxNode& operator=(const SyntaxNode&) = delete;
    // Frees next and the children (the whole rest of the list and every subtree) that come from
    // the heap.
    ~SyntaxNode();

    bool is(NodeKind k) const noexcept { return kind == k; }
    int typeCode() const noexcept;
    // True for a node from the heap, false for one of a SyntaxArena.
    bool fromHeap() const noexcept { return _flags & FROM_HEAP; }
    // The file of the node's token (not owned), or null.
    const char* fileName() const noexcept;

    // n above 255 reports "maximum array depth (255) reached." at the node and keeps 255.
    void setDims(int n);
    void setTypeCode(int code);
    void setType(ScriptType* t) noexcept { type = t; }
    void setLocation(const SourceLocation& location) noexcept;

    // The checks' results; null and 0 until a check sets them.
    void* binding() const noexcept { return _flags & (HAS_NAME | ASIDE) ? bindingAside() : _binding; }
    ScopeEntry* symbol() const noexcept { return _flags & ASIDE ? symbolAside() : nullptr; }
    std::uint32_t access() const noexcept { return _access; }
    void setBinding(void* binding);
    void setSymbol(ScopeEntry* symbol);
    void setAccess(std::uint32_t access) noexcept { _access = access; }

    // Identifier and var nodes: the interned name (not owned); null for a node without one.
    const char* name() const noexcept { return _flags & HAS_NAME ? _name : nullptr; }
    void setName(const char* name);

private:
    enum : std::uint8_t { FROM_HEAP = 1, HAS_NAME = 2, ASIDE = 4 };

    void* bindingAside() const noexcept;
    ScopeEntry* symbolAside() const noexcept;

    // Only identifier and var nodes have a name, and the checks bind other kinds: a node's binding
    // shares the name's place and goes aside in the rare node that has both.
    union {
        const char* _name;
        void* _binding; // what the checks resolved the node to (a Fnct, When, Feature ...)
    };
};
static_assert(sizeof(SyntaxNode) == 80, "a syntax node gained padding or a field");

// Shorthand constructors.
SyntaxNode* newOpNode(const SourceLocation& location, NodeKind kind, int op, SyntaxNode* child0,
                      SyntaxNode* child1 = nullptr);
SyntaxNode* newNameNode(const SourceLocation& location, NodeKind kind, const char* name);
SyntaxNode* newSymbolNode(const SourceLocation& location, NodeKind kind, ScopeEntry* symbol);
SyntaxNode* newStringNode(const SourceLocation& location, const char* text);
SyntaxNode* newFloatNode(const SourceLocation& location, float value);
SyntaxNode* newIntNode(const SourceLocation& location, std::int32_t value, int typeCode);

// List helpers. Lists are chained through next.
// list with node (and node's own next chain) appended; node when list is empty.
SyntaxNode* appendNode(SyntaxNode* list, SyntaxNode* node) noexcept;
SyntaxNode* lastNode(SyntaxNode* list) noexcept;
int listLength(const SyntaxNode* list) noexcept;
SyntaxNode* firstNodeOfKind(SyntaxNode* list, NodeKind kind) noexcept;
// Splits list, keeping the order, into the nodes whose kind is below k (returned in below) and
// the others (in rest).
void partitionByKind(SyntaxNode* list, NodeKind k, SyntaxNode*& below, SyntaxNode*& rest) noexcept;
// Frees the node, its next chain and every child; nodes of a SyntaxArena stay until the arena goes.
void freeTree(SyntaxNode* node) noexcept;

// A compile error at the node's file, line and column (error manager format).
void reportNodeError(const SyntaxNode* node, const char* format, ...) __attribute__((format(printf, 2, 3)));
