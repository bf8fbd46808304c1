/*
 * Builds small scenes by hand, draws them into an eRecordingDraw and compares the text entries and
 * counters it collects with what the light and fog rules demand. The drawing tests list lights on
 * an environment, call draw on it and then read back which slot each light took, how nested
 * environments share the slots, and where lights in moved or turned frames end up. The remaining
 * tests send an environment through archive bytes and back, or let it gather lights from its own
 * subtree. The fixture numbers the lights it makes, so an expected string can name a light by its
 * order of creation.
 */
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/recording_draw.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class EnvironmentTest : public SceneTest {
protected:
    // Lights told apart by their diffuse red: the n-th made has n. Listed, not attached.
    eLight* light(char kind, eEnvironment* environment) {
        // The counter goes up before it is used, so the first light is "light1" with red 1. The
        // same number goes into diffuse and ambient red, because slotsOf reads whichever of the
        // two an entry carries it in. Any kind other than 'd' or 'o' makes an ambient light.
        eLight* made = nullptr;
        eString name(("light" + std::to_string(++_made)).c_str());
        if (kind == 'd')
            made = new eDirectionalLight(name);
        else if (kind == 'o')
            made = new eOmniLight(name);
        else
            made = new eAmbientLight(name);
        made->diffuse = ePoint4(float(_made), 0, 0, 1);
        made->ambient = ePoint4(float(_made), 0, 0, 1);
        environment->addLight(made);
        return made;
    }

    // "slot:light" for every light loaded, in order.
    static std::string slotsOf(const eRecordingDraw& context) {
        std::string out;
        for (const std::string& entry : context.entries()) {
            int slot = 0;
            float red = 0;
            // The all-zero diffuse form has to be tried first: the second pattern would match such
            // an entry too and report light 0 instead of the number in its ambient red. Entries
            // such as "light 3 on" yield only the slot, so neither call returns 2 and they are
            // skipped.
            if (std::sscanf(entry.c_str(), "light %i diffuse (0,0,0,0) ambient (%g", &slot, &red) == 2 ||
                std::sscanf(entry.c_str(), "light %i diffuse (%g", &slot, &red) == 2)
                out += (out.empty() ? "" : " ") + std::to_string(slot) + ":" + std::to_string(int(red));
        }
        return out;
    }

    // Number of the last light made. Tests that loop over cases set it back to 0, since their
    // expected strings count from 1.
    int _made = 0;
};

// Directional and ambient lights fill the four slots from 0 upwards, omni lights from 3 downwards,
// and whoever comes after the two ends meet gets none. For two omni lights followed by three
// directional ones, lights 1 and 2 take slots 3 and 2, lights 3 and 4 take 0 and 1, and light 5 is
// left out. In the last case the ambient light holds slot 0, so the fourth directional light is
// the one dropped.
TEST_F(EnvironmentTest, LightsTakeSlotsFromBothEnds) {
    struct Case {
        const char* kinds;
        const char* slots;
    } cases[] = {
        {"ddddd", "0:1 1:2 2:3 3:4"},
        {"oo"
         "ddd",
         "3:1 2:2 0:3 1:4"},
        {"ddd"
         "oo",
         "0:1 1:2 2:3 3:4"},
        {"dddda", "0:1 1:2 2:3 3:4"},
        {"adddd", "0:1 1:2 2:3 3:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        _made = 0;
        eRef<eEnvironment> environment(new eEnvironment(eString("env")));
        new eNode(eString("content"), environment);
        for (const char* k = c.kinds; *k; ++k)
            light(*k, environment);
        eRecordingDraw context;
        environment->draw(context);
        EXPECT_EQ(slotsOf(context), c.slots);
        // A draw gives its slots back: both counters stand at their starting ends again and the
        // context no longer points at the environment, so another draw can begin from the same
        // state.
        EXPECT_EQ(context.nextDirectionalLightSlot, 0);
        EXPECT_EQ(context.nextOmniLightSlot, 3);
        EXPECT_EQ(context.getEnvironment(), nullptr);
    }
}

// Ten lights compete for four slots. The first four directional lights fill them, so the fifth and
// all five omni lights are surplus, yet each kind is reported by a single line.
TEST_F(EnvironmentTest, SurplusLightsWarnOncePerRun) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    for (int i = 0; i < 5; ++i)
        light('d', environment);
    for (int i = 0; i < 5; ++i)
        light('o', environment);
    eRecordingDraw context;
    std::string out = stdoutOf([&] {
        environment->draw(context);
        // The second draw meets the same surplus and must add nothing to the captured output.
        environment->draw(context);
    });
    EXPECT_EQ(out, "WARNING: more than 4 directional lights in hierarchy. env: env\n"
                   "WARNING: too many omni lights in hierarchy. env: env\n");
    EXPECT_EQ(context.nextDirectionalLightSlot, 0);
    EXPECT_EQ(context.nextOmniLightSlot, 3);
}

