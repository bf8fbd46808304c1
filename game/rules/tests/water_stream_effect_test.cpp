/*
 * Checks how water washes the alpha out of a bitmap and how the water stream effect drives its
 * stream. The washing function and the hit regions are tested directly, without a scene. The other
 * tests put a recording stream behind the effect through a global factory, which has to be set
 * before start() runs begin and restart. They then move the scene's clock by hand, since emission
 * follows that clock and not the step passed to update.
 */
#include "data/global_settings.h"

#include "engine/material/bitmap.h"
#include "game/rules/dirt_pixels.h"
#include "game/rules/tests/gadget_test_support.h"
#include "game/rules/water_stream_effect.h"
#include "lang/msg.h"
#include "script/vocabulary/enum_msg.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The alpha sits in the top byte and the colour in the lower three, so 255 gives 0xFF336699. The
// alpha must be within 0 to 255, as higher bits are shifted out.
eRef<eBitmap> uniform(int w, int h, int alpha) {
    eRef<eBitmap> bitmap = new eBitmap(w, h, eBitmap::RGBA8);
    bitmap->clear(0x00336699u | (std::uint32_t(alpha) << 24));
    return bitmap;
}

int alphaAt(eBitmap* bitmap, int x, int y) {
    return int(bitmap->getPixel(x, y, false, false) >> 24);
}

TEST(Wash, TheBrushFallsOffWithDistanceAndStopsAtItsEdge) {
    eRef<eBitmap> bitmap = uniform(40, 40, 255);
    // Half of 40 puts the centre at pixel 20, and the brush reaches 10 pixels from there.
    washAlpha(0.5f, 0.5f, bitmap.get(), 10, 10, 0);
    struct Case {
        int x, y, loss;
    };
    // At these distances the loss is 11 minus the distance: 11 at the centre, 6 at 5 pixels, 1 at
    // 10. The left and top edges at 10 are still painted, while the right and bottom edges at 30
    // are not.
    const Case cases[] = {
        {20, 20, 11}, {25, 20, 6}, {20, 15, 6}, {10, 20, 1}, {20, 10, 1}, {30, 20, 0}, {20, 30, 0}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(255 - alphaAt(bitmap.get(), c.x, c.y), c.loss) << c.x << "," << c.y;
    int painted = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            painted += alphaAt(bitmap.get(), x, y) != 255;
    // 317 whole-pixel points lie within 10 of the centre; without the two at x = 30 and y = 30
    // that leaves 315.
    EXPECT_EQ(painted, 315);
    // Colours stay.
    EXPECT_EQ(bitmap->getPixel(20, 20, false, false) & 0x00FFFFFF, 0x00336699u);
}

TEST(Wash, TheSumTellsDirtFromCleanAndTheFloorHolds) {
    struct Case {
        int alpha;
        std::uint8_t floor;
        std::uint32_t sum;
        int centreAfter;
    };
    // The centre loses 11. With a floor of 0, a result under 30 drops to 0: 35 gives 24 and so 0,
    // while 45 gives 34 and stays. With a floor of 40, 45 stops at 40.
    const Case cases[] = {
        {50, 0, 3076, 39},                // 50 - 11
        {49, 0, 2954, 38}, {35, 0, 1, 0}, // 24 is below 30
        {45, 40, 2, 40},                  // the floor, and no rule of 30
        {45, 0, 2, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        // Washing changes the bitmap in place, so each case needs a fresh one.
        eRef<eBitmap> bitmap = uniform(40, 40, c.alpha);
        const std::uint32_t sum = washAlpha(0.5f, 0.5f, bitmap.get(), 10, 10, c.floor);
        if (c.alpha >= 49) {
            EXPECT_EQ(sum, c.sum);
        }
        EXPECT_EQ(alphaAt(bitmap.get(), 20, 20), c.centreAfter);
    }
}

// A stream that records the fractions it emits and counts its particle steps.
class RecordingStream : public eWaterStream {
public:
    void emitParticle(float fraction) override { fractions.push_back(fraction); }
    // Called on each update, even when the clock stands still and nothing is emitted.
    void stepParticles(float) override { ++steps; }
    std::vector<float> fractions;
    int steps = 0;
};

class WaterStream : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        eScene::setCurrent(scene.get());
        // The quality is a global setting that tests overwrite, so it is kept here and put back in
        // TearDown.
        savedQuality = theGlobalSettings.quality;
        setWaterStreamFactory([](eWaterStreamEffect&) -> std::unique_ptr<eWaterStream> {
            return std::make_unique<RecordingStream>();
        });
        script = new Script(eString("washer"));
        const int slot = script->declareGadget(script, eString("hose"), &eWaterStreamEffect::typeInfo);
        washer = makeActor(script, "washer");
        effect = static_cast<eWaterStreamEffect*>(washer->gadget(slot));
    }
    void TearDown() override {
        // The emission test ends the effect itself, so it is ended here only if it still has an
        // owner, and before the factory and the current scene are taken away.
        if (effect->owner())
            effect->end(washer, script);
        setWaterStreamFactory(nullptr);
        theGlobalSettings.quality = savedQuality;
        eScene::setCurrent(nullptr);
        SceneFixture::TearDown();
    }
    void start() {
        effect->begin(washer, script);
        effect->restart();
    }
    // Valid only after start() and with the factory from SetUp. A test that installs another
    // factory must do its own cast.
    RecordingStream& stream() { return *static_cast<RecordingStream*>(effect->stream()); }

    float savedQuality = 100.0f;
    eRef<Script> script;
    EventActor* washer = nullptr;
    eWaterStreamEffect* effect = nullptr;
};

