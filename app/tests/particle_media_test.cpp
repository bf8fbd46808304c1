// The sample particle effects as the archiver built them, read with the program's classes: the
// dust loops from a point, the sparks are a one-shot burst that loads stopped with its crackle in
// a sound child, the explosion strips' end burst is added and their glow lit along the middle, the
// ring's motes start on its sphere and fly inward. And the archiver's "particles" element: one
// inside a scene is an emitter node there; bad descriptions are refused naming the file and what
// is wrong, and nothing is written.
#include "app/tests/built_media_test.h"
#include "app/tests/run_process.h"
#include "engine/scene/core/transform.h"
#include "io/image_file.h"
#include "io/resource_cache.h"
#include "particle/managed_particle_container.h"
#include "particle/particle_emiter.h"
#include "particle/particle_set.h"
#include "particle/shaft.h"
#include "particle/snow.h"
#include "sound/snd_emiter.h"
#include "testing/media_folder.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e;

// Fixture for reading built effects back through the engine's own classes. Each test first opens a
// ScopedCommonPaths on the built media, then takes an emitter from loadEffect and, where it needs
// the particles, the set inside it from onlySet. Both helpers report a problem as a non-fatal
// failure and can hand back null, so a test asserts on the result before it uses it.
class ParticleMedia : public BuiltMediaTest {
protected:
    // Makes the returned reference from the cast pointer while the loaded group still holds the
    // object, so the emitter outlives the local reference. A root that is not an emitter, or a
    // null one, casts to null: the failure names the file and the caller gets an empty reference.
    // The check is EXPECT because gtest's ASSERT macros cannot be used in a function that returns
    // a value.
    static eRef<eParticleEmiter> loadEffect(const char* relative) {
        eRef<eGroup> loaded = load(relative);
        auto* emitter = dynamic_cast<eParticleEmiter*>(loaded.get());
        EXPECT_TRUE(emitter) << relative;
        return eRef<eParticleEmiter>(emitter);
    }

    // Looks through the direct children only and passes over those of another kind, such as a
    // sound. With no set the result is null, with several it is the last one found; in both cases
    // the count check has already failed the test. The pointer does not own the set, so the
    // emitter must stay alive while it is used.
    static eParticleSet* onlySet(eParticleEmiter& emitter) {
        eParticleSet* found = nullptr;
        int sets = 0;
        for (int i = 0; i < emitter.childCount(); ++i)
            if (auto* set = dynamic_cast<eParticleSet*>(emitter.child(i))) {
                found = set;
                ++sets;
            }
        EXPECT_EQ(sets, 1);
        return found;
    }
};

TEST_F(ParticleMedia, TheDustLoopsFromAPointAndTheSparksAreAOneShotWithTheirCrackle) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eParticleEmiter> dust = loadEffect("fx/test/dust.ar");
    ASSERT_TRUE(dust);
    EXPECT_TRUE(dust->isKindOf(&ePointEmiter::typeInfo));
    EXPECT_EQ(dust->curves.looping, 1);
    // A looping effect runs as soon as it is loaded, unlike the one-shot sparks further down,
    // which wait to be started.
    EXPECT_FALSE(dust->isStopped());
    EXPECT_FLOAT_EQ(dust->getConeAngle(), 40.0f);
    eParticleSet* puffs = onlySet(*dust);
    ASSERT_TRUE(puffs);
    EXPECT_EQ(puffs->maxParticles, 60);
    EXPECT_EQ(puffs->colorCtrl->additive, 0);
    EXPECT_EQ(puffs->posCtrl->size.keyCount(), 2);

    eRef<eParticleEmiter> sparks = loadEffect("fx/test/sparks.ar");
    ASSERT_TRUE(sparks);
    EXPECT_EQ(sparks->curves.looping, 0);
    EXPECT_FLOAT_EQ(sparks->curves.duration, 30.0f);
    EXPECT_TRUE(sparks->isStopped()) << "a one-shot loads stopped";
    EXPECT_TRUE(sparks->getStartStopped());
    EXPECT_EQ(sparks->hasSoundEmitter, 1);
    EXPECT_STREQ(sparks->soundName.c_str(), "fx/spark.wav");
    // Fatal, because the lines below go through this pointer.
    ASSERT_TRUE(sparks->soundEmitter);
    EXPECT_TRUE(sparks->soundEmitter->isKindOf(&eSndEmiterOmni::typeInfo));
    // The sound hangs below the emitter itself, next to the particle set, which is why onlySet has
    // to tell the children apart by type.
    EXPECT_EQ(sparks->soundEmitter->getParent(), sparks.get());
    eParticleSet* specks = onlySet(*sparks);
    ASSERT_TRUE(specks);
    EXPECT_EQ(specks->continuous, 0);
    EXPECT_EQ(specks->wobble, 1);
    EXPECT_EQ(specks->colorCtrl->additive, 1);
}

