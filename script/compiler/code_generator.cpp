/*
 * Turns the typed and resolved trees of a unit's code blocks into the byte code of their
 * functions. generateCode hands the blocks one after another to a single ConvertToCode, which
 * walks the statements, writes into a fixed buffer and copies the finished bytes into the block's
 * Fnct. Expressions work on a stack: processTree emits a node and returns the type of the value it
 * leaves, and the caller converts, stores or pops by that type. Access codes, bindings and types
 * on the nodes must have been written by check 2 beforehand. Bad source is reported on the node
 * and generation goes on, so checkCompileErrors has to run after the last block.
 */
#include "script/compiler/code_generator.h"

#include "lang/boxes.h"
#include "platform/fatal_error.h"
#include "script/compiler/checks.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/conversions.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/feature_list.h"
#include "script/compiler/internal/candidates.h"
#include "script/compiler/internal/node_helpers.h"
#include "script/compiler/runtime_types.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/builtins.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/code/runtime_type.h"
#include "script/runtime/code/string_pool.h"
#include "script/vocabulary/boxes.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr eErrorSite BUFFER_OVERRUN{"compile", 1870};
constexpr eErrorSite BRANCH_TOO_LONG{"compile", 1855};
constexpr eErrorSite UNKNOWN_NODE_KIND{"compile", 175};
constexpr eErrorSite BAD_LITERAL_TYPE{"compile", 356};
constexpr eErrorSite UNSUPPORTED_INT_UNARY{"compile", 1292};
constexpr eErrorSite UNSUPPORTED_FLOAT_UNARY{"compile", 1276};
constexpr eErrorSite UNSUPPORTED_INT_BINARY{"compile", 1213};
constexpr eErrorSite UNSUPPORTED_FLOAT_BINARY{"compile", 1165};

// The copy instructions by what they copy: a counted object, a text, a plain word.
constexpr int OP_TOP_LOAD_R_COPY = 16;
constexpr int OP_TOP_LOAD_T_COPY = 17;
constexpr int OP_TOP_LOAD_COPY = 18;

using node_helpers::codeOf;
using node_helpers::nameOf;
using node_helpers::widthOf;

bool isText(int code) {
    return code == ST_STR || code == ST_WSTR;
}
// Arrays count as references along with objects: both take the _R forms of the instructions and a
// pop of their own.
bool isReference(int code) {
    return code == ST_REF || code == ST_ARRAY;
}

// One generator serves the whole unit. It is also the ConversionEmitter that convertChecked calls
// back, so conversion instructions land in the same buffer right behind the value they convert.
class ConvertToCode : public ConversionEmitter {
public:
    explicit ConvertToCode(CompileContext& context) : _script(context.script) {}

    // Generates one block from a fresh buffer position. _fnct, _owner and _result must be set
    // before the body is walked, because return and <owner> statements are checked against them. A
    // null body passes through generateList as an empty list and gives empty code.
    void generateBlock(const CodeBlockRecord& block) {
        _length = 0;
        _fnct = block.fnct;
        _owner = block.owner;
        _result = scriptTypeOf(_fnct->resultType);
        std::vector<SyntaxNode*> saved;
        saved.swap(_declared);
        // The outermost BLOCK is opened here and not sent through generateNested, as this method
        // keeps the list of declared locals and releases them itself.
        if (block.body && block.body->is(NodeKind::BLOCK))
            generateList(block.body->child[0]);
        else
            generateList(block.body);
        // The releases are code too, so they have to be emitted before the buffer is copied out.
        releaseLocals(saved);
        _fnct->code.clear();
        _fnct->code.reserve(_length);
        for (int i = 0; i < _length; ++i)
            _fnct->code.push(_buffer[i]);
        // Clears MOD_NEW alone, now that the code is in place; the other flag bits stay as they
        // were.
        _fnct->flags = std::uint16_t(_fnct->flags & ~MOD_NEW);
    }

    // Called back by convertChecked while convert runs, with the value already on the stack. CAST
    // is the one conversion with an operand, so typeIndex is unused for the rest.
    void emitConversion(ConversionOp op, int typeIndex) override {
        switch (op) {
        case ConversionOp::I2F:
            push(OP_I2F);
            break;
        case ConversionOp::T2W:
            push(OP_T2W);
            break;
        case ConversionOp::F2I:
            push(OP_F2I);
            break;
        case ConversionOp::I2S:
            push(OP_I2S);
            break;
        case ConversionOp::I2B:
            push(OP_I2B);
            break;
        case ConversionOp::CAST:
            push(OP_CAST);
            emitIndex(typeIndex);
            break;
        }
    }

private:
    // The emitter checks before it writes.
    void push(int byte) {
        // The buffer may be filled to its last byte; the error comes with the first byte that no
        // longer fits.
        if (_length + 1 > CODE_BUFFER_SIZE)
            eErrorfAt(BUFFER_OVERRUN, "converToCode: buffer overrun (BUF_SZ=%i).", CODE_BUFFER_SIZE);
        _buffer[_length++] = std::uint8_t(byte);
    }
    // Operands below 0x80 take one byte. Larger ones take two, high byte first with its top bit
    // set as the mark of the long form: 300 is 0x12C and becomes 0x81 0x2C. Seven bits remain in
    // the first byte, so the long form reaches up to 0x7FFF.
    void emitIndex(int n) {
        if (n < 0x80) {
            push(n);
        } else {
            push(0x80 | (n >> 8));
            push(n & 0xFF);
        }
    }
    // Low byte first, unlike the two-byte form of emitIndex: 0x12345678 is written as 78 56 34 12.
    void emitWord(std::uint32_t word) {
        for (int i = 0; i < 4; ++i)
            push(int((word >> (8 * i)) & 0xFF));
    }
    // The constants 0 and 1 have one-byte instructions; other values cost five bytes, the opcode
    // and the word.
    void emitPushInt(std::int32_t v) {
        if (v == 1)
            push(OP_PUSH_I1);
        else if (v == 0)
            push(OP_PUSH_0);
        else {
            push(OP_PUSH_I);
            emitWord(std::uint32_t(v));
        }
    }
    void emitPushFloat(float f) {
        std::uint32_t word;
        // Takes the bit pattern of the float, not its value: 1.0f goes out as 0x3F800000, that is
        // the bytes 00 00 80 3F.
        std::memcpy(&word, &f, 4);
        push(OP_PUSH_F);
        emitWord(word);
    }
    // Reserves the two distance bytes of a forward branch whose target is not known yet. The
    // returned position must go to patch once the code has reached the target.
    int placeholder() {
        int at = _length;
        push(0);
        push(0);
        return at;
    }
    // Makes the branch at that placeholder land on the current end of the code. The distance
    // counts from behind its two bytes: with the placeholder at 10 and the code now 20 bytes long
    // it is 8, written as 0x80 0x08. The long form is used even for small distances, since two
    // bytes were reserved.
    void patch(int at) {
        int distance = _length - at - 2;
        if (distance > 0x7FFF)
            eErrorfAt(BRANCH_TOO_LONG, "If/then/else(?) stmt too large. fixed = %i.", distance);
        _buffer[at] = std::uint8_t(0x80 | (distance >> 8));
        _buffer[at + 1] = std::uint8_t(distance & 0xFF);
    }
    // Jumps back to loopStart. The distance counts from the end of this three-byte instruction,
    // hence the 3: with the loop at 4 and OP_BK at 20 it is 19, and 23 - 19 is 4 again.
    void emitBack(int loopStart) {
        int at = _length;
        push(OP_BK);
        int distance = at - loopStart + 3;
        if (distance > 0x7FFF)
            eErrorfAt(BRANCH_TOO_LONG, "If/then/else(?) stmt too large. fixed = %i.", distance);
        push(0x80 | (distance >> 8));
        push(distance & 0xFF);
    }
    // Pushes the value a loop call yields when no element is visited. It must occupy exactly the
    // words of the type, because storeResult later overwrites them in place. For text that is
    // entry 0 of the string pool, otherwise one zero per word.
    void emitDefault(const ScriptType* type) {
        int code = codeOf(type);
        if (isText(code)) {
            push(OP_PUSH_T);
            emitIndex(0);
            return;
        }
        if (code == ST_QUATF) {
            // The identity, as the interpreter's own default.
            push(OP_PUSH_0);
            push(OP_PUSH_0);
            push(OP_PUSH_0);
            emitPushFloat(1.0f);
            return;
        }
        for (int i = 0; i < widthOf(type); ++i)
            push(OP_PUSH_0);
    }
    void emitPop(const ScriptType* type) {
        int code = codeOf(type);
        if (isText(code))
            push(OP_POP_T);
        else if (isReference(code))
            push(OP_POP_R);
        else {
            int w = widthOf(type);
            // The word pops are consecutive opcodes for widths 1 to 4, so a width of 3 gives
            // OP_POP + 2. A width outside that range emits nothing.
            if (w >= 1 && w <= 4)
                push(OP_POP + w - 1);
        }
    }
    // base + 0 for text, + 1 for reference... by the runtime's layout: _R, _T, then widths 1-4.
    void emitSized(int rOpcode, const ScriptType* type) {
        // By the code, the reference form comes first and the text form second. Plain words follow
        // by width, so three words give rOpcode + 4. The opcodes of such a family must therefore
        // stay consecutive and in this order.
        int code = codeOf(type);
        if (isReference(code))
            push(rOpcode);
        else if (isText(code))
            push(rOpcode + 1);
        else {
            int w = widthOf(type);
            push(rOpcode + 2 + (w > 0 ? w - 1 : 0));
        }
    }

