/*
 * Checks what loading keeps of a scene tree and which tables it builds from it: xforms with
 * parents, meshes, masks, bones, slots and the sound emitter. Most tests build a tree with
 * RigBuilder and pass it through digest, which loads it under the name horse; the last one reads a
 * sample from disk and is compiled only when its folder is configured. Expected indices follow the
 * load order, with the pivot at 0 and parents before children, so adding or moving a node in a rig
 * can shift them.
 */
#include "engine/model/model.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/skin_model_mod.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Standard strings let EXPECT_EQ compare whole lists and print both when they differ.
std::vector<std::string> strings(const eArray<eString>& names) {
    std::vector<std::string> out;
    for (const eString& name : names)
        out.emplace_back(name.c_str());
    return out;
}

eRef<eModel> digest(RigBuilder& rig, std::vector<eString> nodeRefs = {}) {
    eRef<eModel> model(new eModel);
    model->loadFromRoot(eString("horse"), rig.root(), nodeRefs);
    return model;
}

using ModelLoad = ModelTest;

// In this rig an xform stays if a mesh hangs on it, its name starts with '+' or a kept xform is
// below it. Dropping tail leaves no gap in the numbering, so bag becomes 3 and its hook 4 with
// parent 3. The root has itself, 0, as parent.
TEST_F(ModelLoad, KeepsUsedAndPlusXformsWithTheirAncestorsParentsFirstAndOpaqueMeshesFirst) {
    RigBuilder rig;
    eTransform* hips = rig.xform("hips");
    eTransform* spine = rig.xform("spine", hips);
    rig.xform("tail", hips);
    eTransform* saddleBag = rig.xform("bag", hips);
    rig.xform("+bagHook", saddleBag);
    rig.mesh("mane", spine, true);
    rig.mesh("body", spine);
    rig.mesh("ground");

    eRef<eModel> model = digest(rig);

    EXPECT_EQ(strings(model->xformNames),
              (std::vector<std::string>{"xref-pivot", "hips", "spine", "bag", "+bagHook"}))
        << "'tail' is used by nothing; '+bagHook' stays and keeps 'bag' with it";
    std::vector<int> parents;
    for (const eModelXform& xform : model->xforms)
        parents.push_back(xform.parent);
    EXPECT_EQ(parents, (std::vector<int>{0, 0, 1, 1, 3}));
    // Solid meshes come first in their order of creation, so mane moves from first to last. Each
    // pass can then draw one unbroken range, here 0 to 1 and 2.
    EXPECT_EQ(strings(model->meshNames), (std::vector<std::string>{"body", "ground", "mane"}));
    EXPECT_EQ(model->opaqueCount, 2);
    EXPECT_EQ(model->translucentCount, 1);
    EXPECT_EQ(model->meshes[0].xform, 2) << "body hangs on spine";
    EXPECT_EQ(model->meshes[1].xform, 0) << "ground hangs on the root";
    EXPECT_EQ(model->meshes[2].xform, 2);
    EXPECT_EQ(model->xforms[4].srpCtrl->evaluate(0.0f).position, ePoint3(0, 0, 0));
}

