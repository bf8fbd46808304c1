/*
 * Checks how billboard proxies hand their positions to a shared target and how the targets later
 * draw them as quads. The calls follow the order of a frame: beginScene registers the proxies,
 * prepareAnimBillboardTargets sizes the instance array, drawing the level in pass 1 only records
 * instances, and drawAnimBillboardTargets emits the quads of one pass and empties that pass's
 * lists. Output is read back as the text entries of a recording context. The lists of registered
 * targets are global, so they are cleared between cases and after each test.
 */
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "engine/scene/nodes/recording_draw.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class AnimBillboardTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        level = new eScene();
    }
    void TearDown() override {
        // The global lists know nothing of the fixture's lifetime, so they are emptied before the
        // level and the base fixture go.
        clearAnimBillboardTargets();
        level = nullptr;
        SceneTest::TearDown();
    }

    // The half sizes 2 and 3 return in later expectations, such as the bound radius and the fields
    // read from an archive.
    static eRef<eAnimBillboardTarget> target(int mode) {
        eRef<eAnimBillboardTarget> made(new eAnimBillboardTarget);
        made->mode = std::uint8_t(mode);
        made->halfWidth = 2.0f;
        made->halfHeight = 3.0f;
        return made;
    }

    // A proxy of target under a transform at view depth z, in the level.
    eAnimBillboardProxy* place(eAnimBillboardTarget* shared, float z) {
        // The parents own what is made here. The proxy handed back is a borrowed pointer, good for
        // as long as it stays attached in the level.
        auto* transform = new eTransform();
        transform->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, z)));
        transform->updateWorldSRP();
        level->attachChild(transform);
        auto* proxy = new eAnimBillboardProxy;
        proxy->setTarget(shared);
        transform->attachChild(proxy);
        return proxy;
    }

    // The opaque pass of the level, where the proxies record.
    void drawLevel() {
        eRecordingDraw context;
        context.drawPassMask = std::int32_t(eNode::DRAW_PASS_1);
        level->drawNode(context);
    }
    // The depths of the quads the targets of a pass draw, in drawing order.
    static std::string drawnDepths(std::uint32_t pass) {
        eRecordingDraw context;
        context.drawPassMask = std::int32_t(pass);
        drawAnimBillboardTargets(context);
        std::string depths;
        const std::vector<std::string>& entries = context.entries();
        // A quad appears as a load entry with its strip three entries later, after the invalidate
        // and sync of the world; the bound on i keeps that look-ahead inside the list. In "load
        // p=(0,0,-5) s=1" the bracket opens at 7 and closes at 14, so 14 - 6 = 8 characters are
        // taken: "(0,0,-5)".
        for (std::size_t i = 0; i + 3 < entries.size(); ++i)
            if (entries[i].rfind("load p=", 0) == 0 &&
                entries[i + 3].rfind("textured triangle strip", 0) == 0)
                depths += entries[i].substr(7, entries[i].find(')') - 6) + " ";
        return depths;
    }

    eRef<eScene> level;
};

