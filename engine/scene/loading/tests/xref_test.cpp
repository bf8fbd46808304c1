/*
 * Tests how an external scene that appears many times in a level is shared, queued and drawn. A
 * proxy node in the level points to a target, which holds the loaded scene's root; drawing a proxy
 * adds two entries to the target's queue, and the queued instances are drawn later in the same
 * pass from a manager kept under an environment node. One fixture builds targets by hand, the
 * other goes through the manager with scenes cached in the factory or written as archives. Manager
 * lookups depend on the current scene, so the level is made current again after other scenes are
 * built.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/recording_draw.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

eSRP at(float x) {
    return eSRP(1.0f, eQuat::identity(), ePoint3(x, 0.0f, 0.0f));
}

// Holds a level for targets and proxies built by hand, without manager or files.
class XRefTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        level = new eScene();
    }
    void TearDown() override {
        level = nullptr;
        theFactory.clear();
        setXRefLink(nullptr);
        SceneTest::TearDown();
    }

    // A target whose root draws one mesh in the opaque pass; the level stays current.
    eRef<eXRefTarget> meshTarget(const char* name) {
        eRef<eScene> root(new eScene());
        auto* mesh = new TestMesh("lamp", nullptr, nullptr, 2.0f);
        mesh->setDrawPassFlags(eNode::DRAW_PASS_1);
        root->attachChild(mesh);
        // Building the root can change the current scene, so the level is put back.
        eScene::setCurrent(level);
        eRef<eXRefTarget> target(new eXRefTarget());
        target->setName(eString(name));
        target->setRoot(root);
        return target;
    }

    // A proxy under a transform placed at x, in the level.
    eXRefProxy* place(eXRefTarget* target, float x) {
        auto* transform = new eTransform();
        transform->setSRP(at(x));
        transform->updateWorldSRP();
        level->attachChild(transform);
        eRef<eXRefProxy> proxy = target->createProxy();
        transform->attachChild(proxy);
        return proxy;
    }

    // The lines of a recording that start with one of the prefixes, one a line.
    static std::string lines(const eRecordingDraw& context, std::initializer_list<const char*> prefixes) {
        // rfind(prefix, 0) can match at position 0 alone, which makes it a "starts with" test. An
        // entry matching two prefixes would come out twice, so the prefixes passed in must not
        // overlap.
        std::string out;
        for (const std::string& entry : context.entries())
            for (const char* prefix : prefixes)
                if (entry.rfind(prefix, 0) == 0)
                    out += entry + "\n";
        return out;
    }

    eRef<eScene> level;
};

// Every way a target gains instances after its queue was sized must grow the queue, never write
// past it (the sanitizer build catches a write past the end).
TEST_F(XRefTest, TheQueueGrowsWithProxiesThePreparationDidNotCount) {
    // The four ways end with 4, 3, 3 and 2 proxies on the target, so 8, 6, 6 and 4 entries go to a
    // queue that was prepared for one proxy, or 2 entries.
    enum Way { LATER_PROXIES, ARCHIVE_PROXIES, MOVED_HERE, MOVED_AWAY };
    struct Case {
        const char* name;
        Way way;
    } cases[] = {
        {"proxies made after preparation", LATER_PROXIES},
        {"proxies read from an archive", ARCHIVE_PROXIES},
        {"a proxy moved onto the prepared target", MOVED_HERE},
        {"the target a proxy left (its queue freed)", MOVED_AWAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<eXRefTarget> target = meshTarget("lamp.ar");
        eRef<eXRefTarget> other = meshTarget("other.ar");
        std::vector<eRef<eXRefProxy>> proxies;
        proxies.push_back(target->createProxy());
        target->prepare();
        EXPECT_EQ(target->instanceCapacity(), 2);
        switch (c.way) {
        case LATER_PROXIES:
            for (int i = 0; i < 3; ++i)
                proxies.push_back(target->createProxy());
            break;
        case ARCHIVE_PROXIES: {
            // The group and the read copy live inside these braces. When they end, the group's two
            // proxies are gone from the target while the two read ones live on in the vector, so
            // the count below is 1 + 2 = 3.
            eRef<eGroup> group(new eGroup(eString("g")));
            group->attachChild(target->createProxy());
            group->attachChild(target->createProxy());
            eRef<eRefCounter> read = readArchive(archiveBytes(group, 177));
            auto* copy = static_cast<eGroup*>(read.get());
            ASSERT_EQ(copy->childCount(), 2);
            auto* first = static_cast<eXRefProxy*>(copy->child(0));
            EXPECT_EQ(first->getTarget(), static_cast<eXRefProxy*>(copy->child(1))->getTarget())
                << "proxies sharing a target share it after reading";
            // The read target is a copy: hand its proxies to the prepared one.
            for (int i = 0; i < 2; ++i) {
                eRef<eXRefProxy> proxy(static_cast<eXRefProxy*>(copy->child(i)));
                proxy->setTarget(target);
                proxies.push_back(proxy);
            }
            break;
        }
        case MOVED_HERE: {
            eRef<eXRefProxy> moved = other->createProxy();
            moved->setTarget(target);
            proxies.push_back(moved);
            proxies.push_back(other->createProxy());
            proxies.back()->setTarget(target);
            break;
        }
        case MOVED_AWAY:
            proxies.push_back(target->createProxy());
            // Takes the target from two proxies to one and back. The queue is freed on leaving, so
            // the draws below cannot rely on the prepared size.
            proxies.back()->setTarget(other);
            EXPECT_EQ(target->instanceCapacity(), 0) << "leaving frees the queue";
            proxies.back()->setTarget(target);
            break;
        }
        eRecordingDraw context;
        int n = 0;
        for (const eRef<eXRefProxy>& proxy : proxies) {
            if (proxy->getTarget() != target)
                continue;
            // These proxies have no transform above them, so the matrix is loaded by hand with the
            // running index as x. Proxy 2 is drawn at x = 2 and must turn up in entry 4.
            context.loadMatrix(at(float(n)).getMatrix4(), 1.0f);
            proxy->draw(context);
            ++n;
        }
        EXPECT_EQ(target->proxyCount(), n);
        // Stops here on a wrong count, since the loop reads entries up to 2 * n - 2. Row 3 of a
        // matrix holds the translation.
        ASSERT_EQ(target->queued(), 2 * n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(target->instanceMatrix(2 * i)[3][0], float(i));
    }
}

TEST_F(XRefTest, AProxyWithoutATargetHasAnEmptyBoundAndQueuesNothing) {
    eRef<eXRefTarget> target = meshTarget("lamp.ar");
    eRef<eGroup> group(new eGroup(eString("inside")));
    eRef<eXRefProxy> orphan(new eXRefProxy());
    group->attachChild(orphan);
    group->attachChild(target->createProxy());
    // A negative radius marks an empty bound; the other proxy takes its radius of 2 from the mesh
    // under the target's root.
    EXPECT_LT(orphan->getBound().radius, 0.0f);
    EXPECT_FLOAT_EQ(static_cast<eXRefProxy*>(group->child(1))->getBound().radius, 2.0f);
    eRecordingDraw context;
    // Under a group wholly inside the view the children are drawn without a test.
    context.cullState = eSceneDraw::INSIDE;
    context.drawPassMask = std::int32_t(eNode::DRAW_PASS_1);
    group->drawNode(context);
    // Both entries come from the second proxy; the orphan is drawn too but adds none.
    EXPECT_EQ(target->queued(), 2);
    std::ostringstream dump;
    orphan->dump(dump, 0);
    EXPECT_EQ(dump.str().rfind("& eXRefProxy, target: <broken>\n", 0), 0u) << dump.str();
}

// Adds archive file access and a folder for files. Its helpers place proxies ahead of the
// environment node and draw the whole level one pass at a time.
class XRefManagerTest : public XRefTest {
protected:
    void SetUp() override {
        XRefTest::SetUp();
        installArchiveFileAccess();
    }
    // The root of "xrefs\lamp.ar" as if loaded: one opaque mesh.
    void cacheLampScene() {
        // No file is written: the factory finds this root under the normalised name, in lower case
        // with backslashes, so the key must be spelt that way.
        eRef<eScene> root(new eScene());
        auto* mesh = new TestMesh("lamp", nullptr, nullptr, 2.0f);
        mesh->setDrawPassFlags(eNode::DRAW_PASS_1);
        root->attachChild(mesh);
        eScene::setCurrent(level);
        theFactory.add("xrefs\\lamp.ar", root, loadGroupFromFile);
    }
    eXRefProxy* placeProxy(eRef<eXRefProxy> proxy, float x) {
        auto* transform = new eTransform();
        transform->setSRP(at(x));
        transform->updateWorldSRP();
        // A new transform takes the environment's index and pushes it back, so proxies are queued
        // before the manager under it draws. With the environment at 1 after one proxy, the second
        // goes in at 1 and the environment moves to 2.
        eNode* env = level->findChild(eString("$XRefEnv"));
        level->attachChild(transform, env ? level->indexOfChild(env) : -1);
        transform->attachChild(proxy);
        return proxy;
    }
    std::string drawPass(std::uint32_t pass, eRecordingDraw& context) {
        // Emptied first, so one context can serve several passes and the result holds this pass
        // alone.
        context.clear();
        context.drawPassMask = std::int32_t(pass);
        level->drawNode(context);
        return lines(context, {"load p=", "geoSet"});
    }
    MediaFolder folder;
};

TEST_F(XRefManagerTest, NamesThatNormaliseAlikeShareOneTargetDrawnOncePerInstanceAfterTheView) {
    cacheLampScene();
    eXRefManager* manager = getXRefManager();
    eXRefProxy* a = placeProxy(manager->instantiate("XRefs/Lamp.AR", 3), 10.0f);
    eXRefProxy* b = placeProxy(manager->instantiate("xrefs\\lamp.ar", 3), 20.0f);
    ASSERT_EQ(manager->targetCount(), 1);
    eXRefTarget* target = manager->target(0);
    EXPECT_EQ(a->getTarget(), target);
    EXPECT_EQ(b->getTarget(), target);
    EXPECT_STREQ(target->getName().c_str(), "xrefs\\lamp.ar");
    EXPECT_STREQ(target->getRoot()->getName().c_str(), "$root of xrefs\\lamp.ar");
    EXPECT_EQ(target->proxyCount(), 2);
    prepareXRefs();
    EXPECT_EQ(target->instanceCapacity(), 4);

    eRecordingDraw context;
    // Four queued entries give two loads, one for each pair, in the order the proxies were placed.
    EXPECT_EQ(drawPass(eNode::DRAW_PASS_1, context),
              "load p=(10,0,0) s=1\ngeoSet 0 triangles x1\nload p=(20,0,0) s=1\ngeoSet 0 triangles x1\n");
    EXPECT_EQ(currentXRefInstance(), nullptr);
    EXPECT_EQ(target->queued(), 4) << "the opaque pass keeps the queue for the blended one";
    EXPECT_EQ(drawPass(eNode::DRAW_PASS_2, context), "") << "the lamp has nothing blended";
    EXPECT_EQ(target->queued(), 0);

    // No proxy in view: nothing of the target, one more idle pass.
    a->setLayerMask(0);
    b->setLayerMask(0);
    EXPECT_EQ(drawPass(eNode::DRAW_PASS_1, context), "");
    // Exactly 1 means that the earlier passes, which had proxies queued, left nothing in this
    // count.
    EXPECT_EQ(target->idlePasses(), 1);

    // With the draw switch off nothing is drawn, but pass 2 still empties the queue.
    a->setLayerMask(-1);
    setDrawSwitch(DRAW_SWITCH_XREFS, false);
    EXPECT_EQ(drawPass(eNode::DRAW_PASS_1, context), "");
    // Half of the earlier 4, because the second proxy still has a layer mask of 0.
    EXPECT_EQ(target->queued(), 2);
    drawPass(eNode::DRAW_PASS_2, context);
    EXPECT_EQ(target->queued(), 0);
}

TEST_F(XRefManagerTest, TheEnvironmentCarriesTheLightRigAndRefusesNodesOfTheWrongKind) {
    eEnvironment* env = getXRefEnv();
    EXPECT_EQ(getXRefEnv(), env);
    EXPECT_EQ(env->getParent(), level.get());
    // The expected rig, in the order env->light(i) returns it. Two lights hang directly under the
    // environment, the third under a billboard.
    struct Light {
        const char* name;
        const char* parent;
        ePoint3 direction;
        ePoint4 diffuse;
    } rig[] = {
        {"worldspace light #1", "$XRefEnv", {1.0f, 0.0f, 0.3f}, {0.7f, 0.7f, 0.7f, 1.0f}},
        {"worldspace light #2", "$XRefEnv", {0.0f, -1.0f, 0.3f}, {0.2f, 0.2f, 0.5f, 1.0f}},
        {"eyespace light", "fullbillboard", {0.0f, -1.0f, 0.2f}, {0.6f, 0.6f, 0.4f, 1.0f}},
    };
    ASSERT_EQ(env->lightCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rig[i].name);
        auto* light = static_cast<eDirectionalLight*>(env->light(i));
        ASSERT_TRUE(light->isKindOf(&eDirectionalLight::typeInfo));
        EXPECT_STREQ(light->getName().c_str(), rig[i].name);
        EXPECT_STREQ(light->getParent()->getName().c_str(), rig[i].parent);
        EXPECT_EQ(light->direction, rig[i].direction);
        EXPECT_EQ(light->diffuse, rig[i].diffuse);
        EXPECT_EQ(light->ambient, ePoint4(0.0f, 0.0f, 0.0f, 1.0f));
    }
    // Screen alignment keeps this light's direction fixed relative to the view, while the other
    // two stay fixed in the world.
    auto* facing = static_cast<eBillboard*>(env->light(2)->getParent());
    ASSERT_TRUE(facing->isKindOf(&eBillboard::typeInfo));
    EXPECT_TRUE(facing->isScreenAligned());
    eXRefManager* manager = getXRefManager();
    EXPECT_EQ(manager->getParent(), env);
    EXPECT_EQ(eXRefManager::global(), manager);
    EXPECT_EQ(getXRefManager(), manager);

    env->detach();
    eNode* impostor = new eNode(eString("$XRefEnv"), level);
    // The lookup goes by name and then checks the type. The message starts with getXRefManager()
    // though getXRefEnv() was called, and it names the offending node in full.
    EXPECT_EQ(fatalMessage([] { getXRefEnv(); }),
              "eXRefManager::getXRefManager(): " + std::string(impostor->getFullName().c_str()) +
                  ": invalid node type.");
    // Frees the name, so the next call builds a real environment, in which a plain node then takes
    // the manager's name.
    impostor->detach();
    eEnvironment* fresh = getXRefEnv();
    eNode* wrong = new eNode(eString("$XRefManager"), fresh);
    EXPECT_EQ(fatalMessage([] { getXRefManager(); }),
              "eXRefManager::getXRefManager(): " + std::string(wrong->getFullName().c_str()) +
                  ": invalid node type.");
}

TEST_F(XRefManagerTest, LoadingStripsEnvironmentsLightsAndTheirOwnTargets) {
    {
        // The environment goes but its child "bulb" moves up; "glow" and "sun" go as lights, and
        // "sun_target" because the sun aims at it. "post" is untouched, which leaves "bulb post ".
        // The inner block releases this scene before loading starts.
        eRef<eScene> scene(new eScene());
        auto* env = new eEnvironment(eString("lamp_env"), scene);
        new eNode(eString("bulb"), env);
        new eOmniLight(eString("glow"), env);
        auto* sun = new eDirectionalLight(eString("sun"), scene);
        auto* aim = new eTransform();
        aim->setName(eString("sun_target"));
        scene->attachChild(aim);
        sun->setTarget(aim);
        new eNode(eString("post"), scene);
        folder.put("xrefs/lamp.ar", archiveBytes(scene, 177));
    }
    eScene::setCurrent(level);
    eRef<eXRefProxy> proxy = instantiateXRef("XRefs\\Lamp.ar", 3);
    ASSERT_TRUE(proxy->getTarget());
    eGroup* root = proxy->getTarget()->getRoot();
    std::string children;
    for (int i = 0; i < root->childCount(); ++i)
        children += std::string(root->child(i)->getName().c_str()) + " ";
    EXPECT_EQ(children, "bulb post ");
    // Loading brings in a scene of its own, so it has to leave the caller's scene current.
    EXPECT_EQ(eScene::current(), level.get());
}

// A copy plays no tracks: each node keeps its first track's controller, other controllers stay.
TEST_F(XRefManagerTest, LoadingKeepsEachNodesFirstTrack) {
    {
        eRef<eScene> scene(new eScene());
        auto* arm = new eTransform();
        arm->setName(eString("arm"));
        scene->attachChild(arm);
        // Two tracks with scales 3 and 5, the second set into a slot reserved by the count; the
        // fades below instead grow from one track to two by addChild(). The values differ so that
        // the result tells which track was kept: 3 and 0.25.
        eRef<eSRPMultiCtrl> tracks(
            new eSRPMultiCtrl(2, new eSRPCombineCtrl(new eFloatLeafCtrl(3.0f), nullptr, nullptr)));
        tracks->setChild(1, new eSRPCombineCtrl(new eFloatLeafCtrl(5.0f), nullptr, nullptr));
        arm->setSRPCtrl(tracks);
        eRef<eFloatMultiCtrl> fades(new eFloatMultiCtrl(1, new eFloatLeafCtrl(0.25f)));
        fades->addChild(new eFloatLeafCtrl(1.0f));
        arm->setVisCtrl(fades);
        auto* plain = new eTransform();
        plain->setName(eString("plain"));
        scene->attachChild(plain);
        plain->setSRPCtrl(new eSRPCombineCtrl(new eFloatLeafCtrl(7.0f), nullptr, nullptr));
        folder.put("xrefs/arm.ar", archiveBytes(scene, 177));
    }
    eScene::setCurrent(level);
    eRef<eXRefProxy> proxy = instantiateXRef("xrefs\\arm.ar", 3);
    ASSERT_TRUE(proxy->getTarget());
    eGroup* root = proxy->getTarget()->getRoot();
    auto* arm = static_cast<eTransform*>(root->findChild(eString("arm")));
    auto* plain = static_cast<eTransform*>(root->findChild(eString("plain")));
    ASSERT_TRUE(arm && plain);
    ASSERT_TRUE(arm->getSRPCtrl() && arm->getVisCtrl());
    // The type test shows that the first track's controller replaced the multi controller; the
    // value alone could also come from a multi controller playing that track.
    EXPECT_TRUE(arm->getSRPCtrl()->isKindOf(&eSRPCombineCtrl::typeInfo));
    EXPECT_EQ(arm->getSRPCtrl()->evaluate(0.0f).scale, 3.0f);
    EXPECT_TRUE(arm->getVisCtrl()->isKindOf(&eFloatLeafCtrl::typeInfo));
    EXPECT_EQ(arm->getVisCtrl()->evaluate(0.0f), 0.25f);
    EXPECT_EQ(plain->getSRPCtrl()->evaluate(0.0f).scale, 7.0f);
}

TEST_F(XRefManagerTest, ADamagedSceneFileIsReportedWithItsName) {
    eRef<eScene> scene(new eScene());
    new eNode(eString("post"), scene);
    std::vector<std::uint8_t> bytes = archiveBytes(scene, 177);
    bytes.resize(bytes.size() / 2);
    folder.put("xrefs/broken.ar", bytes);
    eScene::setCurrent(level);
    // The fatal error cuts the read short, so objects made up to then may not be released.
    [[maybe_unused]] LeaksIgnored leaks;
    std::string message = fatalMessage([] { instantiateXRef("xrefs/broken.ar", 3); });
    EXPECT_NE(message.find("broken.ar"), std::string::npos) << message;
    EXPECT_EQ(eScene::current(), level.get());
}

TEST_F(XRefManagerTest, ArchivedManagersKeepTheirTargetsSharedWithTheirProxies) {
    cacheLampScene();
    placeProxy(instantiateXRef("xrefs\\lamp.ar", 3), 1.0f);
    placeProxy(instantiateXRef("xrefs\\lamp.ar", 3), 2.0f);
    eRef<eRefCounter> read = readArchive(archiveBytes(level, 177));
    auto* copy = static_cast<eScene*>(read.get());
    // getXRefManager() looks in the current scene, so this makes it find the manager read with the
    // copy and not the level's.
    eScene::setCurrent(copy);
    eXRefManager* manager = getXRefManager();
    ASSERT_EQ(manager->targetCount(), 1);
    eXRefTarget* target = manager->target(0);
    EXPECT_STREQ(target->getName().c_str(), "xrefs\\lamp.ar");
    EXPECT_EQ(target->proxyCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The transforms are children 0 and 1 because placeProxy() inserts them before the
        // environment.
        auto* transform = static_cast<eGroup*>(copy->child(i));
        EXPECT_EQ(static_cast<eXRefProxy*>(transform->child(0))->getTarget(), target);
    }
    // Put back while the copy is still alive, since its reference ends with the test.
    eScene::setCurrent(level);
}

} // namespace
