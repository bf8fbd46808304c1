/* The script grammar: LALR(1), one file of imports followed by one class or actor declaration.
   The actions build the syntax tree, fold signs into literals, turn `for` into `while`, check
   modifiers, record referenced scripts and switch the word `return` between the forms with and
   without a value. Rule numbers in the comments are the grammar's own numbering. */

%require "3.8"
%define api.pure full
%define api.prefix {script}
%define api.token.prefix {TOK_}
%define api.location.type {ParsePosition}
%define parse.error custom
%locations
%param {ParserState& state}

%code requires {
#include <type_traits>

#include "script/compiler/syntax_node.h"
#include "script/compiler/token.h"

struct ParserState;

// What the parser keeps of a symbol's place: where its first token starts, the only part any
// action or message reads. The parser copies one per symbol it shifts and reduces, so it is
// half a token's location; it becomes a full location (one token long) where one is needed.
struct ParsePosition {
    const char* fileName;
    int line;
    int column;

    ParsePosition() = default;
    constexpr ParsePosition(const char* file, int firstLine, int firstColumn) noexcept
        : fileName(file), line(firstLine), column(firstColumn) {}
    // The parser's first lookahead position, written as a full location's "{1, 1, 1, 1}".
    constexpr ParsePosition(int firstLine, int firstColumn, int, int) noexcept
        : fileName(nullptr), line(firstLine), column(firstColumn) {}

    operator SourceLocation() const noexcept {
        SourceLocation location;
        location.firstLine = location.lastLine = line;
        location.firstColumn = location.lastColumn = column;
        location.fileName = fileName;
        return location;
    }
};

// Positions are plain values, so the parser may grow its stacks by copying bytes.
#define SCRIPTLTYPE_IS_TRIVIAL 1
static_assert(std::is_trivially_copyable_v<ParsePosition>);

// A list under construction: its first node and its last, so appending costs nothing.
struct NodeList {
    SyntaxNode* head;
    SyntaxNode* tail;
};
}

%code {
#include <string>

#include "script/compiler/compile_context.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/internal/parser_state.h"
#include "script/compiler/parser.h"
#include "script/compiler/script_type.h"
#include "script/compiler/token_codes.h"
#include "script/compiler/tokenizer.h"

// A reduced rule starts where its first symbol starts; an empty rule at the lookahead.
#define YYLLOC_DEFAULT(Current, Rhs, N) ((Current) = (N) ? YYRHSLOC(Rhs, 1) : yylloc)

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

int scriptlex(SCRIPTSTYPE* value, ParsePosition* position, ParserState& state) {
    SourceLocation location;
    int code = state.tokens->nextToken(value->token, location);
    *position = ParsePosition{location.fileName, location.firstLine, location.firstColumn};
    return code;
}

// Only a full parser stack reaches here; syntax errors go through yyreport_syntax_error.
void scripterror(ParsePosition* lookahead, ParserState&, const char*) {
    reportParseError("parser stack overflow", *lookahead);
}

NodeList listOf(SyntaxNode* node) {
    return {node, lastNode(node)};
}

NodeList listAppend(NodeList list, SyntaxNode* node) {
    if (!node)
        return list;
    if (list.head)
        list.tail->next = node;
    else
        list.head = node;
    list.tail = lastNode(node);
    return list;
}

SyntaxNode* makeNode(const SourceLocation& at, NodeKind kind, SyntaxNode* c0 = nullptr, SyntaxNode* c1 = nullptr,
                 SyntaxNode* c2 = nullptr, SyntaxNode* c3 = nullptr) {
    return new SyntaxNode(at, kind, ST_VOID, c0, c1, c2, c3);
}

SyntaxNode* identifierNode(const SourceLocation& at, const char* name) {
    return newNameNode(at, NodeKind::IDENTIFIER, name);
}

const char* nameOf(TokenValue value) {
    return value.symbol ? value.symbol->name : "";
}

int typeCodeOf(TokenValue value) {
    return value.symbol ? value.symbol->value : static_cast<int>(ST_ERROR);
}

// Which modifiers each construct accepts.
constexpr unsigned MODS_CLASS = 0;
constexpr unsigned MODS_ACTOR = SyntaxModifier::PERSISTENT | SyntaxModifier::SIMULATED;
constexpr unsigned MODS_STATE = SyntaxModifier::DEFAULT | SyntaxModifier::TERMINAL | SyntaxModifier::OVERRIDDEN | SyntaxModifier::FINAL;
constexpr unsigned MODS_FN = SyntaxModifier::OVERRIDDEN | SyntaxModifier::FINAL | SyntaxModifier::LATENT;
constexpr unsigned MODS_FIELD = SyntaxModifier::PERSISTENT | SyntaxModifier::EDITABLE | SyntaxModifier::SESSION;
constexpr unsigned MODS_LOCAL = 0;
constexpr unsigned MODS_REFERENCE = SyntaxModifier::OVERRIDDEN;

// "invalid modifier '%s' for %s." once for every modifier the construct does not accept.
void checkModifiers(const SourceLocation& at, unsigned modifiers, unsigned allowed, const char* construct) {
    for (int bit = 0; bit < MODIFIER_COUNT; ++bit)
        if ((modifiers & ~allowed) & (1u << bit))
            reportTokenError(at, "invalid modifier '%s' for %s.", MODIFIER_NAMES[bit], construct);
}

void checkNoModifier(const SourceLocation& at, unsigned modifiers) {
    if (modifiers)
        reportTokenError(at, "modifier not allowed.");
}

// [115]-[124]: a field directly in a class, actor or state body, a local inside code. With a
// value, an assignment to the declared name follows the declaration.
SyntaxNode* declaration(ParserState& state, const SourceLocation& at, unsigned modifiers, SyntaxNode* classType,
                        int typeCode, int dims, SyntaxNode* name, const SourceLocation& valueAt, SyntaxNode* value) {
    bool local = state.inCode;
    checkModifiers(at, modifiers, local ? MODS_LOCAL : MODS_FIELD, local ? "local" : "field");
    SyntaxNode* decl = new SyntaxNode(at, local ? NodeKind::LOCAL : NodeKind::FIELD, typeCode, classType, name);
    decl->modifiers = static_cast<std::uint16_t>(modifiers);
    decl->setDims(dims);
    if (!value)
        return decl;
    SourceLocation nameAt = at;
    nameAt.firstLine = name->line;
    nameAt.firstColumn = name->column;
    nameAt.fileName = name->fileName();
    SyntaxNode* target = newNameNode(nameAt, NodeKind::VAR, name->name());
    decl->next = makeNode(valueAt, NodeKind::ASSIGN, target, value);
    return decl;
}

// [77]-[81]
SyntaxNode* function(const SourceLocation& at, unsigned modifiers, SyntaxNode* resultClass, int typeCode, int dims,
                     SyntaxNode* name, SyntaxNode* params, SyntaxNode* code) {
    checkModifiers(at, modifiers, MODS_FN, "fn");
    SyntaxNode* fn = new SyntaxNode(at, NodeKind::REGULAR_FN, typeCode, resultClass, name, params, code);
    fn->modifiers = static_cast<std::uint16_t>(modifiers);
    fn->setDims(dims);
    return fn;
}

// [90]-[97]
SyntaxNode* parameter(const SourceLocation& at, SyntaxNode* classType, int typeCode, int dims, SyntaxNode* name) {
    SyntaxNode* param = new SyntaxNode(at, NodeKind::PARAM, typeCode, classType, name);
    param->setDims(dims);
    return param;
}

// [236]-[239]
SyntaxNode* reference(ParserState& state, const SourceLocation& at, unsigned modifiers, SyntaxNode* nodeClass,
                      SyntaxNode* actorName, int dims, SyntaxNode* name, SyntaxNode* path) {
    checkModifiers(at, modifiers, MODS_REFERENCE, actorName ? "actorRef" : "nodeRef");
    if (actorName)
        state.context->addReferencedScript(actorName, false);
    SyntaxNode* ref = makeNode(at, NodeKind::NODE, nodeClass, name, path, actorName);
    ref->modifiers = static_cast<std::uint16_t>(modifiers);
    ref->setDims(dims);
    return ref;
}

// [170]: "\n" and "\\" in a string used as an expression; other sequences stay as written.
SyntaxNode* unescape(ParserState& state, const SourceLocation& at, SyntaxNode* literal) {
    const char* text = literal->value.text;
    if (!text)
        return literal;
    std::string result;
    bool changed = false;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\' || p[1] == '\0') {
            result += *p;
            continue;
        }
        char c = *++p;
        if (c == 'n') {
            result += '\n';
            changed = true;
        } else if (c == '\\') {
            result += '\\';
            changed = true;
        } else {
            reportTokenError(at, "unknown escape sequence \\'%c'.", c);
            result += '\\';
            result += c;
        }
    }
    if (changed)
        literal->value.text = state.context->internLiteral(result);
    return literal;
}

