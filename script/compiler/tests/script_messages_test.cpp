// Messages a script's When clauses take become members of its actor type, with the senders they
// accept; a send from another sender does not compile and lists what would be accepted.
#include "script/compiler/feature_list.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ScriptMessages = CompilerTest;

// Covers three kinds of sender: the actor itself, a named actor type and world. ping has both a
// world clause and a me clause, to show which of them decides who may send it.
constexpr const char* LAMP = "actor Lamp {\n"
                             "    when me.toggle() { println(\"lamp: toggled\") }\n"
                             "    when Switch.flip() { println(\"lamp: flipped\") }\n"
                             "    when world.ping() { println(\"lamp: pinged\") }\n"
                             "    when me.ping() { }\n"
                             "}\n";

TEST_F(ScriptMessages, WhenClausesGiveMessagesWithTheirSenders) {
    source.files["scripts/t/Lamp.def"] = LAMP;
    CompileOutcome lamp = compile("scripts/t/Lamp.def");
    ASSERT_TRUE(lamp.script) << lamp.report;
    // The list owns the features, so the pointers found below are valid only as long as it lives.
    std::unique_ptr<FeatureList> features(readScriptFeatures(lamp.script));
    const Feature* toggle = features->findMessage("toggle", FeatureKind::MSG, nullptr);
    const Feature* flip = features->findMessage("flip", FeatureKind::MSG, nullptr);
    const Feature* ping = features->findMessage("ping", FeatureKind::MSG, nullptr);
    // Stops the test before a missing message or sender list would be dereferenced.
    ASSERT_TRUE(toggle && flip && ping);
    ASSERT_TRUE(toggle->senders && flip->senders);
    // The entry "." stands for me, while a named type is listed by its name.
    EXPECT_EQ(*toggle->senders, std::vector<std::string>{"."});
    EXPECT_EQ(*flip->senders, std::vector<std::string>{"Switch"});
    // A null list means that there is no restriction. The me clause of ping does not narrow what
    // the world clause allows.
    EXPECT_FALSE(ping->senders) << "a world When takes any sender";
}

// Switch may send flip because a clause names it, and ping because of the world clause. Both
// sources have to be in place before the first compile, as Switch imports Lamp.
TEST_F(ScriptMessages, AcceptedSenderCompilesAndIsHandled) {
    source.files["scripts/t/Lamp.def"] = LAMP;
    source.files["scripts/t/Switch.def"] = "import scripts.t.Lamp\n"
                                           "actor Switch {\n"
                                           "    actor Lamp lamp(\"../lamp\")\n"
                                           "    enter {\n"
                                           "        lamp.flip()\n"
                                           "        lamp.ping()\n"
                                           "    }\n"
                                           "}\n";
    CompileOutcome flick = compile("scripts/t/Switch.def");
    ASSERT_TRUE(flick.script) << flick.report;
    CompileOutcome lamp = compile("scripts/t/Lamp.def");
    ASSERT_TRUE(lamp.script) << lamp.report;
    // The scene name "lamp" must match the path "../lamp" in Switch. Both messages are sent from
    // its enter block and are printed before the end of the first frame.
    std::string printed = runScene({{"lamp", lamp.script}, {"switch", flick.script}}, 1);
    EXPECT_EQ(printed, "lamp: flipped\nlamp: pinged\n--- frame 1\n");
}

// toggle accepts me and Switch, so a Stranger may not send it. The message is known, hence the
// error says that it was found, and points at the dot after lamp, column 16.
TEST_F(ScriptMessages, RefusedSendListsTheAcceptedSenders) {
    source.files["scripts/t/Lamp.def"] = "actor Lamp {\n"
                                         "    when me.toggle() { }\n"
                                         "    when Switch.toggle() { }\n"
                                         "}\n";
    source.files["scripts/t/Stranger.def"] = "import scripts.t.Lamp\n"
                                             "actor Stranger {\n"
                                             "    actor Lamp lamp(\"../lamp\")\n"
                                             "    enter { lamp.toggle() }\n"
                                             "}\n";
    // The notes about accepted senders go to the console and are not part of firstMessage, so
    // standard output is captured around the compile.
    testing::internal::CaptureStdout();
    CompileOutcome stranger = compile("scripts/t/Stranger.def");
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stranger.firstMessage,
              "scripts/t/Stranger.def(4,16):  message 'toggle()' found, but is not acceptable.");
    std::string blanks(40, ' ');
    // Searching for both notes as one string also checks their order, me before Switch, and that
    // nothing is printed between them.
    EXPECT_NE(console.find(blanks + "note: can accept [special] me\n" + blanks +
                           "note: can accept [actorClass] Switch\n"),
              std::string::npos)
        << console;
}

} // namespace
