/*
 * Runs a built-in function chosen by its index, the number findBuiltin gives the assembler for an
 * invoke line. One switch unpacks the argument word as the type the function expects, calls a
 * print routine, math function or tag helper, and packs what it returns into a word again.
 */
#include "script/runtime/interpreter/builtin_calls.h"

#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/code/builtins.h"
#include "script/runtime/code/value_words.h"
#include "script/runtime/gadgets/debug_gadgets.h"
#include "script/runtime/interpreter/script_print.h"

#include <cmath>

// The print and dump cases return true without touching `result`, so its content means something
// only for functions that yield a value.
bool callBuiltin(int index, ScriptWord argument, ScriptWord* result) {
    // Reads the word as a float whatever its type; only the float cases use it.
    float x = wordFloat(argument);
    switch (index) {
    case 2:
        ScriptPrint::printFloatLine(x);
        return true;
    case 3:
        ScriptPrint::printIntLine(wordInt(argument));
        return true;
    case 4:
        // A word other than zero prints as true.
        ScriptPrint::printBoolLine(argument != 0);
        return true;
    case 5:
        ScriptPrint::printTextLine(eString::shareBlock(wordText(argument)));
        return true;
    case 6:
        ScriptPrint::printWideTextLine(eWString::shareBlock(wordWideText(argument)));
        return true;
    case 7:
        *result = floatWord(std::sin(x));
        return true;
    case 8:
        *result = floatWord(std::cos(x));
        return true;
    case 9:
        *result = floatWord(std::tan(x));
        return true;
    case 10:
        *result = floatWord(std::asin(x));
        return true;
    case 11:
        *result = floatWord(std::acos(x));
        return true;
    case 12:
        *result = floatWord(std::atan(x));
        return true;
    case 13:
        *result = floatWord(std::log(x));
        return true;
    case 14:
        *result = floatWord(std::exp(x));
        return true;
    case 15:
        *result = floatWord(std::sqrt(x));
        return true;
    case 16:
        *result = floatWord(std::fabs(x));
        return true;
    case 17:
        dumpProps(static_cast<Gadget*>(wordObject(argument)));
        return true;
    case 18:
        *result = textWordOf(runtimeLink().translateTag(wordText(argument)->text()));
        return true;
    case 19:
        *result = textWordOf(eWString("PTAG(" + eString::shareBlock(wordText(argument)) + ")"));
        return true;
    // An unknown index leaves `result` unwritten.
    default:
        return false;
    }
}
