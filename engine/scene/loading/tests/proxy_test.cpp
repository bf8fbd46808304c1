/*
 * Tests proxies, nodes that name a target and either take its content below them or are replaced
 * by it. The tests cover drawing with a fade beyond a set distance, passing messages on to the
 * content, writing to an archive, choosing the distance from a list of patterns, merging
 * no-collide flags and loading content by category. Loading works on a tree and gets its content
 * from a global link or from the resource cache, so a test prepares these before it calls the
 * loader. The fixture resets this global state after each test.
 */
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/recording_draw.h"
#include "io/resource_cache.h"
#include "lang/msg.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

class ProxyTest : public SceneTest {
protected:
    void TearDown() override {
        // The degradation list, the verbose switch, the load link and the cache are global, and a
        // pattern or link left behind would change what the next test loads.
        clearGeoproxyDegradationList();
        setDegradationVerbose(false);
        setProxyLoadLink(nullptr);
        theFactory.clear();
        SceneTest::TearDown();
    }

    // Without a parent nobody owns the new proxy, so the caller has to put the result into an
    // eRef. With one, the proxy becomes the parent's last child.
    static eProxy* proxy(const char* name, eGroup* parent, std::int32_t category, const char* target) {
        auto* made = new eProxy;
        made->setName(eString(name));
        made->setCategory(category);
        made->setTarget(eString(target));
        if (parent)
            parent->attachChild(made, -1);
        return made;
    }
};

// A node answering one message with 5.
class Answering : public eNode {
public:
    explicit Answering(const char* name) : eNode(eString(name)) {}
    int handleMsg(eMsg* msg) override { return msg->name() == "ping" ? 5 : eNode::handleMsg(msg); }
};

// The distance is 1000 and the fade runs over the next 512. At 1256 the factor is 1 - 256 / 512 =
// 0.5, and at 1512 nothing is left to draw. Up to and including 1000 the content belongs to pass
// one, beyond that to pass two, so no distance draws it in both.
TEST_F(ProxyTest, GeoproxiesFadeOutBeyondTheirDistance) {
    struct Case {
        float distance;
        std::uint32_t pass;
        const char* drawn;
    } cases[] = {
        {500, eNode::DRAW_PASS_1, "geoSet 0 triangles x1\n"},
        {1000, eNode::DRAW_PASS_1, "geoSet 0 triangles x1\n"},
        {1000, eNode::DRAW_PASS_2, ""},
        {1256, eNode::DRAW_PASS_1, ""},
        // Faded, the back faces are drawn first.
        {1256, eNode::DRAW_PASS_2,
         "fade x0.5 = 0.5\ninvert culling on\ngeoSet 0 triangles x1\ninvert culling off\ngeoSet 0 triangles "
         "x1\n"
         "fade 1\n"},
        {1512, eNode::DRAW_PASS_2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.distance)) +
                     (c.pass == eNode::DRAW_PASS_1 ? " opaque" : " blended"));
        eRef<eProxy> geo(proxy("geo", nullptr, eProxy::GEOPROXY, "rock"));
        TestMesh* mesh = new TestMesh("rock", nullptr, nullptr, 1.0f);
        // The mesh asks for pass one alone, yet the fading content must appear in pass two, so the
        // proxy has to get it drawn outside its own pass.
        mesh->setDrawPassFlags(eNode::DRAW_PASS_1);
        geo->attachChild(mesh, -1);
        geo->setDegradeDistance(1000);
        EXPECT_TRUE(geo->hasFlags(eNode::DRAW_PASS_1 | eNode::DRAW_PASS_2));
        // The proxy stays at the origin, so moving the observer along one axis makes the distance
        // between them the value of the case.
        eRef<eObserver> observer(new eObserver(ePoint3(0, -c.distance, 0), 0, 0));
        eRecordingDraw context;
        context.observer = observer;
        context.drawPassMask = std::int32_t(c.pass);
        geo->drawNode(context);
        std::string drawn;
        // Other recorded entries are left out, as the test is about the fading, the culling and
        // the geometry, in that order.
        for (const std::string& entry : context.entries())
            if (entry.rfind("geoSet", 0) == 0 || entry.rfind("fade", 0) == 0 || entry.rfind("invert", 0) == 0)
                drawn += entry + "\n";
        EXPECT_EQ(drawn, c.drawn);
        // Whatever the proxy does to the mask for its content, the nodes drawn after it must find
        // the old value.
        EXPECT_EQ(context.drawPassMask, std::int32_t(c.pass));
    }
}