// [193], [233], [234], [140], [141]
void negateLiteral(SyntaxNode* literal) {
    if (literal->typeCode() == ST_FLOAT)
        literal->value.f = -literal->value.f;
    else
        literal->value.i = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(literal->value.i));
}

bool isNumericLiteral(const SyntaxNode* n) {
    return n->kind == NodeKind::LITERAL && (n->typeCode() == ST_INT || n->typeCode() == ST_FLOAT);
}

// Two names joined by '.', as one identifier ([223], [227]).
SyntaxNode* joinedIdentifier(ParserState& state, SyntaxNode* left, SyntaxNode* right) {
    std::string text = std::string(left->name() ? left->name() : "") + "." + (right->name() ? right->name() : "");
    SourceLocation at{};
    at.firstLine = left->line;
    at.firstColumn = left->column;
    at.fileName = left->fileName();
    SyntaxNode* joined = identifierNode(at, state.context->internLiteral(text));
    freeTree(left);
    freeTree(right);
    return joined;
}

SyntaxNode* binary(const SourceLocation& at, BinaryOp op, SyntaxNode* left, SyntaxNode* right) {
    return newOpNode(at, NodeKind::BIN_OP, static_cast<int>(op), left, right);
}

SyntaxNode* unary(const SourceLocation& at, UnaryOp op, SyntaxNode* operand) {
    return newOpNode(at, NodeKind::UN_OP, static_cast<int>(op), operand);
}

SyntaxNode* codeBlock(ParserState& state, const SourceLocation& at, NodeKind kind, SyntaxNode* code) {
    state.inCode = false;
    return makeNode(at, kind, nullptr, nullptr, nullptr, code);
}

} // namespace
}

%union {
    TokenValue token;
    SyntaxNode* node;
    NodeList list;
    int number;
    SyntaxNode* root;
}

/* Terminals, numbered as the scanner codes them. */
%token IMPORT_TK 258 ACTOR_TK 259 EXTENDS_TK 260 STATE_TK 261 AUTO_TK 262 CLASS_TK 263 GADGET_TK 264
%token PROP_TK 265 ENTER_TK 266 UPDATE_TK 267 LEAVE_TK 268 BEGIN_TK 269 END_TK 270 RESTART_TK 271
%token VOID_RETURN_TK 272 ARG_RETURN_TK 273
%token L_AND_TK 274 L_OR_TK 275 SAL_TK 276 SAR_TK 277 SHR_TK 278 EQ_TK 279 NE_TK 280 LE_TK 281 GE_TK 282
%token LT_TK 283 GT_TK 284
%token IF_TK 285 ELSE_TK 286 TRUE_TK 287 FALSE_TK 288 NULL_TK 289 VOID_TK 290 WHILE_TK 291 FOR_TK 292
%token DEFAULT_TK 293 TERMINAL_TK 294 PERSISTENT_TK 295 SIMULATED_TK 296 EDITABLE_TK 297 OVERRIDDEN_TK 298
%token FINAL_TK 299 LATENT_TK 300 SESSION_TK 301 SHIFT_TK 302 SUCC_OF_TK 303 PRED_OF_TK 304 YIELD_TK 305
%token OWNER_TK 306 NODE_TK 307 MODEL_NODE_TK 308 AFTER_TK 309 SUPER_TK 310 WHEN_TK 311 HANDLE_TK 312
%token SIGNAL_TK 313 SEND_TK 314 INITIAL_TK 315 DECR_TK 316 INCR_TK 317 NEW_TK 318 FUNCTION_TK 319
%token CONSTRUCTOR_TK 320
%token <token> F_LTRL 321 I_LTRL 322 S_LTRL 323 VAR 324 TYPE 325

/* Operator precedence, lowest first; all binary operators associate to the left. */
%token '='
%left L_OR_TK
%left L_AND_TK
%left '|'
%left '^'
%left '&'
%left EQ_TK NE_TK
%left LT_TK LE_TK GT_TK GE_TK
%left SAL_TK SAR_TK SHR_TK
%left '-' '+'
%left '*' '/' '%'
%token UNARY 326 CAST 327
%precedence UNARY CAST
%token '.' '(' ')' '{' '}' ':' '[' ']' ',' '!' '~' '$'