// The explosion's electric strips: a one-shot added burst at each strip's end, and a glow that is
// bright along the strip's middle and dark at its edges, so that added over the scene only the
// middle shows.
TEST_F(ParticleMedia, TheElectricStripsHaveTheirEndBurstAndGlow) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    std::string model = eShaft::MODEL;
    // Turns doubled slashes into single ones before the path is loaded. The search starts again
    // from the front after each replacement, so longer runs shrink too: "a///b" becomes "a//b" and
    // then "a/b". Every pass shortens the string by one, so the loop ends.
    for (auto at = model.find("//"); at != std::string::npos; at = model.find("//"))
        model.replace(at, 2, "/");
    eRef<eParticleEmiter> end = loadEffect(model.c_str());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->curves.looping, 0);
    EXPECT_TRUE(end->isStopped());
    eParticleSet* specks = onlySet(*end);
    ASSERT_TRUE(specks);
    EXPECT_EQ(specks->colorCtrl->additive, 1);

    // The glow is expected under both paths, and each picture has to pass the same checks.
    for (const char* name : {"misc/shaft.bmp", "particle/textures/shaft.bmp"}) {
        SCOPED_TRACE(name);
        ImageData glow = bmpLoad((std::string(QUILL_BUILD_MEDIA) + "/" + name).c_str());
        // With four rows or more, the top, middle and bottom rows read below are three different
        // ones: a height of 4 gives rows 0, 2 and 3.
        ASSERT_GE(glow.height, 4);
        const int channels = ImageFormat::bytesPerPixel(glow.format);
        ASSERT_GE(channels, 3);
        // Reads channel c of the first pixel in row y, with the rows packed without padding. In a
        // picture 8 pixels wide with 3 channels, row 2 starts at byte 48. Only column 0 is
        // sampled, so the strip must run across the picture's width with its edges at the top and
        // bottom.
        auto pixel = [&](int y, int c) {
            return int(glow.pixels[std::size_t(y * glow.width) * channels + c]);
        };
        // Each colour channel has to pass alone, so a strongly tinted middle would fail as well as
        // a dim one.
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(pixel(glow.height / 2, c), 200) << "channel " << c;
            EXPECT_LT(pixel(0, c), 40) << "channel " << c;
            EXPECT_LT(pixel(glow.height - 1, c), 40) << "channel " << c;
        }
    }
}

TEST_F(ParticleMedia, TheRingsMotesStartOnItsSphereAndFlyInward) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eParticleEmiter> ring = loadEffect("fx/test/ring.ar");
    ASSERT_TRUE(ring);
    auto* sphere = dynamic_cast<eSphereEmiter*>(ring.get());
    ASSERT_TRUE(sphere);
    EXPECT_TRUE(sphere->getInward());
    EXPECT_FLOAT_EQ(sphere->getRadius(), 64.0f);
    ring->restoreInitialState(nullptr);
    const ePoint3 centre(100.0f, -50.0f, 20.0f);
    // The ring is moved away from the origin before its first step, so the distances below only
    // come out right if the motes start around the placed centre. This centre is about 114 units
    // from the origin, well outside the radius of 64.
    ring->setPlacement(1.0f, eQuat::identity(), centre);
    // Ten steps, at times 0 to 9, give the ring time to emit the motes examined below.
    for (int frame = 0; frame < 10; ++frame)
        ring->advance(float(frame), nullptr, 1.0f);
    eParticleSet* motes = onlySet(*ring);
    ASSERT_TRUE(motes);
    // Without enough motes the loop below would check little or nothing and still pass.
    ASSERT_GT(motes->getParticleCount(), 10);
    for (int i = 0; i < motes->getParticleCount(); ++i) {
        const eParticle& p = motes->particle(i);
        const ePoint3 out = p.start - centre;
        EXPECT_NEAR(out.length(), 64.0f, 0.01f) << i;
        // The dot product of the outward offset, 64 long, and the mote's direction. For a
        // direction of length 1, a value under -63 means a cosine below -63/64, so the mote heads
        // for the centre to within about 10 degrees.
        EXPECT_LT(out.x * p.direction.x + out.y * p.direction.y + out.z * p.direction.z, -63.0f) << i;
    }
}