    // Converts the value on top of the stack, so the value must have been generated just before.
    // With a missing type nothing is emitted. Explicit casts and constructor arguments pass cast
    // as true, implicit conversions pass false.
    bool convert(ScriptType* from, ScriptType* to, const SyntaxNode* value, const char* context, bool cast) {
        if (!from || !to)
            return false;
        return convertChecked(from, to, value, context, cast, this);
    }

    // A value converted to type (array initialisers included).
    void generateValue(SyntaxNode* value, ScriptType* target, const char* context) {
        // An initializer is generated from the target's type, not from one of its own, so it
        // bypasses processTree. As its items come back through here, initializers can be nested.
        if (value->is(NodeKind::ARRAY_INITIALIZER)) {
            generateArrayInitializer(value, target);
            return;
        }
        ScriptType* type = processTree(value);
        convert(type, target, value, context, false);
    }

    // Leaves the new array on the stack. The count goes in first as the operand of OP_NEW_ARRAY,
    // so an empty initializer gives an array of length 0. Each item is then stored through a copy
    // of the array reference.
    void generateArrayInitializer(SyntaxNode* n, ScriptType* target) {
        if (codeOf(target) != ST_ARRAY || !target->elementType) {
            reportNodeError(n, "only arrays can be initialized with array-initializer (got '%s').",
                            describeType(target).c_str());
            return;
        }
        ScriptType* element = target->elementType;
        push(OP_PUSH_I);
        emitWord(std::uint32_t(listLength(n->child[0])));
        push(OP_NEW_ARRAY);
        emitIndex(typeOperand(element));
        int i = 0;
        for (SyntaxNode* item = n->child[0]; item; item = item->next, ++i) {
            generateValue(item, element, "assign");
            push(OP_PUSH_I);
            emitWord(std::uint32_t(i));
            push(OP_TOP_LOAD);
            // The array lies below the item's value and its index, with the top word counted as 1.
            // For a one-word element the stack is [array][value][index] and the distance is 3. The
            // put takes the value, the index and the copy, so the same distance fits the next
            // item.
            emitIndex(widthOf(element) + 2);
            emitSized(OP_PUT_ARRAY_R, element);
        }
    }

    // Generates the statements of one block and keeps the stack level between them.
    void generateList(SyntaxNode* list) {
        for (SyntaxNode* n = list; n; n = n->next) {
            // A declaration emits no code here. It is only noted, so that releaseLocals can clear
            // its slot at the end of the block.
            if (n->is(NodeKind::LOCAL)) {
                _declared.push_back(n);
                continue;
            }
            if (n->is(NodeKind::BLOCK)) {
                generateNested(n);
                continue;
            }
            // An expression used as a statement leaves its value behind. It must be popped by its
            // type, or the stack would grow with each pass of a loop around it.
            ScriptType* type = processTree(n);
            if (type && codeOf(type) != ST_VOID && codeOf(type) != ST_ERROR)
                emitPop(type);
        }
    }

    // Gives the inner block an empty list of its own, so that its end releases its own locals and
    // not those of the block around it. releaseLocals puts the outer list back.
    void generateNested(SyntaxNode* block) {
        std::vector<SyntaxNode*> saved;
        saved.swap(_declared);
        generateList(block->child[0]);
        releaseLocals(saved);
    }

    // What the block's locals hold is released at its end: references first, then texts.
    void releaseLocals(std::vector<SyntaxNode*>& saved) {
        // Locals are released in reverse order of declaration. A reference is released by storing
        // null over its slot.
        for (auto it = _declared.rbegin(); it != _declared.rend(); ++it)
            if (isReference(codeOf((*it)->type))) {
                push(OP_NOP);
                push(OP_NOP);
                push(OP_NOP);
                push(OP_PUSH_0);
                push(OP_STORE_R);
                emitIndex(int(accessIndex((*it)->access())));
                push(OP_NOP);
                push(OP_NOP);
                push(OP_NOP);
            }
        for (auto it = _declared.rbegin(); it != _declared.rend(); ++it)
            if (isText(codeOf((*it)->type))) {
                push(OP_NOP);
                push(OP_NOP);
                push(OP_NOP);
                // The text form needs no pushed value; the instruction carries just the slot.
                push(OP_STORE_T0);
                emitIndex(int(accessIndex((*it)->access())));
                push(OP_NOP);
                push(OP_NOP);
                push(OP_NOP);
            }
        // Restores the list of the enclosing block. The finished list moves into the caller's
        // local vector and goes away with it.
        _declared.swap(saved);
    }

    // The type a statement returns to say that it left nothing on the stack to pop.
    ScriptType* voidType() { return basicType(ST_VOID); }