%type <root> goal compilation_unit
%type <node> class_or_actor_declaration identifier import_declaration class_declaration actor_declaration
%type <node> super_actor qualified_name state_declaration super_state anim_track_name
%type <node> actor_body class_body actor_body_declaration state_body state_body_declaration
%type <node> class_body_declaration state_name single_state_name enter_code update_code leave_code
%type <node> begin_code end_code restart_code fn_declaration fn_declaration0 constructor fn_param_list fn_param
%type <node> field_initializer code_block stmt shift_params shift_param_const stmt_or_empty expr_or_empty
%type <node> float_literal int_literal str_literal bool_literal null_literal invoke_op access_op
%type <node> array_initializer array_initialization_list expr fn_invoke_parameters fn_invoke_parameter
%type <node> expr_or_array_initialization_list when_declaration handle_declaration gadget_declaration
%type <node> gadget_prop_declaration prop_declaration prop_value node_declaration model_node_declaration
%type <node> initial_declaration initial_list_item
%type <list> import_block import_declarations actor_body_declarations class_body_declarations
%type <list> state_body_declarations fn_param_list0 field_initializer_list stmts array_initializers
%type <list> fn_invoke_parameters0 gadget_prop_declarations initial_list
%type <number> modifiers modifier dim dims setup_arg_return setup_void_return

%destructor { freeTree($$); } <node>
%destructor { freeTree($$.head); } <list>

/* All conflicts resolve to the shift: statements follow each other without separators, so an
   operator, '(' or '[' after an expression continues it and a name after a type name declares;
   a name after `gadget T t` or a declared name followed by '(' starts a parameter list; '('
   followed by a type name starts a cast; `else` belongs to the nearest `if`. */
%expect 23

%start goal

%%

goal
    : compilation_unit                                          /* [1] */
        { $$ = $1; }
    ;

compilation_unit
    : import_block class_or_actor_declaration                   /* [2] */
        { state.root = listAppend($1, $2).head; $$ = state.root; }
    | import_block class_or_actor_declaration error             /* [3] */
        {
            flushParseError();
            if (yynerrs <= 1)
                reportTokenError(yylloc, "junk at the end of file.");
            freeTree($1.head);
            freeTree($2);
            $$ = nullptr;
        }
    ;

class_or_actor_declaration
    : class_declaration                                         /* [4] */
    | actor_declaration                                         /* [5] */
    ;

identifier
    : VAR                                                       /* [6] */
        { $$ = identifierNode(@1, nameOf($1)); }
    ;

import_block
    : import_declarations                                       /* [7] */
    ;

import_declarations
    : %empty                                                    /* [8] */
        { $$ = NodeList{}; }
    | import_declarations import_declaration                    /* [9] */
        { $$ = listAppend($1, $2); }
    ;

import_declaration
    : IMPORT_TK qualified_name                                  /* [10] */
        {
            $$ = makeNode(@1, NodeKind::IMPORT, $2);
            state.context->addReferencedScript($2, true);
        }
    ;

class_declaration
    : modifiers CLASS_TK identifier super_actor class_body      /* [11] */
        {
            checkModifiers(@1, $1, MODS_CLASS, "class");
            $$ = makeNode(@2, NodeKind::CLASS, $3, $4, nullptr, $5);
            $$->modifiers = static_cast<std::uint16_t>($1);
        }
    ;

actor_declaration
    : modifiers ACTOR_TK identifier super_actor actor_body      /* [12] */
        {
            checkModifiers(@1, $1, MODS_ACTOR, "actor");
            $$ = makeNode(@2, NodeKind::ACTOR, $3, $4, nullptr, $5);
            $$->modifiers = static_cast<std::uint16_t>($1);
        }
    ;

super_actor
    : %empty                                                    /* [13] */
        { $$ = nullptr; }
    | EXTENDS_TK qualified_name                                 /* [14] */
        { $$ = $2; }
    ;

qualified_name
    : identifier                                                /* [15] */
    | qualified_name '.' identifier                             /* [16] */
        { $$ = appendNode($1, $3); }
    ;

state_declaration
    : modifiers STATE_TK identifier super_state anim_track_name state_body      /* [17] */
        {
            checkModifiers(@1, $1, MODS_STATE, "state");
            $$ = makeNode(@2, NodeKind::STATE, $3, $4, $5, $6);
            $$->modifiers = static_cast<std::uint16_t>($1);
        }
    ;

super_state
    : %empty                                                    /* [18] */
        { $$ = nullptr; }
    | EXTENDS_TK state_name                                     /* [19] */
        { $$ = $2; }
    ;

anim_track_name
    : %empty                                                    /* [20] */
        { $$ = nullptr; }
    | '(' ')'                                                   /* [21] */
        {
            reportTokenError(@1, "old syntax 'state stateName()' no longer supported - please update code to "
                                 "'state stateName(\"anim_name\")'.");
            $$ = nullptr;
        }
    | '(' AUTO_TK ')'                                           /* [22] */
        { $$ = newStringNode(@1, state.context->internLiteral(".")); }
    | '(' str_literal ')'                                       /* [23] */
        { $$ = $2; }
    ;

modifiers
    : %empty                                                    /* [24] */
        { $$ = 0; }
    | modifiers modifier                                        /* [25] */
        {
            if ($1 & (1 << $2))
                reportTokenError(@2, "duplicated modifier <%s> present.", MODIFIER_NAMES[$2]);
            $$ = $1 | (1 << $2);
        }
    ;

modifier
    : DEFAULT_TK        { $$ = 0; }                             /* [26] */
    | TERMINAL_TK       { $$ = 1; }                             /* [27] */
    | PERSISTENT_TK     { $$ = 2; }                             /* [28] */
    | SIMULATED_TK      { $$ = 3; }                             /* [29] */
    | EDITABLE_TK       { $$ = 4; }                             /* [30] */
    | OVERRIDDEN_TK     { $$ = 6; }                             /* [31] */
    | FINAL_TK          { $$ = 7; }                             /* [32] */
    | LATENT_TK         { $$ = 8; }                             /* [33] */
    | SESSION_TK        { $$ = 9; }                             /* [34] */
    ;

actor_body
    : '{' actor_body_declarations '}'                           /* [35] */
        { $$ = $2.head; }
    ;

actor_body_declarations
    : %empty                                                    /* [36] */
        { $$ = NodeList{}; }
    | actor_body_declarations actor_body_declaration            /* [37] */
        { $$ = listAppend($1, $2); }
    ;

class_body
    : '{' class_body_declarations '}'                           /* [38] */
        { $$ = $2.head; }
    ;

class_body_declarations
    : %empty                                                    /* [39] */
        { $$ = NodeList{}; }
    | class_body_declarations class_body_declaration            /* [40] */
        { $$ = listAppend($1, $2); }
    ;

actor_body_declaration
    : state_body_declaration                                    /* [41] */
    | initial_declaration                                       /* [42] */
    ;

state_body
    : '{' state_body_declarations '}'                           /* [43] */
        { $$ = $2.head; }
    ;

state_body_declarations
    : %empty                                                    /* [44] */
        { $$ = NodeList{}; }
    | state_body_declarations state_body_declaration            /* [45] */
        { $$ = listAppend($1, $2); }
    ;

