// The ".vfd" file: a written interaction reads back to the same bytes, the sample uses every kind,
// bad event lines are skipped with their warnings, broken documents fail with their messages,
// and the asset type loads interactions by name.
#include "data/pfa_pool.h"
#include "rules_test_support.h"

#include "game/rules/ng_kinds.h"
#include "xml/asset_type_registry.h"

#include <filesystem>
#include <set>

namespace {

// The pieces are pasted in as they are, without escaping, so a caller can pass broken markup on
// purpose.
std::string interaction(const std::string& objects, const std::string& events) {
    return "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<interaction><objects>" + objects +
           "</objects><events>" + events + "</events></interaction>\n";
}

// The indices are text rather than numbers, so they go into the attributes exactly as the case
// spells them, which the warnings then quote.
std::string event(const char* source, const char* output, const char* target, const char* input) {
    return std::string("<event sourceObjectIdx=\"") + source + "\" sourceOutput=\"" + output +
           "\" targetObjectIdx=\"" + target + "\" targetInput=\"" + input + "\"/>";
}

// By position the starter is object 0 and the barrier object 1, so an event from 0 "_onStart" to 1
// "in1" or "in2" is a good one.
const std::string TWO_OBJECTS = "<object type=\"eNgStarter\"/><object type=\"eNgBarrier\"/>";

// Adds to the rules fixture the two pools of named values, and helpers that load a graph from text
// and count an output's connections.
class VfdFile : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // The definitions must be on disk before the two pools load, and the media folder comes
        // from the base SetUp, so the order of these steps matters.
        put("local/scripts/persistent_floats.def", "#define PFA_leftHanded 7\n#define AID_hintsShown 20\n");
        pfaPool.load();
        aidPool.load();
    }

    // Reads the file (under the local common path); the interaction or null.
    eRef<eNgInteraction> read(const std::string& name, const std::string& text) {
        // The file is written below "local/" but loaded by its bare name, since names are resolved
        // against the local common path. A later call with the same name replaces the file.
        put("local/" + name, text);
        return loadInteraction(name.c_str());
    }

    static int connections(eNgObject* object, const char* output) {
        int count = 0;
        // The property describes the output by name, and fieldIn turns it into the record inside
        // this object. The name must exist on the object's class, because the lookup is used
        // without a check.
        auto* record = static_cast<eNgOutput*>(findOutputProperty(object, output, 0)->fieldIn(object));
        for (const eNgOutput::Node* node = record->head(); node; node = node->next)
            ++count;
        return count;
    }
};

TEST_F(VfdFile, TheSampleUsesEveryKindAndWritesBackToTheSameBytes) {
    // The sample comes from the source tree, not from the test's media folder, and is copied into
    // that folder by read().
    std::string sample =
        readWholeFile(std::filesystem::path(QUILL_SOURCE_DIR) / "media" / "interactions" / "sample.vfd");
    eRef<eNgInteraction> loaded = read("sample.vfd", sample);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->sourcePath().c_str(), "sample.vfd");
    // A set, so it doesn't matter how often a kind occurs. The comparison is exact: a kind added
    // to the sample must be added to the list below as well.
    std::set<std::string> kinds;
    for (int i = 0; i < loaded->objectCount(); ++i)
        kinds.insert(loaded->object(i)->getTypeInfo()->name());
    EXPECT_EQ(kinds, (std::set<std::string>{"eNgStarter", "eNgLog", "eNgSetPFA", "eNgCondition", "eNgTimer",
                                            "eNgBarrier", "eNgRandomizer", "eNgQuestion", "eNgExternalSend",
                                            "eNgExit"}));
    EXPECT_EQ(std::string(loaded->toText(nullptr).c_str()), sample)
        << "the sample is as the writer writes it";

    // Written, read and written again: the same bytes.
    ASSERT_TRUE(loaded->writeInteraction(pathOf("local/again.vfd").c_str(), nullptr));
    // Writing takes a full path while loading takes the name under the local common path; both
    // mean the same file here.
    eRef<eNgInteraction> again = loadInteraction("again.vfd");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(contentOf("local/again.vfd"), sample);
    EXPECT_EQ(std::string(again->toText(nullptr).c_str()), sample);
}

