/*
 * These tests build small effect containers as text, hand them to eFxEffect::create and check what
 * the effect answers. The container() helper supplies a fixed set of declarations, and each test
 * adds shaders and techniques to them, either a working set through good() or one with a planted
 * fault. They cover the life of an effect in order: parsing and its error messages, building
 * programs on first use, reaching parameters through handles, and running a pass. A pass follows
 * the sequence setTechnique, begin, beginPass, commitChanges, endPass, end, and calls out of that
 * sequence are expected to be refused.
 */
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_effect.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gfx;

namespace {

// Neither shader declares u, lights or dxFinish, so they compile only when the effect adds those
// declarations to the GLSL. Both shaders read u, the fragment shader also reads lights, and
// nothing reads m; the test of reads() depends on that difference.
const char* const SHADERS = R"(
  <shader name="vs"><![CDATA[
layout(location = 0) in vec3 inPosition;
void main() { gl_Position = vec4(inPosition, 1.0) * u; }
]]></shader>
  <shader name="fs"><![CDATA[
out vec4 outColor;
void main() { outColor = dxFinish(vec4(u, u, u, 1.0) + lights[1].colour, 1.0); }
]]></shader>)";

// The tests rely on the order of the parameters here: u is 0, lights is 1 and m is 2. A body that
// declares one of these names again is a duplicate, and the member order in Light likewise fixes
// colour at 0 and rows at 1.
std::string container(const std::string& body) {
    return "<effect>\n  <struct name=\"Light\"><member name=\"colour\" type=\"float4\"/>"
           "<member name=\"rows\" type=\"float4\" count=\"2\"/></struct>\n"
           "  <parameter name=\"u\" type=\"float\" value=\"0.5\"/>\n"
           "  <parameter name=\"lights\" type=\"Light\" count=\"2\"/>\n"
           "  <parameter name=\"m\" type=\"float4x4\"/>\n" +
           body + "\n</effect>\n";
}

class FxEffectTest : public RenderFixture {
protected:
    // Returns null when the text is refused, with the reason in error. The name test.fxobj is what
    // the messages are expected to start with.
    std::unique_ptr<eFxEffect> make(const std::string& text, std::string* error) {
        return eFxEffect::create(DXRDR->getDevice(), "test.fxobj", text.data(), int(text.size()), nullptr,
                                 error);
    }
    // The technique's two states are the ones the pass test reads back from the device. A failure
    // here is recorded without stopping the test, so each caller asserts the result before using
    // it.
    std::unique_ptr<eFxEffect> good() {
        std::string error;
        std::unique_ptr<eFxEffect> fx =
            make(container(std::string(SHADERS) +
                           "<technique name=\"T\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\">"
                           "<state name=\"ZWRITEENABLE\" value=\"0\"/><state name=\"CULLMODE\" "
                           "value=\"1\"/></pass></technique>"),
                 &error);
        EXPECT_TRUE(fx) << error;
        return fx;
    }
};

} // namespace