// The inner environment goes on where the outer one stopped: lights 1 and 2 hold slots 0 and 1,
// lights 3 and 4 get 2 and 3, and light 5 finds no slot.
TEST_F(EnvironmentTest, NestedEnvironmentsShareTheSlotsAndOnlyTheOutermostSwitchesLighting) {
    eRef<eEnvironment> outer(new eEnvironment(eString("outer")));
    light('d', outer);
    light('d', outer);
    eEnvironment* inner = new eEnvironment(eString("inner"), outer);
    light('d', inner);
    light('d', inner);
    light('d', inner);
    eNode* leaf = new eNode(eString("leaf"), inner);
    leaf->setDrawPassFlags(eNode::DRAW_PASS_1);
    leaf->setBoundSphere(ePoint3(0, 0, 0), 1);
    eRecordingDraw context;
    context.drawPassMask = eNode::DRAW_PASS_1;
    // The fifth light has no slot, so the draw runs inside the capture and any warning text is
    // discarded; only the recorded entries matter here.
    stdoutOf([&] { outer->draw(context); });
    EXPECT_EQ(slotsOf(context), "0:1 1:2 2:3 3:4");
    std::vector<std::string> lighting;
    // Searching backwards from position 0 can match only at the start of the entry, which makes
    // this a prefix test.
    for (const std::string& entry : context.entries())
        if (entry.rfind("lighting", 0) == 0 || entry.rfind("flush", 0) == 0)
            lighting.push_back(entry);
    // Each environment flushes its instances before the lighting goes off, the inner one first. A
    // second on or off entry from the inner environment would break the equality.
    EXPECT_EQ(lighting, (std::vector<std::string>{"lighting on", "flush instances inner",
                                                  "flush instances outer", "lighting off"}));
    EXPECT_EQ(context.environmentsDrawn, 2);
    // The count includes the light that got no slot: 2 outer and 3 inner lights make 5, though
    // only four were loaded.
    EXPECT_EQ(context.lightsDrawn, 5);
}

TEST_F(EnvironmentTest, LitMaterialsSwitchDirectionalSlotsOmniSlotsAlways) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    light('d', environment);
    light('o', environment);
    eRecordingDraw context;
    environment->draw(context);
    std::string text = context.text();
    // The directional light sits in slot 0 and the draw alone must not record it being turned on.
    // The omni light in slot 3 is turned on and off by the environment's draw, with no material
    // involved.
    EXPECT_EQ(text.find("light 0 on"), std::string::npos);
    EXPECT_NE(text.find("light 3 on"), std::string::npos);
    EXPECT_NE(text.find("light 3 off"), std::string::npos);
}