state_body_declaration
    : class_body_declaration                                    /* [46] */
    | enter_code                                                /* [47] */
    | update_code                                               /* [48] */
    | leave_code                                                /* [49] */
    | begin_code                                                /* [50] */
    | end_code                                                  /* [51] */
    | restart_code                                              /* [52] */
    | gadget_declaration                                        /* [53] */
    | when_declaration                                          /* [54] */
    | handle_declaration                                        /* [55] */
    | prop_declaration                                          /* [56] */
    | state_declaration                                         /* [57] */
    ;

class_body_declaration
    : constructor                                               /* [58] */
    | stmt                                                      /* [59] */
    | fn_declaration                                            /* [60] */
    ;

state_name
    : single_state_name                                         /* [61] */
    | state_name ':' ':' single_state_name                      /* [62] */
        { $$ = appendNode($1, $4); }
    ;

single_state_name
    : identifier                                                /* [63] */
    | SUCC_OF_TK single_state_name                              /* [64] */
        { $$ = $2; $$->value.i += 1; $$->setLocation(@1); }
    | PRED_OF_TK single_state_name                              /* [65] */
        { $$ = $2; $$->value.i -= 1; $$->setLocation(@1); }
    ;

enter_code
    : ENTER_TK setup_void_return code_block                     /* [66] */
        { $$ = codeBlock(state, @1, NodeKind::ENTER_FN, $3); }
    ;

update_code
    : UPDATE_TK setup_void_return code_block                    /* [67] */
        { $$ = codeBlock(state, @1, NodeKind::UPDATE_FN, $3); }
    ;

leave_code
    : LEAVE_TK setup_void_return code_block                     /* [68] */
        { $$ = codeBlock(state, @1, NodeKind::LEAVE_FN, $3); }
    ;

begin_code
    : BEGIN_TK setup_void_return code_block                     /* [69] */
        { $$ = codeBlock(state, @1, NodeKind::BEGIN_FN, $3); }
    ;

end_code
    : END_TK setup_void_return code_block                       /* [70] */
        { $$ = codeBlock(state, @1, NodeKind::END_FN, $3); }
    ;

restart_code
    : RESTART_TK setup_void_return code_block                   /* [71] */
        { $$ = codeBlock(state, @1, NodeKind::RESTART_FN, $3); }
    ;

dim
    : '[' ']'                                                   /* [72] */
        { $$ = 1; }
    ;

dims
    : dim                                                       /* [73] */
    | dims dim                                                  /* [74] */
        { $$ = $1 + 1; }
    ;

fn_declaration
    : FUNCTION_TK fn_declaration0                               /* [75] */
        { $$ = $2; }
    | fn_declaration0                                           /* [76] */
    ;

fn_declaration0
    : modifiers TYPE identifier '(' fn_param_list ')' setup_arg_return code_block                 /* [77] */
        { state.inCode = false; $$ = function(@3, $1, nullptr, typeCodeOf($2), 0, $3, $5, $8); }
    | modifiers identifier identifier '(' fn_param_list ')' setup_arg_return code_block           /* [78] */
        { state.inCode = false; $$ = function(@3, $1, $2, ST_ERROR, 0, $3, $5, $8); }
    | modifiers VOID_TK identifier '(' fn_param_list ')' setup_void_return code_block             /* [79] */
        { state.inCode = false; $$ = function(@3, $1, nullptr, ST_VOID, 0, $3, $5, $8); }
    | modifiers TYPE dims identifier '(' fn_param_list ')' setup_arg_return code_block            /* [80] */
        { state.inCode = false; $$ = function(@4, $1, nullptr, typeCodeOf($2), $3, $4, $6, $9); }
    | modifiers identifier dims identifier '(' fn_param_list ')' setup_arg_return code_block      /* [81] */
        { state.inCode = false; $$ = function(@4, $1, $2, ST_ERROR, $3, $4, $6, $9); }
    ;

constructor
    : CONSTRUCTOR_TK '(' fn_param_list ')' setup_void_return code_block                           /* [82] */
        {
            state.inCode = false;
            SyntaxNode* name = identifierNode(@1, state.context->internLiteral("constructor()"));
            $$ = makeNode(@1, NodeKind::CONSTRUCTOR, nullptr, name, $3, $6);
        }
    | CONSTRUCTOR_TK '{' '}' setup_void_return code_block                                         /* [83] */
        {
            state.inCode = false;
            SyntaxNode* name = identifierNode(@1, state.context->internLiteral("constructor{}"));
            $$ = makeNode(@1, NodeKind::CONSTRUCTOR, nullptr, name, nullptr, $5);
        }
    ;

setup_arg_return
    : %empty                                                    /* [84] */
        { state.context->setReturnToken(TokenCode::ARG_RETURN_TK); state.inCode = true; $$ = 0; }
    ;

setup_void_return
    : %empty                                                    /* [85] */
        { state.context->setReturnToken(TokenCode::VOID_RETURN_TK); state.inCode = true; $$ = 0; }
    ;

fn_param_list
    : %empty                                                    /* [86] */
        { $$ = nullptr; }
    | fn_param_list0                                            /* [87] */
        { $$ = $1.head; }
    ;

fn_param_list0
    : fn_param                                                  /* [88] */
        { $$ = listOf($1); }
    | fn_param_list0 ',' fn_param                               /* [89] */
        { $$ = listAppend($1, $3); }
    ;

fn_param
    : TYPE identifier                                           /* [90] */
        { $$ = parameter(@1, nullptr, typeCodeOf($1), 0, $2); }
    | TYPE error                                                /* [91] */
        { reportTokenError(@2, "missing identifier after '%s'.", nameOf($1)); $$ = nullptr; }
    | identifier identifier                                     /* [92] */
        { $$ = parameter(@1, $1, ST_ERROR, 0, $2); }
    | identifier error                                          /* [93] */
        { reportTokenError(@2, "missing identifier after '%s'.", $1->name()); freeTree($1); $$ = nullptr; }
    | TYPE dims identifier                                      /* [94] */
        { $$ = parameter(@1, nullptr, typeCodeOf($1), $2, $3); }
    | TYPE dims error                                           /* [95] */
        { reportTokenError(@3, "missing identifier after '%s'.", nameOf($1)); $$ = nullptr; }
    | identifier dims identifier                                /* [96] */
        { $$ = parameter(@1, $1, ST_ERROR, $2, $3); }
    | identifier dims error                                     /* [97] */
        { reportTokenError(@3, "missing identifier after '%s'.", $1->name()); freeTree($1); $$ = nullptr; }
    ;

field_initializer_list
    : %empty                                                    /* [98] */
        { $$ = NodeList{}; }
    | field_initializer                                         /* [99] */
        { $$ = listOf($1); }
    | field_initializer_list ',' field_initializer              /* [100] */
        { $$ = listAppend($1, $3); }
    ;

