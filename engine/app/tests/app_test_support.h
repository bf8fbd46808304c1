// Shared by the application shell's tests: the window layer's fixture (scripted clock, fatal
// reports as a test exception) with the shell's display state reset around each test.
#pragma once

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/window/tests/window_test_support.h"

class ShellTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        resetDisplayShell();
    }
    void TearDown() override {
        resetDisplayShell();
        WindowTest::TearDown();
    }
};