TEST_F(FxEffectTest, BrokenContainersAreRefusedWithTheFileAndTheFault) {
    // A valid technique, added to the cases whose fault lies elsewhere so that a missing technique
    // is not what gets reported.
    const std::string technique =
        "<technique name=\"T\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\"/></technique>";
    // Each text carries one planted fault. For example, the case with a second u is otherwise
    // complete, and fails because container() has already declared that name.
    struct Case {
        std::string text;
        const char* fault;
    } cases[] = {
        {"<other/>", "the root element is <other>, not <effect>"},
        {"", "no <effect> element"},
        {"<effect><technique name=\"T\">", "the element <technique> is not closed"},
        {container(std::string(SHADERS) + "<bogus/>" + technique), "unexpected <bogus> inside <effect>"},
        {container(std::string(SHADERS)), "no technique"},
        {container(std::string(SHADERS) + "<technique name=\"T\"/>"), "technique 'T' has no pass"},
        {container(std::string(SHADERS) + technique + technique), "technique 'T' is defined twice"},
        {container(std::string(SHADERS) + "<parameter name=\"u\" type=\"float\"/>" + technique),
         "parameter 'u' is declared twice"},
        {container(std::string(SHADERS) + "<parameter name=\"q\" type=\"half\"/>" + technique),
         "parameter 'q' has the unknown type 'half'"},
        {container(std::string(SHADERS) + "<parameter name=\"q\" type=\"float\" count=\"0\"/>" + technique),
         "parameter 'q' has a bad count"},
        {container(std::string(SHADERS) + "<parameter name=\"q\" type=\"float\" value=\"x\"/>" + technique),
         "parameter 'q' has a bad value"},
        {container(std::string(SHADERS) +
                   "<technique name=\"T\"><pass name=\"P\" vertex=\"none\" fragment=\"fs\"/></technique>"),
         "technique 'T' pass 'P': no shader 'none'"},
        {container(std::string(SHADERS) +
                   "<technique name=\"T\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\"><state "
                   "name=\"NOPE\" value=\"1\"/></pass></technique>"),
         "unknown render state 'NOPE'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(make(c.text, &error)) << c.fault;
        // A find result of 0 means the message begins with the file name; the fault itself may
        // stand anywhere after it.
        EXPECT_EQ(error.find("test.fxobj: "), 0u) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << "wanted '" << c.fault << "' in: " << error;
    }
}

TEST_F(FxEffectTest, ProgramsAreBuiltAtTheirFirstUseAndAFailureIsReportedThen) {
    std::unique_ptr<eFxEffect> fx = good();
    ASSERT_TRUE(fx);
    // Creating the effect has parsed the container but linked nothing yet.
    EXPECT_EQ(fx->getLinkedProgramCount(), 0);
    FxHandle technique = fx->getTechniqueByName("T");
    // Whether a technique reads a parameter is known from its linked program, so this question is
    // enough to build it. Asking again about m reuses that program, which is why the count below
    // is 1 after two calls.
    EXPECT_TRUE(fx->reads(technique, fx->getParameterByName(nullptr, "u")));
    EXPECT_FALSE(fx->reads(technique, fx->getParameterByName(nullptr, "m")));
    EXPECT_EQ(fx->getLinkedProgramCount(), 1);

    // Effects whose GLSL is at fault are made, then refused at the first pass, once.
    const std::string fragment = "<shader name=\"fs\">out vec4 o; void main() { o = vec4(1.0); }</shader>";
    const std::string onePass =
        "<technique name=\"T\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\"/></technique>";
    // The first two cases use an undeclared name in one stage. In the third, both stages compile
    // alone, but v leaves the vertex shader as vec4 and enters the fragment shader as vec3, so the
    // fault appears at linking. The texts end in a colon and a space because the compiler's own
    // log, which differs between drivers, follows them.
    struct Case {
        std::string shaders;
        const char* fault;
    } cases[] = {
        {"<shader name=\"vs\">void main() { gl_Position = undefinedThing; }</shader>" + fragment,
         "vertex shader 'vs' does not compile: "},
        {"<shader name=\"vs\">void main() { gl_Position = vec4(0.0); }</shader>"
         "<shader name=\"fs\">out vec4 o; void main() { o = undefinedThing; }</shader>",
         "fragment shader 'fs' does not compile: "},
        {"<shader name=\"vs\">out vec4 v; void main() { gl_Position = vec4(0.0); v = vec4(1.0); }</shader>"
         "<shader name=\"fs\">in vec3 v; out vec4 o; void main() { o = vec4(v, 1.0); }</shader>",
         "the shaders do not link: "},
    };
    for (const Case& c : cases) {
        std::string error;
        fx = make(container(c.shaders + onePass), &error);
        ASSERT_TRUE(fx) << error;
        std::vector<std::string> reported;
        fx->setProgramFailureHandler([&](const std::string& why) { reported.push_back(why); });
        // The second attempt shows that the failure is remembered: the pass is refused again, but
        // the handler is not called a second time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int passes = 0;
            ASSERT_EQ(fx->setTechnique(fx->getTechniqueByName("T")), OK);
            ASSERT_EQ(fx->begin(&passes, eFxEffect::DONOTSAVESTATE), OK);
            EXPECT_EQ(fx->beginPass(0), ERR_INVALID_CALL);
            // A refused beginPass leaves begin in force. Without this end, setTechnique in the
            // next attempt would be refused, as it is whenever it comes between begin and end.
            fx->end();
        }
        ASSERT_EQ(reported.size(), 1u) << c.fault;
        EXPECT_EQ(reported[0].find(std::string("test.fxobj: technique 'T' pass 'P': ") + c.fault), 0u)
            << reported[0];
        // A program that failed to compile or link is not counted.
        EXPECT_EQ(fx->getLinkedProgramCount(), 0);
    }
}

