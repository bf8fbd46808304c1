/*
 * Checks what the customisation controller does outside a bake: bone scaling, the running totals
 * of bake times, and hiding, showing and listing meshes. Scaling is tested on a small skeleton,
 * where the controller inserts a transform named "#<bone>.scale" above a bone and uses it again on
 * later calls. The bake totals are static and outlive a single controller, so their test empties
 * them first. The mesh test is one sequence whose later steps rely on the visibility left by
 * earlier ones.
 */
#include "customisation/customisation_controller.h"
#include "customisation/customization_meshes.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CustomisationController : public FatalReportTest {
protected:
    void SetUp() override { registerCustomisationTestClasses(); }

    // actor > xform of E_ctrl_supermover > E_B_pelvis > E_B_head, as the sample skeletons have them.
    eRef<eGroup> skeleton(bool withHead = true) {
        // A transform attaches itself to the parent passed to its constructor, so the tree holds
        // the nodes and returning the root is enough. The sibling is there to show that an
        // inserted scale keeps the order of the actor's children.
        eRef<eGroup> actor(new eGroup(eString("actor")));
        auto* mover = new eTransform(eString("xform of E_ctrl_supermover"), actor.get());
        new eTransform(eString("sibling"), actor.get());
        auto* pelvis = new eTransform(eString("E_B_pelvis"), mover);
        if (withHead)
            new eTransform(eString("E_B_head"), pelvis);
        return actor;
    }
    // Null both when no node has the name and when the node found is not a transform, so a test
    // can also use it to show that nothing was inserted.
    static eTransform* transform(eGroup* root, const char* name) {
        eNode* node = root->findNode(eString(name));
        return node && node->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(node) : nullptr;
    }
};

TEST_F(CustomisationController, NeutralScalesOnAFreshControllerTouchNothing) {
    eRef<eGroup> actor = skeleton();
    eRef<eCustomisationController> controller(new eCustomisationController);
    // 100 percent is neutral: a controller that has not scaled before inserts no transform for it.
    controller->applyBoneScales(actor.get(), 100, 100);
    EXPECT_FALSE(controller->scaledOnce);
    EXPECT_EQ(transform(actor.get(), "#E_B_pelvis.scale"), nullptr);
    EXPECT_EQ(actor->childCount(), 2);
}

TEST_F(CustomisationController, ScalesBodyAndHeadThroughInsertedTransforms) {
    eRef<eGroup> actor = skeleton();
    eRef<eCustomisationController> controller(new eCustomisationController);
    // The first percentage goes to the mover and the pelvis, 120 giving a scale of 1.2, and the
    // second to the head, 90 giving 0.9.
    controller->applyBoneScales(actor.get(), 120, 90);
    EXPECT_TRUE(controller->scaledOnce);
    const struct {
        const char* scale;
        const char* bone;
        float value;
    } expected[] = {{"#xform of E_ctrl_supermover.scale", "xform of E_ctrl_supermover", 1.2f},
                    {"#E_B_pelvis.scale", "E_B_pelvis", 1.2f},
                    {"#E_B_head.scale", "E_B_head", 0.9f}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.scale);
        eTransform* scale = transform(actor.get(), e.scale);
        ASSERT_NE(scale, nullptr);
        EXPECT_FLOAT_EQ(scale->getLocalSRP().scale, e.value);
        ASSERT_EQ(scale->childCount(), 1);
        EXPECT_EQ(scale->child(0), transform(actor.get(), e.bone));
    }
    // The mover's scale took the mover's place among the actor's children.
    EXPECT_EQ(actor->child(0), transform(actor.get(), "#xform of E_ctrl_supermover.scale"));
    EXPECT_EQ(actor->child(1)->getName(), "sibling");

    // Once scaled, 100/100 is applied again, through the same transforms.
    controller->applyBoneScales(actor.get(), 100, 100);
    EXPECT_FLOAT_EQ(transform(actor.get(), "#E_B_head.scale")->getLocalSRP().scale, 1.0f);
    // Skipping neutral values here, as on a fresh controller, would leave the old scales in place.
    // One child under the pelvis scale shows that no second transform was nested into it.
    EXPECT_EQ(transform(actor.get(), "#E_B_pelvis.scale")->childCount(), 1);
}

TEST_F(CustomisationController, AMissingBoneIsReportedAndSkipped) {
    eRef<eGroup> actor = skeleton(false);
    eRef<eCustomisationController> controller(new eCustomisationController);
    // Only the head is missing: the output is that one warning, and the pelvis scale is inserted
    // all the same.
    std::string out = stdoutOf([&] { controller->applyBoneScales(actor.get(), 110, 80); });
    EXPECT_EQ(out, "WARNING: 'E_B_head' not found.\n");
    EXPECT_NE(transform(actor.get(), "#E_B_pelvis.scale"), nullptr);
    EXPECT_EQ(transform(actor.get(), "#E_B_head.scale"), nullptr);
}

