/*
 * Checks the scan of a script's code for constant text tags and animation names sent to a gadget,
 * so that an unknown name is reported before the script runs into it. Most tests write the code of
 * an enter block by hand, store it in a script and call runTagCheck on a gadget in one of the
 * actor's slots. The last test compiles a small script from memory instead, so that the scan also
 * meets real compiler output. Tags are looked up in the global theLang, which has to be filled
 * before the check and cleared afterwards.
 */
#include "data/lang.h"

#include "gadgets/actor/speaking.h"
#include "game/story/tag_checker.h"
#include "game/story/tests/story_class_table.h"
#include "game/story/tips_writer.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_source.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/fnct.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/code/string_pool.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The type of the argument is part of the send opcode, as an offset from OP_SEND, so a text send
// and a float send are different code bytes.
constexpr int SEND_TEXT = OP_SEND + int(PARAM_TEXT);
constexpr int SEND_FLOAT = OP_SEND + int(PARAM_FLOAT);

// Records the animations it is asked to check.
class Checked : public eTagCheckerInterface {
public:
    // The index is kept beside the name, as in "nod#2", so a test can see which actor the scan
    // believed was selected at that point.
    void checkAnim(const eString& anim, int actorIndex, State*) override {
        anims.push_back(std::string(anim.c_str()) + "#" + std::to_string(actorIndex));
    }
    std::vector<std::string> anims;
};

// A script whose enter code is given by the test, and an actor holding the checked gadget in slot
// 1 beside another gadget in slot 0.
class TagCheck : public FatalReportTest {
protected:
    // The gadgets are declared before the script is given to the actor, and the slots returned by
    // the declarations are the ones the actor is filled with. The writer's slot number is what
    // ties a get_gadget in the code to the gadget being checked.
    void SetUp() override {
        bindStoryClassTable();
        theLang.clearTags();
        theLang.addTag("42", eWString(u"Hello"), 1);
        script = new Script(eString("talker"));
        otherSlot = script->declareGadget(script.get(), eString("other"), &eSpeaking::typeInfo);
        writerSlot = script->declareGadget(script.get(), eString("writer"), &eSpeaking::typeInfo);
        actor = new Actor;
        actor->setName(eString("talker"));
        actor->setScript(script.get());
        writer = new Checked;
        actor->setGadget(otherSlot, new Gadget);
        actor->setGadget(writerSlot, writer.get());
        writer->begin(actor.get(), script.get());
    }
    // Both the tags and the tolerance switch live in a global object, so a test that turns the
    // switch on would otherwise hide errors from those that follow.
    void TearDown() override {
        theLang.clearTags();
        theLang.tolerateMissingTags = false;
    }
    // Returns the pool index that the code uses in place of the string. setEnter stores it in a
    // single byte, so it must stay below 256: an index of 300 would be cut to 44.
    int text(const char* s) { return StringPool::add(eString(s)); }
    // Builds a new block for each call and puts it in place of the previous enter code, which lets
    // one test run several scripts in turn. The end opcode is added here, so callers pass just the
    // body.
    void setEnter(std::initializer_list<int> code) {
        eRef<Fnct> fnct(new Fnct);
        for (int b : code)
            fnct->code.push(std::uint8_t(b));
        fnct->code.push(std::uint8_t(OP_END));
        script->setCodeBlock(BLOCK_ENTER, fnct.get());
    }
    // get_gadget slot; push_t argument; send-s message.
    void sendText(int slot, const char* message, const char* argument) {
        setEnter({OP_GET_GADGET, slot, OP_PUSH_T, text(argument), SEND_TEXT, text(message)});
    }

    eRef<Script> script;
    eRef<Actor> actor;
    eRef<Checked> writer;
    int otherSlot = 0;
    int writerSlot = 0;
};

TEST_F(TagCheck, AConstantTagSentToTheGadgetMustExist) {
    sendText(writerSlot, "setText", "42");
    writer->runTagCheck(script.get());
    for (const char* message : {"setText", "setTag"}) {
        sendText(writerSlot, message, "unknown");
        std::string error = fatalMessage([&] { writer->runTagCheck(script.get()); });
        EXPECT_NE(error.find(std::string(message) + "/checkTag: Tag <unknown> not found in state <"),
                  std::string::npos)
            << error;
    }
    // The enter code still sends "unknown" from the last turn of the loop, so this run would be
    // reported if missing tags were not tolerated.
    theLang.tolerateMissingTags = true;
    writer->runTagCheck(script.get());
}