field_initializer
    : identifier '=' expr_or_array_initialization_list          /* [101] */
        { $$ = makeNode(@1, NodeKind::FIELD_INITIALIZER, $1, $3); }
    ;

code_block
    : stmt                                                      /* [102] */
    ;

stmts
    : %empty                                                    /* [103] */
        { $$ = NodeList{}; }
    | stmts stmt                                                /* [104] */
        { $$ = listAppend($1, $2); }
    ;

stmt
    : node_declaration                                          /* [105] */
    | model_node_declaration                                    /* [106] */
    | '{' stmts '}'                                             /* [107] */
        { $$ = makeNode(@1, NodeKind::BLOCK, $2.head); }
    | expr                                                      /* [108] */
    | ARG_RETURN_TK expr                                        /* [109] */
        { $$ = makeNode(@1, NodeKind::RETURN, $2); }
    | VOID_RETURN_TK                                            /* [110] */
        { $$ = makeNode(@1, NodeKind::RETURN); }
    | IF_TK '(' expr ')' code_block                             /* [111] */
        { $$ = makeNode(@1, NodeKind::IF, $3, $5); }
    | IF_TK '(' expr ')' code_block ELSE_TK code_block          /* [112] */
        { $$ = makeNode(@1, NodeKind::IF, $3, $5, $7); }
    | WHILE_TK '(' expr ')' code_block                          /* [113] */
        { $$ = makeNode(@1, NodeKind::WHILE, $3, $5); }
    | FOR_TK '(' stmt_or_empty ',' expr_or_empty ',' stmt_or_empty ')' code_block                 /* [114] */
        {
            SyntaxNode* loop = makeNode(@1, NodeKind::WHILE, $5, appendNode($9, $7));
            $$ = $3 ? makeNode(@1, NodeKind::BLOCK, appendNode($3, loop)) : loop;
        }
    | modifiers TYPE identifier '=' expr_or_array_initialization_list                             /* [115] */
        { $$ = declaration(state, @1, $1, nullptr, typeCodeOf($2), 0, $3, @5, $5); }
    | modifiers TYPE identifier                                                                   /* [116] */
        { $$ = declaration(state, @1, $1, nullptr, typeCodeOf($2), 0, $3, @3, nullptr); }
    | modifiers TYPE error                                                                        /* [117] */
        { reportTokenError(@3, "missing identifier after '%s'.", nameOf($2)); $$ = nullptr; }
    | modifiers identifier identifier '=' expr_or_array_initialization_list                       /* [118] */
        { $$ = declaration(state, @1, $1, $2, ST_ERROR, 0, $3, @5, $5); }
    | modifiers identifier identifier                                                             /* [119] */
        { $$ = declaration(state, @1, $1, $2, ST_ERROR, 0, $3, @3, nullptr); }
    | modifiers TYPE dims identifier '=' expr_or_array_initialization_list                        /* [120] */
        { $$ = declaration(state, @1, $1, nullptr, typeCodeOf($2), $3, $4, @6, $6); }
    | modifiers TYPE dims identifier                                                              /* [121] */
        { $$ = declaration(state, @1, $1, nullptr, typeCodeOf($2), $3, $4, @4, nullptr); }
    | modifiers TYPE dims error                                                                   /* [122] */
        { reportTokenError(@4, "missing identifier after '%s'.", nameOf($2)); $$ = nullptr; }
    | modifiers identifier dims identifier '=' expr_or_array_initialization_list                  /* [123] */
        { $$ = declaration(state, @1, $1, $2, ST_ERROR, $3, $4, @6, $6); }
    | modifiers identifier dims identifier                                                        /* [124] */
        { $$ = declaration(state, @1, $1, $2, ST_ERROR, $3, $4, @4, nullptr); }
    | access_op '=' expr_or_array_initialization_list           /* [125] */
        { $$ = makeNode(@1, NodeKind::ASSIGN, $1, $3); }
    | SHIFT_TK state_name shift_params                          /* [126] */
        { $$ = makeNode(@1, NodeKind::SHIFT, $2, $3); ++state.context->shiftStatements; }
    | YIELD_TK                                                  /* [127] */
        { $$ = makeNode(@1, NodeKind::YIELD); }
    | OWNER_TK                                                  /* [128] */
        { $$ = makeNode(@1, NodeKind::OWNER); }
    | SUPER_TK                                                  /* [129] */
        { $$ = makeNode(@1, NodeKind::SUPER); }
    | AFTER_TK '(' expr ')' stmt                                /* [130] */
        { $$ = makeNode(@1, NodeKind::AFTER, $3, $5); }
    | SIGNAL_TK identifier '(' ')'                              /* [131] */
        { $$ = makeNode(@1, NodeKind::SIGNAL, $2); }
    | access_op INCR_TK                                         /* [132] */
        { $$ = newOpNode(@1, NodeKind::POSTFIX, static_cast<int>(PostfixOp::INCREMENT), $1); }
    | access_op DECR_TK                                         /* [133] */
        { $$ = newOpNode(@1, NodeKind::POSTFIX, static_cast<int>(PostfixOp::DECREMENT), $1); }
    ;

shift_params
    : %empty                                                    /* [134] */
        { $$ = nullptr; }
    | '[' shift_param_const ']'                                 /* [135] */
        { $$ = $2; }
    | '[' shift_param_const ',' shift_param_const ']'           /* [136] */
        { $$ = appendNode($2, $4); }
    | '[' shift_param_const ',' shift_param_const ',' shift_param_const ']'                       /* [137] */
        { $$ = appendNode(appendNode($2, $4), $6); }
    ;

shift_param_const
    : F_LTRL                                                    /* [138] */
        { $$ = newFloatNode(@1, $1.floatValue); }
    | I_LTRL                                                    /* [139] */
        { $$ = newFloatNode(@1, static_cast<float>($1.intValue)); }
    | '-' F_LTRL                                                /* [140] */
        { $$ = newFloatNode(@1, -$2.floatValue); }
    | '-' I_LTRL                                                /* [141] */
        { $$ = newFloatNode(@1, -static_cast<float>($2.intValue)); }
    ;

stmt_or_empty
    : %empty                                                    /* [142] */
        { $$ = nullptr; }
    | stmt                                                      /* [143] */
    ;

expr_or_empty
    : %empty                                                    /* [144] */
        { $$ = nullptr; }
    | expr                                                      /* [145] */
    ;

float_literal
    : F_LTRL                                                    /* [146] */
        { $$ = newFloatNode(@1, $1.floatValue); }
    ;

int_literal
    : I_LTRL                                                    /* [147] */
        { $$ = newIntNode(@1, $1.intValue, ST_INT); }
    ;

str_literal
    : S_LTRL                                                    /* [148] */
        { $$ = newStringNode(@1, $1.text); }
    ;