// A skinned mesh keeps the transforms it is skinned to and gets a modifier of its own whose bones
// are their model indices, in the source's order; a bone outside the model is refused.
TEST_F(ModelLoad, SkinnedMeshesKeepTheirBonesAsModelXforms) {
    RigBuilder rig;
    eTransform* hips = rig.xform("hips");
    eTransform* knee = rig.xform("knee", hips);
    rig.xform("tail", hips);
    eTriMesh* leg = rig.mesh("leg");
    eRef<ePhyTriMesh> skin(new ePhyTriMesh());
    eMatrix4 kneeOffset = eMatrix4::identity();
    kneeOffset[3][2] = -5.0f;
    // Knee goes in before hips, the reverse of their model order, so bones[0] must be xform 2 and
    // bones[1] xform 1. The leg itself hangs on the root, so both are kept for the skin alone.
    skin->addBone(knee, kneeOffset);
    skin->addBone(hips, eMatrix4::identity());
    leg->setModifier(skin.get());

    eRef<eModel> model = digest(rig);

    EXPECT_EQ(strings(model->xformNames), (std::vector<std::string>{"xref-pivot", "hips", "knee"}));
    ASSERT_EQ(model->meshes.count(), 1);
    ASSERT_TRUE(model->meshes[0].skin && model->meshes[0].skin->isKindOf(&eSkinModelMod::typeInfo));
    const auto& bones = static_cast<eSkinModelMod*>(model->meshes[0].skin.get())->getModelBones();
    ASSERT_EQ(bones.count(), 2);
    EXPECT_EQ(bones[0].xform, 2);
    EXPECT_EQ(bones[0].offset[3][2], -5.0f);
    EXPECT_EQ(bones[1].xform, 1);
    // The bones are posed whenever the mesh may be drawn, though no mesh hangs below them.
    for (int xform : {1, 2})
        EXPECT_EQ(model->xforms[xform].lodMask, model->meshes[0].lodMask) << model->xformNames[xform].c_str();

    RigBuilder other;
    eTriMesh* stray = other.mesh("stray");
    // This bone is not in the rig's tree, so it has no model index, and loading must stop instead
    // of skinning to some other xform.
    eRef<eTransform> elsewhere(new eTransform(eString("elsewhere")));
    eRef<ePhyTriMesh> strayBones(new ePhyTriMesh());
    strayBones->addBone(elsewhere.get(), eMatrix4::identity());
    stray->setModifier(strayBones.get());
    EXPECT_EQ(fatalMessage([&] { digest(other); }),
              "horse: mesh 'stray' is skinned to a bone outside the model.");
}

// An xform without a controller gets one that returns its local transform, here (1,2,3) at time 5.
// Words within the name set the flags, whether at its end as in head_billboard or at its start as
// in independentTime_wheel. The wheel's flag does not spread to its parent.
TEST_F(ModelLoad, XformWithoutControllerKeepsItsLocalTransformAndNamesSetFlags) {
    RigBuilder rig;
    eTransform* head = rig.xform("head_billboard", nullptr, ePoint3(1, 2, 3));
    eTransform* clock = rig.xform("independentTime_wheel", head);
    rig.mesh("face", clock);
    eRef<eModel> model = digest(rig);
    ASSERT_EQ(model->xformCount(), 3);
    EXPECT_EQ(model->xforms[1].srpCtrl->evaluate(5.0f).position, ePoint3(1, 2, 3));
    EXPECT_EQ(model->xforms[1].billboard, 1);
    EXPECT_EQ(model->xforms[1].independentTime, 0);
    EXPECT_EQ(model->xforms[2].independentTime, 1);
    EXPECT_EQ(model->xforms[2].opSlot, eModelXform::NO_SLOT);
}

// Reference i owns bit 2 << i, so the three entries get 0x0002, 0x0004 and 0x0008. An entry may
// list several names, and blanks around them are ignored. A mesh collects the bits of the entries
// that name it or its xform, plus 0x2000 for low or 0x4000 for high detail. With none of these it
// gets 0x0001, and the shadow mesh gets 0x8000 alone.
TEST_F(ModelLoad, MaskBitsFromNodeRefsDetailPatternsAndTheShadowMesh) {
    RigBuilder rig;
    eTransform* neck = rig.xform("neck");
    eTransform* head = rig.xform("head", neck);
    rig.mesh("body");
    rig.mesh("bridle", head);
    rig.mesh("reins");
    rig.mesh("head_low / hair", head);
    rig.mesh("head_high / hair", head);
    rig.mesh("Zub-shadow");
    eRef<eModel> model = digest(rig, {eString(" bridle , reins"), eString("head"), eString("reins ")});

    struct Case {
        const char* mesh;
        std::uint16_t mask;
    };
    const Case cases[] = {
        {"body", 0x0001},
        // Reference 0 by name and reference 1 through the xform "head".
        {"bridle", 0x0002 | 0x0004},
        {"reins", 0x0002 | 0x0008},
        {"head_low / hair", 0x0004 | 0x2000},
        {"head_high / hair", 0x0004 | 0x4000},
        {"Zub-shadow", 0x8000},
    };
    for (const Case& c : cases) {
        int index = model->findMesh(eString(c.mesh));
        ASSERT_GE(index, 0) << c.mesh;
        EXPECT_EQ(model->meshes[index].lodMask, c.mask) << c.mesh;
    }
    EXPECT_EQ(model->shadowMeshIndex, model->findMesh(eString("Zub-shadow")));
    // Xforms carry the masks of the meshes under them, up to the root.
    EXPECT_EQ(model->xforms[model->getXformIndex(eString("head"))].lodMask,
              0x0002 | 0x0004 | 0x2000 | 0x4000);
    // The neck has no mesh of its own. Without the head's bits it would be skipped while the head
    // is drawn, and the head would follow an outdated matrix.
    EXPECT_EQ(model->xforms[model->getXformIndex(eString("neck"))].lodMask,
              0x0002 | 0x0004 | 0x2000 | 0x4000);
    // Body, reins and the shadow mesh hang on the root itself, which adds 0x0001, 0x0008 and
    // 0x8000.
    EXPECT_EQ(model->xforms[0].lodMask, 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x2000 | 0x4000 | 0x8000);
}