    // The value is converted to the result type of the current function, which generateBlock put
    // into _result. OP_RETURN follows after a reported error as well, so the rest of the block can
    // still be generated and checked.
    ScriptType* returnStatement(SyntaxNode* n) {
        if (codeOf(_result) != ST_VOID) {
            if (!n->child[0])
                reportNodeError(n, "return value expected.");
            else
                generateValue(n->child[0], _result, "return value");
        } else if (n->child[0]) {
            reportNodeError(n, "unexpected return value in void function.");
        }
        push(OP_RETURN);
        return voidType();
    }

    // With an else branch the layout is condition, BF, then-branch, B, else-branch. Either branch
    // may be null and then adds no code.
    ScriptType* ifStatement(SyntaxNode* n) {
        condition(n->child[0], "if/cond");
        push(OP_BF);
        int skip = placeholder();
        generateStatement(n->child[1]);
        if (n->child[2]) {
            push(OP_B);
            int over = placeholder();
            // The false branch must land behind the B that closes the then-branch. Patched any
            // earlier, a false condition would run into that jump and skip the else-branch.
            patch(skip);
            generateStatement(n->child[2]);
            patch(over);
        } else {
            patch(skip);
        }
        return voidType();
    }

    ScriptType* whileStatement(SyntaxNode* n) {
        // The loop starts ahead of the condition, so the condition is evaluated anew on each pass.
        int start = _length;
        if (n->child[0]) {
            condition(n->child[0], "for-while/cond");
            push(OP_BF);
            int exit = placeholder();
            generateStatement(n->child[1]);
            emitBack(start);
            patch(exit);
        } else {
            // Without a condition there is no exit branch; the loop ends only through something
            // inside its body.
            generateStatement(n->child[1]);
            emitBack(start);
        }
        return voidType();
    }

    // The body is emitted in line, closed by OP_END, and OP_AFTER carries the distance to the code
    // behind it. patch comes after OP_END so that the distance covers that byte too.
    ScriptType* afterStatement(SyntaxNode* n) {
        ScriptType* time = processTree(n->child[0]);
        convert(time, basicType(ST_FLOAT), n->child[0], "after/time", false);
        push(OP_AFTER);
        int at = placeholder();
        generateStatement(n->child[1]);
        push(OP_END);
        patch(at);
        return voidType();
    }

    // ++ and -- on a scalar variable: load, add or subtract one, narrow, store.
    ScriptType* postfix(SyntaxNode* n) {
        SyntaxNode* target = n->child[0];
        if (widthOf(target->type) > 1) {
            reportNodeError(n, "vector types not supported for postfix operations");
            return voidType();
        }
        if (codeOf(target->type) == ST_ERROR)
            return voidType();
        emitLoad(target);
        bool increment = n->op == int(PostfixOp::INCREMENT);
        push(OP_PUSH_I1);
        // The one is pushed as an integer, so a float target needs it converted before the
        // addition. Short and byte targets are computed as int and narrowed again before the
        // store.
        if (codeOf(target->type) == ST_FLOAT) {
            push(OP_I2F);
            push(increment ? OP_FADD : OP_FSUB);
        } else {
            push(increment ? OP_IADD : OP_ISUB);
            if (codeOf(target->type) == ST_SHORT)
                push(OP_I2S);
            else if (codeOf(target->type) == ST_BYTE)
                push(OP_I2B);
        }
        emitStore(target);
        // No value is left behind, so x++ works as a statement and not as an operand.
        return voidType();
    }

    // Emits one node and returns the type of what it left on the stack: void for nothing, the
    // error type where the node could not be generated. Callers rely on this to convert or pop the
    // right number of words.
    ScriptType* processTree(SyntaxNode* n) {
        switch (n->kind) {
        case NodeKind::LITERAL:
            return literal(n);
        case NodeKind::ASSIGN:
            // The value is generated before the target's store code, since the store expects it
            // below its own operands. A target that failed to resolve is skipped without a second
            // message. Assignment itself yields no value.
            if (n->child[0]->type && codeOf(n->child[0]->type) != ST_ERROR) {
                generateValue(n->child[1], n->child[0]->type, "assign");
                emitStore(n->child[0]);
            }
            return voidType();
        case NodeKind::VAR:
        case NodeKind::ACCESS:
        case NodeKind::ARRAY_ACCESS:
            emitLoad(n);
            return n->type;
        case NodeKind::BIN_OP:
            return binary(n);
        case NodeKind::UN_OP:
            return unary(n);
        case NodeKind::BLOCK:
            generateNested(n);
            return voidType();
        case NodeKind::LOCAL:
            return voidType();
        case NodeKind::NODE:
            return n->type;
        case NodeKind::RETURN:
            return returnStatement(n);
        case NodeKind::IF:
            return ifStatement(n);
        case NodeKind::WHILE:
            return whileStatement(n);
        case NodeKind::CAST: {
            ScriptType* from = processTree(n->child[0]);
            convert(from, n->type, n->child[0], "cast", true);
            return n->type;
        }
        case NodeKind::CTOR: {
            // A vector is built by leaving its components side by side on the stack, so each
            // argument becomes a float and no further instruction is needed. A type of one word
            // converts its argument directly to itself.
            ScriptType* part = widthOf(n->type) > 1 ? basicType(ST_FLOAT) : n->type;
            for (SyntaxNode* a = n->child[0]; a; a = a->next) {
                ScriptType* from = processTree(a);
                convert(from, part, a, "ctor/arg", true);
            }
            return n->type;
        }
        case NodeKind::SHIFT:
            shift(n);
            return voidType();
        case NodeKind::YIELD:
            push(OP_YIELD);
            return voidType();
        case NodeKind::OWNER:
            // <owner> is valid in update blocks alone, and not in those of a level 0 state.
            if (_fnct->kind != BLOCK_UPDATE)
                reportNodeError(n, "<owner> keyword outside <update> block not allowed.");
            else if (_owner->level() == 0)
                reportNodeError(n, "<owner> in root update is not allowed.");
            push(OP_OWNER);
            return voidType();
        case NodeKind::SUPER:
            push(OP_SUPER);
            return voidType();
        case NodeKind::AFTER:
            return afterStatement(n);
        case NodeKind::SIGNAL:
            push(OP_SIGNAL);
            // The access word of a signal is the plain operand, with no kind in its high byte.
            emitIndex(int(n->access()));
            return voidType();
        case NodeKind::POSTFIX:
            return postfix(n);
        case NodeKind::NEW_ARRAY: {
            ScriptType* count = processTree(n->child[1]);
            // The count has to be an int on top of the stack when OP_NEW_ARRAY runs; the operand
            // names the type of the elements, not that of the array.
            convert(count, basicType(ST_INT), n->child[1], "array-count", false);
            push(OP_NEW_ARRAY);
            emitIndex(typeOperand(n->type ? n->type->elementType : nullptr));
            return n->type;
        }
        case NodeKind::FN_INVOKE:
            return invoke(n);
        case NodeKind::NEW:
            return generateNew(n);
        case NodeKind::IDENTIFIER:
            return voidType();
        default:
            // Kinds below CODE_BOUNDARY may turn up in a block and generate nothing. An unhandled
            // kind from there on is an internal error, not one of the source.
            if (int(n->kind) < int(NodeKind::CODE_BOUNDARY))
                return voidType();
            eErrorfAt(UNKNOWN_NODE_KIND, "processTree: unknown node kind '%i' [%s].", int(n->kind),
                      nodeKindName(n->kind));
        }
    }