TEST_F(ProxyTest, MessagesReachTheContentWhenTheProxyDoesNotTakeThem) {
    eRef<eProxy> holder(proxy("holder", nullptr, eProxy::OBJECT, "x"));
    // With no content to ask, the result is -1, which stands for a message nobody took.
    EXPECT_EQ(holder->sendMsg(holder, "ping"), -1);
    // The first child does not answer, so the search has to go on to the second one.
    holder->attachChild(new eNode(eString("quiet")), -1);
    holder->attachChild(new Answering("answers"), -1);
    EXPECT_EQ(holder->sendMsg(holder, "ping"), 5);
}

TEST_F(ProxyTest, ArchiveKeepsTargetAndCategoryButNotTheDistance) {
    eRef<eProxy> source(proxy("p", nullptr, eProxy::ENEMY, "scripts\\wolf.def"));
    source->setDegradeDistance(300);
    eRef<eRefCounter> back = readArchive(archiveBytes(source, 177));
    ASSERT_TRUE(back && back->isKindOf(&eProxy::typeInfo));
    auto* read = static_cast<eProxy*>(back.get());
    EXPECT_EQ(read->getTarget(), "scripts\\wolf.def");
    EXPECT_EQ(read->getCategory(), eProxy::ENEMY);
    // The distance of 300 set above is not stored, so a proxy that has been read starts at 0 until
    // the degradation set-up gives it one.
    EXPECT_EQ(read->getDegradeDistance(), 0.0f);
    std::ostringstream dump;
    read->dump(dump, 2);
    // The comparison stops at the first line break, so whatever the dump prints below that line
    // does not matter here.
    EXPECT_EQ(dump.str().substr(0, dump.str().find('\n')),
              "  & eProxy: p, target file: scripts\\wolf.def  (enemy)");
}

// Lines are tried in the order in which they were added. "BigROCK01" fits both patterns and gets
// 800 from the first, which also shows that case is ignored, while "tree" fits just the second and
// gets 300. A distance without a pattern is refused, and a line can also be a switch.
TEST_F(ProxyTest, TheFirstMatchingDegradationLineGivesTheDistance) {
    ASSERT_TRUE(addDegradationLine("800 *Rock*"));
    ASSERT_TRUE(addDegradationLine("300 *"));
    EXPECT_FALSE(addDegradationLine("900"));
    ASSERT_TRUE(addDegradationLine("-VeRbOsE"));
    EXPECT_TRUE(degradationVerbose());
    setDegradationVerbose(false);
    struct Case {
        const char* target;
        float distance;
    } cases[] = {{"BigROCK01", 800}, {"tree", 300}};
    for (const Case& c : cases) {
        eRef<eProxy> geo(proxy("g", nullptr, eProxy::GEOPROXY, c.target));
        setupDegradation(geo);
        EXPECT_EQ(geo->getDegradeDistance(), c.distance) << c.target;
    }
    // With an empty list no pattern fits, and the distance stays 0.
    clearGeoproxyDegradationList();
    eRef<eProxy> geo(proxy("g", nullptr, eProxy::GEOPROXY, "tree"));
    setupDegradation(geo);
    EXPECT_EQ(geo->getDegradeDistance(), 0.0f);
}

TEST_F(ProxyTest, NestedProxiesCombineTheirNoCollideFlags) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eProxy* outer = proxy("outer", root, eProxy::OBJECT, "a");
    eGroup* content = new eGroup(eString("content"), outer);
    eProxy* inner = proxy("inner", content, eProxy::OBJECT, "b");
    eNode* leaf = new eNode(eString("leaf"), inner);
    // No content is loaded in this test, so the flag is set by hand to make the pass treat both
    // proxies as loaded.
    outer->setFlags(eProxy::PROXY_LOADED, true);
    inner->setFlags(eProxy::PROXY_LOADED, true);
    outer->setNoCollideFlags(0x0100);
    inner->setNoCollideFlags(0x0200);
    leaf->setNoCollideFlags(0);
    setupNoCollisionFlags(root);
    // A proxy's own flags sit in the high byte, 0x01 for outer and 0x02 for inner. Going down the
    // tree they add up: content lies below outer alone and gets 0x01, while inner and the leaf get
    // 0x03.
    EXPECT_EQ(inner->getNoCollideFlags() & 0xFF, 0x03);
    EXPECT_EQ(inner->getNoCollideFlags() >> 8, 0x03);
    EXPECT_EQ(leaf->getNoCollideFlags() & 0x03, 0x03);
    EXPECT_EQ(content->getNoCollideFlags() & 0x01, 0x01);
}

