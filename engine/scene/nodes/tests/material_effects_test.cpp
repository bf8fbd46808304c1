/*
 * Checks which render states change when a material or a material state is made current. A
 * recording draw writes one line for the call and an indented line for each change, and the tests
 * compare these lines with the expected ones. The draw remembers its current state between calls,
 * so what a step records depends on the steps before it. The first test starts every case with a
 * fresh draw; the second runs one draw through a chain of states.
 */
#include "engine/material/material.h"
#include "engine/scene/nodes/fog_env.h"
#include "engine/scene/nodes/recording_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// What making a material current comes to, written down by the recording draw: each case runs
// its steps and compares what the last one recorded.
namespace {

using Lines = std::vector<std::string>;

// The bitmap's name is what the recorded stage lines show, so it identifies the layer. Its size
// and pixels do not matter here.
eRef<eTexture> layer(const char* name) {
    eRef<eBitmap> bitmap = new eBitmap(2, 2, eBitmap::RGBA8);
    bitmap->setName(name);
    return eRef<eTexture>(new eTexture(bitmap));
}

// The first layer is a.tga and any further one b.tga, so a recorded line tells which layer went to
// which stage.
eRef<eMaterial> material(const char* name, std::uint32_t flags, int layers = 1, float alphaRef = 0.0f) {
    eRef<eMaterial> m = new eMaterial();
    m->name = name;
    for (int i = 0; i < layers; ++i)
        m->layers.push(layer(i == 0 ? "a.tga" : "b.tga"));
    m->flags = flags;
    m->alphaRef = alphaRef;
    return m;
}

// Owns a draw of its own, so no state leaks from one case into the next. The opaque material has
// two layers, which makes pass 2 the first one beyond them.
struct Fixture {
    Fixture() {
        draw = new eRecordingDraw();
        draw->setRecordMaterialEffects(true);
        opaque = material("opaque", 0, 2);
    }
    // The lines the last step recorded.
    Lines run(const std::vector<std::function<void(Fixture&)>>& steps) {
        // Clearing drops the recorded lines but not the draw's current state. The earlier steps
        // thus set the scene, and only the last one is compared.
        for (const auto& step : steps) {
            draw->clear();
            step(*this);
        }
        return draw->entries();
    }
    eRef<eRecordingDraw> draw;
    eRef<eMaterial> opaque;
};

void setOpaque(Fixture& f) {
    f.draw->setMaterial(f.opaque, 0);
}

// Returns a step that makes a material when it is run, not when the table is built. Arguments are
// captured by value, since they are gone by then.
std::function<void(Fixture&)> set(std::uint32_t flags, int pass = 0, int layers = 1, float alphaRef = 0.0f) {
    return [=](Fixture& f) {
        // Keeps every material alive until the program ends, so a later one can never get the
        // address of an earlier one and be taken for the same.
        static std::vector<eRef<eMaterial>> kept;
        kept.push_back(material("m", flags, layers, alphaRef));
        f.draw->setMaterial(kept.back(), pass);
    };
}

// Only differences are recorded. Going from additive to alpha blending prints no depth line
// because the writes are already off, and setting the same material and pass again leaves just the
// heading.
TEST(MaterialEffects, EachCallComesToTheStatesItChanges) {
    struct Case {
        const char* what;
        std::vector<std::function<void(Fixture&)>> steps;
        Lines expected;
    };
    // The blend mode is stored in the flags from bit 1 upwards, hence the shifts. The alpha
    // reference is scaled to a byte with the fraction dropped: 0.5 x 255 = 127.5 becomes 127.
    const Case cases[] = {
        {"the first material binds its layers and switches texturing on",
         {setOpaque},
         {"material opaque pass 0", "  stage 0: a.tga", "  stage 1: b.tga", "  texturing on"}},
        {"the same material and pass again changes nothing",
         {setOpaque, setOpaque},
         {"material opaque pass 0"}},
        {"a pass beyond the layers binds white, untextured and blended",
         {setOpaque, [](Fixture& f) { f.draw->setMaterial(f.opaque, 2); }},
         {"material opaque pass 2", "  stage 0: white", "  texturing off",
          "  blend alpha, depth writes off"}},
        {"an opaque material in pass 1 is blended without the alpha test",
         {setOpaque, set(eMaterial::ALPHA_TEST, 1, 2, 0.5f)},
         {"material m pass 1", "  stage 0: a.tga", "  stage 1: b.tga", "  blend alpha, depth writes off"}},
        {"blending with the alpha test draws opaque with the test",
         {setOpaque, set(eMaterial::TM_BLEND << 1 | eMaterial::ALPHA_TEST, 0, 1, 0.5f)},
         {"material m pass 0", "  stage 0: a.tga", "  alpha test > 127"}},
        {"additive",
         {setOpaque, set(eMaterial::TM_ADDITIVE << 1)},
         {"material m pass 0", "  stage 0: a.tga", "  blend additive, depth writes off"}},
        {"multiplicative",
         {setOpaque, set(eMaterial::TM_MULTIPLY << 1)},
         {"material m pass 0", "  stage 0: a.tga", "  blend multiply, depth writes off"}},
        {"from one blend mode to another leaves the depth writes",
         {setOpaque, set(eMaterial::TM_ADDITIVE << 1), set(eMaterial::TM_BLEND << 1)},
         {"material m pass 0", "  stage 0: a.tga", "  blend alpha"}},
        {"back to opaque",
         {set(eMaterial::TM_BLEND << 1), setOpaque},
         {"material opaque pass 0", "  stage 0: a.tga", "  stage 1: b.tga",
          "  blend opaque, depth writes back"}},
        {"two-sided materials stop culling",
         {setOpaque, set(eMaterial::TWO_SIDED)},
         {"material m pass 0", "  stage 0: a.tga", "  two-sided on"}},
        {"a normal map goes to stage 3",
         {setOpaque,
          [](Fixture& f) {
              // Static, so that the material outlives the step and the draw never holds one that
              // has been released.
              static eRef<eMaterial> bumpy = material("bumpy", 0, 1);
              bumpy->setNormalMap(layer("bumpy_NM.tga"));
              f.draw->setMaterial(bumpy, 0);
          }},
         {"material bumpy pass 0", "  stage 0: a.tga", "  stage 3: bumpy_NM.tga"}},
        {"shader data goes to its effect",
         {setOpaque,
          [](Fixture& f) {
              static eRef<eMaterial> shaded = material("shaded", 0, 1);
              static eRef<eShaderDesc> stone = new eShaderDesc("stone");
              // The effect line shows the name of the description, not that of the material.
              shaded->shaderData = new eShaderData(stone);
              f.draw->setMaterial(shaded, 0);
          }},
         {"material shaded pass 0", "  stage 0: a.tga", "  shader data stone"}},
        {"no material: white, empty stages, untextured",
         {setOpaque, [](Fixture& f) { f.draw->setMaterial(nullptr, 0); }},
         {"material none pass 0", "  stage 0: white", "  stages 1-4: none", "  texturing off"}},
        {"a fade blends the opaque material",
         {setOpaque, [](Fixture& f) { f.draw->multiplyFade(0.5f); }},
         {"fade x0.5 = 0.5", "  blend alpha, depth writes off"}},
        {"additive blending under fog turns the fog black",
         {[](Fixture& f) {
              // The fog is red and set before any material. Additive blending would add that
              // colour to what is already drawn behind, while black adds nothing.
              static eRef<eFogEnv> fog = new eFogEnv(ePoint4(1, 0, 0, 1), 1.0f, 10.0f);
              f.draw->setFog(fog);
          },
          setOpaque, set(eMaterial::TM_ADDITIVE << 1)},
         {"material m pass 0", "  stage 0: a.tga", "  blend additive, depth writes off",
          "  fog colour black"}},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        EXPECT_EQ(fixture.run(c.steps), c.expected) << c.what;
    }
}

// One draw goes through all the steps, so each expected list is the difference from the step
// before. The specular line comes with every change of state, even if the values are equal, as
// from litToo to unlit. The lights line appears only when they really switch.
TEST(MaterialEffects, StatesSwitchSpecularAndTheSceneLights) {
    Fixture f;
    eRef<eMaterialState> lit = new eMaterialState();
    lit->specular = ePoint4(0.5f, 0.25f, 0, 1);
    lit->shininess = 8.0f;
    eRef<eMaterialState> unlit = new eMaterialState();
    // This call alone makes the state unlit. The specular values stay at their defaults, the same
    // as those of litToo.
    unlit->setA3D(false);
    eRef<eMaterialState> litToo = new eMaterialState();
    struct Step {
        eMaterialState* state;
        Lines expected;
    };
    // The first step to no state follows unlit, so the lights are already off and no line is
    // written. The last follows lit, and there the line for switching them off is due.
    const Step steps[] = {
        {lit, {"material state lit", "  specular (0.5,0.25,0,1) x8", "  scene lights on"}},
        {lit, {"material state lit"}},
        {litToo, {"material state lit", "  specular (0,0,0,1) x1"}},
        {unlit, {"material state unlit", "  specular (0,0,0,1) x1", "  scene lights off"}},
        {nullptr, {"material state none", "  specular (0,0,0,0) x1"}},
        {lit, {"material state lit", "  specular (0.5,0.25,0,1) x8", "  scene lights on"}},
        {nullptr, {"material state none", "  specular (0,0,0,0) x1", "  scene lights off"}},
    };
    for (const Step& step : steps) {
        f.draw->clear();
        f.draw->setMaterialState(step.state);
        EXPECT_EQ(f.draw->entries(), step.expected);
    }
    // A material brings its state along.
    f.opaque->materialState = lit;
    // The last step left the lights off, so setting a material that carries the lit state has to
    // switch them on, and that line comes last.
    f.draw->clear();
    f.draw->setMaterial(f.opaque, 0);
    EXPECT_EQ(f.draw->entries().back(), "  scene lights on");
}

} // namespace