TEST_F(ModelLoad, FatalErrorsNameTheModelAndTheLimit) {
    struct Case {
        const char* what;
        std::function<void(RigBuilder&, std::vector<eString>&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"thirteen node references",
         [](RigBuilder& rig, std::vector<eString>& refs) {
             rig.mesh("body");
             // Twelve references fill the bits 0x0002 to 0x1000; a thirteenth would fall on
             // 0x2000, the low detail bit.
             refs.assign(13, eString("body"));
         },
         "Too many modelNodeRefs, max: 12, got: 13."},
        {"513 transforms",
         [](RigBuilder& rig, std::vector<eString>&) {
             // The pivot counts too, so 512 bones make 513. Nothing uses these bones, so the limit
             // applies before unused xforms are dropped.
             for (int i = 0; i < 512; ++i)
                 rig.xform("bone");
         },
         "horse: Too many xforms. max: 512, got: 513."},
        // Kept xform indices are bytes: 256 would alias index 0 and the free mark.
        {"256 kept transforms",
         [](RigBuilder& rig, std::vector<eString>&) {
             // The '+' keeps the bones without meshes, and the pivot brings 255 to 256.
             for (int i = 0; i < 255; ++i)
                 rig.xform("+bone");
         },
         "horse: Too many kept xforms. max: 255, got: 256."},
        {"a node reference matching nothing",
         [](RigBuilder& rig, std::vector<eString>& refs) {
             rig.mesh("body");
             // Body matches and saddle does not: one unmatched name in an entry is enough to fail,
             // and the message gives that name only.
             refs = {eString("body, saddle")};
         },
         "Mesh 'saddle' not found in model 'horse'."},
    };
    for (const Case& c : cases) {
        RigBuilder rig;
        std::vector<eString> refs;
        c.build(rig, refs);
        eRef<eModel> model(new eModel);
        EXPECT_EQ(fatalMessage([&] { model->loadFromRoot(eString("horse"), rig.root(), refs); }), c.message)
            << c.what;
    }
}

