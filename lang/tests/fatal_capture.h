// Runs code that should end in the fatal report and returns the report's message (the
// text without its "Error[...]" header), or fails the test when nothing was reported.
// The report throws eErrorfException while its throw flag is set, as during start-up.
#pragma once

#include "lang/exception.h"
#include "platform/fatal_error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

template <class Code>
std::string fatalMessage(Code&& code) {
    installErrorfThrower();
    setErrorfThrows(true);
    try {
        std::forward<Code>(code)();
    } catch (const eErrorfException& e) {
        return e.getMessage().c_str();
    }
    ADD_FAILURE() << "no fatal error was reported";
    return {};
}
