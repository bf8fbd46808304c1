// The UI's start-up: the UI singletons join the static pool once, in their order around the hall
// of fame, and afterwards object files name UI assets and particle assets by file name.
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "particle/particle_classes.h"
#include "particle/particle_emiter.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/static_pool.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/media_folder.h"
#include "ui/map_manager.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_drawer.h"
#include "ui/ui_effect.h"
#include "ui/ui_manager.h"
#include "ui/ui_module.h"
#include "ui/ui_particles.h"
#include "xml/asset_type_registry.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands for the hall of fame, which the game rules add.
Gadget* theHallOfFame = nullptr;

// Called back from initUIModule(), which is what places this gadget between the UI's own;
// theHallOfFame must be set by then.
void addHallOfFame() {
    theStaticPool.addGadget(theHallOfFame);
}

class UIStartUp : public ::testing::Test {
protected:
    // Runs once for the suite because the pool and the registries are global. The hook has to be
    // installed before initUIModule(); set later, the hall of fame would miss its place right
    // after the manager.
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
        // Static, so the gadget outlives the suite: the pool is global and nothing here takes the
        // gadget out again.
        static eRef<Gadget> hallOfFame(new Gadget);
        theHallOfFame = hallOfFame.get();
        installParticleLinks();
        setUIHallOfFameHook(addHallOfFame);
        initUIModule();
    }
    static void TearDownTestSuite() { setUIParticleLink(nullptr); }
    // The tests reuse file names such as ui\inner.exui in their own media folders, so an asset
    // left in the cache by one test would be handed to the next.
    void SetUp() override { theFactory.clear(); }
    void TearDown() override { theFactory.clear(); }

    MediaFolder media;
};

TEST_F(UIStartUp, RunsOnceAndAddsTheSingletonsInOrder) {
    // The suite's set-up has already started the module, so the call below is a second one and
    // both counts must stay as they are.
    const int gadgets = theStaticPool.gadgetCount();
    const int types = theAssetTypeRegistry.count();
    initUIModule();
    EXPECT_EQ(theStaticPool.gadgetCount(), gadgets);
    EXPECT_EQ(theAssetTypeRegistry.count(), types);

    const int manager = theStaticPool.indexOfGadget(&theUIManager);
    ASSERT_GE(manager, 0);
    EXPECT_EQ(theStaticPool.indexOfGadget(theHallOfFame), manager + 1);
    EXPECT_EQ(theStaticPool.indexOfGadget(&theUIDrawer), manager + 2);
    EXPECT_EQ(theStaticPool.indexOfGadget(&theMapManager), manager + 3);

    const eAssetType* ui = theAssetTypeRegistry.findType(&eUIAsset::typeInfo);
    ASSERT_NE(ui, nullptr);
    EXPECT_STREQ(ui->description.c_str(), "Interface Desiger File");
    EXPECT_STREQ(ui->filePattern.c_str(), "*.exui");
    // Asked for a derived emitter, the registry answers with the entry of its base class, so one
    // entry serves the emitter types below it.
    const eAssetType* particles = theAssetTypeRegistry.findType(&ePointEmiter::typeInfo);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->typeInfo, &eParticleEmiter::typeInfo);
    EXPECT_STREQ(particles->description.c_str(), "Particle Asset File");
    EXPECT_STREQ(particles->filePattern.c_str(), "*.ar");
}

// Values go into the XML unescaped, so quotes, ampersands and angle brackets must be kept out of
// them.
std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

// One image and one effect that blends it from 0 to 1. The effect names its node by a path from
// the file's root object, so a second screen has to resolve it to its own image.
const std::string INNER = "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
                          "<item value=\"eUIImage\">" +
                          prop("_name", "string", "inner") +
                          "</item></property><property name=\"_effects\" type=\"objectRef[]\">"
                          "<item value=\"eUIBlendEffect\">" +
                          prop("_name", "string", "fade") + prop("_node", "weakPtr", "$._nodes[0]") +
                          prop("_start", "float", "0") + prop("_end", "float", "1") +
                          "</item></property></object>";

const std::string OUTER =
    "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
    "<item value=\"eUIXrefNode\">" +
    prop("_name", "string", "embedded") + prop("_asset", "objectRef", "ui\\inner.exui") +
    "</item><item value=\"eUIParticleEmiter\">" + prop("_name", "string", "sparkle") +
    prop("_particleAsset", "objectRef", "particle\\spark.ar") + "</item></property></object>";

