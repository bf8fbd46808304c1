// The effect copy pools: free and busy copies and where a play leaves them, the ground below a
// node, the emitter pool taken in turn in both modes, the hero's dropped requests, and the
// archive that holds no emitter.
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/msg.h"
#include "particle/effect_containers.h"
#include "particle/particle_emiter.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Everything written on either stream while code runs.
template <class Code>
std::string captureOutput(Code&& code) {
    // The capture of stderr runs inside that of stdout, so the code runs once with both streams
    // held. The result is the whole of stdout followed by the whole of stderr; the order between
    // the two streams is lost, which is enough for callers that look for a piece of text.
    std::string err;
    std::string out = stdoutOf([&] { err = stderrOf(code); });
    return out + err;
}

// Answers the question who the hero is with a plain pointer that a test may change between two
// requests; null means there is no hero. The pointer owns nothing.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// Gives each test an owner in a current scene and a real emitter archive, fx/dust.ar, in a media
// folder of its own. Pools and managers are set up by the helpers below, which fill the fields
// first and call begin last.
class EffectContainers : public FatalReportTest {
protected:
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
    }
    void SetUp() override {
        FatalReportTest::SetUp();
        theFactory.clear();
        eScene::setCurrent(scene.get());
        scene->attachChild(owner.get());
        media.put("fx/dust.ar", std::string());
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("fx/dust.ar").c_str(), sampleDust().get(), 177, false));
    }
    void TearDown() override {
        // A test installs a link that lives on its own stack, so the global pointer must not
        // outlast the test.
        setRuntimeLink(nullptr);
        eScene::setCurrent(nullptr);
        theFactory.clear();
        FatalReportTest::TearDown();
    }

    eRef<eAddFX> pool(int copies) {
        eRef<eAddFX> fx(new eAddFX);
        // The count has to be set before begin, since begin is what makes the copies.
        fx->numCopies = copies;
        fx->begin(owner.get(), nullptr);
        return fx;
    }
    eRef<eParticleManager> manager(int count, bool worldSpace) {
        eRef<eParticleManager> m(new eParticleManager);
        m->particleName = eString("fx/dust.ar");
        m->maxNumParticles = count;
        m->attachToSceneRoot = worldSpace;
        m->begin(owner.get(), nullptr);
        return m;
    }
    // Sends the request through the class's message handler, with the group as the message's
    // reference. The handler returns 1 for a request it drops as well, so callers must look at the
    // emitter's parent to learn what happened.
    static void attachTo(eParticleManager* m, eGroup* group) {
        eRefMsg msg(eString("attachTo"), group);
        EXPECT_EQ(eParticleManager::typeInfo.handler()(m, &msg), 1);
    }
    eRef<eTransform> placedNode(const ePoint3& at) {
        eRef<eTransform> node(new eTransform);
        // Scale 2 lets a test tell whether a play took the node's scale. Local and world placement
        // are both set, as no scene update runs. The scene holds the node too, so callers may use
        // the pointer of a returned temporary.
        const eSRP srp(2.0f, eQuat::identity(), at);
        node->setSRP(srp);
        node->setWorldSRP(srp);
        scene->attachChild(node.get());
        return node;
    }

    MediaFolder media;
    eRef<eScene> scene{new eScene};
    eRef<Actor> owner{new Actor};
};

TEST_F(EffectContainers, APlayTakesAFreeCopyAndNullWhenEveryCopyIsBusy) {
    eRef<eAddFX> fx = pool(2);
    ASSERT_EQ(fx->copies.count(), 2);
    ASSERT_NE(fx->root, nullptr);
    EXPECT_EQ(fx->root, scene->findChild(eString("eAddFX_ROOT_GROUP_NAME")));
    for (const eRef<Actor>& copy : fx->copies)
        EXPECT_FALSE(copy->isEnabled());

    eRef<eTransform> node = placedNode(ePoint3(1.0f, 2.0f, 3.0f));
    Actor* first = fx->playAtNode(node.get());
    Actor* second = fx->playAtNode(node.get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Two copies, two plays: the third finds none free and gets null instead of taking one back.
    EXPECT_EQ(fx->playAtNode(node.get()), nullptr);
    EXPECT_TRUE(fx->isActive(first));

    fx->disableTarget(first);
    EXPECT_FALSE(fx->isActive(first));
    EXPECT_EQ(first->getParent(), nullptr);
    // The second copy is still busy, so the one just freed is the only choice.
    EXPECT_EQ(fx->playAtNode(node.get()), first);
    EXPECT_EQ(fx->playAtNode(nullptr), nullptr);

    // The copies are made once: after end a new begin finds root set and builds none.
    fx->end(owner.get(), nullptr);
    fx->begin(owner.get(), nullptr);
    EXPECT_EQ(fx->copies.count(), 0);
    EXPECT_EQ(fx->playAtNode(node.get()), nullptr);
}

TEST_F(EffectContainers, APlayThroughTheBaseLandsUnderTheRootAtThePlacement) {
    eRef<eAddFX> fx = pool(1);
    // Called through the base class to show that the container interface reaches this pool; the
    // outcome is read from the pool's single copy.
    eInstanceContainer* base = fx.get();
    const eSRP at(1.0f, eQuat::identity(), ePoint3(7.0f, 8.0f, 9.0f));
    base->playAtSRP(at);
    Actor* copy = fx->copies[0].get();
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->getParent(), fx->root);
    EXPECT_EQ(copy->getWorldSRP().position, at.position);
    // Every copy busy: nothing happens.
    base->playAtSRP(eSRP::identity());
    // The second play asked for the origin, so a copy still at (7, 8, 9) was left alone.
    EXPECT_EQ(copy->getWorldSRP().position, at.position);
}

