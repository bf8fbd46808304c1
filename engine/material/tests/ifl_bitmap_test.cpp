/*
 * Writes small picture lists and one-pixel pictures into the file layer and checks how an image
 * list bitmap loads them, picks a frame for a time, reports bad lists and is cloned. A list is put
 * under remote/ but opened by the path without that prefix. The grey value of a frame's first
 * pixel tells which picture was chosen: a is 1, b is 2, c is 3 and d is 4. Time comes from a file
 * variable that the fixture sets to zero and exposes through a material device, so a test moves
 * the clock by assigning it.
 */
#include "engine/material/ifl_bitmap.h"
#include "engine/material/material_device.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "testing/file_layer_test.h"

#include <cmath>

namespace {

// The 18 header bytes start as zero and only the needed ones are set: type 3 is uncompressed grey,
// width and height are 1, the depth is 8 bits and 0x20 puts the origin at the top left. The pixel
// is the one byte after the header.
Bytes greyTga(std::uint8_t value) {
    Bytes b(18);
    b[2] = 3;
    b[12] = b[14] = 1;
    b[16] = 8;
    b[17] = 0x20;
    b.push_back(value);
    return b;
}

float clockTime = 0.0f;

// A device whose draw clock the test sets.
struct ClockDevice : eMaterialDevice {
    float drawClockTime(const eDrawContext*) const override { return clockTime; }
} theClockDevice;

class ImageListBitmap : public FileLayerTest {
protected:
    void SetUp() override {
        theFactory.clear();
        put("remote/anim/a.tga", greyTga(1));
        put("remote/anim/b.tga", greyTga(2));
        put("remote/anim/c.tga", greyTga(3));
        put("remote/anim/d.tga", greyTga(4));
        clockTime = 0.0f;
        setMaterialDevice(&theClockDevice);
    }
    void TearDown() override {
        setMaterialDevice(nullptr);
        theFactory.clear();
    }

