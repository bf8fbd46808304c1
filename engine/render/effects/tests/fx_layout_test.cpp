#include "engine/render/effects/fx_container.h"
#include "engine/render/effects/fx_layout.h"

#include <gtest/gtest.h>

#include <string>

// What an effect container becomes before any device sees it.
namespace {

const char* const SHADERS = R"(
  <code>float shared() { return 1.0; }</code>
  <shader name="vs">void main() {}</shader>
  <shader name="fs">void main() {}</shader>
  <shader name="fs2">void main() {}</shader>)";

std::string container(const std::string& body) {
    return "<effect>\n  <struct name=\"Light\"><member name=\"colour\" type=\"float4\"/>"
           "<member name=\"rows\" type=\"float4\" count=\"2\"/></struct>\n"
           "  <parameter name=\"u\" type=\"float\" value=\"0.5\"/>\n"
           "  <parameter name=\"lights\" type=\"Light\" count=\"2\"/>\n"
           "  <parameter name=\"glow\" type=\"texture\" stage=\"6\"/>\n" +
           std::string(SHADERS) + body + "\n</effect>\n";
}

bool build(const std::string& text, eFxContainer& read, eFxLayout& layout, std::string* error) {
    return read.read("test.fxobj", text.data(), int(text.size()), error) &&
           layout.build("test.fxobj", read, error);
}

} // namespace

// Passes with the same shaders and defines share one program; the stages' GLSL carries the
// pass's defines, the generated declarations and the shared code in front of the stage's own.
TEST(FxLayout, PassesShareProgramsAndStagesCarryTheirDeclarations) {
    eFxContainer read;
    eFxLayout layout;
    std::string error;
    ASSERT_TRUE(build(container("<technique name=\"A\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\" "
                                "defines=\"FOG  SKIN\"/></technique>"
                                "<technique name=\"B\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\" "
                                "defines=\"FOG  SKIN\"/><pass name=\"Q\" vertex=\"vs\" fragment=\"fs2\"/>"
                                "</technique>"),
                      read, layout, &error))
        << error;
    ASSERT_EQ(layout.programs.size(), 2u);
    ASSERT_EQ(layout.techniques.size(), 2u);
    EXPECT_EQ(layout.techniques[0].passes[0].program, 0);
    EXPECT_EQ(layout.techniques[1].passes[0].program, 0);
    EXPECT_EQ(layout.techniques[1].passes[1].program, 1);
    EXPECT_EQ(layout.programs[1].firstUse, "technique 'B' pass 'Q': ");

    std::string fragment;
    layout.stageSource(read, layout.programs[0], true, fragment);
    EXPECT_EQ(fragment.rfind("#version 330 core\n#define FRAGMENT_SHADER\n#define FOG\n#define SKIN\n", 0),
              0u)
        << fragment;
    for (const char* declared :
         {"struct Light { vec4 colour; vec4 rows[2]; };\n", "uniform Light lights[2];\n",
          "uniform float u;\n", "uniform sampler2D glow;\n", "uniform sampler2D g_sStage4;\n",
          "vec4 dxFinish(vec4 color, float fog)"})
        EXPECT_NE(fragment.find(declared), std::string::npos) << declared;
    EXPECT_LT(fragment.find("float shared()"), fragment.rfind("void main() {}"));
    std::string vertex;
    layout.stageSource(read, layout.programs[0], false, vertex);
    EXPECT_EQ(vertex.find("#define FRAGMENT_SHADER"), std::string::npos);
}

// One store of floats: an array of structures gives each member its own unit, the elements of a
// member array address into their unit; initial values are written; textures keep their units.
TEST(FxLayout, ParametersAreLaidOutInOneStore) {
    eFxContainer read;
    eFxLayout layout;
    std::string error;
    ASSERT_TRUE(build(container("<technique name=\"T\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\"/>"
                                "</technique>"),
                      read, layout, &error))
        << error;
    ASSERT_EQ(layout.topLevel.size(), 3u);
    // u, then lights[0].colour, lights[0].rows, lights[1].colour, lights[1].rows.
    ASSERT_EQ(layout.units.size(), 5u);
    EXPECT_EQ(layout.units[4].glslName, "lights[1].rows");
    EXPECT_EQ(layout.units[4].offset, 1 + 12 + 4);
    EXPECT_EQ(layout.values.size(), std::size_t(1 + 2 * 12));
    EXPECT_EQ(layout.values[0], 0.5f);
    const eFxLayout::Param* lights = layout.findTopLevel("lights");
    ASSERT_NE(lights, nullptr);
    const eFxLayout::Param* rows = lights->elements[1]->members[1];
    EXPECT_EQ(rows->elements[1]->offset, layout.units[4].offset + 4);
    ASSERT_EQ(layout.textures.size(), 1u);
    EXPECT_EQ(layout.textures[0].unit, 6);
}

// A store no shader could take is refused before it is built.
TEST(FxLayout, AStoreBeyondTheLimitIsRefused) {
    eFxContainer read;
    eFxLayout layout;
    std::string error;
    EXPECT_FALSE(
        build("<effect><struct name=\"S\"><member name=\"m\" type=\"float4x4\" count=\"4096\"/></struct>"
              "<parameter name=\"p\" type=\"S\" count=\"4096\"/>" +
                  std::string(SHADERS) +
                  "<technique name=\"T\"><pass name=\"P\" vertex=\"vs\" fragment=\"fs\"/></technique>"
                  "</effect>",
              read, layout, &error));
    EXPECT_EQ(error, "test.fxobj: the parameters need more than 65536 values");
    EXPECT_LT(layout.params.size(), std::size_t(2 * eFxLayout::MAX_VALUES));
}
