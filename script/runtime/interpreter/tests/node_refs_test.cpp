/*
 * Resolves path strings such as "../lamps/lamp*" to scene nodes and checks both the nodes found
 * and the reasons given on failure. The helper find runs one lookup from the actor "me", captures
 * the console output and folds names and reasons into one string that a table row can state. The
 * linker's report mode is global and decides where reports go, so the fixture forces console mode
 * before each test and puts the old mode back afterwards.
 */
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/code/script_objects.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/boxes.h"

#include <string>

namespace {

// The layout feeds particular rows. lamp2 stands before lamp1, which tells scene order from name
// order; lamp3 is a plain node that an Actor filter must drop; lamp4 sits in a group whose name
// begins with '#'; stranger runs a script other than Lamp.
const char* const SCENE = R"(
script Finder {
}
script Lamp {
}
script Other {
}
scene {
    group level {
        actor me Finder
        group lamps {
            actor lamp2 Lamp
            actor lamp1 Lamp
            group #more {
                actor lamp4 Lamp
            }
            node lamp3
        }
        actor stranger Other
    }
    node top
}
)";

class NodeRefs : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Saved before it is changed, because the mode outlives the test. Console mode is needed
        // by find, which reads the reports from stdout.
        _mode = NodeRefLinker::mode();
        NodeRefLinker::setMode(NodeRefLinker::MODE_CONSOLE);
        load(SCENE);
        eScene::setCurrent(fixture().scene());
    }
    void TearDown() override {
        // Also undoes the switch to MODE_WARNING_BOX that a syntax error leaves behind.
        NodeRefLinker::setMode(_mode);
        RuntimeTest::TearDown();
    }

    // The names of what a path finds ("-" for nothing), and the reasons reported.
    std::string find(const char* path, const eTypeInfo* nodeClass, bool array, const char* script = nullptr) {
        Script* required = script ? fixture().script(script) : nullptr;
        ::testing::internal::CaptureStdout();
        // The result has two shapes: an array object when array is set, otherwise the node itself.
        // The branches below must read it by the same flag that was passed here.
        eRefCounter* found =
            NodeRefLinker::findNodes(fixture().scene(), fixture().actor("me"), eString("ref"), eString(path),
                                     nodeClass, required, array, nullptr);
        std::string reports = ::testing::internal::GetCapturedStdout();
        std::string names;
        if (array) {
            TArray* nodes = ScriptArray::asArray(found);
            // A null array and an empty one both leave names empty, so either ends up as "-".
            for (int i = 0; nodes && i < nodes->count(); ++i)
                names += (i ? "," : "") +
                         std::string(static_cast<eNode*>(wordObject(nodes->items()[i]))->getName().c_str());
            // The array is released only after the names have been copied out of it; the single
            // node below is read without a release.
            if (found)
                found->release();
        } else if (found) {
            names = static_cast<eNode*>(found)->getName().c_str();
        }
        if (names.empty())
            names = "-";
        // One lookup can report more than once, so each reason is appended in order. The 8 is the
        // length of "reason: ", and the text is cut at the end of the line, so only the first line
        // of a longer message is kept.
        for (std::size_t at = reports.find("reason: "); at != std::string::npos;
             at = reports.find("reason: ", at + 1))
            names += " [" + reports.substr(at + 8, reports.find('\n', at) - at - 8) + "]";
        return names;
    }

private:
    NodeRefLinker::Mode _mode = NodeRefLinker::MODE_WARNING_BOX;
};

