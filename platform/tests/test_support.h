// Shared by the platform tests: a thrower that turns fatal reports into a test
// exception, a fixture that installs it (throw flag set, dialogs unattended) and
// restores the report's flags afterwards, and a helper that reads a fatal message.
#pragma once

#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

struct TestFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void throwTestFatal(const char* message) {
    throw TestFatal(message);
}

class FatalReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        _thrower = getErrorfThrower();
        _throws = getErrorfThrows();
        _quiet = getErrorfQuiet();
        setErrorfThrower(throwTestFatal);
        setErrorfThrows(true);
        setUnattended(true);
        errno = 0;
    }
    void TearDown() override {
        setErrorfThrower(_thrower);
        setErrorfThrows(_throws);
        setErrorfQuiet(_quiet);
        setUnattended(false);
    }

private:
    ErrorfThrower _thrower = nullptr;
    bool _throws = true;
    bool _quiet = false;
};

// The message of the fatal report that `action` raises, or a test failure when it raises none.
template <typename Action>
std::string fatalMessageOf(Action&& action) {
    try {
        action();
    } catch (const TestFatal& fatal) {
        return fatal.what();
    }
    ADD_FAILURE() << "expected a fatal report";
    return {};
}
