// Skins: which textures are skin textures and what they are called in each skin, which meshes get
// records and when they share them, switching skins (also by a player's actor name), the number
// of skins and what is fatal.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/framework/multiplayer/mp_game.h"
#include "lang/msg.h"
#include "particle/skin_manager.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small materials from named bitmaps, hangs meshes with them on an actor and checks how a
// skin manager turns them into one set of materials per skin. A test sets numSkins first and then
// calls begin, which fills the records that changeMaterials and the messages work from. Skin
// indices count from 0, while the numbers in texture names count from 1. Players are kept in a
// global game object, so the fixture clears them after each test.
eRef<eTexture> layerNamed(const char* bitmapName) {
    eRef<eBitmap> bitmap(new eBitmap());
    bitmap->setName(bitmapName);
    return eRef<eTexture>(new eTexture(bitmap.get()));
}

// Layers keep the order of the list, so layerName can address them by index later.
eRef<eMaterial> materialWith(std::initializer_list<const char*> bitmaps) {
    eRef<eMaterial> material(new eMaterial());
    for (const char* name : bitmaps)
        material->layers.push(layerNamed(name));
    return material;
}

std::string layerName(eMaterial* material, int layer) {
    return material->layers[layer]->bitmap->getName().c_str();
}

// The actor and the manager are made anew for each test, but begin is left to the test, since it
// reads numSkins and the actor's meshes and name.
class SkinManager : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void TearDown() override {
        theMPGame.clearPlayers();
        FatalReportTest::TearDown();
    }

    // The returned pointer is not owning: the actor holds the mesh as its child, so it stays valid
    // as long as the actor does.
    eTriMesh* addMesh(const char* name, eMaterial* material) {
        auto* mesh = new eTriMesh();
        mesh->setName(name);
        mesh->setMaterial(material);
        actor->attachChild(mesh);
        return mesh;
    }

    eRef<Actor> actor{new Actor};
    eRef<eSkinManager> skins{new eSkinManager};
};

