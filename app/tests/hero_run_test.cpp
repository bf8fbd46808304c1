// The hero sample level run headless with a scripted player: from "zub01" the hero walks up the
// steps, jumps over the lava onto the moving platform and rides it, pushes against the crate, is
// thrown by the springboard under the ear-walk ceiling and hangs there, drops, and jumps up the
// ledge's wall to hang on its edge. Its surface events and landing sounds come in a reviewed order
// (QUILL_UPDATE_GOLDEN=1 rewrites the golden), it ends where it ended when the golden was reviewed,
// and two runs write the same actor-state digest (QUILL_ACTORSTATE). The level's built archive holds
// what the archiver made of its surfaces, its ledge and the hero's sound emitter.
#include "app/tests/built_media_test.h"
#include "app/tests/run_process.h"
#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/world/surface_material.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "sound/snd_emiter.h"
#include "testing/fatal_capture.h"
#include "testing/golden_file.h"
#include "testing/media_folder.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/hero01_walk.txt";
const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/hero01_console.txt";
// Where the hero hangs at the run's last report (its frame 870: the level loads in the run's first
// frames), as reviewed: 35 in front of the ledge's edge and 110 below it.
constexpr float FINAL_X = 306.863f;
constexpr float FINAL_Y = -1665.0f;
constexpr float FINAL_Z = 150.0f;

DigestedRun runHeroLevel(const TemporaryFolder& folder, const std::string& tag) {
    // The log, where the landing sounds are told, goes to the standard error.
    return runWithDigest(PROGRAM_PATH, folder.path(), tag, 900, {"-nopcf", "-automatic", "hero01", "-fdt=1"},
                         {"QUILL_INPUT_SCRIPT=" + SCRIPT.string(), "QUILL_LOG=stderr"});
}

// The hero's own lines (its states and surface events) in order, then the landing sounds the log
// tells, in order; the position reports are checked apart.
std::string eventLines(const Outcome& outcome) {
    return linesStartingWith(outcome.out, {"hero: "}, {"hero: frame "}) + "-- landing sounds\n" +
           linesStartingWith(outcome.err, {"landingSound: "});
}

TEST(HeroLevel, ScriptedWalkIsAsReviewedAndRepeatsExactly) {
    TemporaryFolder folder("quill-hero01");
    DigestedRun first = runHeroLevel(folder, "first");
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.out << first.outcome.err;
    EXPECT_NE(first.outcome.out.find("startPts: 'zub01' 'zub02'"), std::string::npos) << first.outcome.out;
    EXPECT_TRUE(matchesGolden(GOLDEN, eventLines(first.outcome))) << first.outcome.out;

    int frame = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_TRUE(lastHeroPosition(first.outcome.out, frame, x, y, z)) << first.outcome.out;
    EXPECT_EQ(frame, 870);
    EXPECT_NEAR(x, FINAL_X, 0.01f);
    EXPECT_NEAR(y, FINAL_Y, 0.01f);
    EXPECT_NEAR(z, FINAL_Z, 0.01f);

    DigestedRun second = runHeroLevel(folder, "second");
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out << second.outcome.err;
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest.rfind("0 ", 0), 0u) << "the digest counts frames from 0";
    EXPECT_EQ(first.digest, second.digest);
}

class HeroMedia : public BuiltMediaTest {};

// A surface kind keeps its category flags (a hurting kind hurts), water keeps its own flag, and
// the ledge's segments (a collider, with its box) and the hero's emitter come through the archive.
TEST_F(HeroMedia, TheLevelAndTheHeroBodyHoldWhatTheHeroMeets) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> level = load("levels/hero01/_build/_output.ar");
    ASSERT_TRUE(level);
    struct Surface {
        const char* name;
        std::uint32_t kind;
    } surfaces[] = {
        {"lava", 0x2000000D},
        {"ear_ceiling", 0x3},
        {"floor", 0x0},
        {"pool", eSurfaceMaterial::WATER},
    };
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        eNode* node = findNode(level.get(), eString(surface.name));
        ASSERT_TRUE(node && node->isKindOf(&eGeometry::typeInfo));
        eMaterial* material = static_cast<eGeometry*>(node)->getMaterial();
        ASSERT_TRUE(material);
        EXPECT_EQ(material->surface.kind, surface.kind) << std::hex << material->surface.kind;
    }
    auto* edge = static_cast<eGeoEdge*>(findNode(level.get(), &eGeoEdge::typeInfo));
    ASSERT_TRUE(edge && edge->edgePoints);
    ASSERT_EQ(edge->edgePoints->count, 4);
    EXPECT_EQ((*edge->edgePoints)[3].x, 400.0f);
    EXPECT_EQ((*edge->edgePoints)[3].z, 260.0f);
    // The edge detector finds edges among the hero's colliders.
    EXPECT_TRUE(edge->isCollidable());
    EXPECT_NE(edge->getALBox(), nullptr);

    eRef<eGroup> body = load("figures/zub/_build/_output.ar");
    ASSERT_TRUE(body);
    auto* emitter = static_cast<eSndEmiterOmni*>(findNode(body.get(), &eSndEmiterOmni::typeInfo));
    ASSERT_TRUE(emitter);
    EXPECT_EQ(emitter->outerRange(), 2000.0f);
}

// A box is solid unless it says otherwise: the sample hero's body is met, the combat fighter's
// (boxes with "solid" 0 standing for a skin) is not, so sight lines pass through the fighters.
TEST_F(HeroMedia, OnlyBoxesThatAreSolidCollide) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    const struct {
        const char* archive;
        const char* box;
        bool collides;
    } bodies[] = {
        {"figures/zub/_build/_output.ar", "zub_body", true},
        {"figures/fighter/_build/_output.ar", "fighter_body", false},
        {"figures/fighter/_build/_output.ar", "fighter_glove_r", false},
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.box);
        eRef<eGroup> figure = load(body.archive);
        ASSERT_TRUE(figure);
        auto* box = dynamic_cast<eGroup*>(findNode(figure.get(), eString(body.box)));
        ASSERT_TRUE(box && box->childCount() == 6);
        for (int i = 0; i < box->childCount(); ++i)
            EXPECT_EQ(box->child(i)->isCollidable(), body.collides);
    }
}

} // namespace
