// The customisation banks' models of the built media, read with the program's classes: each bank's
// meshes are skinned meshes of its model, the parts that want a camera find theirs, and the bone
// scales a record gives reach the bones the skins hang on.
#include "app/tests/built_media_test.h"
#include "customisation/customisation_controller.h"
#include "customisation/customization_items.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class CustomMedia : public BuiltMediaTest {
protected:
    static eRef<eCustomizationBank> bank(const std::string& asset) {
        const std::string path =
            (std::filesystem::path(QUILL_BUILD_MEDIA) / "characters" / asset / "_customization/bank.car")
                .string();
        eObject* loaded = loadObjectFromArchive(path.c_str(), 139, 177);
        EXPECT_TRUE(loaded && loaded->isKindOf(&eCustomizationBank::typeInfo)) << path;
        return eRef<eCustomizationBank>(loaded && loaded->isKindOf(&eCustomizationBank::typeInfo)
                                            ? static_cast<eCustomizationBank*>(loaded)
                                            : nullptr);
    }
};

// Whether node lies below ancestor.
bool below(const eNode* node, const eNode* ancestor) {
    for (const eNode* at = node ? node->getParent() : nullptr; at; at = at->getParent())
        if (at == ancestor)
            return true;
    return false;
}

TEST_F(CustomMedia, EveryBankMeshIsASkinOfItsModelAndTheScalesReachItsBones) {
    for (const char* asset : {"Girl_avatar", "Boy_avatar", "Dovid"}) {
        SCOPED_TRACE(asset);
        eRef<eCustomizationBank> items = bank(asset);
        eRef<eGroup> model = load(("characters/" + std::string(asset) + "/_build/_output.ar").c_str());
        ASSERT_TRUE(items && model);

        std::vector<eTriMesh*> skins;
        for (const auto& part : items->_parts) {
            SCOPED_TRACE(part->_name.c_str());
            if (part->_requireCamera) {
                EXPECT_NE(findNodeByNameAndType(model, eString("C_") + part->_name, &eCamera::typeInfo),
                          nullptr);
            }
            for (const auto& group : part->_groups)
                for (const auto& mesh : group->_meshes) {
                    eNode* node = findNode(model, mesh->_name);
                    ASSERT_TRUE(node && node->isKindOf(&eTriMesh::typeInfo)) << mesh->_name.c_str();
                    auto* triMesh = static_cast<eTriMesh*>(node);
                    ASSERT_TRUE(triMesh->getModifier() &&
                                triMesh->getModifier()->isKindOf(&ePhyTriMesh::typeInfo))
                        << mesh->_name.c_str() << " is not skinned";
                    skins.push_back(triMesh);
                }
        }
        ASSERT_FALSE(skins.empty());

        // A record's 120/90 finds all three bones (a missing one is only a warning).
        eCustomisationController controller;
        std::string out = stdoutOf([&] { controller.applyBoneScales(model, 120, 90); });
        EXPECT_EQ(out, "");
        eNode* body = findNode(model, eString("#E_B_pelvis.scale"));
        eNode* head = findNode(model, eString("#E_B_head.scale"));
        ASSERT_TRUE(body && head && findNode(model, eString("#xform of E_ctrl_supermover.scale")));
        // Every skin hangs on a bone the body's scale moves.
        for (eTriMesh* skin : skins) {
            SCOPED_TRACE(skin->getName().c_str());
            bool scaled = false;
            for (const ePhyBone& bone : static_cast<ePhyTriMesh*>(skin->getModifier())->getBones())
                scaled = scaled || below(bone.node.get(), body);
            EXPECT_TRUE(scaled);
        }
    }
}

} // namespace
