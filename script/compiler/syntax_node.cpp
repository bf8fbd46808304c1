/*
 * Builds, annotates, chains and frees the nodes of the script syntax tree. Allocation and
 * construction both ask which arena is in use; the constructor records the answer as a flag on the
 * node, and that flag later decides whether the node is deleted and which file numbers it may
 * take. The name and the binding share one slot, so a binding moves to a side table once its node
 * has a name, and the getters follow the flags to find it.
 */
#include "script/compiler/syntax_node.h"

#include "script/compiler/error_manager.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_arena.h"
#include "script/compiler/token.h"

#include <cstdarg>
#include <new>
#include <vector>

namespace {

// Indexed by NodeKind number, so the entries must keep the enum's order. The size is fixed by
// NODE_KIND_COUNT, so a forgotten entry would still compile and leave a null name at the end.
constexpr const char* NODE_KIND_NAMES[NODE_KIND_COUNT] = {
    "enter_fn",
    "update_fn",
    "leave_fn",
    "begin_fn",
    "end_fn",
    "restart_fn",
    "state_fn",
    "regular_fn",
    "constructor",
    "?.fn.?",
    "import",
    "actor",
    "class",
    "state",
    "gadget",
    "field",
    "prop",
    "prop_list",
    "node",
    "model_node",
    "when",
    "handle",
    "initial_block",
    "initial_entry",
    "?.code.?",
    "identifier",
    "literal",
    "assign",
    "var",
    "bin_op",
    "un_op",
    "block",
    "param",
    "access",
    "array_access",
    "dim",
    "fn_invoke",
    "ctor",
    "return",
    "if",
    "while",
    "local",
    "cast",
    "shift",
    "yield",
    "owner",
    "super",
    "after",
    "signal",
    "new",
    "new_array",
    "postfix",
    "array_initializer",
    "field_initializer",
    "?.top.?",
};
static_assert(sizeof(NODE_KIND_NAMES) / sizeof(NODE_KIND_NAMES[0]) == NODE_KIND_COUNT);

// Indexed by BinaryOp number: SAR is 10 and gives ">>", SHR is 12 and gives ">>>". Here the
// entries set the size, so the assert does notice a missing one.
constexpr const char* BINARY_OP_TEXTS[] = {"+",  "-",  "*",   "/",  "%", "^",  "&&", "||", "&", "|",
                                           ">>", "<<", ">>>", "<=", "<", ">=", ">",  "==", "!="};
static_assert(sizeof(BINARY_OP_TEXTS) / sizeof(BINARY_OP_TEXTS[0]) == int(BinaryOp::NE) + 1);

// Slot 1 has no UnaryOp value but must stay, so that NOT, COMPLEMENT and DOLLAR keep 2, 3 and 4.
// The bound 5 in unaryOpText goes with this length.
constexpr const char* UNARY_OP_TEXTS[] = {"-", "+", "!", "~", "$"};

} // namespace

const char* nodeKindName(NodeKind kind) noexcept {
    int k = static_cast<int>(kind);
    return k >= 0 && k < NODE_KIND_COUNT ? NODE_KIND_NAMES[k] : "?";
}

const char* binaryOpText(int op) noexcept {
    return op >= 0 && op <= int(BinaryOp::NE) ? BINARY_OP_TEXTS[op] : "?";
}

const char* unaryOpText(int op) noexcept {
    return op >= 0 && op < 5 ? UNARY_OP_TEXTS[op] : "?";
}

void* SyntaxNode::operator new(std::size_t size) {
    if (SyntaxArena* arena = SyntaxArena::inUse())
        return arena->allocate(size);
    return ::operator new(size);
}

// Nodes from the heap are deleted (freeTree and the destructor leave arena nodes), and so is a
// node whose constructor threw, whose block the arena in use keeps until it goes. Kept out of line:
// inlined into a new-expression, the compiler takes the heap path for the arena's block.
[[gnu::noinline]] void SyntaxNode::operator delete(void* block) noexcept {
    if (SyntaxArena* arena = SyntaxArena::inUse(); arena && arena->holds(block))
        return;
    ::operator delete(block);
}