TEST_F(FxEffectTest, HandlesReachElementsMembersAndTopLevelParameters) {
    std::unique_ptr<eFxEffect> fx = good();
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->getParameterCount(), 3);
    // A null parent means the search is among the top-level parameters; passing an element handle
    // searches the members of that element instead.
    FxHandle lights = fx->getParameterByName(nullptr, "lights");
    EXPECT_EQ(fx->getParameter(nullptr, 1), lights);
    FxHandle second = fx->getParameterElement(lights, 1);
    FxHandle colour = fx->getParameterByName(second, "colour");
    // The same member reached by name and by index gives the same handle, so handles can be
    // compared directly.
    EXPECT_EQ(fx->getParameter(second, 0), colour);
    FxHandle rows = fx->getParameter(second, 1);
    EXPECT_STREQ(fx->getParameterName(rows), "rows");
    // The array has two elements, so index 2 is one past the end and gives null, as an unknown
    // member name does.
    EXPECT_EQ(fx->getParameterElement(lights, 2), nullptr);
    EXPECT_EQ(fx->getParameterByName(second, "missing"), nullptr);
    // Elements of a value array write into it.
    const float rowValues[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in vectors of four floats: row 0 takes 1 to 4 and row 1 takes 5 to 8, so the
    // first float of element 1 reads back as 5.
    EXPECT_EQ(fx->setVectorArray(rows, rowValues, 2), OK);
    float back[4];
    fx->getFloats(fx->getParameterElement(rows, 1), back, 4);
    EXPECT_EQ(back[0], 5.0f);
    // Setters check the kind; the default value is there from the start.
    FxHandle u = fx->getParameterByName(nullptr, "u");
    fx->getFloats(u, back, 1);
    EXPECT_EQ(back[0], 0.5f);
    // The call relies on being refused for its kind: rowValues holds 8 floats, fewer than the 16
    // of a float4x4.
    EXPECT_EQ(fx->setMatrix(u, rowValues), ERR_INVALID_CALL);
    EXPECT_EQ(fx->setVector(lights, rowValues), ERR_INVALID_CALL);
    EXPECT_EQ(fx->setFloat(u, 2.0f), OK);
}

TEST_F(FxEffectTest, PassesSetTheirStatesAndSendChangesOnCommit) {
    std::unique_ptr<eFxEffect> fx = good();
    ASSERT_TRUE(fx);
    eGfxDevice& device = *DXRDR->getDevice();
    // The pass sets this state to 0, so starting from 1 makes both the change and the later
    // restoration visible.
    device.setRenderState(RS_ZWRITEENABLE, 1);
    int passes = 0;
    // No technique has been chosen yet, so there is nothing to begin.
    EXPECT_EQ(fx->begin(&passes, 0), ERR_INVALID_CALL);
    ASSERT_EQ(fx->setTechnique(fx->getTechniqueByName("T")), OK);
    // Without the no-save flags the device state comes back at the end.
    ASSERT_EQ(fx->begin(&passes, 0), OK);
    EXPECT_EQ(passes, 1);
    // The technique cannot be changed while one is in progress, even to the same one.
    EXPECT_EQ(fx->setTechnique(fx->getTechniqueByName("T")), ERR_INVALID_CALL);
    ASSERT_EQ(fx->beginPass(0), OK);
    EXPECT_EQ(device.getRenderState(RS_ZWRITEENABLE), 0u);
    // The container's CULLMODE value of 1 arrives as CULL_NONE.
    EXPECT_EQ(device.getRenderState(RS_CULLMODE), std::uint32_t(CULL_NONE));
    // Counted after beginPass, so that the uploads made on opening the pass are left out of the
    // comparison.
    std::int64_t uploads = fx->getUploadCount();
    fx->commitChanges();
    EXPECT_EQ(fx->getUploadCount(), uploads);
    fx->setFloat(fx->getParameterByName(nullptr, "u"), 0.25f);
    fx->commitChanges();
    // One changed parameter costs one upload, although both shaders read u.
    EXPECT_EQ(fx->getUploadCount(), uploads + 1);
    fx->endPass();
    fx->end();
    EXPECT_EQ(device.getRenderState(RS_ZWRITEENABLE), 1u);
}