    // Generates a branch or loop body. Null stands for an empty one, and left-over values are
    // popped as in generateList.
    void generateStatement(SyntaxNode* n) {
        if (!n)
            return;
        if (n->is(NodeKind::BLOCK)) {
            generateNested(n);
            return;
        }
        // A branch body may be a list of statements (a for loop's body and step).
        for (SyntaxNode* s = n; s; s = s->next) {
            ScriptType* type = s->is(NodeKind::BLOCK) ? (generateNested(s), voidType()) : processTree(s);
            if (type && codeOf(type) != ST_VOID && codeOf(type) != ST_ERROR)
                emitPop(type);
        }
    }

    // Leaves one bool for the branch that follows. Types other than bool go through the implicit
    // conversion; an error type is passed over without a further message.
    void condition(SyntaxNode* n, const char* context) {
        ScriptType* type = processTree(n);
        if (codeOf(type) == ST_ERROR)
            return;
        if (codeOf(type) != ST_BOOL)
            convert(type, basicType(ST_BOOL), n, context, false);
    }

    ScriptType* literal(SyntaxNode* n) {
        switch (n->typeCode()) {
        case ST_BOOL:
            if (n->value.i == 1)
                push(OP_PUSH_I1);
            else if (n->value.i == 0)
                push(OP_PUSH_0);
            else {
                push(OP_PUSH_I);
                emitWord(std::uint32_t(n->value.i));
            }
            break;
        case ST_BYTE:
        case ST_SHORT:
        case ST_INT:
            emitPushInt(n->value.i);
            break;
        case ST_FLOAT:
            emitPushFloat(n->value.f);
            break;
        case ST_STR:
            push(OP_PUSH_T);
            // Texts live in the string pool and the code holds their index. A missing text is
            // pooled as an empty one.
            emitIndex(StringPool::add(eString(n->value.text ? n->value.text : "")));
            break;
        case ST_REF:
            // The one reference literal is null, a zero word.
            push(OP_PUSH_0);
            break;
        default:
            eErrorfAt(BAD_LITERAL_TYPE, "Bad literal type '%s'.", n->type ? n->type->name.c_str() : "?");
        }
        return n->type;
    }

    void shift(SyntaxNode* n) {
        int count = listLength(n->child[1]);
        if (count > 3)
            count = 3;
        // The opcode itself carries the number of arguments, 0 to 3, so the reader knows how many
        // encoded bytes follow the target index.
        push(OP_SHIFT0 + count);
        emitIndex(n->value.i);
        int i = 0;
        for (SyntaxNode* p = n->child[1]; p && i < 3; p = p->next, ++i) {
            // The arguments are read from the nodes and become part of the instruction; nothing is
            // evaluated at run time. Fractions are cut off, so 7.9 counts as 7.
            int v = int(p->typeCode() == ST_FLOAT ? p->value.f : float(p->value.i));
            if (i == 0) {
                // The first argument fits one signed byte from -127 to 127. The byte 0x80, which
                // would be -128, is kept out of that range to announce a 16-bit value, low byte
                // first: 5 is 05, while 300 is 80 2C 01.
                if (v >= -127 && v <= 127)
                    push(v & 0xFF);
                else {
                    push(0x80);
                    push(v & 0xFF);
                    push((v >> 8) & 0xFF);
                }
            } else {
                if (v < 0 || v > 50)
                    reportNodeError(p, "blend ease arg out of range [0..50].");
                push(v & 0xFF);
            }
        }
    }

    ScriptType* unary(SyntaxNode* n) {
        ScriptType* type = processTree(n->child[0]);
        int code = codeOf(type);
        if (n->op == int(UnaryOp::DOLLAR)) {
            if (isReference(code)) {
                push(OP_ARRAY_LENGTH);
            } else {
                // For anything but a reference the answer is the width in words, known while
                // compiling: 3 for a three-word vector. The operand has been generated already and
                // may have effects, so its value is dropped and the constant pushed in its place.
                emitPop(type);
                emitPushInt(widthOf(type));
            }
            return basicType(ST_INT);
        }
        // The integer instructions serve bool, byte, short and int. Negation keeps the operand's
        // type, while NOT yields bool and the complement yields int.
        if (code == ST_BOOL || code == ST_BYTE || code == ST_SHORT || code == ST_INT) {
            switch (UnaryOp(n->op)) {
            case UnaryOp::NEGATE:
                push(OP_INEG);
                return type;
            case UnaryOp::NOT:
                push(OP_ZNOT);
                return basicType(ST_BOOL);
            case UnaryOp::COMPLEMENT:
                push(OP_INOT);
                return basicType(ST_INT);
            default:
                eErrorfAt(UNSUPPORTED_INT_UNARY, "unsupported int unOp '%i' [%s].", n->op,
                          unaryOpText(n->op));
            }
        }
        if (code == ST_FLOAT) {
            if (n->op != int(UnaryOp::NEGATE))
                eErrorfAt(UNSUPPORTED_FLOAT_UNARY, "unsupported float unOp '%i' [%s].", n->op,
                          unaryOpText(n->op));
            push(OP_FNEG);
            return type;
        }
        // An operand of error type is passed on without a message of its own.
        if (code != ST_ERROR)
            reportNodeError(n, "bad type for unOp: %s %s.", unaryOpText(n->op),
                            type ? type->name.c_str() : "");
        return basicType(ST_ERROR);
    }

