// The loading screen redraws from inside the file layer: after the 1st, 21st, 41st ... file
// opened, and on every progress report of a streamed level group; it listens only between
// beginLoading and endLoading.
#include "game/framework/gamelet/loading_screen.h"
#include "game/framework/gamelet/tests/loading_screen_support.h"
#include "lang/ref.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shared by the tests of one process, so SetUp zeroes it.
int presented = 0;

class CountingPresenter : public eLoadingScreenPresenter {
public:
    void present(eLoadingScreen&) override { ++presented; }
};

CountingPresenter countingPresenter;

class LoadingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves paths null and the presenter unset. TearDown still runs after a
        // skipped SetUp, and its resets are fine with both.
        if (!registerClassTable())
            GTEST_SKIP() << "needs the class table to itself: run it alone, as CTest does";
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        presented = 0;
        setLoadingScreenPresenter(&countingPresenter);
    }
    void TearDown() override {
        setLoadingScreenPresenter(nullptr);
        eFS::setStreamedGroups(false);
        paths = nullptr;
    }

    std::unique_ptr<ScopedCommonPaths> paths;
};

TEST_F(LoadingScreen, EveryTwentiethFileOpenedRedraws) {
    eRef<eLoadingScreen> screen = new eLoadingScreen;
    eFS::setStreamedGroups(false);
    screen->beginLoading("levels\\test01");
    EXPECT_EQ(eFS::getFileOpenCallback(), screen.get());
    // Opens 1, 21 and 41 fall within these 45 and the next redraw would come at the 61st, so the
    // count is exactly three. beginLoading adds no redraw of its own.
    for (int i = 0; i < 45; ++i)
        eFS::getFileOpenCallback()->fileOpened();
    EXPECT_EQ(screen->redrawCount(), 3);
    EXPECT_EQ(presented, 3);
    screen->endLoading();
    EXPECT_EQ(eFS::getFileOpenCallback(), nullptr);
    // A new load counts its files from the start.
    screen->beginLoading("levels\\test01");
    screen->fileOpened();
    // The redraw count runs on across loads, 3 + 1. Had the file count run on too, this would be
    // the 46th open and would draw nothing.
    EXPECT_EQ(screen->redrawCount(), 4);
    screen->endLoading();
}

TEST_F(LoadingScreen, EveryPieceOfAStreamRedraws) {
    eRef<eLoadingScreen> screen = new eLoadingScreen;
    // Set before beginLoading, with the loading screen then found as the stream's listener.
    eFS::setStreamedGroups(true);
    screen->beginLoading("levels\\test01");
    EXPECT_EQ(eFS::getStreamProgressCallback(), screen.get());
    // Four reports, from a quarter of the total up to the whole, give four redraws: progress is
    // not thinned out as file opens are.
    for (int piece = 1; piece <= 4; ++piece)
        eFS::getStreamProgressCallback()->streamProgress(piece * 131072, 4 * 131072);
    EXPECT_EQ(screen->redrawCount(), 4);
    screen->endLoading();
    EXPECT_EQ(eFS::getStreamProgressCallback(), nullptr);
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(LoadingScreen, TheFirstHideEndsTheFirstShow) {
    eRef<eLoadingScreen> screen = new eLoadingScreen;
    EXPECT_TRUE(screen->isFirstShow());
    screen->hide();
    EXPECT_FALSE(screen->isFirstShow());
}

} // namespace
