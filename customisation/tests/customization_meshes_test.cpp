/*
 * Builds small scene trees by hand and checks which triangle meshes are picked for customisation
 * and how baking work is grouped by mesh. Collecting walks the tree and filters by name prefix,
 * collision names and proxies. The list then gathers bitmap channels under one item per node,
 * keeps them sorted by layer order while they are added, and sorts the items themselves when
 * sortForBake() is called.
 */
#include "customisation/customization_meshes.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CustomizationMeshes : public FatalReportTest {
protected:
    void SetUp() override { registerCustomisationTestClasses(); }

    // The parent takes the new mesh into its tree; the plain pointer handed back is for the test's
    // use while that tree exists.
    eTriMesh* mesh(const char* name, eGroup* parent) {
        auto* made = new eTriMesh;
        made->setName(eString(name));
        parent->attachChild(made);
        return made;
    }
    // Joins the names in array order with a ';' after each, so one string comparison checks both
    // the selection and its order.
    static std::string names(const eArray<eNode*>& nodes) {
        std::string text;
        for (eNode* node : nodes)
            text += std::string(node->getName().c_str()) + ";";
        return text;
    }
};

TEST_F(CustomizationMeshes, CollectsPrefixedTriMeshesOutsideProxiesAndCollisionShapes) {
    eRef<eGroup> root(new eGroup(eString("actor")));
    mesh("g_body", root.get());
    mesh("G_upper", root.get());
    // A group whose own name has the prefix is not listed, since it is no triangle mesh, but its
    // children are visited: g_hand is found through it.
    eGroup* arm = new eGroup(eString("g_arm"), root.get());
    mesh("g_hand", arm);
    mesh("collision_box", root.get());
    mesh("+Kolizja_g", root.get());
    mesh("KOLIZJAx", root.get());
    mesh("+collisionx", root.get());
    eProxy* proxy = new eProxy;
    proxy->setName(eString("g_proxy"));
    root->attachChild(proxy);
    mesh("g_inside_proxy", proxy);
    mesh("xg_late", root.get());

    eArray<eNode*> prefixed;
    // The prefix must match in case and stand at the very start, which leaves out G_upper and
    // xg_late. The mesh under the proxy has the right prefix and is still left out.
    collectCustomisableTriMeshes(prefixed, root.get(), eString("g_"));
    EXPECT_EQ(names(prefixed), "g_body;g_hand;");

    eArray<eNode*> all;
    // An empty prefix lets every name through, yet the collision meshes and the proxy's content
    // stay out, so those two filters do not depend on the prefix.
    collectCustomisableTriMeshes(all, root.get(), eString());
    EXPECT_EQ(names(all), "g_body;G_upper;g_hand;xg_late;");

    const struct {
        const char* name;
        // The word may be in either language and any case, with one '+' allowed before it, but it
        // has to open the name: "my_collision" is an ordinary mesh.
        bool collision;
    } words[] = {{"collision", true}, {"CollisionMesh", true}, {"+COLLISION", true},    {"kolizja1", true},
                 {"+kolizja", true},  {"collisio", false},     {"my_collision", false}, {"", false}};
    for (const auto& w : words)
        EXPECT_EQ(isCollisionMeshName(eString(w.name)), w.collision) << w.name;
}

TEST_F(CustomizationMeshes, KeepsChannelsByLayerOrderAndItemsByFirstMention) {
    eRef<eGroup> root(new eGroup(eString("actor")));
    eNode* body = mesh("body", root.get());
    eNode* mane = mesh("mane", root.get());
    eRef<eCustomizationBitmap> coat(new eCustomizationBitmap), blaze(new eCustomizationBitmap),
        sock(new eCustomizationBitmap), hair(new eCustomizationBitmap), lost(new eCustomizationBitmap);

    eCustomizationMeshesList list;
    // Orders for the body arrive as 2, 0, 2, so the coat has to be inserted before the blaze and
    // the sock after it. Null is accepted as a node and gets an item of its own.
    list.addMeshChannel(body, blaze.get(), nullptr, 2, true);
    list.addMeshChannel(mane, hair.get(), nullptr, 0, false);
    list.addMeshChannel(body, coat.get(), nullptr, 0, true);
    list.addMeshChannel(nullptr, lost.get(), nullptr, 5, true);
    list.addMeshChannel(body, sock.get(), nullptr, 2, false);

    ASSERT_EQ(list.items.count(), 3);
    EXPECT_EQ(list.items[0]->node, body);
    EXPECT_EQ(list.items[1]->node, mane);
    EXPECT_EQ(list.items[2]->node, nullptr);
    const eCustomizationMeshesListItem& bodyItem = *list.items[0];
    ASSERT_EQ(bodyItem.channels.count(), 3);
    // Equal orders keep the order in which they came.
    EXPECT_EQ(bodyItem.channels[0]->bitmapItem, coat.get());
    EXPECT_EQ(bodyItem.channels[1]->bitmapItem, blaze.get());
    EXPECT_EQ(bodyItem.channels[2]->bitmapItem, sock.get());
    EXPECT_FALSE(bodyItem.channels[2]->showMeshes);

    // Items sort by their largest order, at least 1: the mane (0 -> 1) before the body (2).
    list.sortForBake();
    EXPECT_EQ(list.items[0]->node, mane);
    EXPECT_EQ(list.items[1]->node, body);
    EXPECT_EQ(list.items[2]->node, nullptr);
    EXPECT_EQ(list.items[0]->largestLayerOrder(), 1);
}

} // namespace