// Every actor proxy's content is a new pivot.
class MakePivots final : public eProxyLoadLink {
public:
    eRef<eRefCounter> createActor(const char*) override { return new ePivot(eString("made")); }
};

// The root holds before, wolf, after and start. The loaded pivot must take over the wolf's index
// 1, its name, its position and its two children in order, so the root still has four children.
// The hero proxy is passed over and keeps its marker.
TEST_F(ProxyTest, TransformContentTakesTheProxysPlaceAndChildren) {
    MakePivots makePivots;
    setProxyLoadLink(&makePivots);
    eRef<eGroup> root(new eGroup(eString("root")));
    new eNode(eString("before"), root);
    eProxy* wolf = proxy("wolf", root, eProxy::ENEMY, "\\\\wolf.def");
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(1, 2, 3);
    wolf->setSRP(srp);
    new eNode(eString("first"), wolf);
    new eNode(eString("second"), wolf);
    new eNode(eString("after"), root);
    eProxy* start = proxy("start", root, eProxy::HERO, "hero");
    new eNode(eString("marker"), start);

    // Categories are chosen by a bit mask. With no bit set nothing is loaded, the count is 0 and
    // the proxy is still in its place.
    std::uint32_t noCategory = 0;
    EXPECT_EQ(loadProxyObjects(root, noCategory, 1), 0);
    EXPECT_EQ(root->child(1), wolf);

    // The pivot replaces the wolf in the tree, which was its owner, so the old proxy pointer is
    // not used after this call.
    loadProxyObjects(root, 0xFFFFFFFF, 1);
    ASSERT_EQ(root->childCount(), 4);
    eNode* placed = root->child(1);
    ASSERT_TRUE(placed->isKindOf(&ePivot::typeInfo));
    EXPECT_EQ(placed->getName(), "wolf");
    auto* pivot = static_cast<ePivot*>(placed);
    EXPECT_EQ(pivot->getLocalSRP().position, ePoint3(1, 2, 3));
    // The world position has to be right too, not just the local one. The root does not move its
    // children, so the two are equal.
    EXPECT_EQ(pivot->getWorldSRP().position, ePoint3(1, 2, 3));
    ASSERT_EQ(pivot->childCount(), 2);
    EXPECT_EQ(pivot->child(0)->getName(), "first");
    EXPECT_EQ(pivot->child(1)->getName(), "second");
    EXPECT_EQ(start->childCount(), 1);
    EXPECT_FALSE(start->hasFlags(eProxy::PROXY_LOADED));

    // A second pass finds nothing left to load.
    loadProxyObjects(root, 0xFFFFFFFF, 1);
    EXPECT_EQ(root->child(1), placed);
}

TEST_F(ProxyTest, GeoproxyContentHangsBelowTheProxyAndFades) {
    addDegradationLine("400 bush*");
    eRef<eGroup> cached(new eGroup(eString("bush")));
    new eTransform(eString("branch"), cached);
    // The cache entry is made under the name without the leading backslash and with the loader the
    // proxies use, so the load finds this group and needs no file.
    theFactory.add("bush", cached, loadObjectProxy);
    eRef<eGroup> root(new eGroup(eString("root")));
    eProxy* geo = proxy("geo", root, eProxy::GEOPROXY, "\\bush");
    geo->setNoCollideFlags(0x05);
    // The mask has just the bit of this one category. Unlike an actor, a geoproxy stays in the
    // tree and gets the content as its child, because it has to control the fading.
    loadProxyObjects(root, 1u << eProxy::GEOPROXY, 1);
    ASSERT_EQ(root->child(0), geo);
    ASSERT_EQ(geo->childCount(), 1);
    // The leading backslash is gone from the target, which lets it match both the cache entry and
    // the pattern "bush*", and the latter gives the 400 below.
    EXPECT_EQ(geo->getTarget(), "bush");
    EXPECT_TRUE(geo->hasFlags(eProxy::PROXY_LOADED));
    EXPECT_EQ(geo->getDegradeDistance(), 400.0f);
    // The flags 0x05 set before loading are now found in the high byte, where the merging of
    // nested proxies expects a proxy's own flags.
    EXPECT_EQ(geo->getNoCollideFlags() >> 8, 0x05);
}

TEST_F(ProxyTest, AnUnknownCategoryIsFatal) {
    eRef<eGroup> root(new eGroup(eString("root")));
    // The mask selects this category like the others, but the loader has no way to handle 9, so it
    // throws instead of leaving the proxy unloaded.
    proxy("odd", root, 9, "thing");
    EXPECT_THROW(loadProxyObjects(root, 0xFFFFFFFF, 1), eErrorfException);
}

} // namespace