SyntaxNode::SyntaxNode(const SourceLocation& location, NodeKind k, int typeCode, SyntaxNode* child0,
                       SyntaxNode* child1, SyntaxNode* child2, SyntaxNode* child3)
    : kind(k), op(0), dims(0), _flags(0), modifiers(0), _file(0), line(0), column(0), _access(0),
      type(nullptr), next(nullptr), child{child0, child1, child2, child3}, value{}, _binding(nullptr) {
    // Has to be the arena operator new saw, since the flag set here later says whether the block
    // may be deleted.
    SyntaxArena* arena = SyntaxArena::inUse();
    if (!arena)
        _flags = FROM_HEAP;
    setTypeCode(typeCode);
    line = static_cast<std::uint16_t>(location.firstLine);
    column = static_cast<std::uint16_t>(location.firstColumn);
    _file = arena ? arena->fileIndex(location.fileName) : SyntaxArena::heapFileIndex(location.fileName);
}

SyntaxNode::~SyntaxNode() {
    // Lists run to many thousands of nodes and expressions nest deeply: free without recursion.
    std::vector<SyntaxNode*> pending;
    auto detach = [&pending](SyntaxNode* node) {
        // A node popped in the loop below is detached there and again in its own destructor, with
        // the flag still set, so forgetAside has to accept a node whose entry is already gone.
        if (node->_flags & ASIDE)
            SyntaxArena::forgetAside(node);
        if (node->next && node->next->fromHeap())
            pending.push_back(node->next);
        for (SyntaxNode*& c : node->child)
            if (c && c->fromHeap())
                pending.push_back(c);
        node->next = nullptr;
        for (SyntaxNode*& c : node->child)
            c = nullptr;
    };
    detach(this);
    // Each popped node is unlinked before it is deleted, so its own destructor finds nothing to
    // push and the calls nest only one level deep, however long the list or deep the tree.
    while (!pending.empty()) {
        SyntaxNode* node = pending.back();
        pending.pop_back();
        detach(node);
        delete node;
    }
}

const char* SyntaxNode::fileName() const noexcept {
    return SyntaxArena::fileNameAt(_file);
}

void SyntaxNode::setSymbol(ScopeEntry* symbol) {
    SyntaxArena::asideOf(this).symbol = symbol;
    _flags |= ASIDE;
}

void SyntaxNode::setBinding(void* binding) {
    if (_flags & HAS_NAME) {
        SyntaxArena::asideOf(this).binding = binding;
        _flags |= ASIDE;
    } else {
        _binding = binding;
    }
}

void SyntaxNode::setName(const char* name) {
    if (!(_flags & HAS_NAME)) {
        // Read before the name overwrites the shared slot. On a later rename the slot already
        // holds a name, which must not be taken for a binding, hence the flag test.
        void* binding = _binding;
        _flags |= HAS_NAME;
        if (binding) {
            SyntaxArena::asideOf(this).binding = binding;
            _flags |= ASIDE;
        }
    }
    _name = name;
}

void* SyntaxNode::bindingAside() const noexcept {
    // binding() also comes here for a node that has a symbol but no name; its binding is still in
    // the slot.
    if (!(_flags & HAS_NAME))
        return _binding;
    // Without ASIDE there is nothing to look up, as setName makes no entry for a null binding. An
    // entry made for a symbol alone gives the default, null.
    const SyntaxArena::NodeAside* aside = _flags & ASIDE ? SyntaxArena::findAside(this) : nullptr;
    return aside ? aside->binding : nullptr;
}

ScopeEntry* SyntaxNode::symbolAside() const noexcept {
    const SyntaxArena::NodeAside* aside = SyntaxArena::findAside(this);
    return aside ? aside->symbol : nullptr;
}

int SyntaxNode::typeCode() const noexcept {
    return type ? type->code : static_cast<int>(ST_ERROR);
}

void SyntaxNode::setDims(int n) {
    // Limited before the narrowing to 8 bits: 300 is reported and kept as 255, where a bare cast
    // would give 44. A negative count becomes 0.
    if (n > MAX_DIMS) {
        reportNodeError(this, "maximum array depth (255) reached.");
        n = MAX_DIMS;
    }
    dims = static_cast<std::uint8_t>(n < 0 ? 0 : n);
}

