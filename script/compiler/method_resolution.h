// Overload resolution: picks, among the functions a call may reach, the one whose parameters the
// arguments convert to at the smallest total cost. The call is ambiguous exactly when two or
// more candidates reach that smallest total. A first pass runs silently; when it finds nothing,
// a second pass with reporting explains why (head line, one line per rejected candidate).
// Main thread only.
#pragma once

#include "lang/string.h"

#include <cstdint>
#include <span>

struct ScriptType;
struct SyntaxNode;

// What resolution needs to know of one script function.
struct MethodSignature {
    const char* name;
    ScriptType* resultType;
    std::span<ScriptType* const> parameterTypes;
};

// The candidates in the order of a state's function index list; a null entry is a slot without a
// function in that state and is skipped. Positions in this list are what a call emits.
using CandidateList = std::span<const MethodSignature* const>;

// Filled by one pass and read by the next.
struct ResolutionRecord {
    std::int32_t bestCost;
    std::int32_t chosen; // position in the candidate list, -1 none
    std::uint8_t ambiguous;
    std::uint8_t nameFound;
    std::uint8_t countMatched;
};

// One pass. candidates null: the call has no class or script to look in. arguments: the list of
// typed argument nodes. With report on, the head line and the rejections are reported at
// errorNode and unrelated candidates are listed on the console; the record then keeps what the
// silent pass found. Returns the chosen position or -1.
int resolveMethod(ResolutionRecord& record, const CandidateList* candidates, const char* methodName,
                  const SyntaxNode* arguments, const SyntaxNode* errorNode, bool report,
                  const ScriptType* typeForMessages);

// The silent pass over the given positions only: those of the candidates named as the call (in
// list order). The same record and result as resolveMethod's silent pass on the whole list.
int resolveMethodAt(ResolutionRecord& record, const CandidateList& candidates,
                    std::span<const std::uint32_t> positions, const SyntaxNode* arguments);

// Both passes as a call check makes them: the reporting pass runs when the silent one chose
// nothing and the call has arguments or a function of that name exists.
int resolveCall(const CandidateList* candidates, const char* methodName, const SyntaxNode* arguments,
                const SyntaxNode* errorNode, const ScriptType* typeForMessages);

// "<result> <name>( <param>, <param> )" or "<result> <name>()".
eString describeSignature(const MethodSignature& signature);