TEST_F(NodeRefs, PathsResolveFromTheActorOrTheSceneRoot) {
    const eTypeInfo* node = &eNode::typeInfo;
    const eTypeInfo* actor = &Actor::typeInfo;
    struct Row {
        const char* path;
        const eTypeInfo* nodeClass;
        bool array;
        const char* script;
        const char* found;
    };
    // me is in level and level is in scene, so "../.." reaches the scene and a third ".." has no
    // parent. Without array, lamp* gives the first match in scene order, lamp2; with it the
    // matches come sorted by name. lamp4 is found directly under lamps, so the group #more takes
    // no step of its own in a path. The prefix "silent:" quiets a failed single lookup, but the
    // script mismatch is still reported for an array.
    const Row rows[] = {
        {".", node, false, nullptr, "me"},
        {"..", node, false, nullptr, "level"},
        {"../", node, false, nullptr, "level"},
        {"../.", node, false, nullptr, "level"},
        {"../..", node, false, nullptr, "scene"},
        {"../../", node, false, nullptr, "scene"},
        {"..*", &eScene::typeInfo, false, nullptr, "scene"},
        {"..", actor, false, nullptr, "- [node is not a Actor, found eGroup] [Node not found.]"},
        {"../../..", node, false, nullptr, "- [No parent node for '..' command.] [Node not found.]"},
        {"/", &eScene::typeInfo, false, nullptr, "scene"},
        {"/", actor, false, nullptr, "- [Node not found.]"},
        {"/top", node, false, nullptr, "top"},
        {"/*/lamps", node, false, nullptr, "lamps"},
        {"../lamps/lamp*", node, false, nullptr, "lamp2"},
        {"../lamps/lamp*", node, true, nullptr, "lamp1,lamp2,lamp3,lamp4"},
        {"../lamps/lamp*", actor, true, nullptr, "lamp1,lamp2,lamp4"},
        {"../lamps/lamp4", node, false, nullptr, "lamp4"},
        {"../lamps/lamp?", actor, true, "Lamp", "lamp1,lamp2,lamp4"},
        {"../stranger", actor, false, "Lamp", "- [Bad actor script:]"},
        {"../Lamps/lamp1", node, false, nullptr, "- [Node not found.]"},
        {"missing", node, true, nullptr, "- [Node not found.]"},
        {"silent:missing", node, false, nullptr, "-"},
        {"silent:../stranger", actor, false, "Lamp", "-"},
        {"silent:../stranger", actor, true, "Lamp", "- [Bad actor script:]"},
        {"", node, false, nullptr, "-"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(find(row.path, row.nodeClass, row.array, row.script), row.found) << row.path;
}

// Syntax errors are always reported, through the warning box, and every later report too.
TEST_F(NodeRefs, SyntaxErrorsAreReportedWhateverTheMode) {
    // Starting from silent shows that the error changes the mode by itself. The boxes arrive on
    // stderr while find reads stdout, so find returns a bare "-" and the reasons are searched for
    // in boxes.
    NodeRefLinker::setMode(NodeRefLinker::MODE_SILENT);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(find("*/*/lamps", &eNode::typeInfo, false), "-");
    EXPECT_EQ(find("//top", &eNode::typeInfo, false), "-");
    std::string boxes = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(boxes.find("reason: noderef syntax error: confused with '*/*/'"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("reason: noderef syntax error: syntax confused with \"/\""), std::string::npos)
        << boxes;
    EXPECT_EQ(NodeRefLinker::mode(), NodeRefLinker::MODE_WARNING_BOX);
}

TEST_F(NodeRefs, TheReportNamesTheReferenceTheActorAndItsScript) {
    ::testing::internal::CaptureStdout();
    // Called directly because find keeps only the reasons, while here the complete text matters:
    // the wanted class, the reference name with its path, the actor's path from the scene root and
    // its script.
    NodeRefLinker::findNodes(fixture().scene(), fixture().actor("me"), eString("target"), eString("nowhere"),
                             &Actor::typeInfo, nullptr, false, nullptr);
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout(),
        " ------------------------------------------------\nWARNING: Failed to link: Actor "
        "target(\"nowhere\").\n\nreason: Node not found.\n\nactor:  scene/level/me\nscript: Finder.def\n "
        "------------------------------------------------\n");
}

TEST_F(NodeRefs, TheLinkerTakesItsThreeSwitches) {
    struct Row {
        const char* option;
        int answer;
        NodeRefLinker::Mode mode;
    };
    // The rows share one mode and depend on their order. "-nrl" is not recognised, so it answers
    // -1 and leaves the MODE_WARNING_BOX set by the row before it.
    const Row rows[] = {
        {"-snrl", 1, NodeRefLinker::MODE_SILENT},
        {"-lnrl", 1, NodeRefLinker::MODE_CONSOLE},
        {"-bonrl", 1, NodeRefLinker::MODE_WARNING_BOX},
        {"-nrl", -1, NodeRefLinker::MODE_WARNING_BOX},
    };
    for (const Row& row : rows) {
        eRef<eRefMsg> msg(new eRefMsg(eString("parseOption"), new eString2(eString(row.option))));
        // The option arrives as a parseOption message at the handler of the linker's type. The
        // object is null because the mode belongs to no instance.
        EXPECT_EQ(NodeRefLinker::typeInfo.handler()(nullptr, msg), row.answer) << row.option;
        EXPECT_EQ(NodeRefLinker::mode(), row.mode) << row.option;
    }
}

} // namespace