    // Picks a common operand type, generates both sides converted to it, then chooses the
    // instruction by that type. Types are read from the nodes first, because the left side must be
    // converted before the right side is pushed on top of it.
    ScriptType* binary(SyntaxNode* n) {
        ScriptType* lt = n->child[0]->type;
        ScriptType* rt = n->child[1]->type;
        // A node value in this range is itself the opcode to emit. The operands then go out in
        // order and unconverted, and the type on the node is the result.
        if (n->value.i >= 151 && n->value.i <= 156) {
            processTree(n->child[0]);
            processTree(n->child[1]);
            push(n->value.i);
            return n->type;
        }
        int l = codeOf(lt), r = codeOf(rt), op = n->op;
        if (l == ST_ERROR || r == ST_ERROR || codeOf(n->type) == ST_ERROR) {
            return basicType(ST_ERROR);
        }
        bool logical = op == int(BinaryOp::LOGICAL_AND) || op == int(BinaryOp::LOGICAL_OR);
        bool shiftOp = op == int(BinaryOp::SAR) || op == int(BinaryOp::SAL) || op == int(BinaryOp::SHR);
        // Relies on the order of BinaryOp, where the comparisons come last, starting with LE.
        bool comparison = op >= int(BinaryOp::LE);
        // Logical operators work on bool and shifts on int, whatever the operands are. Otherwise
        // the side with the greater type code sets the common type.
        ScriptType* operand = logical ? basicType(ST_BOOL) : shiftOp ? basicType(ST_INT) : (l >= r ? lt : rt);
        ScriptType* leftTarget = operand;
        ScriptType* rightTarget = operand;
        int t = codeOf(operand);
        if (isReference(t) || isReference(l) || isReference(r)) {
            t = isReference(l) ? l : r;
            if (op == int(BinaryOp::EQ) || op == int(BinaryOp::NE)) {
                // For == and != a side that is no reference is converted to the null type. Between
                // two references the right type is taken if the left is assignable to it, else the
                // left type.
                ScriptType* common = nullType();
                if (isReference(l) && isReference(r))
                    common = isAssignable(lt, rt, false, nullptr) ? rt : lt;
                leftTarget = rightTarget = common;
                t = ST_REF;
            } else {
                leftTarget = rightTarget = lt;
            }
        }
        ScriptType* left = processTree(n->child[0]);
        convert(left, leftTarget, n->child[0], "binOp-arg1", false);
        int skip = -1;
        // Short circuit: the left value is duplicated and the copy tested. If it decides the
        // result, the branch skips the right side and the original stays as the result; otherwise
        // it is popped and the right side takes its place. Both paths leave exactly one bool.
        if (logical) {
            push(OP_DUP);
            push(op == int(BinaryOp::LOGICAL_AND) ? OP_BF : OP_BT);
            skip = placeholder();
            push(OP_POP);
        }
        ScriptType* right = processTree(n->child[1]);
        convert(right, rightTarget, n->child[1], "binOp-arg2", false);
        if (skip >= 0) {
            patch(skip);
            return basicType(ST_BOOL);
        }
        ScriptType* result = comparison ? basicType(ST_BOOL) : operand;
        // Bool shares the integer instructions, but just for &, |, == and !=; other operators are
        // reported as errors of the source.
        if (t == ST_BOOL) {
            switch (BinaryOp(op)) {
            case BinaryOp::BIT_AND:
                push(OP_IAND);
                return result;
            case BinaryOp::BIT_OR:
                push(OP_IOR);
                return result;
            case BinaryOp::EQ:
                push(OP_IEQ);
                return result;
            case BinaryOp::NE:
                push(OP_INE);
                return result;
            default:
                reportNodeError(n, "unsupported bool binOp '%s'.", binaryOpText(op));
                return basicType(ST_BOOL);
            }
        }
        if (t == ST_BYTE || t == ST_SHORT || t == ST_INT || isReference(t)) {
            // Indexed by BinaryOp, so the table must follow the order of that enum, with LE at
            // index 13. A zero marks an operator that has no instruction here.
            static const int INT_OPS[] = {OP_IADD, OP_ISUB, OP_IMUL, OP_IDIV, OP_IREM, OP_IXOR, 0,
                                          0,       OP_IAND, OP_IOR,  OP_ISAR, OP_ISAL, OP_ISHR, OP_ILE,
                                          OP_ILT,  OP_IGE,  OP_IGT,  OP_IEQ,  OP_INE};
            int opcode = INT_OPS[op];
            // References are compared by instructions of their own, not by the integer ones in the
            // table.
            if (isReference(t) && op == int(BinaryOp::EQ))
                opcode = OP_REQ;
            if (isReference(t) && op == int(BinaryOp::NE))
                opcode = OP_RNE;
            if (!opcode)
                eErrorfAt(UNSUPPORTED_INT_BINARY, "unsupported int/short/byte binOp '%i'.", op);
            push(opcode);
            return result;
        }
        if (t == ST_FLOAT) {
            // Same order as INT_OPS. The bit operators have no float form, and shifts do not get
            // here because their operand type is int.
            static const int FLOAT_OPS[] = {OP_FADD, OP_FSUB, OP_FMUL, OP_FDIV, OP_FREM, 0, 0,
                                            0,       0,       0,       0,       0,       0, OP_FLE,
                                            OP_FLT,  OP_FGE,  OP_FGT,  OP_FEQ,  OP_FNE};
            if (!FLOAT_OPS[op])
                eErrorfAt(UNSUPPORTED_FLOAT_BINARY, "unsupported float binOp '%i'.", op);
            push(FLOAT_OPS[op]);
            return result;
        }
        // Reached by types that are neither bool, integer, reference nor float and whose node
        // carried no ready opcode.
        reportNodeError(n, "bad type for binOp: '%s' %s '%s'.", describeType(lt).c_str(), binaryOpText(op),
                        describeType(rt).c_str());
        return basicType(ST_ERROR);
    }

    // An element a[i] (get or put by the element type) or a component of one, a[i].y: the index,
    // the array, the instruction. False for any other node.
    bool emitArrayAccess(SyntaxNode* n, int sizedOpcode, int fieldOpcode) {
        bool component = n->is(NodeKind::ACCESS) && n->child[0]->is(NodeKind::ARRAY_ACCESS);
        if (!n->is(NodeKind::ARRAY_ACCESS) && !component)
            return false;
        // For a[i].y the node is the component and the element access is its child. For a[i] both
        // are the same node.
        SyntaxNode* element = component ? n->child[0] : n;
        ScriptType* index = processTree(element->child[1]);
        convert(index, basicType(ST_INT), element->child[1], "array-index", false);
        // The array goes on top of the index. For a store the value is already below both, giving
        // [value][index][array], the same order as in generateArrayInitializer.
        processTree(element->child[0]);
        if (!component) {
            emitSized(sizedOpcode, n->type);
            return true;
        }
        push(fieldOpcode);
        // The component form needs the element width to find the element and the component number
        // to pick the word within it.
        emitIndex(widthOf(element->type));
        emitIndex(n->value.i);
        return true;
    }

    // A field's or local's operand with the component offset.
    void emitLoad(SyntaxNode* n) {
        if (emitArrayAccess(n, OP_GET_ARRAY_R, OP_GET_ARRAY_FIELD))
            return;
        int component = n->is(NodeKind::ACCESS) ? n->value.i : 0;
        std::uint32_t access = n->access();
        unsigned kind = accessKind(access);
        unsigned index = accessIndex(access);
        const ScriptType* type = n->type;
        // A component of something that is not stored under an access code, such as a call result,
        // has no address to load from. The whole vector is generated and the instruction then
        // picks one word by the vector's width.
        if (n->is(NodeKind::ACCESS) && (kind < ACCESS_FIELD || kind > ACCESS_LOCAL)) {
            ScriptType* value = processTree(n->child[0]);
            int w = widthOf(value);
            push(w == 2 ? OP_VEC_ACCESS2 : w == 3 ? OP_VEC_ACCESS3 : OP_VEC_ACCESS4);
            push(component);
            return;
        }
        switch (kind) {
        case ACCESS_FIELD:
            // Fields are reached through the current object. The component is added to the field's
            // word offset, so component 2 of a field at offset 6 loads word 8; the size comes from
            // n->type, which is the component's type.
            push(OP_PUSH_ME);
            emitSized(OP_GET_FIELD_R, type);
            emitIndex(_script->field(int(index)).offset + component);
            return;
        case ACCESS_GADGET:
            push(OP_GET_GADGET);
            emitIndex(int(index));
            return;
        case ACCESS_NODE:
            push(OP_GET_NODE);
            emitIndex(int(index));
            return;
        case ACCESS_SPECIAL:
            push(OP_GET_SPECIAL);
            emitIndex(int(index));
            return;
        case ACCESS_GLOBAL_GADGET:
            push(OP_GET_GLOBAL_GADGET);
            emitIndex(int(index));
            return;
        case ACCESS_GLOBAL_NODE:
            push(OP_GET_GLOBAL_NODE);
            emitIndex(int(index));
            return;
        // Parameters and locals are loaded by the same instructions, with the index as the slot.
        case ACCESS_PARAM:
        case ACCESS_LOCAL:
            emitSized(OP_LOAD_R, type);
            emitIndex(int(index) + component);
            return;
        default:
            return;
        }
    }

