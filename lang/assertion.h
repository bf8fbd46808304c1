// E_ASSERT(condition): an invariant of the program, checked in every build whatever NDEBUG
// says, so the CI, sanitizer and fuzzing builds stop at the first broken one. A failure prints
// the condition with its file, line and function to standard error and aborts. For broken
// invariants and misuse only: bad input gets an error naming the file instead. A message can
// ride along as in E_ASSERT(n >= 0 && "a count is never negative").
#pragma once

[[noreturn]] void eAssertionFailed(const char* condition, const char* file, int line, const char* function);

#define E_ASSERT(condition)                                                                                  \
    (__builtin_expect(static_cast<bool>(condition), 1)                                                       \
         ? static_cast<void>(0)                                                                              \
         : eAssertionFailed(#condition, __FILE__, __LINE__, __func__))