TEST_F(TagCheck, RunTimeTagsAndOtherTargetsPassUnchecked) {
    // The tag comes from a local: nothing constant precedes the send.
    setEnter({OP_GET_GADGET, writerSlot, OP_LOAD_R, 16, SEND_TEXT, text("setText")});
    writer->runTagCheck(script.get());
    // The tag is just as unknown here, but the send goes to slot 0, and the writer answers for its
    // own slot alone.
    sendText(otherSlot, "setText", "unknown");
    writer->runTagCheck(script.get());
    // An empty constant is no tag.
    sendText(writerSlot, "setText", "");
    writer->runTagCheck(script.get());
    // A constant pushed in one block is forgotten in the next.
    setEnter({OP_PUSH_T, text("unknown")});
    // This block sends a tag taken from a local. If the constant pushed by the enter block were
    // still remembered, it would be taken for the argument and reported.
    eRef<Fnct> update(new Fnct);
    for (int b :
         {int(OP_GET_GADGET), writerSlot, int(OP_LOAD_R), 16, SEND_TEXT, text("setText"), int(OP_END)})
        update->code.push(std::uint8_t(b));
    script->setCodeBlock(BLOCK_UPDATE, update.get());
    writer->runTagCheck(script.get());
}

TEST_F(TagCheck, AnimationsAreCheckedAgainstTheActorSetBeforeThem) {
    setEnter({OP_GET_GADGET,
              writerSlot,
              OP_PUSH_T,
              text("wave"),
              SEND_TEXT,
              text("setAnim"),
              OP_GET_GADGET,
              writerSlot,
              OP_PUSH_F,
              0,
              0,
              0,
              0x40,
              SEND_FLOAT,
              text("setActor"),
              OP_GET_GADGET,
              writerSlot,
              OP_PUSH_T,
              text("nod"),
              SEND_TEXT,
              text("setAnim")});
    writer->runTagCheck(script.get());
    // "wave" is sent before any setActor, so its index is -1. The float pushed next is 2.0, stored
    // low byte first, and selects actor 2 for "nod".
    EXPECT_EQ(writer->anims, (std::vector<std::string>{"wave#-1", "nod#2"}));
}

// Scripts served from memory: the talker sends its writer one known and one unknown tag.
class TalkerSource : public ScriptSource {
public:
    // Installs itself and keeps the source it replaces, which the destructor puts back. The object
    // must therefore outlive the compilation that reads from it.
    TalkerSource() : _previous(setScriptSource(this)) {}
    ~TalkerSource() override { setScriptSource(_previous); }
    bool readFile(const char* path, std::string& contents) override {
        if (!std::strcmp(path, "scripts/Actor.def"))
            contents = "actor Actor { }\n";
        else if (!std::strcmp(path, "scripts/Object.def"))
            contents = "class Object { }\n";
        else if (!std::strcmp(path, "scripts/story/Talker.def"))
            contents = "actor Talker {\n"
                       "    gadget eTextWriterEx writer(isVoiceMode = true)\n"
                       "    default state Talking {\n"
                       "        writer.setActor(0)\n"
                       "        writer.setTag(\"42\")\n"
                       "        writer.setText(\"missing\")\n"
                       "    }\n"
                       "}\n";
        else
            return false;
        return true;
    }

private:
    ScriptSource* _previous;
};

// What the compiler writes, not hand-made code: names and constants come from the program's pool.
TEST(CompiledTagCheck, AnUnknownConstantTagInACompiledScriptStopsTheBegin) {
    bindStoryClassTable();
    QuietFatalReports quiet;
    theLang.clearTags();
    theLang.addTag("42", eWString(u"Hello"), 1);
    {
        TalkerSource source;
        eRef<Script> script(getScript("scripts/story/Talker.def"));
        ASSERT_TRUE(script);
        // The eRef holds a reference of its own, so the one that came with getScript is given up
        // here; otherwise the script would never be freed.
        script->release();
        eRef<Actor> actor(new Actor);
        actor->setName(eString("talker"));
        actor->setScript(script.get());
        ASSERT_EQ(script->gadgetDeclCount(), 1);
        eRef<Checked> writer(new Checked);
        actor->setGadget(script->gadgetDecl(0).slot, writer.get());
        // The check is called separately below. eTextWriterEx, in contrast, runs it at the end of
        // its own begin.
        writer->begin(actor.get(), script.get());
        std::string error = fatalMessage([&] { writer->runTagCheck(script.get()); });
        EXPECT_NE(error.find("setText/checkTag: Tag <missing> not found in state <"), std::string::npos)
            << error;
        // The same script passes once the tag exists, which shows that the table is consulted at
        // each check and no earlier result is kept.
        theLang.addTag("missing", eWString(u"Found"), 0);
        writer->runTagCheck(script.get());
    }
    // The compiled script and the types made for it stay in the resource cache until released.
    releaseCompiledScripts();
    theLang.clearTags();
}

} // namespace
