/*
 * Checks that a reported error arrives as an exception whose message is the formatted text, line
 * breaks included.
 */
#include "lang/exception.h"
#include "platform/fatal_error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorfException, TheReportThrowsItWithTheFormattedMessage) {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    try {
        eErrorf("bad value %d in %s\nsecond line", 42, "level");
        FAIL() << "the report returned";
    } catch (const eException& e) {
        EXPECT_EQ(e.getMessage(), "bad value 42 in level\nsecond line");
        EXPECT_NE(dynamic_cast<const eErrorfException*>(&e), nullptr);
    }
    // The flag is global and would otherwise stay on for later tests.
    setErrorfQuiet(false);
}

TEST(ErrorfException, CopiesShareTheMessage) {
    eErrorfException original(eString("shared text"));
    eErrorfException copy(original);
    // Equal block pointers mean the copy took no new storage for the text.
    EXPECT_EQ(copy.getMessage().block(), original.getMessage().block());
}

} // namespace
