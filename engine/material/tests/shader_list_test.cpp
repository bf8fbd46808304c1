/*
 * Runs readShaderList on XML held in memory and checks the descriptions it builds, the effects it
 * requests and the messages it prints. A recording maker stands in for the renderer and logs each
 * request as a line of text, so the order of calls can be compared too. Most tests go through
 * readList, which captures the output and returns everything in a Read that outlives the maker.
 * The fatal case calls the reader directly, because there the error message is the result.
 */
#include "engine/material/shader_list.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes down what the reader asks of the renderer.
class RecordingMaker : public eShaderEffectMaker {
public:
    // Both names are turned into std::string text, so neither may be null. An absent normal-mapped
    // technique arrives as an empty string and leaves nothing after the slash, as in "static T/
    // -1".
    eRefCounter* makeStaticEffect(const char* technique, const char* normalMapped, int maxTextures) override {
        calls.push_back("static " + std::string(technique) + "/" + normalMapped + " " +
                        std::to_string(maxTextures));
        return &staticEffect;
    }
    eRefCounter* makeSkinnedEffect(const char* technique, const char* normalMapped,
                                   int maxTextures) override {
        calls.push_back("skinned " + std::string(technique) + "/" + normalMapped + " " +
                        std::to_string(maxTextures));
        return &skinnedEffect;
    }
    // The effect's address tells which kind is being bound. Logging the parameter count shows that
    // the description's parameters were already read when binding took place.
    void bindParameters(eRefCounter* effect, const eShaderDesc& description) override {
        calls.push_back(std::string(effect == &staticEffect ? "bind static " : "bind skinned ") +
                        std::to_string(description.parameters.count()));
    }

    std::vector<std::string> calls;
    // Handed out by address, so references to these two must be dropped before the maker is
    // destroyed.
    eRefCounter staticEffect;
    eRefCounter skinnedEffect;
};

struct Read {
    std::vector<std::string> calls;
    eArray<eRef<eShaderDesc>> shaders;
    std::string messages;
};

// Reads one list and gathers its results. The maker is local, so whatever is returned must not
// refer to it any more.
Read readList(const std::string& xml) {
    RecordingMaker maker;
    Read read;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    readShaderList(SHADER_LIST_FILE, maker, read.shaders, xml.data(), int(xml.size()));
    // Joins both streams, so a test needn't know which of them a warning was printed to.
    read.messages = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    read.calls = maker.calls;
    // The descriptions leave in read, but the effects they refer to are members of maker and end
    // with this function. The references are cleared while those objects still exist.
    for (eRef<eShaderDesc>& shader : read.shaders)
        shader->staticEffect = shader->skinnedEffect = nullptr;
    return read;
}

bool mentions(const Read& read, const char* text) {
    return read.messages.find(text) != std::string::npos;
}

TEST(ShaderList, ShadersMakeTheirEffectsAndParameters) {
    Read read = readList(R"(<shading>
        <shader type="USER" name="rock" technique="Rock" normalmappedTechnique="RockBump" maxTextures="3">
          <param type="color4f" name="g_v4Tint" value="1,2"/>
          <param type="bool" name="g_bWet" value="7"/>
          <param type="int" name="g_iSteps" value="-3"/>
          <param type="float" name="g_fGloss" value="0.25"/>
        </shader>
        <shader type="engine" name="skin" skinnedTechnique="SkinnedMesh" maxTextures="-1"/>
      </shading>)");
    // An ASSERT, because the lines below index both shaders.
    ASSERT_EQ(read.shaders.count(), 2);
    EXPECT_EQ(read.calls, (std::vector<std::string>{"static Rock/RockBump 3", "bind static 4",
                                                    "skinned SkinnedMesh/ -1", "bind skinned 0"}));
    const eShaderDesc& rock = *read.shaders[0];
    // The type is given as "USER" in capitals and still counts as a user shader.
    EXPECT_EQ(rock.user, 1);
    EXPECT_STREQ(rock.techniqueName.c_str(), "Rock");
    // Counted in 32-bit words: four for the colour and one each for the bool, int and float. In
    // order of declaration they start at words 0, 4, 5 and 6.
    EXPECT_EQ(rock.valueSize, 7);
    const float* tint = reinterpret_cast<const float*>(rock.defaults.items());
    // The value "1,2" names two of the four components; the others become 0.
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 2, 0, 0}));
    // A bool is stored as 0 or 1, so "7" becomes 1.
    EXPECT_EQ(rock.defaults[4], 1u);
    EXPECT_EQ(std::int32_t(rock.defaults[5]), -3);
    float gloss;
    // The word holds the float's bits, so they are copied rather than converted as a number.
    std::memcpy(&gloss, &rock.defaults[6], 4);
    EXPECT_EQ(gloss, 0.25f);
    EXPECT_EQ(read.shaders[1]->user, 0);
    EXPECT_TRUE(read.messages.empty()) << read.messages;
}