TEST_F(VfdFile, ObjectsAndConnectionsKeepTheirOrder) {
    eRef<eNgInteraction> graph = new eNgInteraction;
    eRef<eNgStarter> starter = new eNgStarter;
    eRef<eNgTimer> timer = new eNgTimer;
    eRef<eNgExit> exit = new eNgExit;
    // This exit is never added to the graph, so it has no index there and its event is written
    // with target -1.
    eRef<eNgExit> outside = new eNgExit;
    timer->_period = 0.25f;
    exit->_meaning = -1;
    // The order of adding gives the indices used in the expected text: exit 0, starter 1, timer 2.
    graph->addObject(exit.get());
    graph->addObject(starter.get());
    graph->addObject(timer.get());
    // "stop" on the timer is connected before "exit" on the exit, so the events must appear as 1
    // to 2 and then 1 to 0, although the exit has the lower index.
    connectOutput(starter->_onStart, timer.get(), findInputProperty(timer.get(), "stop", 0));
    connectOutput(starter->_onStart, exit.get(), findInputProperty(exit.get(), "exit", 0));
    connectOutput(timer->_onTick, outside.get(), findInputProperty(outside.get(), "exit", 0));
    std::string text = graph->toText(nullptr).c_str();
    EXPECT_NE(
        text.find("<event sourceObjectIdx=\"1\" sourceOutput=\"_onStart\" targetObjectIdx=\"2\" "
                  "targetInput=\"stop\"/>\r\n    <event sourceObjectIdx=\"1\" sourceOutput=\"_onStart\" "
                  "targetObjectIdx=\"0\" targetInput=\"exit\"/>"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("targetObjectIdx=\"-1\""), std::string::npos) << "a target outside the graph";
    EXPECT_NE(text.find("<property name=\"_meaning\" enumDesc=\"Meaning\" type=\"enum\" value=\"-1\"/>"),
              std::string::npos)
        << text;
    // Timer fields first, then its parents': own class first.
    EXPECT_LT(text.find("\"_period\""), text.find("\"_isAutoStart\""));
    // The timer was added last, so the closing tags searched for here, directly before the end of
    // the objects, are the timer's.
    EXPECT_LT(text.find("\"_isAutoStart\""), text.find("value=\"\"/>\r\n    </object>\r\n  </objects>"));

    eRef<eNgInteraction> loaded = read("order.vfd", text);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->objectCount(), 3);
    EXPECT_TRUE(loaded->object(1)->isKindOf(&eNgStarter::typeInfo));
    EXPECT_FLOAT_EQ(static_cast<eNgTimer*>(loaded->object(2))->_period, 0.25f);
    EXPECT_EQ(connections(loaded->object(1), "_onStart"), 2);
    EXPECT_EQ(connections(loaded->object(2), "_onTick"), 0) << "the event to -1 is skipped on reading";
    EXPECT_EQ(loaded->indexOfObject(loaded->object(2)), 2);
    // Removing the exit at index 0 moves the others down by one, so the starter goes from 1 to 0.
    // Indices taken before a removal no longer hold.
    loaded->removeObject(loaded->object(0));
    EXPECT_EQ(loaded->objectCount(), 2);
    EXPECT_TRUE(loaded->object(0)->isKindOf(&eNgStarter::typeInfo));
}