// Under the lights' draw switch an omni light draws a solid sphere where it stands and a wire one
// at its fall-off radius; a directional light its sphere and the line of its direction (an arrow
// to its target), each in the frame its direction is in. Without the switch nothing is drawn.
TEST_F(EnvironmentTest, TheLightsSwitchDrawsEachLightWhereItStands) {
    // The target stands at z 1 and the light's frame at z 5. An omni light at (0,0,1) in that
    // frame is therefore drawn at (0,0,6), and the arrow of a targeted light runs from (0,0,5) to
    // (0,0,1). The wire radius of 50 equals 1 / sqrt(0.0004); a quadratic term of 0 gives no wire
    // sphere.
    eRef<eTransform> target(new eTransform(eString("target")));
    eSRP targetAt = eSRP::identity();
    targetAt.position = ePoint3(0, 0, 1);
    target->setWorldSRP(targetAt);
    struct Case {
        const char* what;
        char kind;
        float quadratic;
        int flavour; // directional: 0 in its frame, 1 in camera space, 2 with the target
        std::vector<std::string> shapes;
    } cases[] = {
        {"omni", 'o', 0.0f, 0, {"solid sphere (0,0,6) r=10 (1,0,0)"}},
        {"omni with fall-off",
         'o',
         0.0004f,
         0,
         {"solid sphere (0,0,6) r=10 (1,0,0)", "wire sphere (0,0,6) r=50 (1,0,0)"}},
        {"directional in its frame",
         'd',
         0.0f,
         0,
         {"solid sphere (100,0,0) r=4 (1,0,0)", "line (0,0,0)-(100,0,0) (1,0,0.5)"}},
        {"directional in camera space",
         'd',
         0.0f,
         1,
         {"solid sphere (100,0,0) r=4 (1,0,0)", "line (0,0,0)-(100,0,0) (1,0,0.5)"}},
        {"directional with a target",
         'd',
         0.0f,
         2,
         {"solid sphere (0,0,5) r=4 (1,0,0)", "arrow (0,0,5)-(0,0,1) (1,1,0)"}},
    };
    // The draw switches outlive this test, so they are put back at the end. The loop uses EXPECT
    // checks, which carry on after a failure, so the restoring line is still reached; an ASSERT
    // here would return before it.
    std::uint32_t saved = drawSwitches();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool on : {false, true}) {
            // Restarting the count makes every light number 1, which is where the (1,0,0) colour
            // of the expected spheres comes from.
            _made = 0;
            eRef<eTransform> frame(new eTransform(eString("frame")));
            eSRP frameAt = eSRP::identity();
            frameAt.position = ePoint3(0, 0, 5);
            frame->setWorldSRP(frameAt);
            eRef<eEnvironment> environment(new eEnvironment(eString("env")));
            eLight* made = light(c.kind, environment);
            // The light is only listed on the environment and has no parent to take a frame from,
            // so the frame is handed to it directly.
            made->setParentTransformCache(frame);
            if (auto* omni = dynamic_cast<eOmniLight*>(made)) {
                omni->position = ePoint3(0, 0, 1);
                omni->quadraticAttenuation = c.quadratic;
            } else if (auto* directional = dynamic_cast<eDirectionalLight*>(made)) {
                directional->setCameraSpace(c.flavour == 1);
                if (c.flavour == 2)
                    directional->setTarget(target);
            }
            setDrawSwitch(DRAW_SWITCH_LIGHTS, on);
            eRecordingDraw context;
            environment->draw(context);
            std::vector<std::string> shapes;
            // Spheres are matched inside the entry because "solid" or "wire" comes first, while
            // lines and arrows must begin it. Light loading and flush entries are left out of the
            // comparison.
            for (const std::string& entry : context.entries())
                if (entry.find("sphere (") != std::string::npos || entry.rfind("line", 0) == 0 ||
                    entry.rfind("arrow", 0) == 0)
                    shapes.push_back(entry);
            EXPECT_EQ(shapes, on ? c.shapes : std::vector<std::string>{});
            // Drawing shapes in a light's frame must leave the context at the depth it started
            // with.
            EXPECT_EQ(context.depth(), 0);
        }
    }
    setDrawSwitches(saved);
}

// Setting a fog is not enough to draw it. Both draws go into the same context, so the text still
// has no fog entry after the first one, and the total of one fog drawn belongs to the second.
TEST_F(EnvironmentTest, FogIsSwitchedByTheFlagAndGivenBack) {
    eRef<eFogEnv> fog(new eFogEnv(ePoint4(1, 1, 1, 1), 10, 20));
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    environment->setFog(fog);
    new eNode(eString("leaf"), environment);
    eRecordingDraw context;
    environment->draw(context);
    EXPECT_EQ(context.text().find("fog"), std::string::npos);
    environment->setFlags(eEnvironment::FOG_ON, true);
    environment->draw(context);
    std::string text = context.text();
    std::size_t on = text.find("fog 10..20\n");
    ASSERT_NE(on, std::string::npos);
    // The search starts at the "fog 10..20" entry, so the fog has to go off after it went on, and
    // directly after the environment's instances are flushed.
    EXPECT_NE(text.find("flush instances env\nfog off\n", on), std::string::npos);
    EXPECT_EQ(context.fogsDrawn, 1);
}

// A disabled only child stops the whole draw, including the loading of the environment's own
// light. Having no child at all is a different case: the surplus test above draws such an
// environment and still expects its lights to be handled.
TEST_F(EnvironmentTest, AnOnlyChildThatIsDisabledDrawsNothingAtAll) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    light('d', environment);
    eNode* only = new eNode(eString("off"), environment);
    only->setFlags(eNode::ENABLED, false);
    eRecordingDraw context;
    environment->draw(context);
    EXPECT_EQ(context.callCount(), 0);
    EXPECT_EQ(context.environmentsDrawn, 0);
}