TEST_F(AnimBillboardTest, ModesChooseThePassAndTheOrder) {
    // The proxies are placed at -5, -9 and -7. Modes 0 and 2 draw them in that order, in pass 1
    // and pass 2, while mode 1 sorts them by depth for pass 2.
    struct Case {
        int mode;
        std::string pass1;
        std::string pass2;
    } cases[] = {
        {0, "(0,0,-5) (0,0,-9) (0,0,-7) ", ""},
        // Back to front; the two at one depth keep the order they were recorded in.
        {1, "", "(0,0,-9) (0,0,-7) (0,0,-7) (0,0,-5) "},
        {2, "", "(0,0,-5) (0,0,-9) (0,0,-7) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        eRef<eAnimBillboardTarget> shared = target(c.mode);
        place(shared, -5.0f);
        place(shared, -9.0f);
        place(shared, -7.0f);
        // A second quad at -7 gives the sort a tie to handle.
        if (c.mode == 1)
            place(shared, -7.0f);
        beginScene(level);
        // The argument picks a pass's list: 0 for mode 0, 1 for modes 1 and 2. Three or four
        // proxies still make one entry, as they share the target.
        ASSERT_EQ(animBillboardTargets(c.mode == 0 ? 0 : 1).size(), 1u);
        prepareAnimBillboardTargets();
        drawLevel();
        EXPECT_EQ(drawnDepths(eNode::DRAW_PASS_1), c.pass1);
        // Each expected quad has one opening bracket, so counting them gives the number still
        // queued: 4 for mode 1, 3 for mode 2. In mode 0 the pass 1 draw has already emptied the
        // list.
        EXPECT_EQ(shared->queued, c.mode == 0 ? 0 : int(std::count(c.pass2.begin(), c.pass2.end(), '(')))
            << "only its own pass empties a list";
        EXPECT_EQ(drawnDepths(eNode::DRAW_PASS_2), c.pass2);
        EXPECT_EQ(shared->queued, 0);
        endScene(level);
        // The next case expects exactly one listed target and only its own proxies, so both the
        // list and the level are emptied here.
        clearAnimBillboardTargets();
        while (level->childCount() > 0)
            level->child(0)->detach();
    }
}

TEST_F(AnimBillboardTest, AQuadSpansTheHalfSizesScaledAroundTheCentre) {
    eRef<eAnimBillboardTarget> shared = target(2);
    shared->centre = ePoint3(0.0f, 1.0f, 0.0f);
    auto* transform = new eTransform();
    transform->setSRP(eSRP(2.0f, eQuat::identity(), ePoint3(4.0f, 0.0f, -10.0f)));
    level->attachChild(transform);
    auto* proxy = new eAnimBillboardProxy;
    proxy->setTarget(shared);
    transform->attachChild(proxy);
    beginScene(level);
    prepareAnimBillboardTargets();
    eRecordingDraw context;
    context.drawPassMask = std::int32_t(eNode::DRAW_PASS_1);
    level->drawNode(context);
    ASSERT_EQ(shared->queued, 1);
    // The centre is scaled before it is added to the position: (4, 0, -10) + 2 * (0, 1, 0) = (4,
    // 2, -10).
    EXPECT_EQ(shared->instances[0].x, 4.0f);
    EXPECT_EQ(shared->instances[0].y, 2.0f);
    EXPECT_EQ(shared->instances[0].z, -10.0f);
    EXPECT_EQ(shared->instances[0].scale, 2.0f);
    // Clearing drops what the level's own draw recorded, leaving only the target's output to
    // compare.
    context.clear();
    context.drawPassMask = std::int32_t(eNode::DRAW_PASS_2);
    drawAnimBillboardTargets(context);
    EXPECT_EQ(context.text(),
              "material none pass 0\npush\nload p=(4,2,-10) s=2\ninvalidate world\nsync world\n"
              "textured triangle strip of 4 vertices (1,1,1,1)\npop\ninvalidate world\n");
    // The radius is the half diagonal, the root of 2 * 2 + 3 * 3 = 13. The transform's scale of 2
    // is not part of it.
    EXPECT_FLOAT_EQ(proxy->getBound().radius, std::sqrt(13.0f));
}

// More instances than registered proxies between two draws of the list: a proxy that missed the
// scene begin and one drawn twice. The array grows (the sanitizer build catches a write past it).
TEST_F(AnimBillboardTest, InstancesBeyondTheRegisteredProxiesGrowTheArray) {
    eRef<eAnimBillboardTarget> shared = target(2);
    eAnimBillboardProxy* registered = place(shared, -5.0f);
    beginScene(level);
    prepareAnimBillboardTargets();
    // The array is sized for the one proxy registered at scene begin. The proxy placed next comes
    // too late for that.
    ASSERT_EQ(shared->instances.size(), 1u);
    place(shared, -6.0f);
    eRecordingDraw context;
    context.drawPassMask = std::int32_t(eNode::DRAW_PASS_1);
    level->drawNode(context);
    // The level's draw recorded -5 and -6, and this direct draw adds a third instance to an array
    // prepared for one.
    registered->draw(context);
    EXPECT_EQ(shared->queued, 3);
    EXPECT_EQ(shared->instances[1].z, -6.0f);
    context.drawPassMask = std::int32_t(eNode::DRAW_PASS_2);
    drawAnimBillboardTargets(context);
    EXPECT_EQ(shared->queued, 0);
}

TEST_F(AnimBillboardTest, ProxiesRegisterTheirTargetOnceEachAndClonesAgain) {
    eRef<eAnimBillboardTarget> shared = target(1);
    eAnimBillboardProxy* proxy = place(shared, -5.0f);
    beginScene(level);
    // Beginning the scene again must not count the same proxy twice.
    beginScene(level);
    EXPECT_EQ(shared->proxyCount, 1);
    eCloner cloner;
    // The clone points at the same target but starts unregistered, so the next scene begin raises
    // the count to 2 while the target stays listed once.
    eRef<eAnimBillboardProxy> copy(static_cast<eAnimBillboardProxy*>(proxy->clone(cloner)));
    EXPECT_EQ(copy->getTarget(), shared.get());
    level->attachChild(copy);
    beginScene(level);
    EXPECT_EQ(shared->proxyCount, 2);
    EXPECT_EQ(animBillboardTargets(1).size(), 1u);

    // Without a target: an empty bound and nothing recorded even when drawn untested.
    eRef<eAnimBillboardProxy> orphan(new eAnimBillboardProxy);
    // A negative radius marks the empty bound. The orphan belongs to no level, so it is registered
    // and drawn by hand.
    EXPECT_LT(orphan->getBound().radius, 0.0f);
    eRecordingDraw context;
    orphan->registerObject();
    orphan->draw(context);
    EXPECT_EQ(context.callCount(), 0);
}

TEST_F(AnimBillboardTest, TheManagerIsMadeOnlyWhileAProxyLives) {
    // No proxy exists yet, so this call must leave the level without the environment node. The
    // second call happens while one lives, and the manager it makes outlasts that proxy.
    ensureXRefManagerForBillboards();
    EXPECT_EQ(level->findChild(eString("$XRefEnv")), nullptr);
    {
        eRef<eAnimBillboardProxy> proxy(new eAnimBillboardProxy);
        ensureXRefManagerForBillboards();
    }
    ASSERT_NE(eXRefManager::global(), nullptr);
    EXPECT_EQ(eXRefManager::global()->getParent(), level->findChild(eString("$XRefEnv")));
}

TEST_F(AnimBillboardTest, ArchivedProxiesShareTheirTargetAndItsFields) {
    eRef<eAnimBillboardTarget> shared = target(2);
    shared->name = eString("fx\\flame.ifl");
    shared->centre = ePoint3(1.0f, 2.0f, 3.0f);
    place(shared, -5.0f);
    place(shared, -6.0f);
    eRef<eRefCounter> read = readArchive(archiveBytes(level, 177));
    auto* copy = static_cast<eScene*>(read.get());
    // The casts rely on the layout made by place(): each child of the level is a transform whose
    // first child is a proxy.
    auto* first = static_cast<eAnimBillboardProxy*>(static_cast<eGroup*>(copy->child(0))->child(0));
    auto* second = static_cast<eAnimBillboardProxy*>(static_cast<eGroup*>(copy->child(1))->child(0));
    ASSERT_NE(first->getTarget(), nullptr);
    // Equal pointers show that the archive restored one shared target instead of one per proxy.
    EXPECT_EQ(first->getTarget(), second->getTarget());
    const eAnimBillboardTarget& t = *first->getTarget();
    EXPECT_EQ(t.mode, 2);
    EXPECT_STREQ(t.name.c_str(), "fx\\flame.ifl");
    EXPECT_EQ(t.centre, ePoint3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(t.halfWidth, 2.0f);
    EXPECT_EQ(t.halfHeight, 3.0f);
    // No scene has begun for the copy, so none of its proxies has registered.
    EXPECT_EQ(t.proxyCount, 0);
    // Reading the archive made a second scene, so the fixture's level is put back as the current
    // one before teardown.
    eScene::setCurrent(level);
}

} // namespace
