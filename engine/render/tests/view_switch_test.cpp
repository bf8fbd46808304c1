/*
 * Checks which of a view switch's two children is drawn for a given player view, and how an
 * installer rebuilds an actor's tree around such switches. The drawing test runs probe nodes
 * through drawIn, which sets the global player view state, draws, and hands back the names the
 * probes left in a shared list. The installer tests build a small actor, call begin on it and
 * compare the whole tree as one line of text from shape. Pointer and view checks then cover what
 * that text cannot show.
 */
#include "engine/material/material.h"
#include "engine/render/view_switch.h"
#include "engine/scene/core/player_views.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "script/runtime/actor/actor.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by every ProbeNode in draw order; drawIn empties it before each draw, so names never
// carry over from one call to the next.
std::vector<std::string> drawn;

class ProbeNode : public eNode {
public:
    // The pass flag has to match the drawPassMask that drawIn puts on its context.
    explicit ProbeNode(const char* name) {
        setName(eString(name));
        setFlags(DRAW_PASS_1 | NO_VFC, true);
    }
    void drawNode(eSceneDraw&) override { drawn.push_back(getName().c_str()); }
};

// The player view state is global, so it is put back to mode 0 and index -1 after the draw, or
// later tests would run under this one's view. The list is returned by value, so the next call's
// clear leaves earlier results alone.
std::vector<std::string> drawIn(eViewSwitch& viewSwitch, int mode, int view) {
    drawn.clear();
    playerViews().multiplayerMode = mode;
    playerViews().currentViewIndex = view;
    eRecordingDraw context;
    context.drawPassMask = eNode::DRAW_PASS_1;
    viewSwitch.draw(context);
    playerViews().multiplayerMode = 0;
    playerViews().currentViewIndex = -1;
    return drawn;
}

using Names = std::vector<std::string>;

// With mode 0 the index does not matter. With mode 1 the index is compared with the switch's own
// view: for setView(1), index 1 draws "own", while 0 and -1 draw "ghost".
TEST(ViewSwitch, OwnViewShowsTheFirstLookAndOtherPlayersTheSecond) {
    eRef<eViewSwitch> viewSwitch(new eViewSwitch());
    viewSwitch->attachChild(new ProbeNode("own"));
    viewSwitch->attachChild(new ProbeNode("ghost"));
    viewSwitch->setView(1);
    EXPECT_EQ(drawIn(*viewSwitch, 0, 0), Names{"own"}) << "one player: always the first look";
    EXPECT_EQ(drawIn(*viewSwitch, 0, -1), Names{"own"});
    EXPECT_EQ(drawIn(*viewSwitch, 1, 1), Names{"own"});
    EXPECT_EQ(drawIn(*viewSwitch, 1, 0), Names{"ghost"});
    EXPECT_EQ(drawIn(*viewSwitch, 1, -1), Names{"ghost"});

    eRef<eViewSwitch> oneLook(new eViewSwitch());
    oneLook->attachChild(new ProbeNode("own"));
    EXPECT_EQ(drawIn(*oneLook, 1, 1), Names{}) << "a missing second look shows nothing";
}

eTriMesh* meshNamed(const char* name, eGroup* parent) {
    auto* mesh = new eTriMesh();
    mesh->setName(eString(name));
    parent->attachChild(mesh);
    return mesh;
}

// "name[child child ...]" for groups, the name alone for leaves.
std::string shape(eNode* node) {
    std::string text = node->getName().c_str();
    // A mesh is written as a leaf even if its type also counts as a group, so the expected strings
    // need no empty brackets after mesh names.
    if (!node->isKindOf(&eGroup::typeInfo) || node->isKindOf(&eTriMesh::typeInfo))
        return text;
    auto* group = static_cast<eGroup*>(node);
    text += "[";
    for (int i = 0; i < group->childCount(); ++i)
        text += (i ? " " : "") + shape(group->child(i));
    return text + "]";
}

// The switch becomes its group's first child, and unprefixed children follow it in their old
// order. Within a look the meshes also keep their order, so mine_saddle comes before mine_hat. The
// inner group has a mesh for the second look only, yet still gets both, with g1 empty.
TEST(InstallViewSwitch, PrefixedMeshesMoveIntoTheTwoLooksOfEachGroup) {
    eRef<Actor> rider(new Actor());
    rider->setName(eString("rider2"));
    auto* body = new eGroup(eString("body"), rider.get());
    meshNamed("plain", body);
    meshNamed("mine_saddle", body);
    meshNamed("theirs_saddle", body);
    meshNamed("mine_hat", body);
    auto* inner = new eGroup(eString("inner"), body);
    meshNamed("theirs_boot", inner);

    eRef<eInstallViewSwitch> installer(new eInstallViewSwitch());
    installer->prefix1 = eString("mine_");
    installer->prefix2 = eString("theirs_");
    installer->begin(rider.get(), nullptr);

    EXPECT_EQ(shape(rider.get()), "rider2[body[eViewSwitch[g1[mine_saddle mine_hat] g2[theirs_saddle]] plain "
                                  "inner[eViewSwitch[g1[] g2[theirs_boot]]]]]");
    // The cast relies on the switch standing first in body, as the string above expects.
    auto* made = static_cast<eViewSwitch*>(body->child(0));
    EXPECT_EQ(made->view(), 1) << "an actor whose name ends in 2 belongs to the second player";
}

class InstallGhostLooks : public RenderFixture {};

// No prefixes are set here, so the installer cannot sort meshes by name: torso goes to the first
// look and a copy of it to the second. The group that holds nothing but a shadow gets no switch at
// all.
TEST_F(InstallGhostLooks, WithoutPrefixedMeshesTheOtherLookIsAGhostCloneAndShadowsStay) {
    eRef<Actor> rider(new Actor());
    rider->setName(eString("rider"));
    auto* body = new eGroup(eString("body"), rider.get());
    eTriMesh* torso = meshNamed("torso", body);
    meshNamed("+shadow", body);
    auto* bare = new eGroup(eString("bare"), rider.get());
    meshNamed("+smycz_shadow", bare);

    eRef<eInstallViewSwitch> installer(new eInstallViewSwitch());
    installer->defaultGhostTextureName = eString("textures\\checker.tga");
    installer->begin(rider.get(), nullptr);

    // The copy keeps the name torso, so both looks read alike here; only the pointer checks below
    // tell the clone from the original.
    EXPECT_EQ(shape(rider.get()),
              "rider[body[eViewSwitch[g1[torso] g2[torso]] +shadow] bare[+smycz_shadow]]");
    auto* made = static_cast<eViewSwitch*>(body->child(0));
    // The name "rider" has no 2 at its end, so the switch belongs to view 0.
    EXPECT_EQ(made->view(), 0);
    auto* own = static_cast<eGroup*>(made->child(0));
    auto* ghost = static_cast<eTriMesh*>(static_cast<eGroup*>(made->child(1))->child(0));
    EXPECT_EQ(own->child(0), torso);
    ASSERT_NE(ghost, torso);
    ASSERT_NE(ghost->getMaterial(), nullptr);
    EXPECT_NE(ghost->getMaterial(), torso->getMaterial());

    // Installing again finds the switch and changes nothing below it.
    installer->begin(rider.get(), nullptr);
    EXPECT_EQ(shape(rider.get()),
              "rider[body[eViewSwitch[g1[torso] g2[torso]] +shadow] bare[+smycz_shadow]]");
}

} // namespace