TEST(ShaderList, FaultyElementsAreSkippedWithAWarningNamingTheFile) {
    struct Case {
        const char* what;
        const char* xml;
        int shaders;
        const char* message;
    };
    // Each row gives the number of shaders that must survive and a piece of the expected message.
    // A shader lacking its type, name or technique is dropped while its neighbour b is kept; a
    // faulty param costs just itself, and its shader remains. Under "no technique" the dropped
    // shader's param is met as an element of the list, hence the "Unsupported xml node" text. Most
    // rows have no <shading> root, which the reader accepts.
    const Case cases[] = {
        {"no type", R"(<shader name="a" technique="T"/><shader type="u" name="b" technique="T"/>)", 1,
         "shaders/shaders.xml: <shader> needs 'type' attribute"},
        {"no name", R"(<shader type="u" technique="T"/><shader type="u" name="b" technique="T"/>)", 1,
         "shaders/shaders.xml: <shader> needs 'name' attribute"},
        {"no technique",
         R"(<shader type="u" name="a" normalmappedTechnique="N"><param type="int" name="p"/></shader>
                            <shader type="u" name="b" technique="T"/>)",
         1, "shaders/shaders.xml: Unsupported xml node \"param\"."},
        {"maxTextures out of range", R"(<shader type="u" name="a" technique="T" maxTextures="5"/>)", 1,
         "shaders/shaders.xml: <shader> 'maxTextures' attribute value (5) outside range [0..4]"},
        {"a param without type", R"(<shader type="u" name="a" technique="T"><param name="p"/></shader>)", 1,
         "shaders/shaders.xml: <param> needs 'type' attribute"},
        {"a param without name", R"(<shader type="u" name="a" technique="T"><param type="int"/></shader>)", 1,
         "shaders/shaders.xml: <param> needs 'name' attribute"},
        {"a param of no known type",
         R"(<shader type="u" name="a" technique="T"><param type="float3" name="p"/></shader>)", 1,
         "shaders/shaders.xml: <param> has unknown type 'float3'"},
        {"another element", R"(<shading><texture/><shader type="u" name="a" technique="T"/></shading>)", 1,
         "shaders/shaders.xml: Unsupported xml node \"texture\"."},
        {"CDATA", R"(<shading><![CDATA[x]]><shader type="u" name="a" technique="T"/></shading>)", 1,
         "Unknown XML element encountered (type = 5)"},
    };
    for (const Case& c : cases) {
        Read read = readList(c.xml);
        EXPECT_EQ(read.shaders.count(), c.shaders) << c.what;
        EXPECT_TRUE(mentions(read, c.message)) << c.what << ": " << read.messages;
    }
    // An out-of-range count isn't clamped to the nearest limit: 5 reaches the maker as -1, not 4.
    Read range = readList(R"(<shader type="u" name="a" technique="T" maxTextures="5"/>)");
    EXPECT_EQ(range.calls.front(), "static T/ -1");
}

// A param closed by its own end tag ends the shader's children there: the rest are read at the top.
TEST(ShaderList, AParamEndTagEndsTheShadersChildren) {
    Read read = readList(R"(<shading><shader type="u" name="a" technique="T">
        <param type="int" name="first"></param>
        <param type="int" name="second"/>
      </shader></shading>)");
    ASSERT_EQ(read.shaders.count(), 1);
    // Just "first" belongs to the shader; "second" is met outside it and draws the warning checked
    // below.
    EXPECT_EQ(read.shaders[0]->parameters.count(), 1);
    EXPECT_TRUE(mentions(read, "shaders/shaders.xml: Unsupported xml node \"param\"."));
}

TEST(ShaderList, AListWithoutShadersIsFatal) {
    RecordingMaker maker;
    eArray<eRef<eShaderDesc>> shaders;
    // Keeps the expected error quiet. Stderr is captured as well and thrown away, since the
    // message itself is returned by fatalMessage.
    setErrorfQuiet(true);
    ::testing::internal::CaptureStderr();
    std::string message = fatalMessage([&] {
        // The one shader has no type, so it is skipped and the list ends up empty although it
        // contains an element.
        const char xml[] = "<shading><shader name=\"x\"/></shading>";
        // The size leaves out the literal's terminating zero, which is not part of the document.
        readShaderList(SHADER_LIST_FILE, maker, shaders, xml, int(sizeof xml - 1));
    });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "shaders/shaders.xml: Nie znaleziono żadnych shaderów. Potrzbny conajmniej jeden.");
}

} // namespace
