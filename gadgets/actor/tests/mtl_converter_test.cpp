/*
 * Checks how eMtlConverter::begin treats the meshes of the current scene: the type name chooses a
 * surface kind, and meshes whose material has that kind get a new bitmap and lose their
 * hidden-by-material flag. The fixture builds a scene with one level node to hang meshes on, and
 * the tests read the result from the meshes and from the captured output. The current scene has to
 * be set before begin runs.
 */
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/mtl_converter.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A scene of meshes, each with its own surface kind: the marked ones get the checkerboard; those
// without a collision box are hidden as well.
class MtlConverter : public FatalReportTest {
protected:
    void SetUp() override { startScene(); }
    void TearDown() override { eScene::setCurrent(nullptr); }

    void startScene() {
        scene = new eScene;
        eScene::setCurrent(scene);
        level = new eTransform(eString("level"), scene);
        // The actor is not attached to the scene, so the meshes do not hang below the node that
        // begin receives.
        actor = new Actor;
    }

    // A mesh with a collision box, marked hidden by its material.
    eTriMesh* mesh(const char* name, std::uint32_t kind) {
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        auto* made = new eTriMesh(eString(name), level, material, -1, -1, -1, 1, 1, 1);
        // Set beforehand so that a test can see begin clear it.
        made->setFlags(eTriMesh::HIDDEN_BY_MATERIAL, true);
        made->setVisible(true);
        return made;
    }
    // Recognises the checkerboard by its width of 64. The checks run from left to right, so a
    // material without layers or bitmap yields false instead of a null access.
    static bool checkered(eTriMesh* mesh) {
        eMaterial* material = mesh->getMaterial();
        return material->layers.count() > 0 && material->layers[0] && material->layers[0]->bitmap &&
               material->layers[0]->bitmap->getWidth() == 64;
    }

    eRef<eScene> scene;
    eTransform* level = nullptr;
    eRef<Actor> actor;
};

TEST_F(MtlConverter, MarksOnlyTheNamedKind) {
    struct Case {
        const char* type;
        bool warns;
        bool earwalkMarked;
        bool iceMarked;
    };
    // An empty type marks kind 0x3, and so does an unknown name, which differs only by its
    // warning. "ICE" marks kind 0x1 and leaves 0x3 alone.
    const Case cases[] = {
        {"", false, true, false},
        {"ICE", false, false, true},
        {"NO_SUCH_SURFACE", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh scene per case, since meshes converted by the case before would otherwise be
        // gone through again.
        startScene();
        eTriMesh* earwalk = mesh("earwalk", 0x3);
        eTriMesh* ice = mesh("ice", 0x1);
        eTriMesh* plain = mesh("plain", 0x0);
        eRef<eMtlConverter> converter(new eMtlConverter);
        converter->type = eString(c.type);
        std::string out;
        // The captures are nested so that a single begin fills both out and err.
        const std::string err = stderrOf([&] { out = stdoutOf([&] { converter->begin(actor, nullptr); }); });
        EXPECT_EQ(err.find("unknown surface") != std::string::npos, c.warns) << err;
        EXPECT_EQ(checkered(earwalk), c.earwalkMarked);
        EXPECT_EQ(checkered(ice), c.iceMarked);
        EXPECT_FALSE(checkered(plain));
        // Every kind but 0 is compared in the log.
        EXPECT_NE(out.find("my: 3 vs st: "), std::string::npos) << out;
        EXPECT_NE(out.find("my: 1 vs st: "), std::string::npos) << out;
        EXPECT_EQ(out.find("my: 0 "), std::string::npos) << out;
        EXPECT_EQ(out.find("node: ") != std::string::npos, c.earwalkMarked || c.iceMarked) << out;
        converter->end(actor, nullptr);
    }
}

TEST_F(MtlConverter, AMarkedMeshWithoutCollisionBoxIsHidden) {
    eTriMesh* boxed = mesh("boxed", 0x3);
    // The default constructor takes no bounds, unlike the one used in mesh(), which is how this
    // mesh comes to have no collision box; name, parent and material are therefore set by hand.
    eTriMesh* loose = new eTriMesh();
    loose->setName(eString("loose"));
    level->attachChild(loose);
    eRef<eMaterial> material(new eMaterial());
    material->surface.kind = 0x3;
    loose->setMaterial(material);
    loose->setFlags(eTriMesh::HIDDEN_BY_MATERIAL, true);
    loose->setVisible(true);
    eRef<eMtlConverter> converter(new eMtlConverter);
    stdoutOf([&] { converter->begin(actor, nullptr); });
    // Both meshes are marked and lose the flag; the difference shows only in VISIBLE below, which
    // was on for both before begin.
    for (eTriMesh* m : {boxed, loose})
        EXPECT_FALSE(m->hasFlags(eTriMesh::HIDDEN_BY_MATERIAL)) << m->getName().c_str();
    EXPECT_TRUE(boxed->hasFlags(eNode::VISIBLE));
    EXPECT_FALSE(loose->hasFlags(eNode::VISIBLE));
    converter->end(actor, nullptr);
}

} // namespace
