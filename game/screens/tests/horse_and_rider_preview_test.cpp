// The horse-and-rider preview: where its draw proxy goes in the UI group, the two actors it takes
// from the factory (named after it, in its environment, the rider's named lights dropped), the
// delay before it draws, and the crossbreeding screen taking its parents from it.
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/recording_draw.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/screens/crossbreeding.h"
#include "game/screens/horse_and_rider_preview.h"
#include "game/screens/tests/screen_fixture.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

namespace {

// Runs the preview gadget against a UI group and a factory that the fixture fills by hand, so no
// actor files are loaded. The fixture registers a horse and a rider under the names the gadget
// asks for, and begin then takes its actors from the factory and puts a proxy into the UI group.
// The manager, its override group and the factory are global, so each test sets them up and clears
// them again. Most checks look at the resulting node tree; the others follow the draw delay or
// read the console text of a second screen that uses the preview.
class Preview : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The manager's groups exist once it has begun; the override group stands for the UI's.
        theUIManager.begin(nullptr, nullptr);
        ui = new eGroup(eString("ui"));
        theUIManager.setOverrideGroup(ui.get());
        horse = new Actor;
        rider = new Actor;
        // The environment is made a child of the rider, so it travels with the actor when that is
        // copied.
        riderLights = new eEnvironment(eString("global_env"), rider.get());
        // One named light between two unnamed ones: dropping it must keep those on both sides, and
        // leaves two of three.
        for (const char* name : {"", "^key", ""}) {
            eRef<eLight> light(new eOmniLight);
            light->setName(eString(name));
            riderLights->addLight(light.get());
        }
        // The loader is passed along with the name, and it is the preview's own, so that the entry
        // matches the request the gadget makes in begin.
        theFactory.add("horse.def", horse.get(), &eHorseAndRiderOnOrtho::loadPreviewActor);
        theFactory.add("rider.def", rider.get(), &eHorseAndRiderOnOrtho::loadPreviewActor);
        preview = new eHorseAndRiderOnOrtho;
        preview->setName(eString("preview"));
        preview->firstScript = eString("horse.def");
        preview->secondScript = eString("rider.def");
    }
    void TearDown() override {
        // The gadget is released while the manager and its group still exist, since its proxy sits
        // in that group. The factory is cleared last, so the actors do not stay cached for the
        // next test.
        preview = nullptr;
        theUIManager.setOverrideGroup(nullptr);
        theUIManager.end(nullptr, nullptr);
        theFactory.clear();
        ScreenTest::TearDown();
    }

    eRef<eGroup> ui;
    eRef<Actor> horse;
    eRef<Actor> rider;
    eRef<eEnvironment> riderLights;
    eRef<eHorseAndRiderOnOrtho> preview;
};

// The index is that of the proxy after insertion: with a, cc, b it lands at 2 and pushes b to 3.
// Only the first "cc" counts, so two of them give 1, and an empty group gives 0.
TEST_F(Preview, TheProxyGoesRightAfterTheUIChildNamedCcOrLast) {
    const struct {
        const char* what;
        std::vector<const char*> children;
        int proxyAt;
    } cases[] = {
        {"after cc", {"a", "cc", "b"}, 2},
        {"after the first cc", {"cc", "cc"}, 1},
        {"no cc: last", {"a", "b"}, 2},
        {"empty group", {}, 0},
    };
    for (const auto& c : cases) {
        // Each case needs a group of its own, or the proxies of earlier cases would be counted.
        // The manager must be given it before begin, which is when the proxy is placed.
        ui = new eGroup(eString("ui"));
        theUIManager.setOverrideGroup(ui.get());
        // The parent passed to the constructor takes the new group in as its last child, so the
        // list order is the child order.
        for (const char* name : c.children)
            new eGroup(eString(name), ui.get());
        eRef<eHorseAndRiderOnOrtho> gadget(new eHorseAndRiderOnOrtho);
        gadget->firstScript = eString("horse.def");
        gadget->secondScript = eString("rider.def");
        gadget->begin(owner.get(), nullptr);
        ASSERT_EQ(ui->childCount(), int(c.children.size()) + 1) << c.what;
        EXPECT_EQ(ui->child(c.proxyAt), gadget->proxy()) << c.what;
        EXPECT_EQ(gadget->proxy()->getName(), "horseAndRiderOnOrtho") << c.what;
    }
}