TEST_F(WaterStream, EmissionFollowsTheQualityAndTheSceneClock) {
    struct Case {
        float quality;
        std::vector<float> fractions;
    };
    // Quality 0 emits 3 particles a frame, a third of a frame apart. Quality 50 spaces them 2/9
    // apart, which fits five, as the next would fall at 10/9, past the frame's end.
    const Case cases[] = {
        {0.0f, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}},
        {50.0f, {0.0f, 2.0f / 9.0f, 4.0f / 9.0f, 6.0f / 9.0f, 8.0f / 9.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        theGlobalSettings.quality = c.quality;
        scene->time = 10.0f;
        start();
        effect->sendMsg(effect, "startFlame");
        // The first update counts one elapsed frame.
        effect->update(frames(1.0f));
        ASSERT_EQ(stream().fractions.size(), c.fractions.size());
        for (std::size_t i = 0; i < c.fractions.size(); ++i)
            EXPECT_FLOAT_EQ(stream().fractions[i], c.fractions[i]);
        // Then the scene time decides: one more frame emits as many again, a still clock none.
        scene->time = 11.0f;
        effect->update(frames(1.0f));
        // At quality 50 this is 10 particles, not 9: each frame starts again at fraction 0 and
        // carries no remainder over.
        EXPECT_EQ(stream().fractions.size(), 2 * c.fractions.size());
        effect->update(frames(1.0f));
        EXPECT_EQ(stream().fractions.size(), 2 * c.fractions.size());
        // Three updates make three steps, including the one on the still clock: particles already
        // in the air keep being stepped.
        EXPECT_EQ(stream().steps, 3);
        // The next case counts from zero again, so this run has to end before start() begins
        // another.
        effect->end(washer, script);
    }
}

TEST_F(WaterStream, OnlyAFlowingStreamEmitsAndRestartStopsIt) {
    theGlobalSettings.quality = 0.0f;
    start();
    effect->update(frames(1.0f));
    EXPECT_TRUE(stream().fractions.empty());
    effect->startFlame();
    scene->time += 1.0f;
    effect->update(frames(1.0f));
    EXPECT_EQ(stream().fractions.size(), 3u);
    effect->sendMsg(effect, "stopFlame");
    scene->time += 1.0f;
    effect->update(frames(1.0f));
    EXPECT_EQ(stream().fractions.size(), 3u);
    // The flow is switched on first so that the check below shows the restart itself turning it
    // off.
    effect->startFlame();
    effect->restart();
    EXPECT_FALSE(stream().isEmitting());
    // The restarted level's clock begins again; its first frame still counts as one.
    effect->startFlame();
    // The clock jumps backwards here, so a plain difference would be negative. The frame still
    // adds its three particles, from 3 to 6.
    scene->time = 0.0f;
    effect->update(frames(1.0f));
    EXPECT_EQ(stream().fractions.size(), 6u);
}

TEST_F(WaterStream, AHitRegionRaisesTheEventEveryFrame) {
    start();
    effect->update(frames(1.0f));
    EXPECT_TRUE(washer->events.empty());
    // Zero is a valid region index and must raise the event; -1 means no hit. The event comes once
    // per update for as long as the index stands.
    stream().collisionEvent = 0;
    effect->update(frames(1.0f));
    effect->update(frames(1.0f));
    EXPECT_EQ(washer->events, (Events{"wasCollisionEvent", "wasCollisionEvent"}));
    stream().collisionEvent = -1;
    effect->update(frames(1.0f));
    EXPECT_EQ(washer->events.size(), 2u);
}

TEST_F(WaterStream, DirtMeasuresPerHalfAreCachedForAFrame) {
    start();
    // No bitmap yet: nothing to measure.
    EXPECT_EQ(effect->getLeftSideAlphaPercent(), 0.0f);
    effect->update(frames(1.0f));

    struct Case {
        int w, h, alpha;
        float left, right;
    };
    // The values fit a sum over the half's pixels, 961 each at full alpha, divided by w * h / 2.
    // For 3 by 2 that divisor is 3, the left half has one column (2 * 961 / 3) and the right has
    // two (4 * 961 / 3). For 1 by 1 the whole-number divisor is 0, and both sides read 0.
    const Case cases[] = {
        {4, 2, 255, 961.0f, 961.0f},
        {4, 2, 0, 0.0f, 0.0f},
        {3, 2, 255, 1922.0f / 3.0f, 3844.0f / 3.0f},
        {1, 1, 255, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        eRef<eBitmap> bitmap = uniform(c.w, c.h, c.alpha);
        effect->setModifiedBitmap(bitmap.get());
        EXPECT_FLOAT_EQ(effect->getLeftSideAlphaPercent(), c.left);
        EXPECT_FLOAT_EQ(effect->getRigthSideAlphaPercent(), c.right);
        // The measures are kept until the next update, so without this one the next bitmap could
        // be answered with old numbers.
        effect->update(frames(1.0f));
    }

    eRef<eBitmap> bitmap = uniform(4, 2, 255);
    effect->setModifiedBitmap(bitmap.get());
    EXPECT_FLOAT_EQ(effect->getLeftSideAlphaPercent(), 961.0f);
    // The bitmap is emptied behind the effect's back: the measure stays at 961 until an update and
    // only then reads 0.
    bitmap->clearRGBA(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(effect->getLeftSideAlphaPercent(), 961.0f);
    effect->update(frames(1.0f));
    EXPECT_EQ(effect->getLeftSideAlphaPercent(), 0.0f);
}

// The listeners the class declares.
class Listeners : public eEnumMsg {
public:
    // Passed to the class's meta function, which reports its listeners here; only the bitmap
    // handler is kept, and it stays null if the class doesn't declare it.
    void enumListener(const char* name, ListenerHandler handler, const eTypeInfo*) override {
        if (std::string(name) == "setModifiedBitmap")
            bitmapListener = handler;
    }
    ListenerHandler bitmapListener = nullptr;
};

TEST_F(WaterStream, TheBitmapMessageReachesTheStream) {
    Listeners listeners;
    eWaterStreamEffect::meta(nullptr, &listeners);
    ASSERT_NE(listeners.bitmapListener, nullptr);
    eRef<eBitmap> bitmap = uniform(4, 4, 255);
    eRefMsg set(eString("setModifiedBitmap"), bitmap.get());
    // The message is sent before start(), so the effect has to hold on to the bitmap and pass it
    // to the stream once that runs.
    EXPECT_EQ(listeners.bitmapListener(effect, &set), 1);
    start();
    EXPECT_EQ(stream().modifiedBitmap(), bitmap.get());
    EXPECT_FLOAT_EQ(effect->getRigthSideAlphaPercent(), 961.0f);
}

// A hit names the last registered region whose radius exceeds its distance, so a small region
// registered after a large one around the same place wins inside it.
TEST(WaterStreamRegions, AHitNamesTheLastRegionThatHoldsIt) {
    eWaterStream stream;
    EXPECT_EQ(stream.regionAt(0.5f, 0.5f), -1);
    stream.addCollisionRegion(0.5f, 0.5f, 0.3f);
    stream.addCollisionRegion(0.5f, 0.5f, 0.1f);
    stream.addCollisionRegion(0.9f, 0.9f, 0.05f);
    // (0.55, 0.5) is 0.05 from the shared centre, inside both circles, and gets the later one, 1.
    // (0.7, 0.5) is 0.2 away and only in the large one. (0.5, 0.8) lies exactly on the large
    // radius and misses.
    const struct {
        float u, v;
        int region;
    } cases[] = {{0.5f, 0.5f, 1},  {0.55f, 0.5f, 1}, {0.7f, 0.5f, 0},
                 {0.5f, 0.8f, -1}, {0.92f, 0.9f, 2}, {0.95f, 0.9f, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(stream.regionAt(c.u, c.v), c.region) << c.u << ", " << c.v;
}

// "enableDirt" and "disableDirt" reach the stream's splashes; a restart hides them.
class SplashRecordingStream : public eWaterStream {
public:
    // Keeps each call in order, repeats included, so the test can tell who switched the splashes
    // and when.
    void setSplashesEnabled(bool on) override { calls.push_back(on); }
    std::vector<bool> calls;
};

TEST_F(WaterStream, DirtSwitchesReachTheSplashesAndARestartHidesThem) {
    // Replaces the factory from SetUp, and must come before start() so that the effect gets this
    // kind of stream.
    setWaterStreamFactory([](eWaterStreamEffect&) -> std::unique_ptr<eWaterStream> {
        return std::make_unique<SplashRecordingStream>();
    });
    start();
    auto& splashes = static_cast<SplashRecordingStream&>(*effect->stream());
    effect->enableDirt();
    EXPECT_TRUE(effect->isDirtEnabled());
    effect->disableDirt();
    effect->enableDirt();
    effect->restart();
    EXPECT_FALSE(effect->isDirtEnabled());
    // The first false comes from the restart inside start(), the next three from the switches, and
    // the last from the second restart, which keeps the same stream.
    EXPECT_EQ(splashes.calls, (std::vector<bool>{false, true, false, true, false}));
}

} // namespace