TEST_F(ModelLoad, AbsentXformIsFatalAfterTheDump) {
    RigBuilder rig;
    rig.mesh("body", rig.xform("spine"));
    eRef<eModel> model = digest(rig);
    // The dump goes to standard error before the fatal message, so the capture has to start ahead
    // of the call. In it, children are indented by two blanks per level.
    testing::internal::CaptureStderr();
    std::string message = fatalMessage([&] { model->getXformIndex(eString("tail")); });
    std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "no 'tail' xform in model 'horse'.");
    EXPECT_NE(dump.find("model 'horse': 2 xforms\n\nxref-pivot\n  spine\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("model 'horse': 1 meshes\n\nbody\n"), std::string::npos) << dump;
}

// getVirtualSlot only looks: it returns the slot that already holds the xform index, or else the
// first free one, and the caller writes the index. Asking for xform 3 before and after that write
// gives 0 both times, while xform 4 moves on to slot 1.
TEST_F(ModelLoad, VirtualSlotsReuseTheXformsSlotAndRunOut) {
    RigBuilder rig;
    rig.mesh("body");
    eRef<eModel> model = digest(rig);
    EXPECT_EQ(model->getVirtualSlot(eString("x"), 3), 0);
    model->virtualSlots[0] = 3;
    EXPECT_EQ(model->getVirtualSlot(eString("x"), 3), 0);
    EXPECT_EQ(model->getVirtualSlot(eString("y"), 4), 1);
    // Fills the 20 slots with 10 to 29, so there is neither a free slot nor one that holds xform
    // 4.
    for (int slot = 0; slot < eModel::VIRTUAL_SLOTS; ++slot)
        model->virtualSlots[slot] = std::uint8_t(slot + 10);
    EXPECT_EQ(fatalMessage([&] { model->getVirtualSlot(eString("y"), 4); }),
              "horse/y: Too many virtual xforms. (max 20)");
}

TEST_F(ModelLoad, LightSetupDirectionsStayUnnormalised) {
    RigBuilder rig;
    rig.mesh("body");
    eRef<eModel> model = digest(rig);
    // No part of a unit vector could be -94, so code that uses these directions must not expect
    // length 1. The diffuse value of 1.5 is likewise not cut to 1.
    EXPECT_FLOAT_EQ(model->lights.direction[0].y, -94.0004f);
    EXPECT_FLOAT_EQ(model->lights.diffuse[2].x, 1.5f);
}

// The archive's emitter leaves the tree before the transforms are collected, so even a '+' name
// does not make it an xform; a model without one gets an omni emitter.
TEST_F(ModelLoad, TheFirstEmitterBecomesTheModelsOrAnOmniOneIsMade) {
    RigBuilder rig;
    eTransform* hips = rig.xform("hips");
    rig.mesh("body");
    auto* hooves = new eSndEmiterAmb;
    hooves->setName(eString("+hooves"));
    hips->attachChild(hooves);
    eRef<eModel> model = digest(rig);
    EXPECT_EQ(model->soundEmitter.get(), hooves);
    EXPECT_EQ(hooves->getParent(), nullptr);
    EXPECT_FALSE(hooves->ownPosition()) << "its sounds follow the instance that plays them";
    // Hips is dropped as well: once the emitter has been taken out, nothing below hips needs it.
    EXPECT_EQ(strings(model->xformNames), (std::vector<std::string>{"xref-pivot"}));

    RigBuilder silent;
    silent.mesh("body");
    eRef<eModel> made = digest(silent);
    auto* omni = dynamic_cast<eSndEmiterOmni*>(made->soundEmitter.get());
    ASSERT_NE(omni, nullptr);
    // The rig gives no ranges, so these are the values the loader sets on an emitter it makes
    // itself.
    EXPECT_EQ(omni->innerRange(), 500.0f);
    EXPECT_EQ(omni->outerRange(), 2000.0f);
}

} // namespace

#if defined(SAMPLE_MEDIA_FOLDER)
#include "testing/media_folder.h"

namespace {

TEST_F(ModelLoad, SamplePonyKeepsItsBonesAndDropsTheEmptyTail) {
    ScopedCommonPaths media(SAMPLE_MEDIA_FOLDER, SAMPLE_MEDIA_FOLDER);
    eRef<eModel> model(new eModel);
    model->load(eString("pony"), {});
    EXPECT_EQ(strings(model->xformNames),
              (std::vector<std::string>{"xref-pivot", "body", "neck", "head", "muzzle_high / detailed",
                                        "muzzle_low / coarse", "leg_fl", "leg_fr", "leg_bl", "leg_br",
                                        "+saddle_mount"}));
    ASSERT_EQ(model->meshCount(), 8 * 6);
    int high = model->getXformIndex(eString("muzzle_high / detailed"));
    int low = model->getXformIndex(eString("muzzle_low / coarse"));
    int counts[3] = {};
    for (const eModelMesh& mesh : model->meshes) {
        // The detail words are in the xform names here, and the meshes on those xforms take the
        // matching bit. With 6 meshes on each muzzle, the other 48 - 12 = 36 must have 0x0001.
        std::uint16_t expected = mesh.xform == high ? 0x4000 : mesh.xform == low ? 0x2000 : 0x0001;
        EXPECT_EQ(mesh.lodMask, expected) << "mesh on xform " << int(mesh.xform);
        ++counts[mesh.xform == high ? 0 : mesh.xform == low ? 1 : 2];
    }
    EXPECT_EQ(counts[0], 6);
    EXPECT_EQ(counts[1], 6);
}

} // namespace
#endif
