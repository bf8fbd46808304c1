/*
 * Checks that a property text is looked up in the given script alone, and when the caller's
 * fallback comes back instead.
 */
#include "script/runtime/actor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(State, PropertyTextsAreTheScriptsOwn) {
    eRef<Script> base(new Script);
    eRef<Script> derived(new Script);
    derived->setExtends(base);
    base->setPropertyText(eString("propertyStore"), eString("class"));
    derived->setPropertyText(eString("color"), eString("red"));
    derived->setPropertyText(eString("color"), eString("blue"));

    EXPECT_STREQ(State::getPropertyText(base, "propertyStore", nullptr), "class");
    // derived extends base, yet base's "class" is not found through it.
    EXPECT_EQ(State::getPropertyText(derived, "propertyStore", nullptr), nullptr);
    // The second set replaced "red".
    EXPECT_STREQ(State::getPropertyText(derived, "color", "none"), "blue");
    // Names are case-sensitive: "Color" misses "color" and yields the fallback.
    EXPECT_STREQ(State::getPropertyText(derived, "Color", "none"), "none");
    EXPECT_STREQ(State::getPropertyText(nullptr, "color", "none"), "none");
    EXPECT_EQ(derived->extends(), base.get());
}

} // namespace
