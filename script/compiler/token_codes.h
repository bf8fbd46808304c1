// The token codes the scanner hands out and the parser's terminals are numbered by.
// A single-character token is the character's own code; 0 ends the input. Codes from 258 on are
// fixed: the grammar declares its terminals with these numbers, and the keyword table below is the
// order in which the name table learns the keywords.
#pragma once

#include <cstddef>
#include <string_view>

namespace TokenCode {

inline constexpr int END_OF_INPUT = 0;

// Keywords of declarations.
inline constexpr int IMPORT_TK = 258;
inline constexpr int ACTOR_TK = 259;
inline constexpr int EXTENDS_TK = 260;
inline constexpr int STATE_TK = 261;
inline constexpr int AUTO_TK = 262;
inline constexpr int CLASS_TK = 263;
inline constexpr int GADGET_TK = 264;
inline constexpr int PROP_TK = 265;
inline constexpr int ENTER_TK = 266;
inline constexpr int UPDATE_TK = 267;
inline constexpr int LEAVE_TK = 268;
inline constexpr int BEGIN_TK = 269;
inline constexpr int END_TK = 270;
inline constexpr int RESTART_TK = 271;

// The two meanings of the word "return"; the parser switches the name-table entry between them.
inline constexpr int VOID_RETURN_TK = 272;
inline constexpr int ARG_RETURN_TK = 273;

// Multi-character operators and the two comparisons that share a character with them.
inline constexpr int L_AND_TK = 274; // &&
inline constexpr int L_OR_TK = 275;  // ||
inline constexpr int SAL_TK = 276;   // <<
inline constexpr int SAR_TK = 277;   // >>
inline constexpr int SHR_TK = 278;   // >>>
inline constexpr int EQ_TK = 279;    // ==
inline constexpr int NE_TK = 280;    // !=
inline constexpr int LE_TK = 281;    // <=
inline constexpr int GE_TK = 282;    // >=
inline constexpr int LT_TK = 283;    // <
inline constexpr int GT_TK = 284;    // >

// Keywords of statements, modifiers and handlers.
inline constexpr int IF_TK = 285;
inline constexpr int ELSE_TK = 286;
inline constexpr int TRUE_TK = 287;
inline constexpr int FALSE_TK = 288;
inline constexpr int NULL_TK = 289;
inline constexpr int VOID_TK = 290;
inline constexpr int WHILE_TK = 291;
inline constexpr int FOR_TK = 292;
inline constexpr int DEFAULT_TK = 293;
inline constexpr int TERMINAL_TK = 294;
inline constexpr int PERSISTENT_TK = 295;
inline constexpr int SIMULATED_TK = 296;
inline constexpr int EDITABLE_TK = 297;
inline constexpr int OVERRIDDEN_TK = 298;
inline constexpr int FINAL_TK = 299;
inline constexpr int LATENT_TK = 300;
inline constexpr int SESSION_TK = 301;
inline constexpr int SHIFT_TK = 302;
inline constexpr int SUCC_OF_TK = 303;
inline constexpr int PRED_OF_TK = 304;
inline constexpr int YIELD_TK = 305;
inline constexpr int OWNER_TK = 306;
inline constexpr int NODE_TK = 307;
inline constexpr int MODEL_NODE_TK = 308;
inline constexpr int AFTER_TK = 309;
inline constexpr int SUPER_TK = 310;
inline constexpr int WHEN_TK = 311;
inline constexpr int HANDLE_TK = 312;
inline constexpr int SIGNAL_TK = 313;
inline constexpr int SEND_TK = 314;
inline constexpr int INITIAL_TK = 315;

inline constexpr int DECR_TK = 316; // --
inline constexpr int INCR_TK = 317; // ++
inline constexpr int NEW_TK = 318;
inline constexpr int FUNCTION_TK = 319;
inline constexpr int CONSTRUCTOR_TK = 320;

// Literals and names.
inline constexpr int F_LTRL = 321; // float literal; value is a float
inline constexpr int I_LTRL = 322; // int literal; value is an int
inline constexpr int S_LTRL = 323; // string literal; value is the interned text
inline constexpr int VAR = 324;    // any name that is neither a keyword nor a type name
inline constexpr int TYPE = 325;   // a basic type name (void .. quatf); the entry's value is its type code

// Precedence-only terminals of the grammar; the scanner never returns them.
inline constexpr int UNARY = 326;
inline constexpr int CAST = 327;

inline constexpr int FIRST_NAMED = IMPORT_TK;
inline constexpr int LAST_NAMED = CAST;

} // namespace TokenCode

// One keyword of the name table: its text and the token code the scanner returns for it.
struct KeywordSpelling {
    std::string_view text;
    int code;
};