TEST_F(SkinManager, SkinTexturesAndTheirNamesInEachSkin) {
    // A null renamed marks a row whose texture is no skin; its skin index is then not used.
    struct Case {
        const char* textureName;
        const char* bitmap;
        bool isSkin;
        int skin;
        const char* renamed;
    };
    // With a texture name the number goes before the extension: index 3 turns horse.tga into
    // horse4.tga. Otherwise a directory called skin, with or without a number and in either case,
    // is replaced whole, so SKIN7 with index 0 becomes skin1. The directory "skins" and the file
    // "skin.tga" do not match.
    const Case cases[] = {
        {"horse.tga", "media\\horse.tga", true, 3, "media\\horse4.tga"},
        {"horse.tga", "media\\pony.tga", false, 0, nullptr},
        {"", "tex\\skin\\coat.tga", true, 1, "tex\\skin2\\coat.tga"},
        {"", "a\\skin1\\b.tga", true, 2, "a\\skin3\\b.tga"},
        {"", "A\\SKIN7\\B.TGA", true, 0, "A\\skin1\\B.TGA"},
        {"", "tex\\skins\\coat.tga", false, 0, nullptr},
        {"", "tex\\skin.tga", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        skins->textureName = c.textureName;
        eRef<eTexture> layer = layerNamed(c.bitmap);
        EXPECT_EQ(skins->isSkinTexture(layer.get()), c.isSkin) << c.bitmap;
        if (c.renamed) {
            EXPECT_STREQ(skins->skinTextureName(eString(c.bitmap), c.skin).c_str(), c.renamed) << c.bitmap;
        }
    }
    // The bitmap matches the texture name but has no extension to put the number in front of,
    // which is fatal.
    skins->textureName = "horse";
    const std::string message = fatalMessage([&] { skins->skinTextureName(eString("media\\horse"), 0); });
    EXPECT_NE(message.find("<media\\horse> is invalid bitmap name."), std::string::npos) << message;
}

// Three skins give three copies of the coat, whose first layer runs from skin1 to skin3 while the
// detail layer keeps its name. The saddle has no skin layer and so gets no record.
TEST_F(SkinManager, EachSkinReplacesOnlyTheSkinLayers) {
    eRef<eMaterial> coat = materialWith({"tex\\skin\\coat.tga", "tex\\detail.tga"});
    eTriMesh* body = addMesh("body", coat.get());
    addMesh("saddle", materialWith({"tex\\saddle.tga"}).get());
    skins->numSkins = 3;
    skins->begin(actor.get(), nullptr);
    ASSERT_EQ(skins->records.size(), 1u) << "only the mesh with a skin texture";
    const auto& record = skins->records[0];
    EXPECT_EQ(record.mesh, body);
    // Slots past numSkins stay null; index 3 is the first of them here.
    EXPECT_EQ(record.materials[3], nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(record.materials[i]);
        EXPECT_NE(record.materials[i].get(), coat.get()) << "every skin is a copy";
        EXPECT_EQ(layerName(record.materials[i].get(), 0),
                  "tex\\skin" + std::to_string(i + 1) + "\\coat.tga");
        EXPECT_EQ(layerName(record.materials[i].get(), 1), "tex\\detail.tga");
    }
    // The source may be worn by other meshes too, so renaming must happen in the copies alone.
    EXPECT_EQ(layerName(coat.get(), 0), "tex\\skin\\coat.tga") << "the source is untouched";

    skins->changeMaterials(2);
    EXPECT_EQ(body->getMaterial(), record.materials[2].get());
    // The message carries the same zero-based index as changeMaterials, so 1 selects the second
    // skin.
    eIntMsg setModel("setModel", 1);
    EXPECT_EQ(eSkinManager::meta(skins.get(), &setModel), -1);
    EXPECT_EQ(body->getMaterial(), record.materials[1].get());

    // Outside the skins: refused with a warning, the skin kept.
    for (int outside : {-1, 3}) {
        // Both streams are captured just to keep the expected warning out of the test's output.
        // Index 3 equals numSkins and is the first one too high.
        stderrOf([&] { stdoutOf([&] { skins->changeMaterials(outside); }); });
        EXPECT_EQ(body->getMaterial(), record.materials[1].get()) << outside;
    }
}

// Sharing goes by the material a mesh wears when it is visited. Both first meshes wear the plain
// source, which is not a skin copy, so they get separate records.
TEST_F(SkinManager, OnlyAMeshOnASkinCopyOfAnotherSharesItsRecord) {
    eRef<eMaterial> coat = materialWith({"tex\\skin\\coat.tga"});
    addMesh("left", coat.get());
    addMesh("right", coat.get());
    skins->numSkins = 2;
    skins->begin(actor.get(), nullptr);
    ASSERT_EQ(skins->records.size(), 2u);
    EXPECT_NE(skins->records[0].materials[1].get(), skins->records[1].materials[1].get())
        << "two meshes on the source material get copies of their own";

    // A mesh already wearing a record's skin 0 shares that record.
    eRef<eSkinManager> second(new eSkinManager);
    // This manager skips begin and visits its meshes one at a time, so numSkins has to be set
    // before the first visit.
    second->numSkins = 2;
    second->visit(addMesh("a", coat.get()));
    // The first record's skin 0 is put on mesh b before the visit, so the new record takes over
    // that record's materials instead of copying again.
    second->visit(addMesh("b", second->records[0].materials[0].get()));
    ASSERT_EQ(second->records.size(), 2u);
    EXPECT_EQ(second->records[1].materials[1].get(), second->records[0].materials[1].get());
}

TEST_F(SkinManager, TheNumberOfSkins) {
    addMesh("body", materialWith({"tex\\skin\\coat.tga"}).get());
    skins->numSkins = 1;
    skins->begin(actor.get(), nullptr);
    EXPECT_EQ(skins->records.size(), 0u) << "one skin: nothing to prepare";
    // With no records there is nothing to switch, and the call must simply return.
    skins->changeMaterials(0);

    // Eight is the highest count accepted, so 9 is the first to fail.
    skins->numSkins = 9;
    std::string message = fatalMessage([&] { skins->begin(actor.get(), nullptr); });
    EXPECT_NE(message.find("Too many skins - 9 (max 8)."), std::string::npos) << message;

    // An actor without meshes yields no skin texture at all, which is fatal once more than one
    // skin is asked for.
    eRef<Actor> bare(new Actor);
    skins->numSkins = 2;
    message = fatalMessage([&] { stderrOf([&] { skins->begin(bare.get(), nullptr); }); });
    EXPECT_NE(message.find("skin texture not found. see 'actor dump' in log for details."), std::string::npos)
        << message;
}

TEST_F(SkinManager, ASecondPlayersActorStartsWithTheSecondSkin) {
    eTriMesh* body = addMesh("body", materialWith({"tex\\skin\\coat.tga"}).get());
    theMPGame.addPlayer(nullptr, nullptr);
    theMPGame.addPlayer(nullptr, nullptr);
    // The number after the dash counts players from 1, so "-2" picks skin index 1. The name and
    // the players must be in place before begin, which chooses the first skin.
    actor->setName("$hero-2");
    skins->numSkins = 2;
    skins->begin(actor.get(), nullptr);
    EXPECT_EQ(body->getMaterial(), skins->records[0].materials[1].get());
}

TEST_F(SkinManager, TheTraverseMessageVisitsEveryMeshInEverySkin) {
    eTriMesh* body = addMesh("body", materialWith({"tex\\skin\\coat.tga"}).get());
    skins->numSkins = 2;
    skins->begin(actor.get(), nullptr);
    eMaterial* worn = body->getMaterial();

    // Notes the material at the moment of each visit, because the mesh is the same one both times
    // and only what it wears changes.
    struct Collect : eTraverseAction2 {
        int visit(eNode* node) override {
            // The cast holds because the single node visited here is a triangle mesh.
            seen.push_back(static_cast<eTriMesh*>(node)->getMaterial());
            return 0;
        }
        std::vector<eMaterial*> seen;
    } collect;
    eSkinManager::meta(skins.get(), &collect.message);
    // One mesh and two skins make two visits, in skin order.
    EXPECT_EQ(collect.seen, (std::vector<eMaterial*>{skins->records[0].materials[0].get(),
                                                     skins->records[0].materials[1].get()}));
    EXPECT_EQ(body->getMaterial(), worn) << "the material worn is put back";
}

} // namespace