bool_literal
    : TRUE_TK                                                   /* [149] */
        { $$ = newIntNode(@1, 1, ST_BOOL); }
    | FALSE_TK                                                  /* [150] */
        { $$ = newIntNode(@1, 0, ST_BOOL); }
    ;

null_literal
    : NULL_TK                                                   /* [151] */
        { $$ = newIntNode(@1, 0, ST_REF); }
    ;

invoke_op
    : modifiers identifier '(' fn_invoke_parameters ')'         /* [152] */
        { checkNoModifier(@1, $1); $$ = makeNode(@1, NodeKind::FN_INVOKE, $2, nullptr, $4); }
    | access_op '.' identifier '(' fn_invoke_parameters ')'     /* [153] */
        { $$ = makeNode(@2, NodeKind::FN_INVOKE, $1, $3, $5); }
    | invoke_op '.' identifier '(' fn_invoke_parameters ')'     /* [154] */
        { $$ = makeNode(@2, NodeKind::FN_INVOKE, $1, $3, $5); }
    ;

access_op
    : modifiers identifier                                      /* [155] */
        { checkNoModifier(@1, $1); $$ = $2; $$->kind = NodeKind::VAR; }
    | modifiers identifier '[' expr ']'                         /* [156] */
        { $2->kind = NodeKind::VAR; $$ = makeNode(@1, NodeKind::ARRAY_ACCESS, $2, $4); }
    | invoke_op '.' identifier                                  /* [157] */
        { $$ = makeNode(@1, NodeKind::ACCESS, $1, $3); }
    | access_op '.' identifier                                  /* [158] */
        { $$ = makeNode(@1, NodeKind::ACCESS, $1, $3); }
    | access_op '[' expr ']'                                    /* [159] */
        { $$ = makeNode(@1, NodeKind::ARRAY_ACCESS, $1, $3); }
    ;

array_initializers
    : array_initializer                                         /* [160] */
        { $$ = listOf($1); }
    | array_initializers ',' array_initializer                  /* [161] */
        { $$ = listAppend($1, $3); }
    ;

array_initializer
    : expr_or_array_initialization_list                         /* [162] */
    ;

array_initialization_list
    : '{' '}'                                                   /* [163] */
        { $$ = makeNode(@1, NodeKind::ARRAY_INITIALIZER); }
    | '{' array_initializers '}'                                /* [164] */
        { $$ = makeNode(@1, NodeKind::ARRAY_INITIALIZER, $2.head); }
    | '{' array_initializers ',' '}'                            /* [165] */
        { $$ = makeNode(@1, NodeKind::ARRAY_INITIALIZER, $2.head); }
    ;

expr
    : invoke_op                                                 /* [166] */
    | access_op                                                 /* [167] */
    | float_literal                                             /* [168] */
    | int_literal                                               /* [169] */
    | str_literal                                               /* [170] */
        { $$ = unescape(state, @1, $1); }
    | bool_literal                                              /* [171] */
    | null_literal                                              /* [172] */
    | SEND_TK identifier '.' identifier '(' fn_invoke_parameters ')'        /* [173] */
        { $2->kind = NodeKind::VAR; $$ = makeNode(@1, NodeKind::FN_INVOKE, $2, $4, $6); }
    | expr '+' expr         { $$ = binary(@2, BinaryOp::ADD, $1, $3); }             /* [174] */
    | expr '-' expr         { $$ = binary(@2, BinaryOp::SUB, $1, $3); }             /* [175] */
    | expr '*' expr         { $$ = binary(@2, BinaryOp::MUL, $1, $3); }             /* [176] */
    | expr '/' expr         { $$ = binary(@2, BinaryOp::DIV, $1, $3); }             /* [177] */
    | expr '%' expr         { $$ = binary(@2, BinaryOp::MOD, $1, $3); }             /* [178] */
    | expr '&' expr         { $$ = binary(@2, BinaryOp::BIT_AND, $1, $3); }         /* [179] */
    | expr '|' expr         { $$ = binary(@2, BinaryOp::BIT_OR, $1, $3); }          /* [180] */
    | expr '^' expr         { $$ = binary(@2, BinaryOp::XOR, $1, $3); }             /* [181] */
    | expr SAR_TK expr      { $$ = binary(@2, BinaryOp::SAR, $1, $3); }             /* [182] */
    | expr SAL_TK expr      { $$ = binary(@2, BinaryOp::SAL, $1, $3); }             /* [183] */
    | expr SHR_TK expr      { $$ = binary(@2, BinaryOp::SHR, $1, $3); }             /* [184] */
    | expr L_AND_TK expr    { $$ = binary(@2, BinaryOp::LOGICAL_AND, $1, $3); }     /* [185] */
    | expr L_OR_TK expr     { $$ = binary(@2, BinaryOp::LOGICAL_OR, $1, $3); }      /* [186] */
    | expr GT_TK expr       { $$ = binary(@2, BinaryOp::GT, $1, $3); }              /* [187] */
    | expr GE_TK expr       { $$ = binary(@2, BinaryOp::GE, $1, $3); }              /* [188] */
    | expr LT_TK expr       { $$ = binary(@2, BinaryOp::LT, $1, $3); }              /* [189] */
    | expr LE_TK expr       { $$ = binary(@2, BinaryOp::LE, $1, $3); }              /* [190] */
    | expr EQ_TK expr       { $$ = binary(@2, BinaryOp::EQ, $1, $3); }              /* [191] */
    | expr NE_TK expr       { $$ = binary(@2, BinaryOp::NE, $1, $3); }              /* [192] */
    | '-' expr %prec UNARY                                      /* [193] */
        {
            if (isNumericLiteral($2)) {
                negateLiteral($2);
                $2->setLocation(@1);
                $$ = $2;
            } else {
                $$ = unary(@1, UnaryOp::NEGATE, $2);
            }
        }
    | '+' expr %prec UNARY                                      /* [194] */
        { $$ = $2; $$->setLocation(@1); }
    | '!' expr %prec UNARY  { $$ = unary(@1, UnaryOp::NOT, $2); }                   /* [195] */
    | '~' expr %prec UNARY  { $$ = unary(@1, UnaryOp::COMPLEMENT, $2); }            /* [196] */
    | '$' expr %prec UNARY  { $$ = unary(@1, UnaryOp::DOLLAR, $2); }                /* [197] */
    | '(' expr ')'                                              /* [198] */
        { $$ = $2; }
    | '(' TYPE ')' expr %prec CAST                              /* [199] */
        { $$ = new SyntaxNode(@1, NodeKind::CAST, typeCodeOf($2), $4); }
    | modifiers TYPE '(' fn_invoke_parameters ')'               /* [200] */
        {
            checkModifiers(@1, $1, 0, "ctor");
            $$ = new SyntaxNode(@1, NodeKind::CTOR, typeCodeOf($2), $4);
        }
    | NEW_TK TYPE '[' expr ']'                                  /* [201] */
        {
            $$ = new SyntaxNode(@1, NodeKind::NEW_ARRAY, typeCodeOf($2), nullptr, $4);
            $$->setDims(1);
        }
    | NEW_TK TYPE dims '[' expr ']'                             /* [202] */
        {
            $$ = new SyntaxNode(@1, NodeKind::NEW_ARRAY, typeCodeOf($2), nullptr, $5);
            $$->setDims($3 + 1);
        }
    | NEW_TK TYPE error                                         /* [203] */
        {
            reportTokenError(@1, "<new> can only create reference type: use native or actor type.");
            $$ = makeNode(@1, NodeKind::NEW);
        }
    | NEW_TK identifier '[' expr ']'                            /* [204] */
        {
            $$ = new SyntaxNode(@1, NodeKind::NEW_ARRAY, ST_ERROR, $2, $4);
            $$->setDims(1);
        }
    | NEW_TK identifier dims '[' expr ']'                       /* [205] */
        {
            $$ = new SyntaxNode(@1, NodeKind::NEW_ARRAY, ST_ERROR, $2, $5);
            $$->setDims($3 + 1);
        }
    | NEW_TK identifier '(' fn_invoke_parameters ')'            /* [206] */
        { $$ = makeNode(@1, NodeKind::NEW, $2, $4); $$->value.i = 0; }
    | NEW_TK identifier '{' field_initializer_list '}'          /* [207] */
        { $$ = makeNode(@1, NodeKind::NEW, $2, nullptr, $4.head); $$->value.i = 1; }
    ;