TEST_F(CustomisationController, ReportsAndRestartsTheBakeTimes) {
    const std::string zero =
        "INFO: eCustomisationController.dumpProcessingTime(): 0 customizations, 0.000s (w/0.000s "
        "for mips, w/0.000s for dxt1, w/0.000s for upload) (+0.000s for preUploadTexturesCB).\n";
    // Discards what other tests have added to the static totals, so the next report must be the
    // zero line.
    stdoutOf([] { eCustomisationController::dumpProcessingTime(); });
    EXPECT_EQ(stdoutOf([] { eCustomisationController::dumpProcessingTime(); }), zero);
    eCustomisationController::accountBake(0.25f);
    eCustomisationController::accountBake(0.5f);
    // 0.25 + 0.5 gives 0.750s over two bakes. Printing restarts the totals, which the last check
    // confirms.
    EXPECT_TRUE(contains(stdoutOf([] { eCustomisationController::dumpProcessingTime(); }),
                         ": 2 customizations, 0.750s (w/0.000s"));
    EXPECT_EQ(stdoutOf([] { eCustomisationController::dumpProcessingTime(); }), zero);
}

TEST_F(CustomisationController, HidesPartsByNameAndListsMissingMeshes) {
    eRef<eGroup> actor(new eGroup(eString("horse")));
    for (const char* name : {"horse_body", "horse_saddle_leather", "other"}) {
        auto* mesh = new eTriMesh;
        mesh->setName(eString(name));
        mesh->setEnabled(true);
        actor->attachChild(mesh);
    }
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    // The bank names its meshes in full here, prefix included. "gone_a", "gone_b" and
    // "horse_saddle_western" have no node in the actor.
    bank->_parts.push(part("Coat", {group("Coat", {predef("Bay", 1)}, {"horse_body"})}));
    bank->_parts.push(
        part("Saddle.leather", {group("Light", {predef("Tan", 2)}, {"horse_saddle_leather", "gone_a"}),
                                group("Dark", {predef("Brown", 3)}, {"gone_b"})}));
    bank->_parts.push(
        part("Saddle.western", {group("Light", {predef("Natural", 4)}, {"horse_saddle_western"})}));

    eRef<eCustomisationController> controller(new eCustomisationController);
    controller->meshPrefix = "horse_";
    // Needs no bank: the two "horse_" meshes are switched off and "other", without the prefix,
    // stays on.
    controller->hideCustomisableMeshes(actor.get());
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(actor->child(i)->isEnabled()) << i;
    EXPECT_TRUE(actor->child(2)->isEnabled());

    // A mesh the last bake switched on follows the part's visibility at once.
    eNode* saddle = actor->child(1);
    controller->enabledMeshes.push(eRef<eNode>(saddle));
    saddle->setEnabled(true);
    // Case does not matter and the start of a part's name is enough: "saddle." reaches
    // "Saddle.leather".
    controller->setPartMeshesVisible(actor.get(), bank.get(), eString("saddle."), false);
    EXPECT_FALSE(saddle->isEnabled());
    EXPECT_NE(controller->hiddenMeshes.find(saddle), -1);
    controller->setPartMeshesVisible(actor.get(), bank.get(), eString("Saddle"), false);
    EXPECT_EQ(controller->hiddenMeshes.count(), 2);
    controller->setPartMeshesVisible(actor.get(), bank.get(), eString("SADDLE.LEATHER"), true);
    EXPECT_TRUE(saddle->isEnabled());
    EXPECT_EQ(controller->hiddenMeshes.find(saddle), -1);
    controller->setPartMeshesVisible(actor.get(), bank.get(), eString("Mane"), false);

    eArray<eRef<eCustomistionMissingMeshInfo>> missing;
    controller->collectMissingMeshes(actor.get(), bank.get(), missing);
    // One entry per group that lacks a mesh, in bank order. Coat yields none although horse_body
    // is still disabled, since presence counts and not visibility.
    ASSERT_EQ(missing.count(), 3);
    EXPECT_EQ(missing[0]->group->_name, "Light");
    ASSERT_EQ(missing[0]->missing.count(), 1);
    EXPECT_EQ(missing[0]->missing[0]->_name, "gone_a");
    EXPECT_EQ(missing[1]->missing[0]->_name, "gone_b");
    EXPECT_EQ(missing[2]->missing[0]->_name, "horse_saddle_western");
}

} // namespace
