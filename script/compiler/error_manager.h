// The error manager: the one channel of the script compiler's compile errors. Each error is
// printed at once (console and log) and kept; a stage ends with checkCompileErrors, which
// turns kept errors into one fatal report (or, in batch mode, an exit with code 1). Only the
// first 19 messages of a stage are kept; all are counted. Every location is printed after the
// per-user folder (getLocalCommonPath). A parser syntax error is held back
// until the next error or flush, so that a more precise error on the same line replaces it.
// Process-wide state, main thread only.
#pragma once

#include "lang/string.h"
#include "script/compiler/token.h"

#include <cstdarg>

// Messages kept per stage before the "more" marker takes the next place.
inline constexpr int MAX_KEPT_COMPILE_ERRORS = 19;

void addCompileError(const char* text);
// 0 when the stage had no error; otherwise never returns (fatal report, or exit in batch mode).
int checkCompileErrors(const char* stage);

// An error at a syntax-tree node's file, line and column.
void reportNodeErrorAt(const char* fileName, int line, int column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void reportNodeErrorAtV(const char* fileName, int line, int column, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
// An error at a token.
void reportTokenError(const SourceLocation& location, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void reportTokenErrorV(const SourceLocation& location, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
// The parser's error hook: holds message back at the lookahead's location.
void reportParseError(const char* message, const SourceLocation& lookahead);
void flushParseError();

void setBatchMode(bool on = true);
bool getBatchMode();
const char* setCompileLabel(const char* label);
const char* getCompileLabel();
// Added to every printed column: 0, or 1 for the command-line precompile without "-msdev".
void setColumnOffset(int offset);
int getColumnOffset();

// What the manager holds now (tests and the compile driver read these).
const eString& getCompileErrorText();
int getCompileErrorCount();
// Warnings are printed where they arise and only counted here, for the whole run; "-wx" makes a
// level load end in a fatal report once any was counted.
void addCompileWarning();
int getCompileWarningCount();
bool hasPendingParseError();