fn_invoke_parameters
    : %empty                                                    /* [208] */
        { $$ = nullptr; }
    | fn_invoke_parameters0                                     /* [209] */
        { $$ = $1.head; }
    ;

fn_invoke_parameters0
    : fn_invoke_parameter                                       /* [210] */
        { $$ = listOf($1); }
    | fn_invoke_parameters0 ',' fn_invoke_parameter             /* [211] */
        { $$ = listAppend($1, $3); }
    ;

fn_invoke_parameter
    : expr_or_array_initialization_list                         /* [212] */
    ;

expr_or_array_initialization_list
    : expr                                                      /* [213] */
    | array_initialization_list                                 /* [214] */
    ;

when_declaration
    : WHEN_TK setup_void_return identifier '.' identifier '(' ')' code_block                      /* [215] */
        { state.inCode = false; $$ = makeNode(@1, NodeKind::WHEN, $3, $5, $8); }
    ;

handle_declaration
    : HANDLE_TK setup_void_return str_literal '.' identifier '(' ')' code_block                   /* [216] */
        { state.inCode = false; $$ = makeNode(@1, NodeKind::HANDLE, $3, $5, $8); }
    | HANDLE_TK error                                           /* [217] */
        { reportTokenError(@1, "wrong <handle> decl"); $$ = nullptr; }
    ;

gadget_declaration
    : GADGET_TK identifier identifier '(' gadget_prop_declarations ')'                            /* [218] */
        { $$ = makeNode(@1, NodeKind::GADGET, $2, $3, $5.head); }
    | GADGET_TK identifier identifier                           /* [219] */
        { $$ = makeNode(@1, NodeKind::GADGET, $2, $3); }
    | GADGET_TK identifier error                                /* [220] */
        { reportTokenError(@1, "nameless gadgets are no longer supported"); freeTree($2); $$ = nullptr; }
    | GADGET_TK error                                           /* [221] */
        { reportTokenError(@1, "wrong gadget class"); $$ = nullptr; }
    ;

gadget_prop_declaration
    : identifier '=' prop_value                                 /* [222] */
        { $$ = makeNode(@1, NodeKind::PROP, nullptr, $1, $3); }
    | identifier '.' identifier '=' prop_value                  /* [223] */
        { $$ = makeNode(@1, NodeKind::PROP, nullptr, joinedIdentifier(state, $1, $3), $5); }
    ;

gadget_prop_declarations
    : %empty                                                    /* [224] */
        { $$ = NodeList{}; }
    | gadget_prop_declarations gadget_prop_declaration          /* [225] */
        { $$ = listAppend($1, $2); }
    ;

prop_declaration
    : PROP_TK identifier '.' identifier '=' prop_value          /* [226] */
        { $$ = makeNode(@1, NodeKind::PROP, $2, $4, $6); }
    | PROP_TK identifier '.' identifier '.' identifier '=' prop_value                             /* [227] */
        { $$ = makeNode(@1, NodeKind::PROP, $2, joinedIdentifier(state, $4, $6), $8); }
    | PROP_TK identifier '(' gadget_prop_declarations ')'       /* [228] */
        { $$ = makeNode(@1, NodeKind::PROP_LIST, $2, $4.head); }
    ;

prop_value
    : float_literal                                             /* [229] */
    | int_literal                                               /* [230] */
    | str_literal                                               /* [231] */
    | bool_literal                                              /* [232] */
    | '-' float_literal                                         /* [233] */
        { $$ = $2; negateLiteral($$); }
    | '-' int_literal                                           /* [234] */
        { $$ = $2; negateLiteral($$); }
    | identifier                                                /* [235] */
    ;

node_declaration
    : modifiers NODE_TK identifier identifier '(' str_literal ')'                                 /* [236] */
        { $$ = reference(state, @1, $1, $3, nullptr, 0, $4, $6); }
    | modifiers ACTOR_TK qualified_name identifier '(' str_literal ')'                            /* [237] */
        { $$ = reference(state, @1, $1, nullptr, $3, 0, $4, $6); }
    | modifiers NODE_TK identifier dim identifier '(' str_literal ')'                             /* [238] */
        { $$ = reference(state, @1, $1, $3, nullptr, 1, $5, $7); }
    | modifiers ACTOR_TK qualified_name dim identifier '(' str_literal ')'                        /* [239] */
        { $$ = reference(state, @1, $1, nullptr, $3, 1, $5, $7); }
    ;

model_node_declaration
    : MODEL_NODE_TK identifier '(' str_literal ')'              /* [240] */
        { $$ = makeNode(@1, NodeKind::MODEL_NODE, nullptr, $2, $4); }
    ;

initial_declaration
    : INITIAL_TK '{' initial_list '}'                           /* [241] */
        { $$ = makeNode(@1, NodeKind::INITIAL_BLOCK, $3.head); }
    ;

initial_list
    : %empty                                                    /* [242] */
        { $$ = NodeList{}; }
    | initial_list initial_list_item                            /* [243] */
        { $$ = listAppend($1, $2); }
    ;

initial_list_item
    : identifier '=' prop_value                                 /* [244] */
        { $$ = makeNode(@1, NodeKind::INITIAL_ENTRY, nullptr, $1, $3); }
    | state_name '.' identifier '=' prop_value                  /* [245] */
        { $$ = makeNode(@1, NodeKind::INITIAL_ENTRY, $1, $3, $5); }
    ;