// A pool of three sparks: every copy is a stopped one-shot with a crackle of its own (its sound
// child, not the loaded effect's), and a spawn sets the copy whose turn it is going.
TEST_F(ParticleMedia, APoolOfThreeSparksKeepsACrackleForEachCopy) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    // The factory is global and outlives a single test, so it is cleared before the pool is built
    // and again at the end.
    theFactory.clear();
    eRef<eGroup> place(new eGroup);
    eRef<eManagedParticleContainer> pool(new eManagedParticleContainer);
    pool->init(eString("fx/test/sparks.ar"), 3, place.get());
    // The count is checked first because the loop and the spawn checks index the emitters
    // directly.
    ASSERT_EQ(pool->count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        eParticleEmiter& copy = *pool->emitters[i];
        EXPECT_TRUE(copy.isStopped());
        ASSERT_TRUE(copy.soundEmitter);
        EXPECT_EQ(copy.soundEmitter->getParent(), &copy);
        // Compares each copy with those before it, which covers the three pairs (1,0), (2,0) and
        // (2,1).
        for (int j = 0; j < i; ++j)
            EXPECT_NE(copy.soundEmitter.get(), pool->emitters[j]->soundEmitter.get());
    }
    pool->spawn(10.0f, 20.0f, 0.0f);
    // The first spawn on a new pool starts copy 0 and leaves the other two stopped.
    EXPECT_FALSE(pool->emitters[0]->isStopped());
    EXPECT_TRUE(pool->emitters[1]->isStopped());
    EXPECT_TRUE(pool->emitters[2]->isStopped());
    // The pool is let go before the factory is cleared, while the group it was given is still
    // alive.
    pool = nullptr;
    theFactory.clear();
}

// The weather level's sets and flakes as they load, plainly and under the low-quality switch
// ("-lqae"): sets of up to 128 particles keep half their particles and half their rate, and the
// flakes are halved.
TEST_F(ParticleMedia, TheLowQualitySwitchHalvesTheWeatherLevelsEffectsAsTheyLoad) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    struct Loaded {
        std::vector<std::pair<int, float>> sets;
        std::vector<int> flakes;
    };
    // Loads the level with the switch set as asked and collects the numbers to compare. A level
    // that does not load gives empty lists, which the size checks after the calls turn into a
    // failure.
    auto loadLevel = [](bool lowQuality) {
        lowQualityAmbientEffects = lowQuality;
        eRef<eGroup> level = load("levels/weather01/_build/_output.ar");
        // Reset straight after the load and ahead of the early return, so a failed load cannot
        // leave the switch on for later tests.
        lowQualityAmbientEffects = false;
        Loaded loaded;
        if (!level)
            return loaded;
        // The order of these names fixes the index of each set in the list and must match
        // expectedMax. A set that is not found is left out, which shifts the later ones, so the
        // sizes are asserted before anything is compared by index.
        for (const char* name : {"puffs", "sparks", "mist", "motes", "trailPuffs"}) {
            auto* set = dynamic_cast<eParticleSet*>(level->findNode(eString(name)));
            EXPECT_TRUE(set) << name;
            if (set)
                loaded.sets.emplace_back(set->maxParticles, set->rate);
        }
        // The flakes in the order the level holds them: the snow, the forest's, then the rain.
        auto* environment = dynamic_cast<eGroup*>(level->findNode(eString("global_env")));
        EXPECT_TRUE(environment);
        // The condition tests environment again because the EXPECT above does not stop the lambda
        // when the node is missing.
        for (int i = 0; environment && i < environment->childCount(); ++i)
            if (auto* flakes = dynamic_cast<eSnow*>(environment->child(i)))
                loaded.flakes.push_back(flakes->numFlakes);
        return loaded;
    };
    const Loaded plain = loadLevel(false);
    const Loaded low = loadLevel(true);
    ASSERT_EQ(plain.sets.size(), 5u);
    ASSERT_EQ(low.sets.size(), 5u);
    const int expectedMax[] = {60, 60, 80, 75, 50};
    for (std::size_t i = 0; i < plain.sets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain.sets[i].first, expectedMax[i]);
        // The halving is whole-number division that drops the remainder: the motes' 75 becomes 37.
        // The rate is a float and is halved without rounding down.
        EXPECT_EQ(low.sets[i].first, plain.sets[i].first / 2);
        EXPECT_FLOAT_EQ(low.sets[i].second, plain.sets[i].second / 2.0f);
    }
    ASSERT_EQ(plain.flakes.size(), 3u);
    ASSERT_EQ(low.flakes.size(), 3u);
    EXPECT_EQ(plain.flakes[0], 500);
    EXPECT_EQ(plain.flakes[1], 100);
    EXPECT_EQ(plain.flakes[2], 500) << "the rain";
    EXPECT_EQ(low.flakes[0], 250);
    EXPECT_EQ(low.flakes[1], 50);
    EXPECT_EQ(low.flakes[2], 250);
}

