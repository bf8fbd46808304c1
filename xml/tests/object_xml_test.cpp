/*
 * Tests the reading and writing of object trees as XML, from single values up to whole files. Most
 * tests build a small document from text, load it through the media folder and compare both the
 * resulting objects and the exact messages on stderr. A larger sample tree is saved, compared with
 * a golden file, read back and saved again. Other tests cover assets that load further files, weak
 * pointers resolved after reading, editables bound by name, the order of postEdit calls, and the
 * bounds that stop circular or endless input.
 */
#include "lang/editabler.h"
#include "testing/golden_file.h"
#include "testing/media_folder_test.h"
#include "xml/object_xml.h"
#include "xml/tests/test_classes.h"
#include "xml/xml_document.h"
#include "xml/xml_reader.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace XmlTest;

class ObjectXml : public MediaFolderTest {
protected:
    void SetUp() override {
        registerTestClasses();
        // The record of postEdit calls is shared by the tests, so names left by an earlier one
        // would break the exact comparisons.
        thePostEdits.clear();
    }

    // Reads a file written from text, with its messages.
    eRef<eRefCounter> load(const std::string& text, const eTypeInfo* base = &TestNode::typeInfo,
                           std::string* messages = nullptr) {
        put("input.xml", text);
        eRef<eRefCounter> object;
        // The messages are captured even when the caller did not ask for them, so they do not leak
        // into the test output. A failed load shows as a null object.
        std::string printed = stderrOf([&] { object = loadObjectFromXml("input.xml", base); });
        if (messages)
            *messages = printed;
        return object;
    }

    // The document writeObjectXml makes of object, as saved with step 1.
    static std::string written(eObject* object) {
        eRef<eXmlDocument> document = new eXmlDocument;
        document->setRoot(new eXmlNode(eXmlNode::ELEMENT, "object"));
        // writeObjectXml adds only the children, so the type attribute has to be set here, just as
        // saveObjectToXml does it.
        document->getRoot()->addAttribute("type", object->getTypeInfo()->name());
        writeObjectXml(document->getRoot(), object);
        return document->toText(1).c_str();
    }
};

// The cast is unchecked: the caller must know that the object is a TestNode or derived from it.
TestNode* asNode(eRefCounter* object) {
    return static_cast<TestNode*>(object);
}

// The properties go in as raw XML. Nothing is escaped, so callers can nest elements or leave out
// end tags, and must write entities themselves.
std::string object(const char* type, const std::string& properties) {
    return std::string("<object type=\"") + type + "\">" + properties + "</object>";
}

