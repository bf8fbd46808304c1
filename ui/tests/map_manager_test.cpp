// The map manager: each slot holds one reference to its picture, replaced pictures are released
// exactly once, and ending the gadget empties both slots.
#include "engine/material/bitmap.h"
#include "ui/map_manager.h"

#include <gtest/gtest.h>

namespace {

TEST(MapManager, ReplacingAPictureReleasesTheOldOneExactlyOnce) {
    eMapManager manager;
    eRef<eBitmap> first(new eBitmap(8, 8, eBitmap::RGBA8));
    eRef<eBitmap> second(new eBitmap(8, 8, eBitmap::RGBA8));
    // The upper corner is passed before the lower one, as the checks of levelMapMax and
    // levelMapMin further down show.
    manager.setLevelMap(first.get(), ePoint2(100.0f, 50.0f), ePoint2(-100.0f, -50.0f));
    // One reference is the test's own and one is the slot's.
    EXPECT_EQ(first->refCount(), 2);
    {
        // Kept in a block of its own so that this third reference is gone before the counts below
        // are taken.
        eRef<eBitmap> got = manager.getLevelMap();
        EXPECT_EQ(got.get(), first.get());
        EXPECT_EQ(first->refCount(), 3) << "the getter hands out a reference of its own";
    }
    manager.setLevelMap(second.get(), ePoint2(10.0f, 20.0f), ePoint2(-10.0f, -20.0f));
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(second->refCount(), 2);
    EXPECT_FLOAT_EQ(manager.levelMapMax.y, 20.0f);
    EXPECT_FLOAT_EQ(manager.levelMapMin.x, -10.0f);

    // The count stays at 2 only if the setter both takes and releases a reference: without the
    // release it would be 3, without the taking 1.
    manager.setLevelMap(second.get(), ePoint2(), ePoint2());
    EXPECT_EQ(second->refCount(), 2) << "setting the held picture again keeps one reference";

    manager.setHubMap(first.get(), ePoint2(1.0f, 2.0f), ePoint2(3.0f, 4.0f));
    EXPECT_EQ(manager.getHubMap().get(), first.get());
    EXPECT_FLOAT_EQ(manager.hubMapMin.y, 4.0f);
    EXPECT_EQ(manager.getLevelMap().get(), second.get()) << "the slots are apart";
}

// The counts of 1 at the end matter as much as the null pictures: they show that the slots gave
// their references back and did not merely forget them.
TEST(MapManager, EndEmptiesBothSlots) {
    eMapManager manager;
    eRef<eBitmap> level(new eBitmap(4, 4, eBitmap::RGBA8));
    eRef<eBitmap> hub(new eBitmap(4, 4, eBitmap::RGBA8));
    manager.setLevelMap(level.get(), ePoint2(), ePoint2());
    manager.setHubMap(hub.get(), ePoint2(), ePoint2());
    manager.end(nullptr, nullptr);
    EXPECT_EQ(manager.getLevelMap().get(), nullptr);
    EXPECT_EQ(manager.getHubMap().get(), nullptr);
    EXPECT_EQ(level->refCount(), 1);
    EXPECT_EQ(hub->refCount(), 1);
}

} // namespace