TEST_F(Preview, TheActorsAreNamedAfterTheGadgetAndTheRiderKeepsOnlyItsUnnamedLights) {
    // The fixture still holds the cached actors, so the preview gets copies of them.
    preview->begin(owner.get(), nullptr);
    eNode* first = preview->firstActor();
    eNode* second = preview->secondActor();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getName(), "preview.first");
    EXPECT_EQ(second->getName(), "preview.girl");
    EXPECT_EQ(first->getParent(), preview->environment());
    EXPECT_EQ(second->getParent(), preview->environment());
    // The type is checked before the cast, because static_cast would not notice a wrong class.
    ASSERT_TRUE(second->isKindOf(&eGroup::typeInfo));
    // The rider's only child is its environment, so the copy has it at index 0.
    auto* lights = static_cast<eEnvironment*>(static_cast<eGroup*>(second)->child(0));
    ASSERT_TRUE(lights && lights->isKindOf(&eEnvironment::typeInfo));
    ASSERT_EQ(lights->lightCount(), 2) << "the named light is dropped";
    for (int i = 0; i < lights->lightCount(); ++i)
        EXPECT_TRUE(lights->light(i)->getName().isEmpty()) << i;
    // The filter works on the copy; if it touched the cached actor, later users of the factory
    // would lose the light too.
    EXPECT_EQ(riderLights->lightCount(), 3) << "the cached rider keeps its own";
}

// Activation sets the delay to 2.5, so the first three draws leave 1.5, 0.5 and -0.5. Once below
// zero it stays there, as the last two draws show.
TEST_F(Preview, DrawingStartsAfterTheDelayAndASecondActivationStartsItAgain) {
    preview->begin(owner.get(), nullptr);
    eRecordingDraw context;
    preview->draw(context);
    EXPECT_EQ(preview->delay(), 0.0f) << "inactive: nothing counts";
    preview->activate(true);
    // Each draw takes one frame step (1 without a scene) off the delay until it is below 0.
    std::vector<float> delays;
    for (int i = 0; i < 5; ++i) {
        preview->draw(context);
        delays.push_back(preview->delay());
    }
    EXPECT_EQ(delays, (std::vector<float>{1.5f, 0.5f, -0.5f, -0.5f, -0.5f}));
    // The gadget is already active here, so this shows that the wait restarts without a
    // deactivation in between.
    preview->activate(true);
    EXPECT_EQ(preview->delay(), 2.5f) << "a second activation waits again";
    preview->activate(false);
    EXPECT_FALSE(preview->isActive());
    // Activated again first, so that the restart has something to stop.
    preview->activate(true);
    preview->restart();
    EXPECT_FALSE(preview->isActive()) << "a restart stops the drawing";
}

// Uses an actor with a script that declares both gadgets, because the screen looks for the preview
// on its owner. The fixture's own preview is not begun here; only its factory entries are used.
TEST_F(Preview, TheCrossbreedingScreenTakesItsParentsFromThePreviewAndNamesThoseWithoutLooks) {
    eRef<Script> breederScript(new Script(eString("breeder")));
    breederScript->declareGadget(breederScript.get(), eString("preview"), &eHorseAndRiderOnOrtho::typeInfo);
    breederScript->declareGadget(breederScript.get(), eString("breeding"), &eUICrossbreeding2::typeInfo);
    eRef<Actor> breeder(new Actor);
    breeder->setScript(breederScript.get());
    auto* shown = static_cast<eHorseAndRiderOnOrtho*>(breeder->findGadget(&eHorseAndRiderOnOrtho::typeInfo));
    auto* screen = static_cast<eUICrossbreeding2*>(breeder->findGadget(&eUICrossbreeding2::typeInfo));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(screen, nullptr);
    shown->firstScript = eString("horse.def");
    shown->secondScript = eString("rider.def");
    // The preview must begin first: its actors exist only from then on, and the screen asks for
    // them in its own begin.
    shown->begin(breeder.get(), nullptr);
    // The preview's two actors carry no looks and are named; no first player: no hero, no word.
    const std::string out = consoleOf([&] { screen->begin(breeder.get(), nullptr); });
    // That this message is missing proves the preview was found; the two messages about 'foal' and
    // 'second' then show that both actors were reached and looked at.
    EXPECT_EQ(out.find("Need 'eHorseAndRiderOnOrtho'."), std::string::npos) << out;
    EXPECT_NE(out.find("Need eCustomizator in 'foal'."), std::string::npos) << out;
    EXPECT_EQ(out.find("'hero'"), std::string::npos) << out;
    EXPECT_NE(out.find("Need eCustomizator in 'second'."), std::string::npos) << out;
    screen->end(breeder.get(), nullptr);
}

} // namespace