    // Expects the converted value on top of the stack. Fields, parameters, locals and array
    // elements can be written; the other kinds are reported.
    void emitStore(SyntaxNode* n) {
        if (emitArrayAccess(n, OP_PUT_ARRAY_R, OP_PUT_ARRAY_FIELD))
            return;
        int component = n->is(NodeKind::ACCESS) ? n->value.i : 0;
        unsigned kind = accessKind(n->access());
        unsigned index = accessIndex(n->access());
        switch (kind) {
        case ACCESS_FIELD:
            push(OP_PUSH_ME);
            emitSized(OP_PUT_FIELD_R, n->type);
            emitIndex(_script->field(int(index)).offset + component);
            return;
        case ACCESS_PARAM:
        case ACCESS_LOCAL:
            emitSized(OP_STORE_R, n->type);
            emitIndex(int(index) + component);
            return;
        // No access code at all means the node is the result of an expression, with no place to
        // write to.
        case 0:
            reportNodeError(n, "can't write to temporary object.");
            return;
        default:
            reportNodeError(n, "can't write to readonly object '%s'.", nameOf(n));
            return;
        }
    }

    ScriptType* invoke(SyntaxNode* n) {
        std::uint32_t access = n->access();
        // The mask keeps the codes 0x21 to 0x25 intact and ignores the other high bits, so 0x61
        // would count as 0x21 too. The storage kinds lose their 0x10 and end in the default case,
        // 0x11 becoming 0x01.
        unsigned kind = accessKind(access) & 0x2F;
        switch (kind) {
        case ACCESS_FUNCTION:
            return callFunction(n);
        case ACCESS_BUILTIN:
            return callBuiltin(n);
        case ACCESS_NATIVE:
            return callNative(n);
        case ACCESS_CAST: {
            ScriptType* from = processTree(n->child[2]);
            convert(from, n->type, n->child[2], "cast", true);
            return n->type;
        }
        case ACCESS_INSTRUCTION:
            return callMessage(n);
        default:
            return basicType(ST_ERROR);
        }
    }

    // Copies of the argument words lying `distance` words down, one instruction per word.
    void copyArguments(const std::vector<const ScriptType*>& types, int distance) {
        // The distance stays the same throughout, since each pushed copy moves the next source
        // word one further down. With [a][b][c][x] on the stack and distance 4 the first copy is
        // a, and then 4 reaches b.
        for (const ScriptType* type : types) {
            int code = codeOf(type);
            int opcode = isText(code)        ? OP_TOP_LOAD_T_COPY
                         : isReference(code) ? OP_TOP_LOAD_R_COPY
                                             : OP_TOP_LOAD_COPY;
            for (int w = 0; w < widthOf(type); ++w) {
                push(opcode);
                emitIndex(distance);
            }
        }
    }
    void dropArguments(const std::vector<const ScriptType*>& types) {
        // The last argument is on top, so the pops run backwards, each by its own type.
        for (auto it = types.rbegin(); it != types.rend(); ++it)
            emitPop(*it);
    }
    static int cellsOf(const std::vector<const ScriptType*>& types) {
        int cells = 0;
        for (const ScriptType* type : types)
            cells += widthOf(type);
        return cells;
    }
    // Moves a call's result (w words) into the default slot pushed before the loop.
    void storeResult(const ScriptType* result, int cells) {
        // Between the result and the default slot lie the counter, the array and the argument
        // cells. Array and arguments may be in either order, so this serves the three kinds of
        // calls. As each stored word leaves the stack the distance holds for the next one; one
        // result word over two cells gives 5. A void result stores nothing.
        int w = widthOf(result);
        int code = codeOf(result);
        int opcode = isText(code) ? OP_TOP_STORE_T : isReference(code) ? OP_TOP_STORE_R : OP_TOP_STORE;
        for (int i = 0; i < w; ++i) {
            push(opcode);
            emitIndex(w + cells + 2);
        }
    }
    // The loop head over [array][counter]: exits to the returned placeholder when done.
    int loopCondition(int loopStart, int arrayDistance) {
        (void)loopStart;
        // Needs the counter on top and must leave it there, so a copy is compared. arrayDistance
        // has to include that copy. The exit is taken when the counter is at or past the length,
        // so an empty array ends before the first call.
        push(OP_DUP);
        push(OP_TOP_LOAD_R_COPY);
        emitIndex(arrayDistance);
        push(OP_ARRAY_LENGTH);
        push(OP_IGE);
        push(OP_BT);
        return placeholder();
    }
    void loopEnd(int loopStart, int exit, int skip) {
        push(OP_PUSH_I1);
        push(OP_IADD);
        emitBack(loopStart);
        // The order of the last three steps matters. The exit path still has the counter on the
        // stack and must run the pop, while the path for a null array never pushed one and has to
        // land behind it.
        patch(exit);
        push(OP_POP);
        patch(skip);
    }

    // Counts stack words, not parameters: a float and a three-word vector make 4.
    int parameterWords(const Fnct* fnct) {
        int words = 0;
        for (const RuntimeType* p : fnct->params)
            words += typeWidth(p);
        return words;
    }

    ScriptType* callFunction(SyntaxNode* n) {
        auto* fnct = static_cast<Fnct*>(n->binding());
        int count = listLength(n->child[2]);
        if (count != fnct->params.count()) {
            reportNodeError(n, "'%s' does not take %i parameters.", fnct->name.c_str(), count);
            return basicType(ST_ERROR);
        }
        bool loop = n->op == 1;
        // The default result goes in first, below everything else, so that it remains as the value
        // of the call when the array is null or empty.
        if (loop)
            emitDefault(n->type);
        // The receiver lies below the arguments. Without an explicit one the call goes to what
        // OP_GET_OBJ pushes.
        if (n->child[1])
            processTree(n->child[0]);
        else
            push(OP_GET_OBJ);
        std::vector<const ScriptType*> params;
        int i = 0;
        for (SyntaxNode* a = n->child[2]; a; a = a->next, ++i) {
            params.push_back(scriptTypeOf(fnct->params[i]));
            generateValue(a, scriptTypeOf(fnct->params[i]), "invoke");
        }
        int cells = cellsOf(params);
        int loopStart = 0, exit = 0, skip = 0;
        if (loop) {
            // [default][array][arguments]: one call per element, the last result kept.
            push(OP_TOP_LOAD_R_COPY);
            // The array lies just below the argument cells, so with 2 cells it is at distance 3.
            // The test works on a copy and the array stays for the loop.
            emitIndex(cells + 1);
            push(OP_PUSH_0);
            push(OP_REQ);
            push(OP_BT);
            skip = placeholder();
            push(OP_PUSH_0);
            loopStart = _length;
            exit = loopCondition(loopStart, cells + 3);
            // Counter copy and array copy are taken for the element, which becomes the receiver.
            // The arguments are copied on top of it for this one call, because the call uses them
            // up and the originals are needed for the next element.
            push(OP_DUP);
            push(OP_TOP_LOAD_R_COPY);
            emitIndex(cells + 3);
            push(OP_GET_ARRAY_R);
            copyArguments(params, cells + 2);
        }
        emitFnInvoke(n, fnct);
        if (loop) {
            storeResult(n->type, cells);
            loopEnd(loopStart, exit, skip);
            // Both the finished loop and the null path arrive here with arguments and array on the
            // stack. They go in that order, as the arguments are on top, and leave just the
            // result.
            dropArguments(params);
            push(OP_POP_R);
        }
        return n->type;
    }

