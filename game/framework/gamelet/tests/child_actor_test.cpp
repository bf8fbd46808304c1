// The child actor a hero's script names with "childName": made from its script, put under the
// level's global environment and handed to the hero's eHeroParent.
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/environment.h"
#include "gadgets/hero/riding_parent.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/gamelet/game_application.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ChildApplication : public eGameApplication {
public:
    // Gives the application a level to work in without loading one. Passing null takes it out
    // again.
    void useScene(eScene* level) { scene = level; }
};

// Hands out one script for every name, counted for the caller as the real link does.
class OneScript : public eRuntimeLink {
public:
    Script* obtainScript(const char* name) override {
        asked = name;
        // The member keeps its own reference, so the script has to be counted once more for the
        // caller who receives it.
        script->addRef();
        return script;
    }
    eRef<Script> script{new Script(eString("horse"))};
    // Stays empty until a script is requested, which lets the last test show that none was.
    std::string asked;
};

class ChildActor : public FatalReportTest {
protected:
    void SetUp() override {
        registerFrameworkClasses();
        // The global application and link are noted before they are replaced, because TearDown
        // puts both back for whatever test runs next.
        previousApplication = theApplication;
        previousLink = &runtimeLink();
        setRuntimeLink(&scripts);
        application = new ChildApplication;
        level = new eScene;
        environment = new eEnvironment(eString("global_env"), level.get());
        application->useScene(level);
    }
    void TearDown() override {
        // The scene is taken out before the application is deleted. The old link returns last, as
        // scripts is a member of this fixture and must not stay installed after it.
        application->useScene(nullptr);
        delete application;
        theApplication = previousApplication;
        setRuntimeLink(previousLink);
    }

    // A hero whose script names its child, with or without the link gadget.
    eRef<Actor> makeHero(const char* childName, bool withParent) {
        heroScript = new Script(eString("rider"));
        // Null leaves the property unset, while an empty string sets it to empty text. The last
        // test needs both cases.
        if (childName)
            heroScript->setPropertyText(eString("childName"), eString(childName));
        // The slot is -1 when no link gadget is declared, so it may index hero->gadget only after
        // a call with withParent true.
        parentSlot =
            withParent ? heroScript->declareGadget(heroScript, eString("link"), &eHeroParent::typeInfo) : -1;
        eRef<Actor> hero(new Actor);
        hero->setName(eString("$hero"));
        hero->setScript(heroScript);
        return hero;
    }

    OneScript scripts;
    ChildApplication* application = nullptr;
    eApplication* previousApplication = nullptr;
    eRuntimeLink* previousLink = nullptr;
    eRef<eScene> level;
    eEnvironment* environment = nullptr;
    eRef<Script> heroScript;
    int parentSlot = -1;
};

TEST_F(ChildActor, TheNamedChildIsHandedToTheHerosParentGadget) {
    eRef<Actor> hero = makeHero("characters/horse.def", true);
    eRef<Actor> child = application->createChildActor(eString("$child-1"), hero);
    ASSERT_TRUE(child);
    EXPECT_EQ(scripts.asked, "characters/horse.def");
    EXPECT_EQ(child->getName(), "$child-1");
    EXPECT_EQ(child->script(), scripts.script.get());
    EXPECT_EQ(child->getParent(), environment) << "under the level's global environment";
    // The cast holds because makeHero declared this slot with the type info of eHeroParent.
    auto* parent = static_cast<eHeroParent*>(hero->gadget(parentSlot));
    EXPECT_EQ(parent->childActor, child.get());
}

TEST_F(ChildActor, WithoutAParentGadgetTheChildNameIsFatal) {
    eRef<Actor> hero = makeHero("characters/horse.def", false);
    EXPECT_EQ(fatalMessage([&] { application->createChildActor(eString("$child-1"), hero); }),
              "childName = 'characters/horse.def' specified in actor '$hero', but eHeroParent not found.");
}

TEST_F(ChildActor, WithoutAChildNameThereIsNoChild) {
    // The cast gives both list entries the same type. The hero also lacks the parent gadget here,
    // which shows that this is fatal only when a child is named.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        eRef<Actor> hero = makeHero(name, false);
        EXPECT_FALSE(application->createChildActor(eString("$child-1"), hero));
    }
    EXPECT_TRUE(scripts.asked.empty());
}

} // namespace
