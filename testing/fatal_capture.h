// Fatal reports in tests. fatalMessage runs code that should end in the fatal report and
// returns the report's message (the text without its "Error[...]" header), or fails the test
// when nothing was reported; the report throws eErrorfException while its throw flag is set,
// as during start-up. QuietFatalReports makes reports throw without printing and dialogs
// unattended for its lifetime, then puts the report's thrower and flags back; FatalReportTest is
// the fixture that keeps them so for each test, errno cleared.
#pragma once

#include "lang/exception.h"
#include "platform/fatal_error.h"

#include <gtest/gtest.h>

#include <cerrno>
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

class QuietFatalReports {
public:
    QuietFatalReports();
    ~QuietFatalReports();
    QuietFatalReports(const QuietFatalReports&) = delete;
    QuietFatalReports& operator=(const QuietFatalReports&) = delete;

private:
    ErrorfThrower _thrower;
    bool _throws;
    bool _quiet;
};

class FatalReportTest : public ::testing::Test, private QuietFatalReports {
protected:
    FatalReportTest() { errno = 0; }
};