void SyntaxNode::setTypeCode(int code) {
    if (kind == NodeKind::LITERAL && code == ST_REF)
        type = nullType();
    else
        type = basicType(code);
}

void SyntaxNode::setLocation(const SourceLocation& location) noexcept {
    line = static_cast<std::uint16_t>(location.firstLine);
    column = static_cast<std::uint16_t>(location.firstColumn);
    // A file number of another arena would go with that arena.
    SyntaxArena* arena = fromHeap() ? nullptr : SyntaxArena::inUse();
    // An arena node whose arena is not the one in use gets a heap number, which is kept for the
    // whole run and so cannot expire before the node.
    if (arena && !arena->holds(this))
        arena = nullptr;
    _file = arena ? arena->fileIndex(location.fileName) : SyntaxArena::heapFileIndex(location.fileName);
}

SyntaxNode* newOpNode(const SourceLocation& location, NodeKind kind, int op, SyntaxNode* child0,
                      SyntaxNode* child1) {
    auto* node = new SyntaxNode(location, kind, ST_VOID, child0, child1);
    node->op = static_cast<std::uint8_t>(op);
    return node;
}

SyntaxNode* newNameNode(const SourceLocation& location, NodeKind kind, const char* name) {
    auto* node = new SyntaxNode(location, kind, ST_VOID);
    node->setName(name);
    return node;
}

SyntaxNode* newSymbolNode(const SourceLocation& location, NodeKind kind, ScopeEntry* symbol) {
    auto* node = new SyntaxNode(location, kind, ST_VOID);
    node->setSymbol(symbol);
    return node;
}

SyntaxNode* newStringNode(const SourceLocation& location, const char* text) {
    auto* node = new SyntaxNode(location, NodeKind::LITERAL, ST_STR);
    node->value.text = text;
    return node;
}

SyntaxNode* newFloatNode(const SourceLocation& location, float value) {
    auto* node = new SyntaxNode(location, NodeKind::LITERAL, ST_FLOAT);
    node->value.f = value;
    return node;
}

SyntaxNode* newIntNode(const SourceLocation& location, std::int32_t value, int typeCode) {
    auto* node = new SyntaxNode(location, NodeKind::LITERAL, typeCode);
    node->value.i = value;
    return node;
}

SyntaxNode* appendNode(SyntaxNode* list, SyntaxNode* node) noexcept {
    if (!list)
        return node;
    // The whole list is walked for each append, so building a long list this way takes quadratic
    // time. The node must not be in the list already, or the chain would become a cycle.
    if (node)
        lastNode(list)->next = node;
    return list;
}

SyntaxNode* lastNode(SyntaxNode* list) noexcept {
    if (!list)
        return nullptr;
    while (list->next)
        list = list->next;
    return list;
}

int listLength(const SyntaxNode* list) noexcept {
    int n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

SyntaxNode* firstNodeOfKind(SyntaxNode* list, NodeKind kind) noexcept {
    for (; list; list = list->next)
        if (list->kind == kind)
            return list;
    return nullptr;
}

void partitionByKind(SyntaxNode* list, NodeKind k, SyntaxNode*& below, SyntaxNode*& rest) noexcept {
    SyntaxNode* belowTail = nullptr;
    SyntaxNode* restTail = nullptr;
    below = rest = nullptr;
    while (list) {
        SyntaxNode* node = list;
        list = list->next;
        // Cut from the old chain first, so that the last node of each result ends its list. With k
        // = CODE_BOUNDARY, the chain FIELD, BLOCK, REGULAR_FN becomes FIELD, REGULAR_FN in below
        // and BLOCK in rest.
        node->next = nullptr;
        SyntaxNode*& head = static_cast<int>(node->kind) < static_cast<int>(k) ? below : rest;
        SyntaxNode*& tail = static_cast<int>(node->kind) < static_cast<int>(k) ? belowTail : restTail;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
}

void freeTree(SyntaxNode* node) noexcept {
    if (node && node->fromHeap())
        delete node;
}

void reportNodeError(const SyntaxNode* node, const char* format, ...) {
    va_list args;
    va_start(args, format);
    reportNodeErrorAtV(node ? node->fileName() : nullptr, node ? node->line : 0, node ? node->column : 0,
                       format, args);
    va_end(args);
}