// Runs the archiver as a separate process on a description given as text. gtest builds a new
// fixture for each test, so tests do not share a folder, but repeated calls within one test reuse
// the same input and output names.
class ParticleArchiver : public ::testing::Test {
protected:
    Outcome archive(const std::string& description) {
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the archiver opens it. Opening it also discards the text of an earlier
        // call.
        std::ofstream(_folder.path() / "fx.xml") << description;
        Process archiver(ARCHIVER_PATH, {(_folder.path() / "fx.xml").string(), output().string()}, {},
                         _folder.path(), "archiver");
        return archiver.wait();
    }
    fs::path output() const { return _folder.path() / "fx.ar"; }

    TemporaryFolder _folder{"quill-particle-archiver"};
};

TEST_F(ParticleArchiver, AnEffectInsideASceneIsAnEmitterBelowItsTransform) {
    Outcome outcome = archive("<scene><transform name=\"spot\" position=\"0,0,50\">"
                              "<particles name=\"jet\" shape=\"line\" length=\"300\">"
                              "<set rate=\"1\" max=\"10\" lifetime=\"10\"/></particles>"
                              "</transform></scene>");
    // Stops here with the archiver's own error text, since there would be no archive to load.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // This fixture does not derive from BuiltMediaTest, so the test registers the classes and
    // installs the archive file access itself before it loads.
    registerProgramClasses();
    installArchiveFileAccess();
    eObject* loaded = loadObjectFromArchive(output().string().c_str(), 139, 177);
    // The kind is checked before the static_cast below, which does no check of its own.
    ASSERT_TRUE(loaded && loaded->isKindOf(&eGroup::typeInfo));
    eRef<eGroup> scene(static_cast<eGroup*>(loaded));
    auto* line = dynamic_cast<eLineEmiter*>(scene->findNode(eString("jet")));
    ASSERT_TRUE(line);
    EXPECT_FLOAT_EQ(line->getLength(), 300.0f);
    // The parent must be the transform and not the scene's root group, so the nesting in the
    // description survives into the archive.
    EXPECT_TRUE(line->getParent() && line->getParent()->isKindOf(&eTransform::typeInfo));
}