TEST_F(VfdFile, EachBadEventLineIsSkippedWithItsWarning) {
    // With two objects the valid indices are 0 and 1, so "2" is the first past the end and "-1"
    // lies below the range. "_onTick" belongs to the timer and not to the starter, and "IN1" shows
    // that input names are matched by case.
    struct Case {
        std::string line;
        std::string warning;
    } cases[] = {
        {event("2", "_onStart", "1", "in1"), "Warning: Event parsing: sourceObjectIdx '2' out of range."},
        {event("-1", "_onStart", "1", "in1"), "Warning: Event parsing: sourceObjectIdx '-1' out of range."},
        {event("0", "_onStart", "7", "in1"), "Warning: Event parsing: targetObjectIdx '7' out of range."},
        {event("0", "_onTick", "1", "in1"),
         "Warning: Event parsing: sourceOutput [eNgStarter].'_onTick' not found."},
        {event("0", "_onStart", "1", "IN1"),
         "Warning: Event parsing: targetInput [eNgBarrier].'IN1' not found."},
        {"<event sourceOutput=\"_onStart\" targetObjectIdx=\"1\" targetInput=\"in1\"/>",
         "Warning: property 'sourceObjectIdx' not defined at node 'event'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        eRef<eNgInteraction> loaded;
        std::string err = stderrOf([&] {
            // A good event follows the bad line in each document, which proves that reading goes
            // on after the warning.
            loaded = read("bad.vfd", interaction(TWO_OBJECTS, c.line + event("0", "_onStart", "1", "in2")));
        });
        EXPECT_TRUE(contains(err, warning(c.warning))) << err;
        ASSERT_NE(loaded, nullptr) << "the interaction loads without the bad line";
        // The line without a source index is warned about but still connects, and it does so from
        // object 0: with the good event that makes 2. The other bad lines leave only the good
        // event.
        int expected = c.warning.find("sourceObjectIdx' not defined") != std::string::npos ? 2 : 1;
        EXPECT_EQ(connections(loaded->object(0), "_onStart"), expected);
    }
}

TEST_F(VfdFile, ABrokenDocumentFailsWithItsMessage) {
    // The cases go wrong at successive depths: syntax, root tag, the two sections, then their
    // children. The sections have a fixed order, objects before events, and "<null>" in a message
    // stands for a tag that isn't there at all.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"not xml at all", continuableError("FATAL: xml syntax error in file 'broken.vfd'.")},
        {"<graph><objects/><events/></graph>",
         continuableError("FATAL: Tag 'interaction' expected. Found 'graph'.")},
        {"<interaction><events/></interaction>",
         continuableError("FATAL: Tag 'objects' expected. Found 'events'.")},
        {"<interaction><objects/></interaction>",
         continuableError("FATAL: Tag 'events' expected. Found '<null>'.")},
        {"<interaction><objects><thing/></objects><events/></interaction>",
         continuableError("FATAL: Tag 'object' expected. Found 'thing'.")},
        {interaction("<object type=\"eNgNothing\"/>", ""), ""},
        {interaction(TWO_OBJECTS, "<link/>"), continuableError("FATAL: Tag 'event' expected. Found 'link'.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        eRef<eNgInteraction> loaded;
        // The result is assigned inside the capture, so it is declared outside to outlive it.
        std::string err = stderrOf([&] { loaded = read("broken.vfd", c.text); });
        EXPECT_EQ(loaded, nullptr);
        EXPECT_TRUE(contains(err, c.message)) << err;
    }
    eRef<eNgInteraction> empty = read("empty.vfd", interaction("", ""));
    ASSERT_NE(empty, nullptr) << "no objects and no events is a valid graph";
    EXPECT_EQ(empty->objectCount(), 0);
}

TEST_F(VfdFile, TheAssetTypeLoadsAnInteractionByItsFileName) {
    registerInteractionAssetType();
    // The second call must leave the registry alone; the loop below counts the entries for this
    // type and expects one.
    registerInteractionAssetType();
    int found = 0;
    for (int i = 0; i < theAssetTypeRegistry.count(); ++i)
        found += theAssetTypeRegistry.type(i).typeInfo == &eNgInteraction::typeInfo ? 1 : 0;
    EXPECT_EQ(found, 1) << "registered once";
    const eAssetType* type = theAssetTypeRegistry.findType(&eNgInteraction::typeInfo);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description.c_str(), "Visual Flow Diagram");
    EXPECT_STREQ(type->filePattern.c_str(), "*.vfd");
    put("local/graphs/one.vfd", interaction(TWO_OBJECTS, event("0", "_onStart", "1", "in1")));
    // The file was put with a forward slash and is asked for with a backslash. Both reach the same
    // file, and nameOf gives back the backslash form.
    eRef<eRefCounter> asset = type->load(eString("graphs\\one.vfd"), type->typeInfo);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(type->nameOf(asset.get()).c_str(), "graphs\\one.vfd");
}

} // namespace
