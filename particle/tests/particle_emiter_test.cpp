// The emitter's asset loader and UI link: an emitter archive of each shape loads through the
// resource cache, a second holder gets a copy of its own, another class is an error naming the
// file, and the UI's particle operations reach the emitter through the installed link.
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "particle/particle_classes.h"
#include "particle/particle_emiter.h"
#include "particle/particle_set.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "ui/ui_classes.h"
#include "ui/ui_particles.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Saves emitters to archives, loads them back by name and compares what each holder receives, then
// drives one emitter from UI nodes without an archive. The loads go through the global resource
// cache, which is emptied around each test so that every file is read afresh. The UI test instead
// depends on a global link, which it installs first and takes out at its end.
class ParticleAsset : public FatalReportTest {
protected:
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
    }
    void SetUp() override { theFactory.clear(); }
    void TearDown() override { theFactory.clear(); }

    // Writes root as the archive name inside the media folder.
    void write(const char* name, eObject* root) {
        media.put(name, std::string());
        // ASSERT_TRUE leaves by a plain return, so this helper has to return void; a failure is
        // recorded, but the calling test goes on.
        ASSERT_TRUE(saveObjectToArchive(media.pathOf(name).c_str(), root, 177, false));
    }

    MediaFolder media;
};

TEST_F(ParticleAsset, EveryShapeLoadsFromItsArchiveAndASecondHolderGetsACopy) {
    // Held as base references so that one loop serves all four shapes; from here on only the type
    // info tells them apart.
    eRef<eParticleEmiter> shapes[] = {
        eRef<eParticleEmiter>(new ePointEmiter), eRef<eParticleEmiter>(new eLineEmiter),
        eRef<eParticleEmiter>(new ePlaneEmiter), eRef<eParticleEmiter>(new eSphereEmiter)};
    for (eRef<eParticleEmiter>& shape : shapes) {
        SCOPED_TRACE(shape->getTypeInfo()->name());
        shape->setName(eString("sparkle"));
        // The child is there so that childCount after loading shows that the subtree was read
        // along with the emitter.
        shape->attachChild(new eGroup(eString("set")));
        // Naming the file after the class gives each shape a cache entry of its own, so no round
        // can be handed the previous shape.
        const std::string name = std::string("particle/") + shape->getTypeInfo()->name() + ".ar";
        write(name.c_str(), shape.get());

        eRef<eRefCounter> first = loadParticleAsset(eString(name.c_str()), nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->getTypeInfo(), shape->getTypeInfo());
        // The cast checks nothing at run time; it relies on the type comparison above, which ends
        // the test on a mismatch.
        auto* emitter = static_cast<eParticleEmiter*>(first.get());
        EXPECT_STREQ(emitter->getName().c_str(), "sparkle");
        EXPECT_EQ(emitter->childCount(), 1);
        EXPECT_STREQ(emitter->assetName.c_str(), name.c_str());

        // The first emitter is still held here, which makes this a second holder of the same file.
        eRef<eRefCounter> second = loadParticleAsset(eString(name.c_str()), nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second.get(), first.get()) << "each holder drives an emitter of its own";
        EXPECT_EQ(second->getTypeInfo(), shape->getTypeInfo());
        // The colour is set on the copy and read on the first emitter: if the two shared their
        // curves, the flag would show up in both.
        static_cast<eParticleEmiter*>(second.get())->setColorOverride(true, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(emitter->curves.fixedColorOn, 0);
    }
}

TEST_F(ParticleAsset, AnotherClassIsAnErrorNamingTheFile) {
    eRef<eGroup> plain(new eGroup(eString("plain")));
    write("particle/plain.ar", plain.get());
    eRef<eRefCounter> loaded;
    std::string out;
    // The message is looked for in the stderr text, while the outer capture only takes in what
    // goes to stdout. Both results are declared outside because the lambdas fill them by
    // reference.
    stdoutOf(
        [&] { out = stderrOf([&] { loaded = loadParticleAsset(eString("particle/plain.ar"), nullptr); }); });
    EXPECT_EQ(loaded, nullptr);
    EXPECT_NE(out.find("particle/plain.ar is not a ParticleAsset (got eGroup'),"), std::string::npos) << out;
    // A missing file is the file layer's error, as for every archive.
    EXPECT_THROW(loadParticleAsset(eString("particle/none.ar"), nullptr), eFileNotFoundException);
}

TEST_F(ParticleAsset, TheUIDrivesTheEmitterThroughTheLink) {
    installParticleLinks();
    eRef<ePointEmiter> emitter(new ePointEmiter);
    auto* set = new eParticleSet;
    emitter->attachChild(set);
    // Stopped beforehand, so that finding it running later can only be the work of the start
    // action.
    emitter->setStopped(true);
    eRef<eUIParticleEmiter> node(new eUIParticleEmiter);
    node->_particleAsset = emitter.get();
    ASSERT_EQ(node->system(), static_cast<eIUIParticleSystem*>(emitter.get()));
    eRef<eUIParticleStartAction> start(new eUIParticleStartAction);
    start->_node = node.get();
    start->rewind();
    start->advance(1.0f);
    // A negative step takes the action back over its start and runs the counter-action. That ends
    // emission in the set but leaves the emitter itself running, so particles already born can
    // finish.
    start->advance(-1.0f);
    EXPECT_FALSE(emitter->isStopped()) << "the start restarts and plays";
    EXPECT_EQ(set->emissionStopped, 1) << "the counter-action lets the particles die out";
    node->_scale = ePoint2(3.0f, 4.0f);
    node->_maxSpace = ePoint2(10.0f, 10.0f);
    node->update(2.0f);
    node->draw(nullptr, eUIRect{0.0f, 0.0f, 640.0f, 448.0f}, 0.5f);
    // The scale is the length of the vector: sqrt(3 * 3 + 4 * 4) = 5, where the larger side would
    // give 4 and the mean 3.5.
    EXPECT_FLOAT_EQ(emitter->worldScale, 5.0f);
    EXPECT_FLOAT_EQ(emitter->lastTime, 2.0f) << "a looping effect advances as the UI draws it";
    EXPECT_FLOAT_EQ(emitter->curves.state.alpha, 0.5f) << "faded by the node's opacity";
    node->setColor(0.25f, 0.5f, 1.0f);
    EXPECT_EQ(emitter->curves.fixedColorOn, 1);
    EXPECT_EQ(emitter->curves.fixedColor, ePoint3(0.25f, 0.5f, 1.0f));
    // The link is global, so it is removed before another test can reach it.
    setUIParticleLink(nullptr);
}

} // namespace