TEST_F(UIStartUp, ObjectFilesNameUIAndParticleAssetsByFile) {
    media.put("ui/inner.exui", INNER);
    media.put("ui/outer.exui", OUTER);
    eRef<eSphereEmiter> spark(new eSphereEmiter);
    media.put("particle/spark.ar", std::string());
    ASSERT_TRUE(saveObjectToArchive(media.pathOf("particle/spark.ar").c_str(), spark.get(), 177, false));

    // Only the outer file is asked for here; the inner asset and the emitter must be loaded
    // through the references inside it.
    eRef<eUIAsset> outer = loadUIAsset("ui\\outer.exui");
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->rootCount(), 2);
    // The casts on root 0 and root 1 rely on the order of the items in OUTER: the embedded asset
    // first, the emitter second.
    auto* xref = static_cast<eUIXrefNode*>(outer->root(0));
    ASSERT_NE(xref->_asset, nullptr);
    ASSERT_TRUE(xref->_asset->isKindOf(&eUIAsset::typeInfo));
    auto* inner = static_cast<eUIAsset*>(xref->_asset.get());
    EXPECT_STREQ(inner->fileName().c_str(), "ui\\inner.exui");
    EXPECT_STREQ(inner->root(0)->_name.c_str(), "inner");
    auto* sparkle = static_cast<eUIParticleEmiter*>(outer->root(1));
    ASSERT_NE(sparkle->_particleAsset, nullptr);
    // The reference is declared for a particle asset in general, yet the object keeps the concrete
    // class it was saved with.
    EXPECT_EQ(sparkle->_particleAsset->getTypeInfo(), &eSphereEmiter::typeInfo);
    EXPECT_NE(sparkle->system(), nullptr);
}

TEST_F(UIStartUp, ScreensOfOneAssetShareItsReadingButNotTheirEffects) {
    media.put("ui/inner.exui", INNER);
    eRef<eUIAsset> first = loadUIAsset("ui\\inner.exui");
    // Read once: a changed file does not reach the second screen.
    media.put("ui/inner.exui", std::string("not xml"));
    // The first asset is still held, so this call has to supply another object, and the broken
    // text now in the file means it cannot come from a new read.
    eRef<eUIAsset> second = loadUIAsset("ui\\inner.exui");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first.get(), second.get());
    EXPECT_STREQ(second->fileName().c_str(), "ui\\inner.exui");
    ASSERT_EQ(second->rootCount(), 1);

    first->playEffect(eString("fade"), true, true);
    // The blend runs from 0 to 1 over 30 units of update time: 15 gives 15 / 30 = 0.5, and the 3
    // passed to the second screen later gives 0.1.
    first->update(15.0f);
    EXPECT_TRUE(first->isPlayingEffect(eString("fade")));
    EXPECT_FALSE(second->isPlayingEffect(eString("fade")));
    EXPECT_FLOAT_EQ(first->root(0)->getBlend(), 0.5f);
    // A node's blend is 1 until an effect drives it; 0.5 here would mean that the two screens
    // share a node.
    EXPECT_FLOAT_EQ(second->root(0)->getBlend(), 1.0f);
    // The second's effect drives the second's node.
    second->playEffect(eString("fade"), true, true);
    second->update(3.0f);
    EXPECT_FLOAT_EQ(second->root(0)->getBlend(), 0.1f);
    EXPECT_FLOAT_EQ(first->root(0)->getBlend(), 0.5f);

    // Given back and asked for again, the cached asset comes restarted.
    eUIAsset* cached = first.get();
    // Drops the test's reference to the first screen. The raw pointer is kept just to compare
    // addresses.
    first = nullptr;
    eRef<eUIAsset> third = loadUIAsset("ui\\inner.exui");
    EXPECT_EQ(third.get(), cached);
    EXPECT_FALSE(third->isPlayingEffect(eString("fade")));
    // The asset was given back in mid-fade at 0.5, so a blend of 1 shows that its nodes were reset
    // along with its effects.
    EXPECT_FLOAT_EQ(third->root(0)->getBlend(), 1.0f);
}

} // namespace