// The 48 keywords in the order the name table receives them (after the type names and "return").
inline constexpr KeywordSpelling SCRIPT_KEYWORDS[] = {
    {"gadget", TokenCode::GADGET_TK},
    {"actor", TokenCode::ACTOR_TK},
    {"enter", TokenCode::ENTER_TK},
    {"update", TokenCode::UPDATE_TK},
    {"leave", TokenCode::LEAVE_TK},
    {"if", TokenCode::IF_TK},
    {"else", TokenCode::ELSE_TK},
    {"true", TokenCode::TRUE_TK},
    {"false", TokenCode::FALSE_TK},
    {"void", TokenCode::VOID_TK},
    {"while", TokenCode::WHILE_TK},
    {"for", TokenCode::FOR_TK},
    {"state", TokenCode::STATE_TK},
    {"default", TokenCode::DEFAULT_TK},
    {"terminal", TokenCode::TERMINAL_TK},
    {"persistent", TokenCode::PERSISTENT_TK},
    {"simulated", TokenCode::SIMULATED_TK},
    {"editable", TokenCode::EDITABLE_TK},
    {"shift", TokenCode::SHIFT_TK},
    {"succ_of", TokenCode::SUCC_OF_TK},
    {"pred_of", TokenCode::PRED_OF_TK},
    {"yield", TokenCode::YIELD_TK},
    {"owner", TokenCode::OWNER_TK},
    {"prop", TokenCode::PROP_TK},
    {"node", TokenCode::NODE_TK},
    {"model_node", TokenCode::MODEL_NODE_TK},
    {"extends", TokenCode::EXTENDS_TK},
    {"overridden", TokenCode::OVERRIDDEN_TK},
    {"final", TokenCode::FINAL_TK},
    {"super", TokenCode::SUPER_TK},
    {"after", TokenCode::AFTER_TK},
    {"when", TokenCode::WHEN_TK},
    {"handle", TokenCode::HANDLE_TK},
    {"signal", TokenCode::SIGNAL_TK},
    {"send", TokenCode::SEND_TK},
    {"auto", TokenCode::AUTO_TK},
    {"initial", TokenCode::INITIAL_TK},
    {"latent", TokenCode::LATENT_TK},
    {"new", TokenCode::NEW_TK},
    {"class", TokenCode::CLASS_TK},
    {"null", TokenCode::NULL_TK},
    {"import", TokenCode::IMPORT_TK},
    {"session", TokenCode::SESSION_TK},
    {"beginSession", TokenCode::BEGIN_TK},
    {"endSession", TokenCode::END_TK},
    {"restartSession", TokenCode::RESTART_TK},
    {"function", TokenCode::FUNCTION_TK},
    {"constructor", TokenCode::CONSTRUCTOR_TK},
};
inline constexpr std::size_t SCRIPT_KEYWORD_COUNT = sizeof(SCRIPT_KEYWORDS) / sizeof(SCRIPT_KEYWORDS[0]);
static_assert(SCRIPT_KEYWORD_COUNT == 48);

// Every keyword code from IMPORT_TK to CONSTRUCTOR_TK, except the return pair, the operators and
// the increment pair, has exactly one spelling in the table.
constexpr bool keywordTableCoversCodes() {
    for (int code = TokenCode::IMPORT_TK; code <= TokenCode::CONSTRUCTOR_TK; ++code) {
        bool keywordCode = !(code >= TokenCode::VOID_RETURN_TK && code <= TokenCode::GT_TK) &&
                           code != TokenCode::DECR_TK && code != TokenCode::INCR_TK;
        int seen = 0;
        for (const KeywordSpelling& k : SCRIPT_KEYWORDS)
            seen += k.code == code ? 1 : 0;
        if (seen != (keywordCode ? 1 : 0))
            return false;
    }
    return true;
}
static_assert(keywordTableCoversCodes());

// The spelling of a keyword code, or an empty view when the code is not a keyword.
constexpr std::string_view keywordText(int code) {
    for (const KeywordSpelling& k : SCRIPT_KEYWORDS)
        if (k.code == code)
            return k.text;
    return {};
}

// The spelling of an operator code (274-284, 316, 317), or an empty view.
constexpr std::string_view operatorText(int code) {
    switch (code) {
    case TokenCode::L_AND_TK:
        return "&&";
    case TokenCode::L_OR_TK:
        return "||";
    case TokenCode::SAL_TK:
        return "<<";
    case TokenCode::SAR_TK:
        return ">>";
    case TokenCode::SHR_TK:
        return ">>>";
    case TokenCode::EQ_TK:
        return "==";
    case TokenCode::NE_TK:
        return "!=";
    case TokenCode::LE_TK:
        return "<=";
    case TokenCode::GE_TK:
        return ">=";
    case TokenCode::LT_TK:
        return "<";
    case TokenCode::GT_TK:
        return ">";
    case TokenCode::DECR_TK:
        return "--";
    case TokenCode::INCR_TK:
        return "++";
    default:
        return {};
    }
}
