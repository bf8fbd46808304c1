// The game's quick save: the observer's and the hero's placement go into a snapshot archive
// under the level folder and come back onto the running hero.
#include "engine/app/debug_keys.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/gamelet/game_application.h"
#include "io/file_system.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Supplies the level folder and the observer that the quick save works with, so no level has to be
// loaded.
class QuickSaveApplication : public eGameApplication {
public:
    QuickSaveApplication() { _levelFolder = eString("levels\\yard"); }
    void place(eObserver* camera) { observer = camera; }
};

eSRP at(float x, float y, float z) {
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(x, y, z);
    return srp;
}

class QuickSave : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        registerFrameworkClasses();
        installArchiveFileAccess();
        // The level's build folder, where its archive lies.
        _folder.put("levels/yard/_build/_output.ar", std::string());
        // Noted before the new application is made, so that TearDown can put back the one that was
        // current until then.
        _previous = theApplication;
        _application = new QuickSaveApplication;
        _application->hero = new Actor;
        _application->hero->setDefName(eString("characters/Hero.def"));
        // The hero and the observer get different places, so a load that mixed them up would show.
        _application->hero->setSRP(at(1, 2, 3));
        _application->place(new eObserver(eString("camera")));
        _application->getObserver()->setSRP(at(4, 5, 6));
    }
    void TearDown() override {
        // The fixture owns the application through a plain pointer, so it must delete it here.
        delete _application;
        // The key count outlives the test, and a count of 3 left behind would send the next quick
        // save to the observer file.
        clearDebugKeyCount('*');
        // The application of the other tests of this program comes back.
        theApplication = _previous;
        // The lookup is global as well. It asks for the current application at each call, so it
        // stays right when that changes and gives null when there is none.
        setObserverLookup([]() { return theApplication ? theApplication->getObserver() : nullptr; });
    }

    MediaFolder _folder;
    QuickSaveApplication* _application = nullptr;
    eApplication* _previous = nullptr;
};

TEST_F(QuickSave, TheHeroAndTheObserverComeBackToWhereTheyWereSaved) {
    testing::internal::CaptureStderr();
    _application->saveObserver();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_quicksave.qs' saved."), std::string::npos);
    EXPECT_TRUE(_folder.exists("levels/yard/_build/_quicksave.qs"));

    Actor* hero = _application->hero;
    // Every placement is moved away from its saved value, each to a different place, so a match
    // after loading can come from the file alone.
    hero->setSRP(at(7, 7, 7));
    hero->setInitialSRP(at(9, 9, 9));
    _application->getObserver()->setSRP(at(8, 8, 8));
    testing::internal::CaptureStderr();
    _application->loadObserver();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_quicksave.qs' loaded."), std::string::npos);
    EXPECT_EQ(hero->getLocalSRP().position, ePoint3(1, 2, 3));
    // The initial placement was 9, 9, 9 and was set after the save. Loading writes the saved place
    // into it as well as into the current one.
    EXPECT_EQ(hero->getInitialSRP().position, ePoint3(1, 2, 3)) << "a restart starts from the loaded place";
    EXPECT_EQ(hero->defName(), "characters/Hero.def");
    EXPECT_EQ(_application->getObserver()->getLocalSRP().position, ePoint3(4, 5, 6));
}

TEST_F(QuickSave, AMissingSaveChangesNothing) {
    Actor* hero = _application->hero;
    testing::internal::CaptureStderr();
    // No save was made in this test's folder, so the load reports that and leaves the hero where
    // SetUp put it.
    _application->loadObserver();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_quicksave.qs' not found."), std::string::npos);
    EXPECT_EQ(hero->getLocalSRP().position, ePoint3(1, 2, 3));
}

// Every fourth press of '*' from the third on, and a level without a hero, keep to the engine's
// own observer file.
TEST_F(QuickSave, TheDeveloperKeyOrNoHeroFallsBackToTheObserverFile) {
    setDebugKeyCount('*', 3);
    _application->saveObserver();
    EXPECT_FALSE(_folder.exists("levels/yard/_build/_quicksave.qs"));
    // A count of 4 is not one of the developer presses, so from here on the missing hero is the
    // sole reason for the fallback.
    setDebugKeyCount('*', 4);
    _application->hero = nullptr;
    _application->saveObserver();
    EXPECT_FALSE(_folder.exists("levels/yard/_build/_quicksave.qs"));
    // The count is still 4 and just the hero has changed, so the file that now appears shows that
    // the null hero had held it back.
    _application->hero = new Actor;
    _application->saveObserver();
    EXPECT_TRUE(_folder.exists("levels/yard/_build/_quicksave.qs"));
}

} // namespace
