/*
 * Names the functions a script can call by index and runs them. findBuiltin turns a name into its
 * table position; callBuiltin takes that position and one argument word, decodes the word as the
 * case needs and does the work. The position is the only link between the two, so table order and
 * case numbers must change together: sinf is entry 7 and case 7.
 */
#include "script/runtime/builtins.h"

#include "script/runtime/debug_gadgets.h"
#include "script/runtime/runtime_link.h"
#include "script/runtime/script_print.h"
#include "script/runtime/value_words.h"

#include <cmath>
#include <cstring>

const BuiltinFunction theBuiltinFunctions[BUILTIN_COUNT] = {
    {"print", ST_VOID, ST_LIST},   {"println", ST_VOID, ST_LIST}, {"printf", ST_VOID, ST_FLOAT},
    {"printi", ST_VOID, ST_INT},   {"printz", ST_VOID, ST_BOOL},  {"prints", ST_VOID, ST_STR},
    {"printw", ST_VOID, ST_WSTR},  {"sinf", ST_FLOAT, ST_FLOAT},  {"cosf", ST_FLOAT, ST_FLOAT},
    {"tanf", ST_FLOAT, ST_FLOAT},  {"asinf", ST_FLOAT, ST_FLOAT}, {"acosf", ST_FLOAT, ST_FLOAT},
    {"atanf", ST_FLOAT, ST_FLOAT}, {"lnf", ST_FLOAT, ST_FLOAT},   {"expf", ST_FLOAT, ST_FLOAT},
    {"sqrtf", ST_FLOAT, ST_FLOAT}, {"absf", ST_FLOAT, ST_FLOAT},  {"dumpProps", ST_VOID, ST_GADGET},
    {"TAG", ST_WSTR, ST_STR},      {"PTAG", ST_WSTR, ST_STR},
};

int findBuiltin(const char* name) {
    for (int i = 0; i < BUILTIN_COUNT; ++i)
        if (std::strcmp(theBuiltinFunctions[i].name, name) == 0)
            return i;
    return -1;
}

// Answers false, with result untouched, for 0 and 1 (print and println) and for an index outside
// the table. The printing cases and dumpProps answer true but leave result unwritten as well.
bool callBuiltin(int index, ScriptWord argument, ScriptWord* result) {
    float x = wordFloat(argument);
    switch (index) {
    case 2:
        ScriptPrint::printFloatLine(x);
        return true;
    case 3:
        ScriptPrint::printIntLine(wordInt(argument));
        return true;
    case 4:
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
    // The maths arguments get no range check: asinf of 2 gives a NaN, which goes back to the
    // script as a float word.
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
    // The text block is dereferenced here, so the argument word must hold one.
    case 18:
        *result = textWordOf(runtimeLink().translateTag(wordText(argument)->text()));
        return true;
    // Only wraps the text, with no translation: "X" becomes "PTAG(X)".
    case 19:
        *result = textWordOf(eWString("PTAG(" + eString::shareBlock(wordText(argument)) + ")"));
        return true;
    default:
        return false;
    }
}
