// The full-screen glow operation registers its intensity as the glow filter control while it runs.
#include "engine/render/full_screen_buffer.h"
#include "lang/ref.h"
#include "testing/output_capture.h"
#include "ui/fs_glow_fx.h"
#include "ui/tests/ui_test_classes.h"

#include <gtest/gtest.h>

namespace {

TEST(FSGlowFX, MadeByTheClassTableItHoldsTheGlowControlFromBeginToEnd) {
    registerUIClassTable();
    const eTypeInfo* type = TypeInfo::getTypeInfoByName("eFSGlowFX");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classId(), 0x7010313u);
    EXPECT_TRUE(type->isDerivedFrom(TypeInfo::getTypeInfoByName("eFSOp")));
    eRef<eFSGlowFX> glow(static_cast<eFSGlowFX*>(type->create()));
    ASSERT_TRUE(glow);
    EXPECT_STREQ(glow->name().c_str(), "glow");

    // A non-zero value goes in first, so the zero read after begin shows that begin itself resets
    // the intensity.
    glow->glowIntensity().set(0.7f);
    std::string printed = stdoutOf([&] { glow->begin(nullptr, nullptr); });
    EXPECT_EQ(printed, "gleSetFSGlowFilterCtrl\n");
    // The registered control is the address of the effect's own intensity object, not a copy, so
    // it must be withdrawn before the effect goes away.
    EXPECT_EQ(gleGetFSGlowFilterCtrl(), &glow->glowIntensity());
    EXPECT_EQ(glow->glowIntensity().get(), 0.0f) << "a run starts without glow";

    // The capture only keeps whatever end prints out of the test's output; the text is not
    // checked.
    stdoutOf([&] { glow->end(nullptr, nullptr); });
    EXPECT_EQ(gleGetFSGlowFilterCtrl(), nullptr);
}

} // namespace