TEST_F(ParticleArchiver, BadEffectsAreRefusedNamingTheFileAndTheFault) {
    // A set with nothing wrong in it. Cases that include it have their fault elsewhere, so the
    // message cannot come from a missing or bad set.
    const std::string set = "<set rate=\"1\" max=\"10\" lifetime=\"10\"/>";
    struct Case {
        std::string description;
        // Each message is looked for as a part of the error output, so some entries give only its
        // beginning. In the curve cases a key is a parameter and a value: "0,1 0,2" has the
        // parameter 0 twice and so does not rise, while "1;2" cannot be read as a key at all.
        const char* message;
    } const cases[] = {
        {"<particles shape=\"cube\">" + set + "</particles>",
         "fx.xml: element 'particles': unknown shape 'cube' (point, line, plane or sphere)"},
        {"<particles/>", "fx.xml: element 'particles': no set"},
        {"<particles cone=\"400\">" + set + "</particles>",
         "fx.xml: element 'particles': cone and azimuth must be from 0 to 360 degrees"},
        {"<particles duration=\"0\">" + set + "</particles>",
         "fx.xml: element 'particles': duration must be above 0"},
        {"<particles duration=\"nan\">" + set + "</particles>",
         "fx.xml: element 'particles': duration must be a finite number"},
        {"<particles shape=\"sphere\" radius=\"-1\">" + set + "</particles>",
         "fx.xml: element 'particles': radius must be above 0"},
        {"<particles shape=\"plane\" size=\"10\">" + set + "</particles>",
         "fx.xml: element 'particles': bad size '10'"},
        {"<particles><set max=\"3000\"/></particles>",
         "fx.xml: element 'set': max must be a whole number from 1 to 2048"},
        {"<particles><set max=\"2.5\"/></particles>", "fx.xml: element 'set': max must be a whole number"},
        {"<particles><set name=\"s\" lifetime=\"0\"/></particles>",
         "fx.xml: element 'set s': lifetime must be above 0"},
        {"<particles><set rate=\"-1\"/></particles>", "fx.xml: element 'set': rate must not be below 0"},
        {"<particles><set variance=\"0,0,2,0\"/></particles>",
         "fx.xml: element 'set': every variance must be from 0 to 1"},
        {"<particles><set blend=\"multiply\"/></particles>",
         "fx.xml: element 'set': unknown blend 'multiply' (alpha or add)"},
        {"<particles><set><curve of=\"size\" keys=\"0,1\"/></set></particles>",
         "fx.xml: element 'set' element 'curve': a curve needs two keys or more"},
        {"<particles><set><curve of=\"size\" keys=\"0,1 0,2\"/></set></particles>",
         "fx.xml: element 'set' element 'curve': key parameters must rise"},
        {"<particles><set><curve of=\"size\" keys=\"0,1 1;2\"/></set></particles>",
         "fx.xml: element 'set' element 'curve': bad keys '0,1 1;2'"},
        {"<particles><set><curve of=\"size\" keys=\"0,1 1,inf\"/></set></particles>",
         "fx.xml: element 'set' element 'curve': bad keys"},
        {"<particles><set><curve of=\"size\"/></set></particles>",
         "fx.xml: element 'set' element 'curve': no keys"},
        {"<particles><set><curve of=\"alpha\" keys=\"0,1 1,1\"/></set></particles>",
         "fx.xml: element 'set' element 'curve': no curve 'alpha' in a set"},
        {"<particles><curve of=\"travel\" keys=\"0,1 1,1\"/>" + set + "</particles>",
         "fx.xml: element 'particles' element 'curve': no curve 'travel' in an emitter"},
        {"<particles><set><color keys=\"0,1,1 1,1,1\"/></set></particles>",
         "fx.xml: element 'set' element 'color': bad keys '0,1,1 1,1,1'"},
        {"<particles><set><box/></set></particles>",
         "fx.xml: element 'set': element 'box' is not a curve or a color"},
        {"<particles>" + set + "<box/></particles>",
         "fx.xml: element 'particles': element 'box' is not a set, curve or sound"},
        {"<particles>" + set + "<sound/></particles>",
         "fx.xml: element 'particles': the sound names no sample"},
        {"<particles>" + set + "<sound sample=\"a.wav\" range=\"100,50\"/></particles>",
         "fx.xml: element 'particles': the sound's outer range must be above its inner one"},
        {"<particles>" + set + "<sound sample=\"a.wav\"/><sound sample=\"b.wav\"/></particles>",
         "fx.xml: element 'particles': more than one sound"},
        {"<scene><particles/></scene>", "fx.xml: element 'particles': no set"},
        {"<scene><flakes kind=\"hail\"/></scene>",
         "fx.xml: element 'flakes': unknown kind 'hail' (snow, forest, lava, plankton, bubble or rain)"},
        {"<scene><flakes name=\"f\"><set/></flakes></scene>",
         "fx.xml: element 'flakes f': flakes cannot have children"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Clears any archive left by the case before, so the existence check at the end speaks for
        // this run alone. Removing a file that is not there is no error.
        fs::remove(output());
        Outcome outcome = archive(c.description);
        // The code must be exactly 1, so an archiver that ends in some other way does not pass for
        // a refusal.
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(output()));
    }
}

} // namespace