// The value is pasted in unescaped as well. An empty name or type still gives an attribute, which
// is not the same case as leaving the attribute out.
std::string property(const char* name, const char* type, const char* value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

// A panel with editables bound into its tree, nodes with every value type, an owned child,
// arrays, weak pointers inside and outside the tree, a bitmap asset and a panel asset whose
// editable is bound to one of the root's.
class ObjectXmlSample : public ObjectXml {
protected:
    void SetUp() override {
        ObjectXml::SetUp();
        // The sample loads this panel as an asset, so the file has to exist before makeSample
        // runs. Its text "hello" differs from the caption bound to it later, which shows whether
        // the binding was applied.
        put("panels/sub.tpn", "<object type=\"TestPanel\">"
                              "<editable name=\"text\" type=\"string\" value=\"hello\"/>"
                              "<property name=\"_title\" type=\"string\" value=\"sub\"/>"
                              "</object>");
    }

    // Builds the tree top down: a new object is first given to its holder and then filled in
    // through the raw pointer, which stays valid as long as the panel holds it. The editables come
    // first because the bindings at the end need both them and the finished objects.
    eRef<TestPanel> makeSample() {
        eRef<TestPanel> panel = new TestPanel;
        panel->_title = "Main \"menu\" & more";
        eNgTypeEditabler& set = panel->editables;
        // The third argument depends on the type: plain values take null, a weak pointer the class
        // it may point to, and an enum its descriptor.
        eMasterField* speed = set.addEditable("speed", PROPERTY_FLOAT, nullptr);
        eMasterField* caption = set.addEditable("caption", PROPERTY_STRING, nullptr);
        eMasterField* focus = set.addEditable("focus", PROPERTY_WEAK_PTR, &TestNode::typeInfo);
        eMasterField* labels = set.addEditable("labels", PROPERTY_STRING | PROPERTY_ARRAY, nullptr);
        eMasterField* style = set.addEditable("style", PROPERTY_ENUM, &theAlignEnum);
        float speedValue = 1.5f;
        // The value is raw storage whose meaning comes from the editable's type, so numbers are
        // copied in bytewise. Strings have their own member, and an array of strings lies in the
        // raw storage itself, hence the cast further down.
        std::memcpy(speed->value, &speedValue, sizeof speedValue);
        caption->stringValue = "Start";
        std::int32_t styleValue = 1;
        std::memcpy(style->value, &styleValue, sizeof styleValue);
        eArray<eString>& labelList = *reinterpret_cast<eArray<eString>*>(labels->value);
        labelList.push("one");
        labelList.push("two");

        TestGroup* group = new TestGroup;
        panel->_nodes.push(group);
        group->_flag = true;
        group->_count = -7;
        group->_turn = eQuat(0.5f, 0.5f, 0.0f, 0.75f);
        group->_alpha = 1.5f;
        group->_pos = ePoint2(0.1f, 0.25f);
        group->_triple = ePoint3(1, 2, 3);
        group->_quad = ePoint4(-1, 0, 1, 2);
        group->_name = "group";
        group->_align = 2;
        // This type has no text form, so the number is lost on the way through a file and the
        // reading test expects 0.
        group->_rgba = 0xFF00FF00;
        group->_colour = ePoint3(0.5f, 0.25f, 1.0f);
        // The field is deprecated; a value other than the default makes it visible if it were
        // written after all.
        group->_old = 5;
        TestNode* child = new TestNode;
        child->_name = "child";
        group->_child = child;
        group->_target = child;
        TestBitmap* bitmap = new TestBitmap;
        // The backslash has to survive saving and reading unchanged.
        bitmap->fileName = "pics\\icon.tbm";
        group->_bitmap = bitmap;
        for (const char* name : {"c0", "c1"}) {
            TestNode* item = new TestNode;
            item->_name = name;
            group->_children.push(item);
        }
        // One target inside the tree and one outside it: the first is written as a path, the
        // second as null.
        group->_targets.push(group->_children[1].get());
        group->_targets.push(&_outsider);
        group->_values.push(1.0f);
        group->_values.push(2.5f);
        // Ampersand and angle brackets in the text make sure that values are escaped and read
        // back.
        group->_labels.push("x&y");
        group->_labels.push("<z>");

        TestXref* xref = new TestXref;
        panel->_nodes.push(xref);
        xref->_name = "xref";
        xref->_asset = loadPanel("panels/sub.tpn", &TestPanel::typeInfo);
        // The child is written before the xref, since the group is the first node and the xref the
        // second. Its path therefore names an object that does not exist yet when the child is
        // read.
        child->_target = xref;
        *reinterpret_cast<eObject**>(focus->value) = xref;

        TestEffect* effect = new TestEffect;
        panel->_effects.push(effect);
        effect->_node = xref;
        effect->_duration = 0.25f;

        // The editable and the bound field both hold 1.5, so pushing the value changes nothing.
        // Minus one binds the whole field.
        set.bind(speed, group, findDataProperty(group, "_alpha"), -1, 0);
        TestPanel* sub = static_cast<TestPanel*>(xref->_asset.get());
        // Here the target is an editable of the nested asset, so one panel's editable drives
        // another's.
        set.bind(caption, sub, findDataProperty(sub, "text"), -1, 0);
        return panel;
    }

    TestNode _outsider;
};

TEST_F(ObjectXmlSample, SavingWritesTheGoldenBytes) {
    eRef<TestPanel> panel = makeSample();
    ASSERT_TRUE(saveObjectToXml("saved.tpn", panel));
    // The comparison covers the whole file, so a change in order, spacing or number format shows
    // up here.
    EXPECT_TRUE(matchesGolden("golden/object.xml", contentOf("saved.tpn")));
}

TEST_F(ObjectXmlSample, ReadingTheWrittenFileGivesTheSameTreeAndTheSameBytes) {
    // The sample is a temporary that lives until the call is finished; the comparisons below use
    // only what was read from the file.
    ASSERT_TRUE(saveObjectToXml("saved.tpn", makeSample()));
    eRef<eRefCounter> loaded = loadObjectFromXml("saved.tpn", &TestPanel::typeInfo);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(saveObjectToXml("again.tpn", loaded));
    // Equal bytes alone would not reveal something lost in both files, so the tree itself is
    // checked as well.
    EXPECT_EQ(contentOf("again.tpn"), contentOf("saved.tpn"));

    TestPanel* panel = static_cast<TestPanel*>(loaded.get());
    ASSERT_EQ(panel->_nodes.count(), 2);
    TestGroup* group = static_cast<TestGroup*>(panel->_nodes[0].get());
    TestXref* xref = static_cast<TestXref*>(panel->_nodes[1].get());
    ASSERT_TRUE(group->isKindOf(&TestGroup::typeInfo));
    ASSERT_TRUE(xref->isKindOf(&TestXref::typeInfo));
    TestNode* child = asNode(group->_child);
    EXPECT_EQ(group->_target, child) << "weak pointers name objects of the new tree";
    EXPECT_EQ(child->_target, xref);
    EXPECT_EQ(group->_targets[0], group->_children[1].get());
    EXPECT_EQ(group->_targets[1], nullptr) << "a target outside the tree was written as null";
    EXPECT_EQ(static_cast<TestEffect*>(panel->_effects[0].get())->_node, xref);
    EXPECT_STREQ(static_cast<TestBitmap*>(group->_bitmap.get())->fileName.c_str(), "pics\\icon.tbm");
    EXPECT_EQ(group->_rgba, 0u) << "a type without a text form is not read";
    EXPECT_EQ(group->_old, 0) << "deprecated fields are not written";
    EXPECT_EQ(group->_turn.w, 0.75f);

    // The editables came back with their values and bindings; postEdit pushed them.
    eNgTypeEditabler& set = panel->editables;
    // Looked up by name because the editables of the loaded panel are new objects, not those of
    // the sample.
    eMasterField* speed = set.findEditable("speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(eNgTypeEditabler::getFloat(speed), 1.5f);
    EXPECT_EQ(set.findFieldByBinding(group, findDataProperty(group, "_alpha"), -1), speed);
    TestPanel* sub = static_cast<TestPanel*>(xref->_asset.get());
    eMasterField* caption = set.findEditable("caption");
    EXPECT_EQ(set.findFieldByBinding(sub, findDataProperty(sub, "text"), -1), caption);
    // The asset's own file says "hello"; "Start" arrives through the binding to the panel's
    // caption.
    EXPECT_STREQ(sub->editables.findEditable("text")->stringValue.c_str(), "Start");
    EXPECT_EQ(*reinterpret_cast<eObject**>(set.findEditable("focus")->value), xref);
}

TEST_F(ObjectXml, ValuesReadByTheirTypesRules) {
    // The expected texts show the rules. A bool is true only for exactly "1", so " 1" is false.
    // Numbers stop at the first character that does not fit, an int too large ends at 2147483647,
    // and text without a number gives 0. Missing vector parts are 0, except the w of a quat, which
    // is 1, and a fourth part given to a float3 is ignored.
    struct Case {
        const char* type;
        const char* field;
        const char* text;
        std::string expected;
    } cases[] = {
        {"bool", "_flag", "1", "flag 1"},
        {"bool", "_flag", "true", "flag 0"},
        {"bool", "_flag", " 1", "flag 0"},
        {"int", "_count", "-12abc", "count -12"},
        {"int", "_count", "x", "count 0"},
        {"int", "_count", "99999999999", "count 2147483647"},
        {"enum", "_align", "2", "align 2"},
        {"enum", "_align", "RIGHT", "align 0"},
        {"float", "_alpha", "2.5e1x", "alpha 25.000000"},
        {"float", "_alpha", "", "alpha 0.000000"},
        {"quat", "_turn", "0.5,0.5", "turn 0.500000,0.500000,0.000000,1.000000"},
        {"float4", "_quad", "0.5,0.5", "quad 0.500000,0.500000,0.000000,0.000000"},
        {"float2", "_pos", "3,x", "pos 3.000000,0.000000"},
        {"float3", "_triple", "1,2,3,4", "triple 1.000000,2.000000,3.000000"},
        {"color3f", "_colour", "0.5", "colour 0.500000,0.000000,0.000000"},
        {"string", "_name", "a &amp; b", "name a & b"},
    };
    for (const Case& c : cases) {
        eRef<eRefCounter> read = load(object("TestNode", property(c.field, c.type, c.text)));
        ASSERT_NE(read, nullptr) << c.field;
        TestNode* node = asNode(read);
        // Skips the underscore, so "_flag" starts the text with "flag ". The chain below then
        // formats the one field that the case has set.
        std::string got = std::string(c.field + 1) + " ";
        if (std::string(c.field) == "_flag")
            got += std::to_string(int(node->_flag));
        else if (std::string(c.field) == "_count")
            got += std::to_string(node->_count);
        else if (std::string(c.field) == "_align")
            got += std::to_string(node->_align);
        else if (std::string(c.field) == "_alpha")
            got += eString::format("%f", double(node->_alpha)).c_str();
        else if (std::string(c.field) == "_turn")
            got += eString::format("%f,%f,%f,%f", double(node->_turn.x), double(node->_turn.y),
                                   double(node->_turn.z), double(node->_turn.w))
                       .c_str();
        else if (std::string(c.field) == "_quad")
            got += eString::format("%f,%f,%f,%f", double(node->_quad.x), double(node->_quad.y),
                                   double(node->_quad.z), double(node->_quad.w))
                       .c_str();
        else if (std::string(c.field) == "_pos")
            got += eString::format("%f,%f", double(node->_pos.x), double(node->_pos.y)).c_str();
        else if (std::string(c.field) == "_triple")
            got += eString::format("%f,%f,%f", double(node->_triple.x), double(node->_triple.y),
                                   double(node->_triple.z))
                       .c_str();
        else if (std::string(c.field) == "_colour")
            got += eString::format("%f,%f,%f", double(node->_colour.x), double(node->_colour.y),
                                   double(node->_colour.z))
                       .c_str();
        else
            got += node->_name.c_str();
        EXPECT_EQ(got, c.expected) << c.type << " " << c.text;
    }
}

TEST_F(ObjectXml, TheRootElementsNameIsFreeAndAnEmptyTypeTakesTheBaseClass) {
    eRef<eRefCounter> read =
        load("<panel type=\"\"><property name=\"_title\" type=\"string\" value=\"t\"/></panel>",
             &TestPanel::typeInfo);
    ASSERT_NE(read, nullptr);
    // The object made is not a plain TestPanel but of a class directly below it, so the parent is
    // compared here.
    EXPECT_EQ(read->getTypeInfo()->parent(), &TestPanel::typeInfo);
    EXPECT_STREQ(static_cast<TestPanel*>(read.get())->_title.c_str(), "t");

    read = load("<anything type=\"TestGroup\"/>");
    ASSERT_NE(read, nullptr);
    // The class is taken from the type attribute even though the base passed in is TestNode, from
    // which TestGroup is derived.
    EXPECT_EQ(read->getTypeInfo(), &TestGroup::typeInfo);
}

TEST_F(ObjectXml, ClassesThatCannotBeMadeAreReported) {
    // The cases cover an unknown class, an abstract one, one outside the base, no name with no
    // base to fall back on, a class that is not reference counted, and a text without an element.
    // The eZub2Gamelet case passes eObject as the base, so the demand for eRefCounter comes on top
    // of the base check.
    struct Case {
        std::string text;
        const eTypeInfo* base;
        std::string message;
    } cases[] = {
        {"<object type=\"NoSuchClass\"/>", &TestNode::typeInfo, "FATAL: Type 'NoSuchClass' not registered."},
        {"<object type=\"TestAbstract\"/>", &eRefCounter::typeInfo,
         "FATAL: Type 'TestAbstract' is now abstract."},
        {"<object type=\"TestEffect\"/>", &TestNode::typeInfo,
         "FATAL: Type 'TestEffect' not derived from 'TestNode'."},
        {"<object type=\"\"/>", nullptr, "FATAL: object type has empty name."},
        {"<object type=\"eZub2Gamelet\"/>", &eObject::typeInfo,
         "FATAL: Type 'eZub2Gamelet' not derived from 'eRefCounter'."},
        {"<!-- no element -->", &TestNode::typeInfo, "FATAL: xml syntax error in file 'input.xml'."},
    };
    for (const Case& c : cases) {
        std::string messages;
        // The load must return null and give exactly one message for each case.
        EXPECT_EQ(load(c.text, c.base, &messages), nullptr) << c.text;
        EXPECT_EQ(messages, continuableError(c.message)) << c.text;
    }
}

TEST_F(ObjectXml, PropertiesThatDoNotFitAreSkippedAndReadingGoesOn) {
    // A wrong type is reported and a missing type attribute gives a warning, while an unknown or
    // empty name and an empty type pass in silence. In the last case the element type fits but the
    // array mark is missing, which is a mismatch too.
    struct Case {
        std::string property;
        std::string messages;
    } cases[] = {
        {property("_count", "float", "5"),
         "Type of prop [float] of prop '_count' does not match object [TestGroup] property type.\n"},
        {property("_nothing", "int", "5"), ""},
        {property("", "int", "5"), ""},
        {property("_count", "", "5"), ""},
        {"<property name=\"_count\"/>", warning("Warning: property 'type' not defined at node 'property'.")},
        {property("_children", "objectRef", "null"),
         "Type of prop [objectRef] of prop '_children' does not match object [TestGroup] property type.\n"},
    };
    for (const Case& c : cases) {
        std::string messages;
        // The good _name after the bad property proves that reading went on.
        eRef<eRefCounter> read = load(object("TestGroup", c.property + property("_name", "string", "after")),
                                      &TestNode::typeInfo, &messages);
        ASSERT_NE(read, nullptr) << c.property;
        EXPECT_EQ(asNode(read)->_count, 0) << c.property;
        EXPECT_STREQ(asNode(read)->_name.c_str(), "after") << c.property;
        EXPECT_EQ(messages, c.messages) << c.property;
    }
}

TEST_F(ObjectXml, AWrongTagDiscardsTheObjectThatHoldsIt) {
    // The child has already read a weak pointer when its bad element turns up, so discarding it
    // must also leave nothing behind that would later write into it.
    std::string messages;
    // The child's bad element discards the child; the parent keeps reading.
    eRef<eRefCounter> read =
        load(object("TestNode", "<property name=\"_child\" type=\"objectRef\" value=\"TestNode\">" +
                                    property("_target", "weakPtr", "$") + "<value/>" + "</property>" +
                                    property("_name", "string", "parent")),
             &TestNode::typeInfo, &messages);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(asNode(read)->_child, nullptr);
    EXPECT_STREQ(asNode(read)->_name.c_str(), "parent");
    EXPECT_EQ(messages, continuableError("FATAL: Tag 'property' expected. Found 'value'."));

    // An array item with another tag fails the array's owner: here the root.
    EXPECT_EQ(load(object("TestGroup", "<property name=\"_values\" type=\"float[]\"><item value=\"1\"/>"
                                       "<entry value=\"2\"/></property>"),
                   &TestNode::typeInfo, &messages),
              nullptr);
    // The same variable serves all three loads; each load replaces its content, so the messages do
    // not add up.
    EXPECT_EQ(messages, continuableError("FATAL: Tag 'item' expected. Found 'entry'."));

    // "editable" below the root is an ordinary element there.
    read = load(object("TestNode", "<property name=\"_child\" type=\"objectRef\" value=\"TestNode\">"
                                   "<editable name=\"e\" type=\"int\" value=\"1\"/></property>"),
                &TestNode::typeInfo, &messages);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(asNode(read)->_child, nullptr);
    EXPECT_EQ(messages, continuableError("FATAL: Tag 'property' expected. Found 'editable'."));
}

TEST_F(ObjectXml, ObjectReferencesNameNullAnAssetOrAClass) {
    eRef<TestNode> node = new TestNode;
    // Both fields start out filled, so that clearing them can be told from never having set them.
    node->_child = new TestNode;
    node->_bitmap = new TestBitmap;
    eXmlDocument document;
    std::string text =
        object("TestNode", property("_child", "objectRef", "null") + property("_bitmap", "objectRef", "") +
                               property("_any", "objectRef", "TestEffect"));
    // The document is read from memory because the text goes into an existing object, not into one
    // made from a file.
    eXmlReader reader("memory", text.data(), int(text.size()));
    document.load(reader, "windows-1250");
    readIntoObjectXml(node, document.getRoot());
    EXPECT_EQ(node->_child, nullptr) << "null clears the field";
    EXPECT_EQ(node->_bitmap, nullptr) << "an empty asset name clears the field";
    // The field accepts a TestEffect, although that class is not a TestNode; the table below shows
    // _child refusing the same class.
    ASSERT_NE(node->_any, nullptr);
    EXPECT_EQ(node->_any->getTypeInfo(), &TestEffect::typeInfo)
        << "any counted class fits an eRefCounter field";

    // The flag tells whether the field ends up holding something. A missing bitmap leaves null
    // without a message, and properties nested in a bitmap are ignored with a warning while the
    // bitmap itself is kept.
    struct Case {
        std::string property;
        std::string messages;
        bool set;
    } cases[] = {
        {property("_bitmap", "objectRef", "a.tbm"), "", true},
        {property("_bitmap", "objectRef", "missing.tbm"), "", false},
        {"<property name=\"_bitmap\" type=\"objectRef\" value=\"b.tbm\">" + property("_x", "int", "1") +
             "</property>",
         warning("Ignore property of subasset [TestBitmap]."), true},
        {property("_child", "objectRef", "eZub2Gamelet"),
         continuableError("FATAL: Type 'eZub2Gamelet' not derived from 'eRefCounter'."), false},
        // The field holds only objects of its own class.
        {property("_child", "objectRef", "TestEffect"),
         continuableError("FATAL: Type 'TestEffect' not derived from 'TestNode'."), false},
        {property("_child", "objectRef", "TestGroup"), "", true},
    };
    for (const Case& c : cases) {
        std::string messages;
        eRef<eRefCounter> read = load(object("TestNode", c.property), &TestNode::typeInfo, &messages);
        ASSERT_NE(read, nullptr) << c.property;
        EXPECT_EQ(messages, c.messages) << c.property;
        // A case touches either _bitmap or _child and the node starts with both empty, so one test
        // covers both fields.
        EXPECT_EQ(asNode(read)->_bitmap != nullptr || asNode(read)->_child != nullptr, c.set) << c.property;
    }
}

TEST_F(ObjectXml, WeakPointersAreResolvedByPathOnceTheTreeIsRead) {
    std::string messages;
    // The pointers stand before the objects they name: _target is read when _children is still
    // empty, so it can be resolved only after the whole tree is there.
    eRef<eRefCounter> read = load(
        object("TestGroup",
               property("_target", "weakPtr", "$._children[1]._child") +
                   "<property name=\"_targets\" type=\"weakPtr[]\">"
                   "<item value=\"$\"/><item value=\"null\"/><item value=\"$._nowhere\"/>"
                   "<item value=\"$._any\"/></property>"
                   "<property name=\"_children\" type=\"objectRef[]\"><item value=\"TestNode\"/>"
                   "<item value=\"TestNode\">"
                   "<property name=\"_child\" type=\"objectRef\" value=\"TestNode\"/></item></property>" +
                   property("_any", "objectRef", "TestEffect")),
        &TestNode::typeInfo, &messages);
    ASSERT_NE(read, nullptr);
    TestGroup* group = static_cast<TestGroup*>(read.get());
    EXPECT_EQ(group->_target, asNode(group->_children[1])->_child.get());
    // Entries that cannot be resolved stay as null, so the array keeps all four places and the
    // indices match the file.
    ASSERT_EQ(group->_targets.count(), 4);
    EXPECT_EQ(group->_targets[0], group);
    EXPECT_EQ(group->_targets[1], nullptr);
    EXPECT_EQ(group->_targets[2], nullptr);
    EXPECT_EQ(group->_targets[3], nullptr) << "the object at that path is not a TestNode";
    // Only the unknown path and the object of the wrong class are reported; the written null is a
    // valid value.
    EXPECT_EQ(messages, continuableError("WeakPtr reference '$._nowhere' not found.") +
                            continuableError("FATAL: Type 'TestEffect' not derived from 'TestNode'."));
}

TEST_F(ObjectXml, WeakPointersOfDiscardedOrReplacedObjectsAreHarmless) {
    // The first _child waits for its weak pointer when it is replaced; the array's first
    // storage is replaced by the second read of the same array.
    std::string messages;
    // The order of the properties is the point of this test: a pointer must be waiting before its
    // holder or its array storage is replaced.
    eRef<eRefCounter> read = load(
        object("TestGroup",
               "<property name=\"_child\" type=\"objectRef\" value=\"TestNode\">" +
                   property("_target", "weakPtr", "$") + "</property>" +
                   property("_child", "objectRef", "TestNode") +
                   "<property name=\"_targets\" type=\"weakPtr[]\"><item value=\"$\"/>"
                   "<item value=\"$\"/></property>"
                   "<property name=\"_targets\" type=\"weakPtr[]\"><item value=\"$._child\"/></property>"),
        &TestNode::typeInfo, &messages);
    ASSERT_NE(read, nullptr);
    TestGroup* group = static_cast<TestGroup*>(read.get());
    // The second read replaces the array instead of adding to it, so one entry is left and not
    // three.
    ASSERT_EQ(group->_targets.count(), 1);
    EXPECT_EQ(group->_targets[0], group->_child.get());
    // The replacing child has no _target of its own; a value here would mean that the old child's
    // waiting pointer had reached the new one.
    EXPECT_EQ(asNode(group->_child)->_target, nullptr);
    EXPECT_EQ(messages, "");
}

// Children first, fields of the most derived class first.
TEST_F(ObjectXml, ThePostEditPassRunsChildrenFirst) {
    eRef<eRefCounter> read = load(object(
        "TestGroup", property("_name", "string", "root") +
                         "<property name=\"_child\" type=\"objectRef\" value=\"TestNode\">" +
                         property("_name", "string", "child") +
                         "<property name=\"_child\" type=\"objectRef\" value=\"TestNode\">" +
                         property("_name", "string", "grandchild") + "</property></property>" +
                         "<property name=\"_children\" type=\"objectRef[]\"><item value=\"TestNode\">" +
                         property("_name", "string", "item") + "</item></property>"));
    ASSERT_NE(read, nullptr);
    // The item comes first although _child stands earlier in the text: _children belongs to
    // TestGroup, the derived class, and _child to its parent TestNode. Below _child the grandchild
    // precedes its holder.
    EXPECT_EQ(thePostEdits, (std::vector<std::string>{"item", "grandchild", "child", "root"}));
}

TEST_F(ObjectXml, EditablesAreDeclaredAtTheRootAndBoundByName) {
    std::string messages;
    // The editables are declared before the nodes that use them. One of them points to
    // $._nodes[0], an object read only later, and the group uses size twice: once for a float
    // field, where it fits, and once for an int field, where it does not.
    eRef<eRefCounter> read = load(
        object("TestPanel",
               "<editable name=\"size\" type=\"float\" value=\"2\"/>"
               "<editable name=\"count\" type=\"int\" value=\"3\"/>"
               "<editable name=\"who\" type=\"weakPtr\" baseClass=\"TestGroup\" value=\"$._nodes[0]\"/>"
               "<editable name=\"align\" type=\"enum\" enumDesc=\"TestAlign\" value=\"2\"/>"
               "<editable name=\"names\" type=\"string[]\"><item value=\"a\"/><item value=\"b\"/></editable>"
               "<editable name=\"\" type=\"int\" value=\"9\"/>"
               "<property name=\"_nodes\" type=\"objectRef[]\"><item value=\"TestGroup\">" +
                   property("_alpha", "float", "$(size)") + property("_count", "int", "$(size)") +
                   property("_target", "weakPtr", "$(who)") + property("_name", "string", "$(missing)") +
                   property("_align", "enum", "$(align)") +
                   "<property name=\"_labels\" type=\"string[]\"><item value=\"$(names)\"/></property>"
                   "</item></property>"),
        &TestPanel::typeInfo, &messages);
    ASSERT_NE(read, nullptr);
    TestPanel* panel = static_cast<TestPanel*>(read.get());
    TestGroup* group = static_cast<TestGroup*>(panel->_nodes[0].get());
    eNgTypeEditabler& set = panel->editables;
    // Six are declared, but the one with the empty name is left out without a message.
    EXPECT_EQ(set.count(), 5);
    EXPECT_EQ(eNgTypeEditabler::getFloat(set.findEditable("size")), 2.0f);
    EXPECT_EQ(*reinterpret_cast<eObject**>(set.findEditable("who")->value), group);
    // Bound fields receive the editables' values when the panel's postEdit pushes them.
    EXPECT_EQ(group->_alpha, 2.0f);
    // The group points to itself, by way of the editable that holds the group's path.
    EXPECT_EQ(group->_target, group);
    EXPECT_EQ(group->_align, 2);
    // The binding was refused because size is a float, so the field keeps its default.
    EXPECT_EQ(group->_count, 0);
    EXPECT_EQ(set.findFieldByBinding(group, findDataProperty(group, "_labels"), -1),
              set.findEditable("names"))
        << "an item binds the whole field";
    EXPECT_EQ(messages,
              continuableError("Type [int] of property '_count' does not match type [float] of editable "
                               "'size'.") +
                  continuableError("Editable 'missing' not found."));
}

TEST_F(ObjectXml, EditableMistakesAreReported) {
    // The first five mistakes lie in the declaration and make the whole load fail. The last two
    // declarations are valid; the mistake is in their use by a node, so just that binding is lost
    // and the root is still read. An array of weak pointers does not fit a single one.
    struct Case {
        std::string declaration;
        std::string use;
        std::string messages;
        bool readsRoot;
    } cases[] = {
        {"<editable name=\"m\" type=\"matrix\" value=\"1\"/>", "",
         continuableError("Type 'matrix' not found."), false},
        {"<editable name=\"m\" type=\"bitmap\" value=\"1\"/>", "",
         continuableError("Type 'bitmap' not found."), false},
        {"<editable name=\"e\" type=\"enum\" enumDesc=\"NoEnum\" value=\"1\"/>", "",
         continuableError("FATAL: Enum 'NoEnum' not registered."), false},
        {"<editable name=\"e\" type=\"enum\" value=\"1\"/>", "",
         warning("Warning: property 'enumDesc' not defined at node 'editable'."), false},
        {"<editable name=\"o\" type=\"objectRef\" baseClass=\"Nothing\" value=\"null\"/>", "",
         continuableError("FATAL: Type 'Nothing' not registered."), false},
        {"<editable name=\"o\" type=\"weakPtr\" baseClass=\"TestEffect\" value=\"null\"/>",
         property("_target", "weakPtr", "$(o)"),
         continuableError(
             "Class [TestNode] of property '_target' does not match class [TestEffect] of editable 'o'."),
         true},
        {"<editable name=\"o\" type=\"weakPtr[]\" baseClass=\"TestNode\"/>",
         property("_target", "weakPtr", "$(o)"),
         continuableError(
             "Type [weakPtr] of property '_target' does not match type [weakPtr[]] of editable 'o'."),
         true},
    };
    for (const Case& c : cases) {
        std::string messages;
        eRef<eRefCounter> read =
            load(object("TestPanel", c.declaration +
                                         "<property name=\"_nodes\" type=\"objectRef[]\">"
                                         "<item value=\"TestNode\">" +
                                         c.use + "</item></property>"),
                 &TestPanel::typeInfo, &messages);
        EXPECT_EQ(read != nullptr, c.readsRoot) << c.declaration;
        EXPECT_EQ(messages, c.messages) << c.declaration;
    }
}

TEST_F(ObjectXml, ARootWithoutEditablesRefusesThemAndKeepsItsFields) {
    // A TestNode has no editables. The count of 4 is set beforehand so that a field written by the
    // refused binding would be noticed.
    eRef<TestNode> node = new TestNode;
    node->_count = 4;
    std::string text =
        object("TestNode", "<editable name=\"e\" type=\"int\" value=\"1\"/>" +
                               property("_count", "int", "$(e)") + property("_alpha", "float", "2"));
    eXmlReader reader("memory", text.data(), int(text.size()));
    eXmlDocument document;
    document.load(reader, "windows-1250");
    // The call succeeds in spite of both messages, since neither mistake ends the reading: _alpha
    // stands last and is still set.
    std::string messages = stderrOf([&] { EXPECT_TRUE(readIntoObjectXml(node, document.getRoot())); });
    EXPECT_EQ(node->_count, 4);
    EXPECT_EQ(node->_alpha, 2.0f);
    EXPECT_EQ(messages,
              continuableError("<editable> node found in xml file, but root object is not editabled.") +
                  continuableError("Editable 'e' used, but root object is not editabled."));
}

TEST_F(ObjectXml, ASeventeenthEditableIsSkipped) {
    std::string declarations;
    // Seventeen declarations, e0 to e16, are one more than the 16 places, so only the last is
    // refused.
    for (int i = 0; i < 17; ++i)
        declarations += "<editable name=\"e" + std::to_string(i) + "\" type=\"int\" value=\"" +
                        std::to_string(i) + "\"/>";
    std::string messages;
    eRef<eRefCounter> read = load(object("TestPanel", declarations), &TestPanel::typeInfo, &messages);
    ASSERT_NE(read, nullptr);
    // The panel itself is kept, with its 16 places filled.
    EXPECT_EQ(static_cast<TestPanel*>(read.get())->editables.count(), 16);
    EXPECT_EQ(messages, continuableError("Too many editables. Max 16. [Increase MAX_MASTER_FIELDS.]"));
}

TEST_F(ObjectXml, ReadingIntoAnObjectStopsAtAMalformedChildButFinishesTheTree) {
    // The object belongs to the caller, so unlike a failed load it is not thrown away: what was
    // read before the wrong element stays.
    eRef<TestGroup> group = new TestGroup;
    std::string text =
        object("TestGroup", property("_count", "int", "3") + property("_target", "weakPtr", "$") +
                                "<wrong/>" + property("_alpha", "float", "9"));
    eXmlReader reader("memory", text.data(), int(text.size()));
    eXmlDocument document;
    document.load(reader, "windows-1250");
    thePostEdits.clear();
    // The name goes into the record of postEdit calls, which is how the check below recognises
    // this object.
    group->_name = "group";
    std::string messages = stderrOf([&] { EXPECT_TRUE(readIntoObjectXml(group, document.getRoot())); });
    EXPECT_EQ(group->_count, 3);
    // This property stands after the wrong element and is no longer read.
    EXPECT_EQ(group->_alpha, 0.0f);
    // The weak pointer was read before the error, and the closing steps still resolve it and run
    // postEdit.
    EXPECT_EQ(group->_target, group.get());
    EXPECT_EQ(thePostEdits, (std::vector<std::string>{"group"}));
    EXPECT_EQ(messages, continuableError("FATAL: Tag 'property' expected. Found 'wrong'."));
}

TEST_F(ObjectXml, TypesWithoutATextFormAreWrittenWithoutAValueAndKeptWhenRead) {
    eRef<TestNode> node = new TestNode;
    node->_rgba = 0x11223344;
    std::string text = written(node);
    // The element appears with its name and type only, because the writer has no text for this
    // type.
    EXPECT_NE(text.find("<property name=\"_rgba\" type=\"rgb_alpha_4ub\"/>"), std::string::npos) << text;
    eXmlReader reader("memory", text.data(), int(text.size()));
    eXmlDocument document;
    document.load(reader, "windows-1250");
    std::string messages = stderrOf([&] { readIntoObjectXml(node, document.getRoot()); });
    // Without a value attribute the reader gives a warning and leaves the field alone, so the old
    // number is still there.
    EXPECT_EQ(node->_rgba, 0x11223344u);
    EXPECT_EQ(messages, warning("Warning: property 'value' not defined at node 'property'."));
}

TEST_F(ObjectXml, FilesThatReferToEachOtherAreCutOff) {
    // The two files name each other through a TestXref, so loading either one would go on for ever
    // without a bound.
    put("a.tpn",
        object("TestPanel", "<property name=\"_nodes\" type=\"objectRef[]\"><item value=\"TestXref\">" +
                                property("_asset", "objectRef", "b.tpn") + "</item></property>"));
    put("b.tpn",
        object("TestPanel", "<property name=\"_nodes\" type=\"objectRef[]\"><item value=\"TestXref\">" +
                                property("_asset", "objectRef", "a.tpn") + "</item></property>"));
    eRef<eRefCounter> read;
    std::string messages = stderrOf([&] { read = loadPanel("a.tpn", &TestPanel::typeInfo); });
    EXPECT_EQ(messages, continuableError("Recursion too deep - probably circular dependency."));
    // 99 files deep, then the innermost reference stays null.
    int depth = 0;
    // Each reference has loaded a new panel instead of sharing an earlier one, so the chain has an
    // end and can be counted by following the assets.
    for (eRefCounter* panel = read; panel; ++depth) {
        TestXref* xref = static_cast<TestXref*>(static_cast<TestPanel*>(panel)->_nodes[0].get());
        panel = xref->_asset;
    }
    EXPECT_EQ(depth, 99);

    // The counter is back at zero afterwards.
    messages = stderrOf([&] { read = loadPanel("b.tpn", &TestPanel::typeInfo); });
    EXPECT_EQ(messages, continuableError("Recursion too deep - probably circular dependency."));
}

// A file naming itself twice would double its loads at every level of the nesting bound.
TEST_F(ObjectXml, AFileThatRefersToItselfTwiceStopsAtTheFileBound) {
    // The same item is used twice in one array, so a panel has two references to its own file and
    // the load branches at every level.
    std::string xref = "<item value=\"TestXref\">" + property("_asset", "objectRef", "a.tpn") + "</item>";
    put("a.tpn",
        object("TestPanel", "<property name=\"_nodes\" type=\"objectRef[]\">" + xref + xref + "</property>"));
    eRef<eRefCounter> read;
    std::string messages = stderrOf([&] { read = loadPanel("a.tpn", &TestPanel::typeInfo); });
    // Depth first: the first references run into the nesting bound, then the file bound ends
    // the load, reported once.
    const std::string bound = continuableError(
        "FATAL: 'a.tpn': more than 1000 files loaded for one file - probably circular dependency.");
    // The sizes are unsigned, so the subtraction below needs this check: a shorter text would wrap
    // round to a huge number.
    ASSERT_GE(messages.size(), bound.size());
    // find gives the first occurrence. If that is also the end of the text, the message came
    // exactly once and nothing was reported after it.
    EXPECT_EQ(messages.find(bound), messages.size() - bound.size());
    // A std::function is used because the lambda has to call itself by name. It adds one for the
    // panel and then the panels below both of its references; a null reference counts 0.
    std::function<int(eRefCounter*)> panels = [&](eRefCounter* panel) {
        int count = panel ? 1 : 0;
        if (panel)
            for (const auto& node : static_cast<TestPanel*>(panel)->_nodes)
                count += panels(static_cast<TestXref*>(node.get())->_asset);
        return count;
    };
    EXPECT_LT(panels(read), 1000);

    // The bound counts each outermost load afresh.
    put("b.tpn", object("TestPanel", ""));
    // An empty panel loads without a message, so the file count of the failed load has not been
    // carried over.
    EXPECT_EQ(stderrOf([&] { read = loadPanel("b.tpn", &TestPanel::typeInfo); }), "");
    EXPECT_NE(read, nullptr);
}

TEST_F(ObjectXml, ObjectsNestedWithoutEndAreCutOff) {
    std::string text;
    const int depth = 5000;
    // The property elements are opened but never closed, so the test also relies on the XML parser
    // accepting them. The 5000 levels are far beyond the bound of 256.
    for (int i = 0; i < depth; ++i)
        text += "<property name=\"_child\" type=\"objectRef\" value=\"TestNode\">";
    std::string messages;
    eRef<eRefCounter> read = load(object("TestNode", text), &TestNode::typeInfo, &messages);
    ASSERT_NE(read, nullptr);
    // The bound is reported once, and the part of the tree above it is kept.
    EXPECT_EQ(messages, continuableError("FATAL: objects nested deeper than 256 levels."));
    int levels = 0;
    for (eRefCounter* node = read; node; node = asNode(node)->_child)
        ++levels;
    // The root counts as the first level, so 255 children hang below it.
    EXPECT_EQ(levels, 256);
}

TEST_F(ObjectXml, WritingFollowsTheTypeRules) {
    eRef<TestGroup> group = new TestGroup;
    group->_flag = true;
    group->_alpha = -0.125f;
    group->_align = 2;
    // Holds a quote, angle brackets and a ready-made entity. The expected text escapes the first
    // three and keeps the entity as it is.
    group->_name = "q\"<&amp;>";
    // The group points at itself, which gives the shortest path, a single dollar sign.
    group->_target = group;
    // A null entry must still be written as an item, or the entries after it would move up when
    // read.
    group->_children.push(nullptr);
    std::string text = written(group);
    // The texts are searched one by one, so this list does not test their order; the order is
    // compared separately below. The last entry is an empty array, which has neither a value nor
    // items.
    for (const char* expected :
         {"<property name=\"_flag\" type=\"bool\" value=\"1\"/>",
          "<property name=\"_alpha\" type=\"float\" value=\"-0.125000\"/>",
          "<property name=\"_align\" type=\"enum\" value=\"2\"/>",
          "<property name=\"_name\" type=\"string\" value=\"q&quot;&lt;&amp;&gt;\"/>",
          "<property name=\"_target\" type=\"weakPtr\" value=\"$\"/>",
          "<property name=\"_child\" type=\"objectRef\" value=\"null\"/>",
          "<property name=\"_children\" type=\"objectRef[]\">\r\n    <item value=\"null\"/>\r\n  </property>",
          "<property name=\"_values\" type=\"float[]\"/>"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Derived class first, then its parents.
    EXPECT_LT(text.find("_children"), text.find("_flag"));
    // Deprecated fields are left out altogether, not written empty.
    EXPECT_EQ(text.find("_old"), std::string::npos);
}

TEST_F(ObjectXml, AnObjectThatHoldsItsHolderIsWrittenAsNull) {
    eRef<TestNode> node = new TestNode;
    TestNode* child = new TestNode;
    node->_child = child;
    // Each of the two now holds the other, so the writer meets the root again below its own child.
    child->_child = node.get();
    std::string text;
    std::string messages = stderrOf([&] { text = written(node); });
    // The two counted references would keep each other alive for good, so the ring is broken by
    // hand once the text is made.
    child->_child = nullptr;
    // The object met again is the root, and its path is the dollar sign in the message.
    EXPECT_EQ(messages, continuableError("Object '$' is held by an object inside it; written as null."));
    EXPECT_NE(text.find("<property name=\"_child\" type=\"objectRef\" value=\"null\"/>"), std::string::npos);
}

TEST_F(ObjectXml, DanglingWeakPointersAreDropped) {
    eRef<TestGroup> group = new TestGroup;
    // Lives on the stack and is held by nobody in the group's tree, so it has no path from the
    // root.
    TestNode outside;
    TestNode* child = new TestNode;
    group->_child = child;
    group->_target = &outside;
    // Points up to the root, which is part of its own tree, so this one must survive.
    child->_target = group;
    group->_targets.push(child);
    // Stands after a valid entry, so the message has to show index 1 and the entry before it must
    // stay untouched.
    group->_targets.push(&outside);
    std::string messages = stderrOf([&] { dropDanglingWeakPointers(group); });
    // The derived class's fields come first.
    EXPECT_EQ(messages,
              "Pointer '_targets[1]' automatically dropped.\nPointer '_target' automatically dropped.\n");
    EXPECT_EQ(group->_target, nullptr);
    EXPECT_EQ(child->_target, group.get());
    EXPECT_EQ(group->_targets[0], child);
    // The dropped entry is still in the array as null.
    EXPECT_EQ(group->_targets[1], nullptr);
}

} // namespace