    // The operands tell the interpreter which function to call, how many argument words lie on the
    // stack and the type code of the result. A function without a result type is written as void.
    void emitFnInvoke(SyntaxNode* n, const Fnct* fnct) {
        push(OP_FN_INVOKE);
        emitIndex(int(accessIndex(n->access())));
        emitIndex(parameterWords(fnct));
        push(fnct->resultType ? fnct->resultType->code & 0xFF : ST_VOID);
    }

    ScriptType* callBuiltin(SyntaxNode* n) {
        int index = int(accessIndex(n->access()));
        const BuiltinFunction& b = theBuiltinFunctions[index];
        // The printing functions take any number of arguments and become one instruction per
        // argument, chosen by its type. The table is indexed by type code, and zero marks a type
        // that cannot be printed. An argument of error type maps to an existing entry and so draws
        // no further message.
        if (b.argumentCode == ST_LIST) {
            for (SyntaxNode* a = n->child[2]; a; a = a->next) {
                int code = codeOf(a->type);
                static const int PRINT[] = {/*error*/ OP_PRINT_I,
                                            0,
                                            OP_PRINT_Z,
                                            OP_PRINT_I,
                                            OP_PRINT_I,
                                            OP_PRINT_I,
                                            OP_PRINT_F,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            OP_PRINT_T,
                                            OP_PRINT_W,
                                            OP_PRINT_V2,
                                            OP_PRINT_V3,
                                            OP_PRINT_V4,
                                            OP_PRINT_P2,
                                            OP_PRINT_P3,
                                            OP_PRINT_PL,
                                            OP_PRINT_LN,
                                            OP_PRINT_Q,
                                            OP_PRINT_R,
                                            OP_PRINT_R};
                int opcode = code >= 0 && code <= ST_ARRAY ? PRINT[code] : 0;
                if (!opcode) {
                    reportNodeError(a, "'%s' is not supported for -print-.",
                                    a->type ? a->type->name.c_str() : "");
                    continue;
                }
                processTree(a);
                push(opcode);
            }
            // Built-in 1 ends its output with a new line, even when it has no arguments.
            if (index == 1)
                push(OP_PRINT_NL);
            return n->type;
        }
        // The other built-ins take a single argument, which must be present and is converted to
        // the type the table declares.
        generateValue(n->child[2], basicType(b.argumentCode), "invoke");
        push(OP_INVOKE);
        emitIndex(index);
        return n->type;
    }

    ScriptType* callNative(SyntaxNode* n) {
        auto* feature = static_cast<Feature*>(n->binding());
        int count = listLength(n->child[2]);
        if (count != feature->argumentCount) {
            reportNodeError(n, "Function '%s' requires %i parameter(s), %i provided.", feature->name,
                            feature->argumentCount, count);
            return basicType(ST_ERROR);
        }
        bool loop = n->op == 1;
        if (loop)
            emitDefault(n->type);
        std::vector<const ScriptType*> params;
        int i = 0;
        for (SyntaxNode* a = n->child[2]; a; a = a->next, ++i) {
            params.push_back(typeFromWord(feature->argumentTypes[i]));
            generateValue(a, typeFromWord(feature->argumentTypes[i]), "invokeMemberFnct");
        }
        // Here the receiver goes on top of the arguments, the reverse of callFunction, and the
        // loop layout and the cleanup follow from that.
        processTree(n->child[0]);
        int cells = cellsOf(params);
        int loopStart = 0, exit = 0, skip = 0;
        if (loop) {
            // [default][arguments][array]: the element goes on top of the argument copies.
            skip = arrayLoopHead(loopStart, exit);
            // The distances follow the growing stack. With 2 cells the first argument word is at 4
            // below array and counter, the counter is at 3 under the two copies, and the array is
            // at 5 once the counter copy is pushed.
            copyArguments(params, cells + 2);
            push(OP_TOP_LOAD_COPY);
            emitIndex(cells + 1);
            push(OP_TOP_LOAD_R_COPY);
            emitIndex(cells + 3);
            push(OP_GET_ARRAY_R);
        }
        push(OP_INVOKE_STACK_MEMBER);
        emitIndex(int(accessIndex(n->access())));
        if (loop) {
            storeResult(n->type, cells);
            loopEnd(loopStart, exit, skip);
            // The array is on top of the arguments here, so it has to go first.
            push(OP_POP_R);
            dropArguments(params);
        }
        return n->type;
    }

    // With the array on top: skips to the returned placeholder for a null array, else pushes the
    // counter and tests it at loopStart.
    int arrayLoopHead(int& loopStart, int& exit) {
        // The null test uses up a copy, so the array remains on the stack on both paths.
        push(OP_DUP_R);
        push(OP_PUSH_0);
        push(OP_REQ);
        push(OP_BT);
        int skip = placeholder();
        push(OP_PUSH_0);
        // Taken after the counter was pushed, so that the jump back does not reset it.
        loopStart = _length;
        // Counted from the top: the counter's copy, the counter, the array.
        exit = loopCondition(loopStart, 3);
        return skip;
    }