%%

namespace {

// Symbol names by symbol number: the 94 terminals, then the generator's start symbol and the
// grammar's nonterminals.
constexpr const char* SYMBOL_NAMES[] = {
    "$", "error", "$undefined.", "IMPORT_TK", "ACTOR_TK", "EXTENDS_TK", "STATE_TK", "AUTO_TK", "CLASS_TK",
    "GADGET_TK", "PROP_TK", "ENTER_TK", "UPDATE_TK", "LEAVE_TK", "BEGIN_TK", "END_TK", "RESTART_TK",
    "VOID_RETURN_TK", "ARG_RETURN_TK", "L_AND_TK", "L_OR_TK", "SAL_TK", "SAR_TK", "SHR_TK", "EQ_TK", "NE_TK",
    "LE_TK", "GE_TK", "LT_TK", "GT_TK", "IF_TK", "ELSE_TK", "TRUE_TK", "FALSE_TK", "NULL_TK", "VOID_TK",
    "WHILE_TK", "FOR_TK", "DEFAULT_TK", "TERMINAL_TK", "PERSISTENT_TK", "SIMULATED_TK", "EDITABLE_TK",
    "OVERRIDDEN_TK", "FINAL_TK", "LATENT_TK", "SESSION_TK", "SHIFT_TK", "SUCC_OF_TK", "PRED_OF_TK", "YIELD_TK",
    "OWNER_TK", "NODE_TK", "MODEL_NODE_TK", "AFTER_TK", "SUPER_TK", "WHEN_TK", "HANDLE_TK", "SIGNAL_TK",
    "SEND_TK", "INITIAL_TK", "DECR_TK", "INCR_TK", "NEW_TK", "FUNCTION_TK", "CONSTRUCTOR_TK", "F_LTRL",
    "I_LTRL", "S_LTRL", "VAR", "TYPE", "'='", "'|'", "'^'", "'&'", "'-'", "'+'", "'*'", "'/'", "'%'", "UNARY",
    "CAST", "'.'", "'('", "')'", "'{'", "'}'", "':'", "'['", "']'", "','", "'!'", "'~'", "'$'",
    "$accept", "goal", "compilation_unit", "class_or_actor_declaration", "identifier", "import_block",
    "import_declarations", "import_declaration", "class_declaration", "actor_declaration", "super_actor",
    "qualified_name", "state_declaration", "super_state", "anim_track_name", "modifiers", "modifier",
    "actor_body", "actor_body_declarations", "class_body", "class_body_declarations", "actor_body_declaration",
    "state_body", "state_body_declarations", "state_body_declaration", "class_body_declaration", "state_name",
    "single_state_name", "enter_code", "update_code", "leave_code", "begin_code", "end_code", "restart_code",
    "dim", "dims", "fn_declaration", "fn_declaration0", "constructor", "setup_arg_return", "setup_void_return",
    "fn_param_list", "fn_param_list0", "fn_param", "field_initializer_list", "field_initializer", "code_block",
    "stmts", "stmt", "shift_params", "shift_param_const", "stmt_or_empty", "expr_or_empty", "float_literal",
    "int_literal", "str_literal", "bool_literal", "null_literal", "invoke_op", "access_op",
    "array_initializers", "array_initializer", "array_initialization_list", "expr", "fn_invoke_parameters",
    "fn_invoke_parameters0", "fn_invoke_parameter", "expr_or_array_initialization_list", "when_declaration",
    "handle_declaration", "gadget_declaration", "gadget_prop_declaration", "gadget_prop_declarations",
    "prop_declaration", "prop_value", "node_declaration", "model_node_declaration", "initial_declaration",
    "initial_list", "initial_list_item",
};
constexpr int SYMBOL_COUNT = sizeof(SYMBOL_NAMES) / sizeof(SYMBOL_NAMES[0]);

// The table above, the grammar's own numbering and the scanner's codes describe one alphabet.
static_assert(YYNTOKENS == 94 && SYMBOL_COUNT == YYNTOKENS + YYNNTS);
static_assert(YYSYMBOL_IMPORT_TK == 3 && YYSYMBOL_CONSTRUCTOR_TK == 65 && YYSYMBOL_TYPE == 70);
static_assert(YYSYMBOL_UNARY == 80 && YYSYMBOL_CAST == 81 && YYSYMBOL_93_ == 93);
static_assert(YYSYMBOL_goal == 95 && YYSYMBOL_initial_list_item == 173);
static_assert(TOK_IMPORT_TK == TokenCode::IMPORT_TK && TOK_RESTART_TK == TokenCode::RESTART_TK);
static_assert(TOK_VOID_RETURN_TK == TokenCode::VOID_RETURN_TK && TOK_ARG_RETURN_TK == TokenCode::ARG_RETURN_TK);
static_assert(TOK_L_AND_TK == TokenCode::L_AND_TK && TOK_GT_TK == TokenCode::GT_TK);
static_assert(TOK_IF_TK == TokenCode::IF_TK && TOK_INITIAL_TK == TokenCode::INITIAL_TK);
static_assert(TOK_DECR_TK == TokenCode::DECR_TK && TOK_INCR_TK == TokenCode::INCR_TK);
static_assert(TOK_NEW_TK == TokenCode::NEW_TK && TOK_CONSTRUCTOR_TK == TokenCode::CONSTRUCTOR_TK);
static_assert(TOK_F_LTRL == TokenCode::F_LTRL && TOK_TYPE == TokenCode::TYPE);
static_assert(TOK_UNARY == TokenCode::UNARY && TOK_CAST == TokenCode::CAST);

} // namespace

// "parse error", and when fewer than five tokens would fit here, ", expecting `A' or `B'".
static int yyreport_syntax_error(const yypcontext_t* context, ParserState& state) {
    ++state.syntaxErrors;
    constexpr int MAX_LISTED = 4;
    yysymbol_kind_t expected[MAX_LISTED];
    int count = yypcontext_expected_tokens(context, expected, MAX_LISTED);
    std::string message = "parse error";
    for (int i = 0; i < count; ++i) {
        message += i == 0 ? ", expecting `" : " or `";
        message += grammarSymbolName(expected[i]);
        message += '\'';
    }
    reportParseError(message.c_str(), *yypcontext_location(context));
    return 0;
}

const char* grammarSymbolName(int symbol) noexcept {
    return symbol >= 0 && symbol < SYMBOL_COUNT ? SYMBOL_NAMES[symbol] : "?";
}

ParseResult parseTokens(Tokenizer& tokens, CompileContext& context) {
    SyntaxArena::Use nodesFromArena(context.syntaxArena());
    ParserState state{&tokens, &context};
    int status = scriptparse(state);
    return {status, state.root, state.syntaxErrors};
}