TEST_F(EnvironmentTest, DirectionalLightWithATargetAimsFromItsFrame) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    eTransform* frame = new eTransform(eString("frame"), environment);
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(0, 0, 100);
    frame->setSRP(srp);
    // The new placement has to be carried into the world one before drawing, since the light aims
    // with world positions. The same pair of calls follows when the target moves.
    frame->updateWorldSRP();
    eTransform* target = new eTransform(eString("target"), environment);
    auto* sun = new eDirectionalLight(eString("sun"), frame);
    sun->setTarget(target);
    environment->addLight(sun);
    eRecordingDraw context;
    environment->draw(context);
    // The direction is the frame's position minus the target's, so it points from the target back
    // to the light: (0,0,100) - (0,0,0) here, and (0,0,100) - (0,50,0) = (0,-50,100) after the
    // move. It is worked out again at each draw.
    EXPECT_EQ(sun->direction, ePoint3(0, 0, 100));
    srp.position = ePoint3(0, 50, 0);
    target->setSRP(srp);
    target->updateWorldSRP();
    environment->draw(context);
    EXPECT_EQ(sun->direction, ePoint3(0, -50, 100));
    std::ostringstream dump;
    sun->dump(dump, 0);
    EXPECT_NE(dump.str().find("target name: target"), std::string::npos);
}

// Without a target the direction is given in the light's frame: the world direction the draw
// layer ends with is the frame's turn of it, whichever way the camera looks.
TEST_F(EnvironmentTest, ADirectionalLightInATurnedFrameKeepsItsWorldDirectionUnderAnyView) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    eTransform* frame = new eTransform(eString("frame"), environment);
    eSRP turned = eSRP::identity();
    turned.rotation = eQuat::fromAxisAngle(ePoint3(0, 0, 1), 1.5707964f);
    turned.position = ePoint3(10, 20, 30);
    frame->setSRP(turned);
    frame->updateWorldSRP();
    auto* sun = new eDirectionalLight(eString("sun"), frame);
    sun->direction = ePoint3(1, 0, 0);
    environment->addLight(sun);
    // Only the rotation is applied: the frame's position (10,20,30) must not leak into a
    // direction.
    const ePoint3 expected = turned.getMatrix4().applyRotation(ePoint3(1, 0, 0));

    const struct {
        const char* what;
        ePoint3 axis;
        float angle;
    } views[] = {
        {"no turn", {0, 0, 1}, 0.0f}, {"about x", {1, 0, 0}, 1.5707964f}, {"about y", {0, 1, 0}, 0.7853982f}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        eSRP camera = eSRP::identity();
        camera.rotation = eQuat::fromAxisAngle(v.axis, v.angle);
        camera.position = ePoint3(-5, 7, 2);
        eRecordingDraw context;
        // Each view loads a turned and shifted camera matrix into a fresh context, so a direction
        // left in camera space would differ from one view to the next.
        context.loadMatrix(camera.getMatrix4(), 1.0f);
        environment->draw(context);
        ePoint3 seen(0, 0, 0);
        int found = 0;
        for (const std::string& entry : context.entries())
            if (entry.find(" towards (") != std::string::npos)
                found += std::sscanf(entry.c_str() + entry.find(" towards (") + 10, "%f,%f,%f", &seen.x,
                                     &seen.y, &seen.z) == 3;
        ASSERT_EQ(found, 1) << context.text();
        EXPECT_NEAR(seen.x, expected.x, 1e-4f);
        EXPECT_NEAR(seen.y, expected.y, 1e-4f);
        EXPECT_NEAR(seen.z, expected.z, 1e-4f);
    }
}

