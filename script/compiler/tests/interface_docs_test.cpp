// The interface documentation of a small family of test classes, compared with golden XML and
// HTML files in cases/docs (QUILL_UPDATE_GOLDEN=1 rewrites them), plus the console warnings and
// write failures.
#include "engine/scene/core/node.h"
#include "lang/type_info.h"
#include "script/compiler/documenting_enum_msg.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/interface_docs.h"
#include "script/runtime/actor/gadget.h"
#include "testing/golden_file.h"
#include "testing/output_capture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs two documentation generators over four made-up classes and checks what they write and
// print. The classes have no members of their own: a handler answers a documenting enumeration
// message by calling its enum methods, and the generators collect what is declared. Handlers chain
// by hand, flash lamp to lamp to Gadget, so inherited entries arrive after a class's own. The last
// two tests skip the generators and drive the HTML visitor directly, one with single calls and one
// through the lamp handler.
extern eTypeInfo lampType;

// Tests the name first and then the dynamic type, so a message called "enum" that is some other
// visitor also gives null and the handlers simply pass it on.
DocumentingEnumMsg* asDocumenting(eMsg* msg) {
    if (msg->name() != "enum")
        return nullptr;
    return dynamic_cast<DocumentingEnumMsg*>(msg);
}

int lampHandler(eObject* object, eMsg* msg) {
    if (DocumentingEnumMsg* e = asDocumenting(msg)) {
        e->enumBoolProp("lit", true);
        e->enumInfo("whether the lamp shines");
        e->enumFloatProp("brightness", 1.5f);
        e->enumColorProp("tint", -1, 0xFF102030u);
        // A null text beside one full of markup characters: the next value holds <, >, & and
        // quotes, which have a meaning of their own in XML and HTML.
        e->enumStringProp("label", nullptr);
        e->enumStringProp("model", "lamp <small> & \"round\"");
        e->enumGadgetProp("switch", &Gadget::typeInfo);
        e->enumIntConst("MAX_LEVEL", 7);
        e->enumFloatConst("HALF", 0.5f);
        e->enumFunction("getLevel", nullptr, &lampType, nullptr, ST_INT, {});
        e->enumFunction("aim", nullptr, &lampType, nullptr, scriptTypeWord(&lampType),
                        {ST_INT, ST_VEC3F, scriptTypeWord(&eNode::typeInfo)});
        // A note belongs to the declaration before it, so both of these follow "aim". Moving a
        // declaration in between changes both golden files.
        e->enumInfo("turns the lamp");
        e->enumInfo("a second note is dropped in the XML");
        e->enumStatus("isOn", nullptr);
        e->enumMessage("toggle", &Gadget::typeInfo);
        e->enumEvent("burntOut", nullptr);
        e->enumListener("hit", nullptr, &Gadget::typeInfo);
        e->enumInfo("no note after a listener in the XML");
    }
    // Passes on enumerations as well as other messages, so Gadget's handler runs after the lamp's
    // own entries are in.
    return Gadget::typeInfo.handler()(object, msg);
}

int flashLampHandler(eObject* object, eMsg* msg) {
    if (DocumentingEnumMsg* e = asDocumenting(msg)) {
        e->enumEvent("flash", nullptr);
        e->enumIntProp("rate", 3);
    }
    return lampHandler(object, msg);
}

// Ends the chain here: it returns -1 without calling eNode's handler.
int markerHandler(eObject*, eMsg* msg) {
    if (DocumentingEnumMsg* e = asDocumenting(msg))
        e->enumNodeProp("anchor", &eNode::typeInfo);
    return -1;
}

// Defined after its handler, whose address it takes; the handler's own use of &lampType relies on
// the extern declaration above.
eTypeInfo lampType{"TestLamp",  eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo, eCreateNothing,
                   lampHandler, eTypeInfo::ABSTRACT};
eTypeInfo flashLampType{"TestFlashLamp", eTypeInfo::NO_CLASS_ID, &lampType,
                        eCreateNothing,  flashLampHandler,       eTypeInfo::ABSTRACT};
eTypeInfo emptyType{"TestEmpty",    eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo,
                    eCreateNothing, noMsgHandler,           eTypeInfo::ABSTRACT};
eTypeInfo markerType{"TestMarker",   eTypeInfo::NO_CLASS_ID, &eNode::typeInfo,
                     eCreateNothing, markerHandler,          eTypeInfo::ABSTRACT};

// Registry order, which the page sorts (gadgets first, then by name) and the XML keeps.
const std::vector<const eTypeInfo*> testClasses = {&markerType, &lampType, &flashLampType, &emptyType};

} // namespace

TEST(InterfaceDocs, XmlMatchesGolden) {
    TemporaryFolder folder("quill-interface-docs");
    fs::path path = folder / "vyx.xml";
    std::string console = stdoutOf([&] { EXPECT_TRUE(generateXmlDocumentation(path.c_str(), testClasses)); });
    EXPECT_EQ(console, "Generating XML documentation, please wait...\nDone.\n");
    EXPECT_TRUE(matchesGolden("cases/docs/test_classes.xml", readWholeFile(path)));
}

TEST(InterfaceDocs, HtmlMatchesGolden) {
    std::ostringstream page;
    std::string console = stdoutOf([&] { generateHtmlDocumentation(page, testClasses); });
    EXPECT_EQ(console,
              "generating html documentation. please wait...\n - class TestEmpty\n - class TestFlashLamp\n"
              " - class TestLamp\n - class TestMarker\ndone.\n");
    EXPECT_TRUE(matchesGolden("cases/docs/test_classes.htm", page.str()));
}

// The folder "missing" is never created, so the file cannot be opened. The generator must return
// false, name the path and leave out "Done.".
TEST(InterfaceDocs, XmlThatCannotBeWrittenIsReported) {
    TemporaryFolder folder("quill-interface-docs");
    fs::path path = folder / "missing" / "vyx.xml";
    std::string console =
        stdoutOf([&] { EXPECT_FALSE(generateXmlDocumentation(path.c_str(), testClasses)); });
    EXPECT_TRUE(contains(console, "cannot write the XML documentation to " + path.string())) << console;
    EXPECT_FALSE(contains(console, "Done."));
}

TEST(InterfaceDocs, NoteBeforeAnyDeclarationWarns) {
    std::ostringstream page;
    DumpEnumMsgHTML visitor(page);
    // The counter is shared with other tests in the process, so the check is for a rise of one and
    // not for a fixed total.
    int warnings = getCompileWarningCount();
    std::string console = stdoutOf([&] { visitor.enumInfo("too early"); });
    EXPECT_EQ(console, "WARNING: <eEnumMsg::info> used before any other enumeration...\n");
    EXPECT_EQ(getCompileWarningCount(), warnings + 1) << "counted for \"-wx\"";
    visitor.enumEvent("late", nullptr);
    visitor.enumInfo("kept");
    EXPECT_EQ(visitor.entries(DumpEnumMsgHTML::EVENTS).at(0).note, "kept");
}

// "lit" is a property and "hit" a listener, so the search has to span kinds of entry. A prefix, a
// longer word and a different case must all miss.
TEST(InterfaceDocs, ContainsNameWantsTheExactName) {
    std::ostringstream page;
    DumpEnumMsgHTML visitor(page);
    lampHandler(nullptr, &visitor);
    EXPECT_TRUE(visitor.containsName("lit"));
    EXPECT_TRUE(visitor.containsName("hit"));
    EXPECT_FALSE(visitor.containsName("li"));
    EXPECT_FALSE(visitor.containsName("lite"));
    EXPECT_FALSE(visitor.containsName("Lit"));
}