TEST_F(EffectContainers, ANegativeCopyCountMakesNone) {
    eRef<eAddFX> fx = pool(-3);
    EXPECT_EQ(fx->copies.count(), 0);
    eRef<eTransform> node = placedNode(ePoint3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(fx->attachAndPlayAtNode(node.get()), nullptr);
    fx->playAtSRP(eSRP::identity());
}

TEST_F(EffectContainers, WhereAPlayLeavesTheCopy) {
    const ePoint3 at(5.0f, 6.0f, 7.0f);
    for (bool apply : {true, false}) {
        SCOPED_TRACE(apply);
        eRef<eAddFX> fx(new eAddFX);
        // Two copies, because the attached one stays busy while the other is placed.
        fx->numCopies = 2;
        fx->applyPlaySRP = apply;
        fx->begin(owner.get(), nullptr);
        eRef<eTransform> node = placedNode(at);

        Actor* attached = fx->attachAndPlayAtNode(node.get());
        ASSERT_NE(attached, nullptr);
        EXPECT_TRUE(attached->isEnabled());
        EXPECT_EQ(attached->getParent(), node.get());

        Actor* placed = fx->playAtNode(node.get());
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->getParent(), fx->root);
        // The attached copy rides on the node, so its local position is zero. The placed one hangs
        // under the root and must carry the node's position and scale 2 itself. Without
        // applyPlaySRP the placed copy stays at the root's origin.
        if (apply) {
            EXPECT_EQ(attached->getLocalSRP().position, ePoint3(0.0f, 0.0f, 0.0f));
            EXPECT_EQ(placed->getLocalSRP().position, at);
            EXPECT_EQ(placed->getWorldSRP().position, at);
            EXPECT_FLOAT_EQ(placed->getLocalSRP().scale, 2.0f);
        } else {
            EXPECT_EQ(placed->getLocalSRP().position, ePoint3(0.0f, 0.0f, 0.0f));
        }
        // The scene outlives the round, so this pool's root is taken out before the next pool
        // begins.
        scene->detachChild(fx->root);
    }
}

TEST_F(EffectContainers, IgnoreScaleKeepsTheCopyAtScaleOne) {
    eRef<eAddFX> fx(new eAddFX);
    fx->ignoreScale = true;
    fx->begin(owner.get(), nullptr);
    Actor* placed = fx->playAtNode(placedNode(ePoint3(1.0f, 1.0f, 1.0f)).get());
    ASSERT_NE(placed, nullptr);
    // The node has scale 2, so 1 shows that its scale was not taken over.
    EXPECT_FLOAT_EQ(placed->getLocalSRP().scale, 1.0f);
}

TEST_F(EffectContainers, PlayingAtGroundOverAHoleKeepsTheNodesHeight) {
    eRef<eAddFX> fx = pool(1);
    // An actor without any geometry: there is no ground to find below the node.
    eRef<Actor> collider(new Actor);
    // The text is thrown away; the capture only keeps the output of the miss out of the test log.
    captureOutput([&] {
        Actor* placed = fx->playAtGround(placedNode(ePoint3(3.0f, 4.0f, 50.0f)).get(), collider.get());
        ASSERT_NE(placed, nullptr);
        // The height 50 stays because nothing was hit. Scale 1 and no rotation show that a ground
        // play takes just the position from the node, whose scale is 2.
        EXPECT_EQ(placed->getLocalSRP().position, ePoint3(3.0f, 4.0f, 50.0f));
        EXPECT_FLOAT_EQ(placed->getLocalSRP().scale, 1.0f);
        EXPECT_EQ(placed->getLocalSRP().rotation, eQuat::identity());
    });
}

TEST_F(EffectContainers, AnEmitterPoolOfOneMovesAndRestartsItsOnlyCopy) {
    // A count of 0 is raised to one copy, so both rounds expect the same.
    for (int count : {1, 0}) {
        SCOPED_TRACE(count);
        theFactory.clear();
        eRef<eParticleManager> m = manager(count, false);
        ASSERT_EQ(m->emitters.count(), 1);
        eRef<eGroup> a(new eGroup), b(new eGroup);
        eParticleEmiter* only = m->emitters[0].get();
        for (eGroup* target : {a.get(), b.get()}) {
            // A positive time set by hand; it turns negative only if the attach restarts the
            // emitter.
            only->lastTime = 5.0f;
            attachTo(m.get(), target);
            EXPECT_EQ(only->getParent(), target);
            EXPECT_LT(only->lastTime, 0.0f);
            // With one copy the turn comes back to 0 after each request, so the same emitter moves
            // from a to b.
            EXPECT_EQ(m->next, 0);
        }
        m->restart();
        EXPECT_EQ(only->getParent(), nullptr);
    }
}