    // The grey value of the frame shown at a time.
    static int shown(const eIflBitmap& list, float time) { return list.getFrameAt(time)->getPixels()[0]; }
};

TEST_F(ImageListBitmap, CountsRepeatFramesAndTimeChoosesOne) {
    // The counts expand to a a a b c c, which gives the 6 frames. Frames 0 and 2 are the same
    // bitmap object, not two loads of a.tga.
    put("remote/anim/list.ifl", "a.tga 3\nb.tga\nc.tga 2\n");
    eRef<eIflBitmap> list = new eIflBitmap("anim/list.ifl");
    EXPECT_STREQ(list->getName().c_str(), "anim/list.ifl");
    ASSERT_EQ(list->frames().count(), 6);
    EXPECT_EQ(list->frames()[0].get(), list->frames()[2].get());
    // Time is cut down to a frame index and wraps at the count: 3.5 gives frame 3, which is b, 6.0
    // goes back to frame 0, and 5.99 is still frame 5, which is c.
    EXPECT_EQ(shown(*list, 3.5f), 2);
    EXPECT_EQ(shown(*list, 6.0f), 1);
    EXPECT_EQ(shown(*list, 5.99f), 3);

    list->setSpeed(2.0f);
    list->setOffset(1.0f);
    EXPECT_EQ(shown(*list, 1.5f), 3); // frame 1.5 x 2 + 1 = 4
}

TEST_F(ImageListBitmap, NegativeTimesWrap) {
    put("remote/anim/four.ifl", "a.tga\nb.tga\nc.tga\nd.tga\n");
    eRef<eIflBitmap> list = new eIflBitmap("anim/four.ifl");
    // With four frames, -1 wraps to frame 3 and -4.5 to 3.5, which is frame 3 again. In float,
    // -1e-9 + 4 rounds to 4.0, one past the last index, so that time has to end at frame 0, as
    // does a time that is not a number.
    EXPECT_EQ(shown(*list, -1.0f), 4);
    EXPECT_EQ(shown(*list, -4.5f), 4);
    EXPECT_EQ(shown(*list, -1e-9f), 1);
    EXPECT_EQ(shown(*list, std::nanf("")), 1);
}

TEST_F(ImageListBitmap, PicturesAreFoundBesideTheList) {
    put("remote/anim/pics/x.tga", greyTga(9));
    put("remote/anim/list.ifl", "pics/x.tga\n");
    eRef<eIflBitmap> list = new eIflBitmap("anim/list.ifl");
    EXPECT_STREQ(list->frames()[0]->getName().c_str(), "anim/pics/x.tga");
    // The lookup spells the path with backslashes although the frame's name has forward slashes;
    // both have to lead to the same cache entry.
    EXPECT_NE(theFactory.find("anim\\pics\\x.tga", eBitmap::factoryLoad), nullptr);
}

TEST_F(ImageListBitmap, AListWithoutPicturesIsFatal) {
    put("remote/anim/empty.ifl", "# nothing\n; here\n");
    EXPECT_EQ(fatalMessage([] { eRef<eIflBitmap> list = new eIflBitmap("anim/empty.ifl"); }),
              "anim/empty.ifl: list is empty.");
}

TEST_F(ImageListBitmap, BadListsStopWithAnErrorNamingTheFileAndTheFault) {
    put("remote/anim/bad.tga", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    put("remote/anim/comments.ifl", "# nothing\n; here\n");
    // Entries that are lists themselves, with the extension in either case, add no frames, and
    // neither does a picture with a count of 0. Both files therefore end with the same message as
    // one holding only comments.
    put("remote/anim/nested.ifl", "more.ifl\nother.IFL 3\n");
    put("remote/anim/zero.ifl", "a.tga 0\n");
    put("remote/anim/gone.ifl", "a.tga\ngone.tga\n");
    put("remote/anim/corrupt.ifl", "bad.tga\n");
    struct Case {
        const char* list;
        const char* message;
    } const cases[] = {
        {"anim/comments.ifl", "anim/comments.ifl: list is empty."},
        {"anim/nested.ifl", "anim/nested.ifl: list is empty."},
        {"anim/zero.ifl", "anim/zero.ifl: list is empty."},
        {"anim/none.ifl", "none.ifl"},
        {"anim/gone.ifl", "gone.tga"},
        {"anim/corrupt.ifl", "bad.tga"},
    };
    // Fatal reports have to arrive as exceptions here, so that one test can go through all the
    // cases and read each message.
    setErrorfQuiet(true);
    installErrorfThrower();
    setErrorfThrows(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // A missing file is the file layer's exception, the rest fatal reports.
        std::string message = "nothing reported";
        try {
            eRef<eIflBitmap> list = new eIflBitmap(c.list);
        } catch (const eException& e) {
            message = e.getMessage().c_str();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(ImageListBitmap, TheAnimationStartsAtTheDrawClock) {
    put("remote/anim/list.ifl", "a.tga\nb.tga\n");
    eRef<eIflBitmap> list = new eIflBitmap("anim/list.ifl");
    // Before the start the time runs from 0, so clock 10 is frame 10 mod 2 = 0. After a start at
    // 11, clock 12 is one unit in and shows b; counted from 0 it would show a again.
    clockTime = 10.0f;
    EXPECT_EQ(list->getFrame(nullptr)->getPixels()[0], 1);
    clockTime = 11.0f;
    list->startAnimation();
    EXPECT_EQ(list->getStartTime(), 11.0f);
    clockTime = 12.0f;
    EXPECT_EQ(list->getFrame(nullptr)->getPixels()[0], 2);
}

TEST_F(ImageListBitmap, CopiesShareTheFramesAndKeepTheirOwnClock) {
    put("remote/anim/list.ifl", "a.tga\nb.tga\n");
    eRef<eIflBitmap> list = new eIflBitmap("anim/list.ifl");
    list->setSpeed(3.0f);
    eBitmap* a = list->frames()[0];
    // Taken as a baseline because the cache and the list may both hold the picture; only the
    // change made by the clone matters.
    int references = a->refCount();
    eCloner cloner;
    eRef<eIflBitmap> copy = static_cast<eIflBitmap*>(cloner.clone(list.get()));
    EXPECT_EQ(copy->frames()[0].get(), a);
    EXPECT_EQ(a->refCount(), references + 1);
    clockTime = 5.0f;
    copy->startAnimation();
    EXPECT_EQ(list->getStartTime(), 0.0f);
    // The clone took over the speed of 3: (1/3 + 0.01) x 3 is about 1.03, frame 1. The extra 0.01
    // keeps rounding from leaving the product just below 1.
    EXPECT_EQ(shown(*copy, 5.0f + 1.0f / 3.0f + 0.01f), 2);

    EXPECT_TRUE(list->isUploadable());

    put("remote/anim/other.ifl", "c.tga\n");
    eRef<eIflBitmap> other = new eIflBitmap("anim/other.ifl");
    // Copying over a filled list has to release its old frames, so the count of a falls back to
    // the baseline. The pointer stays valid because the first list still holds it.
    copy->copy(*other);
    EXPECT_EQ(copy->frames().count(), 1);
    EXPECT_EQ(a->refCount(), references);
}

} // namespace