TEST_F(EnvironmentTest, OmniLightsPlaceThemselvesInTheirFrameAndDumpTheirRadius) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    eTransform* frame = new eTransform(eString("frame"), environment);
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(5, 0, 0);
    frame->setSRP(srp);
    frame->updateWorldSRP();
    auto* lamp = new eOmniLight(eString("lamp"), frame);
    lamp->position = ePoint3(0, 1, 0);
    lamp->quadraticAttenuation = 0.0004f;
    environment->addLight(lamp);
    eRecordingDraw context;
    environment->draw(context);
    // The frame at (5,0,0) and the light's (0,1,0) add up to (5,1,0). Slot 3 is the first an omni
    // light takes.
    EXPECT_NE(context.text().find("light 3 diffuse (1,1,1,1) at (5,1,0)\nlight 3 attenuation 1 0 0.0004"),
              std::string::npos);
    std::ostringstream dump;
    lamp->dump(dump, 0);
    EXPECT_NE(dump.str().find("far atten start radius: c: 50"), std::string::npos);
    lamp->quadraticAttenuation = 0;
    // The stream is emptied first, because the radius line from the earlier dump would otherwise
    // still be found. With a quadratic term of 0 no radius line may be written.
    dump.str("");
    lamp->dump(dump, 0);
    EXPECT_EQ(dump.str().find("far atten"), std::string::npos);
}

TEST_F(EnvironmentTest, FogArchiveFormsByVersion) {
    struct Case {
        int version;
        float max;
        float expected;
    } cases[] = {
        {118, 0.5f, 1.0f}, {119, 0.5f, 0.5f}, {120, 0.5f, 0.5f}, {177, 1.5f, 1.0f}, {177, -0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        eRef<eEnvironment> environment(new eEnvironment(eString("env")));
        eRef<eFogEnv> fog(new eFogEnv(ePoint4(0.5f, 0.25f, 1, 1), 10, 20));
        fog->max = c.max;
        environment->setFog(fog);
        // Without this flag the fog is not kept in the archive, as the next test shows, and getFog
        // would return null.
        environment->setFlags(eEnvironment::FOG_ON, true);
        eRef<eRefCounter> back = readArchive(archiveBytes(environment, c.version), 100, 177);
        ASSERT_TRUE(back);
        auto* read = static_cast<eEnvironment*>(back.get());
        ASSERT_NE(read->getFog(), nullptr);
        EXPECT_EQ(read->getFog()->color, ePoint4(0.5f, 0.25f, 1, 1));
        EXPECT_EQ(read->getFog()->end, 20.0f);
        EXPECT_EQ(read->getFog()->max, c.expected);
    }
}

TEST_F(EnvironmentTest, ArchiveKeepsTheLightsAndDropsTheFogWithoutTheFlag) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    light('d', environment)->setName(eString("sun"));
    light('o', environment);
    light('a', environment);
    environment->setFog(new eFogEnv);
    eRef<eRefCounter> back = readArchive(archiveBytes(environment, 177));
    auto* read = static_cast<eEnvironment*>(back.get());
    ASSERT_EQ(read->lightCount(), 3);
    EXPECT_EQ(read->light(0)->getName(), "sun");
    EXPECT_TRUE(read->light(1)->isKindOf(&eOmniLight::typeInfo));
    EXPECT_TRUE(read->light(2)->isKindOf(&eAmbientLight::typeInfo));
    // The ambient light was the third one made, so its red of 3 shows that order and colours both
    // came back.
    EXPECT_EQ(read->light(2)->diffuse, ePoint4(3, 0, 0, 1));
    EXPECT_EQ(read->getFog(), nullptr);
}

TEST_F(EnvironmentTest, UpdateLightsCollectsItsOwnSubtree) {
    eRef<eEnvironment> environment(new eEnvironment(eString("env")));
    eGroup* group = new eGroup(eString("group"), environment);
    new eDirectionalLight(eString("sun"), group);
    new eOmniLight(eString("^lamp"), group);
    eEnvironment* nested = new eEnvironment(eString("nested"), group);
    new eOmniLight(eString("^inner"), nested);

    // With false, only the light whose name starts with "^" is collected. The second call must not
    // list it twice, and "^inner" stays out because it lies below a nested environment.
    environment->updateLights(false);
    environment->updateLights(false);
    ASSERT_EQ(environment->lightCount(), 1);
    EXPECT_EQ(environment->light(0)->getName(), "^lamp");

    // With true the unmarked "sun" is taken as well, ahead of "^lamp" as in the tree. The nested
    // environment's list is filled in the same call, with its own light only.
    updateEnvironmentLights(environment, true);
    ASSERT_EQ(environment->lightCount(), 2);
    EXPECT_EQ(environment->light(0)->getName(), "sun");
    ASSERT_EQ(nested->lightCount(), 1);
    EXPECT_EQ(nested->light(0)->getName(), "^inner");
}

} // namespace
