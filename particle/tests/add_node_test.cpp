// Nodes spawned under a group of the owner: a named transform, a particle in its holder, a scene
// node pulled in at the owner's inverse scale, detaching at end, and the two reported mistakes.
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "particle/add_node.h"
#include "particle/particle_emiter.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The owner hangs in the current scene with one child, the transform "hand", which is the group
// the first test names as parent. Each test sets the gadget's fields itself and calls spawn
// directly with the names it wants.
class AddNode : public FatalReportTest {
protected:
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
    }
    void SetUp() override {
        FatalReportTest::SetUp();
        // Cleared before and after each test, so that nothing cached under a file name passes from
        // one test to the next.
        theFactory.clear();
        eScene::setCurrent(scene.get());
        scene->attachChild(owner.get());
        new eTransform(eString("hand"), owner.get());
    }
    void TearDown() override {
        eScene::setCurrent(nullptr);
        theFactory.clear();
        FatalReportTest::TearDown();
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> owner{new Actor};
    eRef<eAddNode> gadget{new eAddNode};
};

TEST_F(AddNode, ATransformGoesUnderTheNamedGroupUntilEnd) {
    gadget->type = eAddNode::TRANSFORM;
    // The qualified call runs the base class's begin alone, so the spawn on the next line, with
    // its own names, is what makes the node.
    gadget->Gadget::begin(owner.get(), nullptr);
    gadget->spawn(owner.get(), eString("hand"), eString("marker"), eString());
    eNode* made = gadget->getTarget();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getName().c_str(), "marker");
    EXPECT_STREQ(made->getParent()->getName().c_str(), "hand");
    // This reference keeps the node alive once end has detached it; the last check reads its
    // parent after that.
    eRef<eNode> kept(made);
    gadget->end(owner.get(), nullptr);
    EXPECT_EQ(gadget->getTarget(), nullptr);
    EXPECT_EQ(kept->getParent(), nullptr);
}

TEST_F(AddNode, AParticleHangsInItsHolderWhenAsked) {
    MediaFolder media;
    media.put("particle/dust.ar", std::string());
    ASSERT_TRUE(
        saveObjectToArchive(media.pathOf("particle/dust.ar").c_str(), sampleDust().get(), 177, false));
    // One gadget serves both rounds, so the end at the foot of the loop has to take the first node
    // away before the second spawn.
    for (bool holder : {false, true}) {
        SCOPED_TRACE(holder);
        gadget->createXformForParticle = holder;
        gadget->spawn(owner.get(), eString(), eString("dust.ar"), eString());
        eNode* made = gadget->getTarget();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getParent(), owner.get());
        if (holder) {
            EXPECT_STREQ(made->getName().c_str(), "prtXFORM");
            ASSERT_EQ(static_cast<eGroup*>(made)->childCount(), 1);
            EXPECT_TRUE(static_cast<eGroup*>(made)->child(0)->isKindOf(&eParticleEmiter::typeInfo));
        } else {
            EXPECT_TRUE(made->isKindOf(&eParticleEmiter::typeInfo));
        }
        gadget->end(owner.get(), nullptr);
    }
}

TEST_F(AddNode, ASceneNodeKeepsItsWorldSizeUnderAScaledOwner) {
    eSRP big = eSRP::identity();
    big.scale = 2.0f;
    owner->setSRP(big);
    // The world placement is set by hand because no scene update runs here to derive it from the
    // local one.
    owner->setWorldSRP(big);
    auto* lamp = new eTransform(eString("lamp"), scene.get());
    eSRP placed = eSRP::identity();
    // A place away from the origin, so that the zero position checked below shows a reset and not
    // a value left over.
    placed.position = ePoint3(5.0f, 0.0f, 0.0f);
    lamp->setSRP(placed);
    gadget->spawn(owner.get(), eString(), eString(), eString("/lamp"));
    ASSERT_EQ(gadget->getTarget(), lamp);
    EXPECT_EQ(lamp->getParent(), owner.get());
    EXPECT_EQ(lamp->getLocalSRP().position, ePoint3(0.0f, 0.0f, 0.0f));
    // The owner's scale is 2, so the local scale becomes 1 / 2 = 0.5 and the world size stays 2 x
    // 0.5 = 1.
    EXPECT_FLOAT_EQ(lamp->getLocalSRP().scale, 0.5f);
    EXPECT_TRUE(lamp->hasFlags(eNode::UPDATE));
}

TEST_F(AddNode, MistakesAreReported) {
    std::string message =
        fatalMessage([&] { gadget->spawn(owner.get(), eString("foot"), eString("x"), eString()); });
    EXPECT_NE(message.find("No eGroup was found: 'foot'."), std::string::npos) << message;
    // With empty names PARTICLE has no archive to load, and 7 is refused as a type; both end in
    // the same message.
    for (int type : {int(eAddNode::PARTICLE), 7}) {
        gadget->type = type;
        message = fatalMessage([&] { gadget->spawn(owner.get(), eString(), eString(), eString()); });
        EXPECT_NE(message.find("arName or type not initialized correctly."), std::string::npos) << message;
    }
}

} // namespace
