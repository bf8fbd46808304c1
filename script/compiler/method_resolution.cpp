/*
 * Weighs the candidates of the called name by the summed conversion cost of the arguments and
 * returns the position of the cheapest, or -1 for none or a tie. The passes feed weighCandidate,
 * which folds one candidate after another into a ResolutionRecord. The silent pass resets that
 * record; the reporting pass must receive it unchanged, because its head line and its choice of
 * details read what the silent pass found. resolveCall runs the two in that order, while
 * resolveMethodAt is a silent pass over positions picked beforehand.
 */
#include "script/compiler/method_resolution.h"

#include "script/compiler/conversions.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

int argumentCount(const SyntaxNode* arguments) {
    return listLength(arguments);
}

void reportHead(const ResolutionRecord& record, const char* name, int count, const SyntaxNode* errorNode,
                const ScriptType* typeForMessages) {
    // Tested from the furthest stage reached to the nearest: a tie implies a matching count, and
    // that implies a matching name, so testing nameFound first would hide the more exact message.
    if (record.ambiguous)
        reportNodeError(errorNode, "ambiguous call of method '%s':", name);
    else if (record.countMatched)
        reportNodeError(errorNode, "method '%s' with %i argument(s) found, but:", name, count);
    else if (record.nameFound)
        reportNodeError(errorNode, "method '%s' does not take %i argument(s):", name, count);
    else if (typeForMessages)
        reportNodeError(errorNode, "method '%s' not found in '%s'.", name,
                        describeType(typeForMessages).c_str());
    else
        reportNodeError(errorNode, "method '%s' not found.", name);
}

// The name and the parameter list: "name( int, float )" or "name()".
eString describeNameAndParameters(const MethodSignature& signature) {
    eString text(signature.name ? signature.name : "");
    if (signature.parameterTypes.empty())
        return text + "()";
    text += "( ";
    for (std::size_t i = 0; i < signature.parameterTypes.size(); ++i) {
        if (i)
            text += ", ";
        text += describeType(signature.parameterTypes[i]);
    }
    return text + " )";
}

// "  <method>  ", the result type right-aligned in 40 columns, the name and the parameters.
void listCandidate(const MethodSignature& signature) {
    eString result = describeType(signature.resultType);
    // A result type of 12 characters gets 28 spaces; one of 40 or more gets none, and the test
    // keeps a negative difference from being cast to size_t.
    std::string padded(result.length() < 40 ? static_cast<std::size_t>(40 - result.length()) : 0, ' ');
    std::cout << "  <method>  " << padded << result << " " << describeNameAndParameters(signature) << "\n";
}

} // namespace

eString describeSignature(const MethodSignature& signature) {
    return describeType(signature.resultType) + " " + describeNameAndParameters(signature);
}

namespace {

// One candidate of the right name weighed against the arguments; the record keeps the best.
void weighCandidate(ResolutionRecord& record, std::size_t position, const MethodSignature* candidate,
                    int count, const SyntaxNode* arguments, const SyntaxNode* errorNode, bool report) {
    record.nameFound = 1;
    int parameters = static_cast<int>(candidate->parameterTypes.size());
    if (parameters != count) {
        // In the reporting pass countMatched already holds the silent pass's answer, so wrong
        // counts are listed only when no candidate had the right one.
        if (report && !record.countMatched)
            reportNodeError(errorNode, " -- expected %i parameter(s) - method: '%s'.", parameters,
                            describeSignature(*candidate).c_str());
        return;
    }
    record.countMatched = 1;
    std::int32_t total = 0;
    const SyntaxNode* argument = arguments;
    // The counts are equal here, so the argument list does not run out before the loop ends.
    for (int i = 0; i < count; ++i, argument = argument->next) {
        ScriptType* target = candidate->parameterTypes[i];
        std::int32_t cost = argumentCost(argument->type, target, argument, false);
        if (cost == IMPOSSIBLE_CONVERSION) {
            if (report) {
                eString signature = describeSignature(*candidate);
                reportNodeError(errorNode, " -- can't [auto]convert arg %i from '%s' to '%s' - method: '%s'.",
                                i + 1, describeType(argument->type).c_str(), describeType(target).c_str(),
                                signature.c_str());
                if (argumentCost(argument->type, target, argument, true) != IMPOSSIBLE_CONVERSION)
                    reportNodeError(errorNode,
                                    " -- this conversion is possible, but requires explicit cast.");
            }
            return;
        }
        total += cost;
    }
    // A new minimum clears an earlier tie: totals 3, 3, 1 set ambiguous at the second and clear it
    // at the third, which is chosen, while 3, 1, 1 end ambiguous. In the reporting pass bestCost
    // is already the minimum, so each tied candidate lands in the equal branch and is named.
    if (total < record.bestCost) {
        record.chosen = static_cast<std::int32_t>(position);
        record.bestCost = total;
        record.ambiguous = 0;
    } else if (total == record.bestCost) {
        record.ambiguous = 1;
        if (report)
            reportNodeError(errorNode, " -- can be '%s'.", describeSignature(*candidate).c_str());
    }
}

void startRecord(ResolutionRecord& record) {
    record.chosen = -1;
    // The first convertible candidate becomes the best one only because its total is below this
    // starting value.
    record.bestCost = IMPOSSIBLE_CONVERSION;
    record.ambiguous = record.nameFound = record.countMatched = 0;
}

} // namespace

int resolveMethod(ResolutionRecord& record, const CandidateList* candidates, const char* methodName,
                  const SyntaxNode* arguments, const SyntaxNode* errorNode, bool report,
                  const ScriptType* typeForMessages) {
    const char* name = methodName ? methodName : "";
    int count = argumentCount(arguments);
    if (report)
        reportHead(record, name, count, errorNode, typeForMessages);
    else
        startRecord(record);
    // Tested after the head line, so a call with nowhere to look still gets its "not found"
    // message.
    if (!candidates)
        return -1;

    for (std::size_t position = 0; position < candidates->size(); ++position) {
        const MethodSignature* candidate = (*candidates)[position];
        if (!candidate)
            continue;
        if (std::strcmp(candidate->name ? candidate->name : "", name) != 0) {
            if (report && !record.nameFound)
                listCandidate(*candidate);
            continue;
        }
        weighCandidate(record, position, candidate, count, arguments, errorNode, report);
    }
    // Until here chosen holds the first of the tied candidates, which must not be returned as if
    // it had won.
    if (record.ambiguous)
        record.chosen = -1;
    return record.chosen;
}

int resolveMethodAt(ResolutionRecord& record, const CandidateList& candidates,
                    std::span<const std::uint32_t> positions, const SyntaxNode* arguments) {
    int count = argumentCount(arguments);
    startRecord(record);
    // The positions must refer to non-null entries of the right name: unlike the full pass,
    // nothing is skipped or compared here.
    for (std::uint32_t position : positions)
        weighCandidate(record, position, candidates[position], count, arguments, nullptr, false);
    if (record.ambiguous)
        record.chosen = -1;
    return record.chosen;
}

int resolveCall(const CandidateList* candidates, const char* methodName, const SyntaxNode* arguments,
                const SyntaxNode* errorNode, const ScriptType* typeForMessages) {
    ResolutionRecord record{};
    int chosen = resolveMethod(record, candidates, methodName, arguments, errorNode, false, typeForMessages);
    // A call without arguments to an unknown name gets no message from here, only the -1.
    if (chosen < 0 && (arguments || record.nameFound))
        resolveMethod(record, candidates, methodName, arguments, errorNode, true, typeForMessages);
    return chosen;
}