    ScriptType* callMessage(SyntaxNode* n) {
        std::uint32_t access = n->access();
        // For messages the index part of the access word holds an opcode in bits 16 to 23. For the
        // show and hide forms the low byte is the operand, and neither receiver nor arguments are
        // generated.
        int base = int((access >> 16) & 0xFF);
        if (base == OP_MDL_SHOW || base == OP_MDL_HIDE) {
            push(base);
            push(int(access & 0xFF));
            return n->type;
        }
        auto* feature = static_cast<Feature*>(n->binding());
        bool loop = n->op == 1;
        if (loop)
            emitDefault(n->type);
        else
            processTree(n->child[0]);
        // The class of the argument selects the variant of the send: kind is added to the base
        // opcode below. The variants must therefore follow the base in the order of the PARAM_
        // values.
        const eTypeInfo* cls = feature->argumentClass;
        int kind = PARAM_NONE;
        SyntaxNode* a = n->child[2];
        if (!cls) {
            kind = PARAM_NONE;
        } else if (cls == &eFloat::typeInfo) {
            kind = PARAM_FLOAT;
        } else if (cls == &eFloatPair::typeInfo) {
            kind = PARAM_FLOAT2;
        } else if (cls == &eFloatTriple::typeInfo) {
            kind = PARAM_FLOAT3;
        } else if (cls == &eString2::typeInfo) {
            kind = PARAM_TEXT;
        } else {
            kind = PARAM_OBJECT;
        }
        std::vector<const ScriptType*> params;
        // Covers the one, two and three float forms at once, which needs the PARAM_ values for
        // text and object to lie below PARAM_FLOAT. Each float is pushed as a separate argument.
        if (kind >= PARAM_FLOAT) {
            for (; a; a = a->next) {
                params.push_back(basicType(ST_FLOAT));
                generateValue(a, basicType(ST_FLOAT), "putPST");
            }
        } else if (kind == PARAM_TEXT && a) {
            params.push_back(basicType(ST_STR));
            generateValue(a, basicType(ST_STR), "putPST");
        } else if (kind == PARAM_OBJECT && a) {
            params.push_back(a->type);
            generateValue(a, a->type, "putPST");
        }
        int cells = cellsOf(params);
        int loopStart = 0, exit = 0, skip = 0;
        if (loop) {
            // The arguments first, then the array: [default][arguments][array]. Each element goes
            // below its copies of the arguments, where a send expects its receiver.
            processTree(n->child[0]);
            skip = arrayLoopHead(loopStart, exit);
            // The counter is on top, at distance 1; with its copy pushed the array is at 3. Once
            // the element replaces both copies, the first argument word is at cells + 3, below
            // array, counter and element.
            push(OP_TOP_LOAD_COPY);
            emitIndex(1);
            push(OP_TOP_LOAD_R_COPY);
            emitIndex(3);
            push(OP_GET_ARRAY_R);
            copyArguments(params, cells + 3);
        }
        push(base + kind);
        // The message is sent by name, through the string pool.
        emitIndex(StringPool::add(eString(feature->name)));
        if (loop) {
            storeResult(n->type, cells);
            loopEnd(loopStart, exit, skip);
            push(OP_POP_R);
            dropArguments(params);
        }
        return n->type;
    }

    // Leaves the new object on the stack as the value of the expression. Field initializers and
    // the constructor work on copies of the reference.
    ScriptType* generateNew(SyntaxNode* n) {
        ScriptType* type = n->type;
        if (!type || codeOf(type) != ST_REF)
            return basicType(ST_ERROR);
        push(OP_NEW);
        emitIndex(typeOperand(type));
        // A type without a script has neither fields nor constructors to reach from here, so the
        // bare instruction is all it gets.
        if (!type->script) {
            if (n->child[2])
                reportNodeError(n, "field initialization not allowed for '%s'.", describeType(type).c_str());
            else if (n->child[1])
                reportNodeError(n, "constructor parameters not allowed for '%s'.",
                                describeType(type).c_str());
            return type;
        }
        Script* script = type->script;
        if (n->child[2]) {
            for (SyntaxNode* init = n->child[2]; init; init = init->next) {
                const char* name = nameOf(init->child[0]);
                bool repeated = false;
                // Compares with the initializers before this one, so the first use of a name
                // counts and later ones are reported and skipped.
                for (SyntaxNode* earlier = n->child[2]; earlier != init; earlier = earlier->next)
                    repeated = repeated || std::strcmp(nameOf(earlier->child[0]), name) == 0;
                if (repeated) {
                    reportNodeError(init, "Field '%s' initialized multiple times.", name);
                    continue;
                }
                int index = script->findField(name);
                if (index < 0) {
                    reportNodeError(init, "Field '%s' not found.", name);
                    continue;
                }
                const FieldRecord& field = script->field(index);
                ScriptType* fieldType = scriptTypeOf(field.type);
                generateValue(init->child[1], fieldType, "assign");
                push(OP_TOP_LOAD_R_COPY);
                // The object lies right below the value: distance 2 for one word, 4 for a
                // three-word vector. The put takes the copy and the value, which leaves the object
                // on top for the next field.
                emitIndex(widthOf(fieldType) + 1);
                emitSized(OP_PUT_FIELD_R, fieldType);
                emitIndex(field.offset);
            }
            // Called after the fields are stored, so the constructor's code already finds them
            // set.
            generateConstructorCall(script, "constructor{}", nullptr, n);
        } else {
            generateConstructorCall(script, "constructor()", n->child[1], n);
        }
        return type;
    }

    // The constructor of that name the arguments fit, called on the new object (which stays).
    void generateConstructorCall(Script* script, const char* name, SyntaxNode* arguments, SyntaxNode* n) {
        const Candidates& candidates = _candidates.of(script, script);
        CandidateList span = candidates.span();
        ResolutionRecord record{};
        std::span<const std::uint32_t> named = candidates.positionsOf(name);
        // The first lookup goes by the constructors of that name alone. If it finds none that
        // fits, resolveMethod runs with the node to deal with the failure.
        int chosen = resolveMethodAt(record, span, named, arguments);
        if (chosen < 0) {
            // No arguments and no constructor of that name is a normal case: the object is
            // complete without a call.
            if (arguments || !named.empty())
                resolveMethod(record, &span, name, arguments, n, true, nullptr);
            return;
        }
        Fnct* fnct = candidates.fncts[std::size_t(chosen)];
        // The call takes this copy as its receiver, so the original reference survives as the
        // value of the new expression.
        push(OP_DUP_R);
        int i = 0;
        for (SyntaxNode* a = arguments; a; a = a->next, ++i)
            generateValue(a, scriptTypeOf(fnct->params[i]), "constructor param");
        push(OP_FN_INVOKE);
        // The position among the candidates is also the function index the instruction expects, so
        // the candidate order must match the one the access codes use.
        emitIndex(chosen);
        emitIndex(parameterWords(fnct));
        push(fnct->resultType ? fnct->resultType->code & 0xFF : ST_VOID);
    }

    Script* _script;
    // This and the next two fields describe the block being generated and are replaced by
    // generateBlock for the next one.
    Fnct* _fnct = nullptr;
    State* _owner = nullptr;
    ScriptType* _result = nullptr;
    // The locals declared so far in the innermost open block; enclosing blocks keep theirs in the
    // saved vectors of generateBlock and generateNested.
    std::vector<SyntaxNode*> _declared;
    // Kept across blocks, unlike the state of a single block above.
    CandidateSets _candidates;
    std::uint8_t _buffer[CODE_BUFFER_SIZE];
    // The write position and the length of the code so far; branch distances are computed from it.
    // Bytes behind it may be left over from an earlier block.
    int _length = 0;
};

} // namespace

// An interface-only compile generates no code but still passes through the error check.
void generateCode(CompileContext& context) {
    if (!isInterfaceOnly()) {
        // The generator holds the whole code buffer as a member, so it is allocated on the heap
        // and reused for the blocks.
        auto generator = std::make_unique<ConvertToCode>(context);
        for (const CodeBlockRecord& block : context.codeBlocks)
            generator->generateBlock(block);
    }
    // Runs once after the loop, so that errors from several blocks are gathered before the stage
    // ends.
    checkCompileErrors("code generator");
}
