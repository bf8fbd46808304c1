// What the controller tests share: the animation classes registered once with fatal reports
// thrown, and archive round trips in memory (testing/archive_bytes.h).
#pragma once

#include "engine/anim/anim_classes.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "testing/archive_bytes.h"

#include <gtest/gtest.h>

class AnimClassesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ClassTable::isRegistered()) {
            bindAnimClasses();
            ClassTable::registerAll();
        }
        installErrorfThrower();
    }
};