TEST_F(EffectContainers, WorldSpaceHoldersArePlacedAtTheTargetInTurn) {
    eRef<eParticleManager> m(new eParticleManager);
    m->particleName = eString("fx/dust.ar");
    m->maxNumParticles = 2;
    m->attachToSceneRoot = true;
    m->offset = ePoint3(0.0f, 0.0f, 1.0f);
    m->scale = 0.5f;
    m->begin(owner.get(), nullptr);
    ASSERT_EQ(m->emitters.count(), 2);
    ASSERT_EQ(m->holders.count(), 2);
    EXPECT_EQ(m->holderGroup.get(), scene->findChild(eString("ParticleManagerTransforms")));

    eRef<eTransform> target = placedNode(ePoint3(10.0f, 0.0f, 0.0f));
    // Three requests on two copies use holders 0, 1 and 0 again: the oldest play is taken back
    // when the pool runs out.
    for (int k = 0; k < 3; ++k) {
        attachTo(m.get(), target.get());
        eTransform* holder = m->holders[k % 2].get();
        EXPECT_EQ(m->emitters[k % 2]->getParent(), holder);
        EXPECT_TRUE(holder->isEnabled());
        // Target (10, 0, 0) plus offset (0, 0, 1). The target's scale of 2 touches neither value:
        // otherwise z would be 2 and the scale 1.
        EXPECT_EQ(holder->getLocalSRP().position, ePoint3(10.0f, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(holder->getLocalSRP().scale, 0.5f);
    }
    m->restart();
    for (const eRef<eTransform>& holder : m->holders)
        EXPECT_FALSE(holder->isEnabled());
}

TEST_F(EffectContainers, WorldSpaceWithoutCopiesTakesOneWithAWarning) {
    eRef<eParticleManager> m;
    // The manager is assigned inside the captured code, so the warning given during begin is
    // caught and the manager can still be used below.
    const std::string said = captureOutput([&] { m = manager(0, true); });
    EXPECT_NE(said.find("maxNumParticles 0 below 1"), std::string::npos) << said;
    ASSERT_EQ(m->holders.count(), 1);
    eRef<eTransform> target = placedNode(ePoint3(1.0f, 2.0f, 3.0f));
    attachTo(m.get(), target.get());
    EXPECT_EQ(m->emitters[0]->getParent(), m->holders[0].get());
}

TEST_F(EffectContainers, TheHerosOwnRequestIsDropped) {
    HeroLink link;
    // The manager's owner is now the hero, so its request is dropped and the emitter stays without
    // a parent. With no hero the same request goes through.
    link.hero = owner.get();
    setRuntimeLink(&link);
    eRef<eParticleManager> m = manager(1, false);
    eRef<eGroup> target(new eGroup);
    attachTo(m.get(), target.get());
    EXPECT_EQ(m->emitters[0]->getParent(), nullptr);
    link.hero = nullptr;
    attachTo(m.get(), target.get());
    EXPECT_EQ(m->emitters[0]->getParent(), target.get());
}

TEST_F(EffectContainers, FailuresAreReported) {
    // A valid archive with the wrong class in it, so the check of the class fails and not the
    // loading.
    eRef<eGroup> notAnEmitter(new eGroup);
    media.put("fx/group.ar", std::string());
    ASSERT_TRUE(saveObjectToArchive(media.pathOf("fx/group.ar").c_str(), notAnEmitter.get(), 177, false));
    eRef<eParticleManager> m(new eParticleManager);
    m->particleName = eString("fx/group.ar");
    std::string message = fatalMessage([&] { m->begin(owner.get(), nullptr); });
    EXPECT_NE(
        message.find("Particle manager support only eParticleEmiter class. fx/group.ar is not such class ! "),
        std::string::npos)
        << message;

    eRef<eParticleManager> attached = manager(1, false);
    // Set after begin on a manager that is not in world space; the combination is refused when an
    // attach is asked for.
    attached->managerUpdate = true;
    eRef<eGroup> target(new eGroup);
    message = fatalMessage([&] { attachTo(attached.get(), target.get()); });
    EXPECT_NE(message.find("_managerUpdate can be used only with attachToSceenRoot == true \n"),
              std::string::npos)
        << message;

    eRef<eAddFX> fx(new eAddFX);
    fx->rootName = eString("nowhere");
    message = fatalMessage([&] { captureOutput([&] { fx->begin(owner.get(), nullptr); }); });
    EXPECT_NE(message.find("no group 'nowhere' was found"), std::string::npos) << message;
}

} // namespace
