/*
 * Exercises the XML tree from both ends: text is parsed into nodes and compared as lists of names
 * and attributes, and trees built by hand are saved and compared as bytes. The document tests run
 * on a folder fixture because many of them load or save real files, while the reader and node
 * tests need only memory. The parsing tests go through eXmlReader, which eXmlDocument::load
 * consumes to build its tree. Nodes are created with new and belong to the tree once linked, so a
 * test deletes only those it has unlinked or never managed to link.
 */
#include "io/file_not_found_exception.h"
#include "io/raw_file.h"
#include "lang/ref.h"
#include "testing/fatal_capture.h"
#include "testing/golden_file.h"
#include "testing/media_folder_test.h"
#include "xml/xml_document.h"
#include "xml/xml_reader.h"

#include <string>
#include <vector>

namespace {

using XmlDocument = MediaFolderTest;

// Walks the next links from firstChild, so the names come in sibling order and grandchildren are
// left out. A leaf gives an empty list; node itself must not be null.
std::vector<std::string> childNames(const eXmlNode* node) {
    std::vector<std::string> names;
    for (const eXmlNode* child = node->firstChild; child; child = child->next)
        names.push_back(child->name.c_str());
    return names;
}

// Writes each attribute as name=value in list order. Duplicates stay in the list, so comparing two
// results also checks order and repetition.
std::vector<std::string> attributesOf(const eXmlNode* node) {
    std::vector<std::string> list;
    for (const eXmlAttribute* a = node->attributes; a; a = a->next)
        list.push_back(std::string(a->name.c_str()) + "=" + a->value.c_str());
    return list;
}

// The caller owns the node until it is linked into a tree or made a document's root.
eXmlNode* element(const char* name) {
    return new eXmlNode(eXmlNode::ELEMENT, name);
}

// Parses text held in memory.
eXmlNode* parsed(eXmlDocument& document, const std::string& text) {
    // The reader lives only for this call, but the returned root belongs to document and can be
    // used as long as document keeps that tree.
    eXmlReader reader("memory.xml", text.data(), int(text.size()));
    document.load(reader, "windows-1250");
    return document.getRoot();
}

TEST_F(XmlDocument, LoadingKeepsTheFirstElementWithItsAttributesAndElementChildrenOnly) {
    // Besides the wanted elements, the file holds text, a comment and a second top-level element,
    // none of which may show up in the tree.
    put("menu.xml", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
                    "<menu id=\"main\">\r\n"
                    "  <spacer/>\r\n"
                    "  some text\r\n"
                    "  <!-- a comment -->\r\n"
                    "  <item label=\"Start\"><sub/></item>\r\n"
                    "</menu>\r\n"
                    "<second/>\r\n");
    eXmlDocument document("menu.xml", "windows-1250");
    // This local hides the fixture's root, which is the path of the test folder; the saving tests
    // below use that path.
    const eXmlNode* root = document.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name.c_str(), "menu");
    EXPECT_EQ(attributesOf(root), (std::vector<std::string>{"id=main"}));
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"spacer", "item"}));
    // spacer is the first child, so its next sibling is item. The text and the comment between
    // them have left no nodes behind.
    const eXmlNode* item = root->firstChild->next;
    EXPECT_EQ(item->parent, root);
    EXPECT_EQ(childNames(item), (std::vector<std::string>{"sub"}));
    EXPECT_EQ(root->firstChild->type, eXmlNode::ELEMENT);

    // The constructor that loads leaves the encoding field empty.
    EXPECT_STREQ(document.getVersion().c_str(), "1.0");
    EXPECT_STREQ(document.getEncoding().c_str(), "");
    EXPECT_STREQ(document.getSourceEncoding().c_str(), "windows-1250");
}

TEST_F(XmlDocument, AttributeValuesLoseTheirCarriageReturnsAndDecodeEntities) {
    eXmlDocument document;
    // Only the carriage returns go: "one\r\ntwo\r" becomes "one\ntwo", with the line feed kept.
    // The second value holds the five predefined entities.
    const eXmlNode* root = parsed(document, "<a text=\"one\r\ntwo\r\" sign=\"&lt;&amp;&gt;&quot;&apos;\"/>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(attributesOf(root), (std::vector<std::string>{"text=one\ntwo", "sign=<&>\"'"}));
}

TEST_F(XmlDocument, ACdataSectionIsReportedWithItsKindAndDropped) {
    eXmlDocument document;
    const eXmlNode* root = nullptr;
    // The root is assigned through the captured reference, so it outlives the lambda and the tree
    // can be checked after the error text has been compared.
    std::string errors = stderrOf([&] { root = parsed(document, "<a><![CDATA[x < y]]><b/></a>"); });
    // The comparison is exact, so one section must give one message and nothing else may be
    // printed.
    EXPECT_EQ(errors, "Unknown XML element encountered (type = 5)\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b"}));
}

TEST_F(XmlDocument, InputWithoutAnElementFirstGivesNoRoot) {
    // The last case does contain an element, but the closing tag before it already ends the load
    // without a root.
    for (const char* text : {"", "just text", "<!-- nothing -->", "<?xml version=\"1.0\"?>", "</a><b/>"}) {
        eXmlDocument document;
        // A root is set beforehand so that a load which finds nothing must also drop the old tree,
        // not leave it in place.
        document.setRoot(element("old"));
        EXPECT_EQ(parsed(document, text), nullptr) << text;
    }
}

TEST_F(XmlDocument, InputThatEndsInsideElementsKeepsWhatWasRead) {
    eXmlDocument document;
    // b closes itself and becomes a sibling of c, while c is still open when d starts, so d lands
    // inside c. The end of input then acts as if the open elements were closed.
    const eXmlNode* root = parsed(document, "<a><b x=\"1\"/><c><d>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(childNames(root->firstChild->next), (std::vector<std::string>{"d"}));
}

// Tags, declarations and comments that never close, and comments that close at once, are
// where the underlying reader would run past its input.
TEST_F(XmlDocument, MalformedInputEndsInsideTheInput) {
    // children is compared only when hasRoot is true. An empty list with hasRoot true, as for
    // "<a><!", means the element was kept and the broken tag added nothing.
    struct Case {
        const char* text;
        std::vector<std::string> children;
        bool hasRoot;
    } cases[] = {
        {"<!--><a><b/></a>", {"b"}, true},
        {"<!><a><b/></a>", {"b"}, true},
        {"<a><!x><b/></a>", {"b"}, true},
        {"<a><b/><!-- <c/> </a>", {"b"}, true},
        {"<!-- < x", {}, false},
        {"<a><!", {}, true},
        // An ampersand inside the section header once moved its end before its start.
        {"<a><![/&x]]><b/></a>", {"b"}, true},
        {"<a><![&&&&]]><b/></a>", {"b"}, true},
    };
    for (const Case& c : cases) {
        eXmlDocument document;
        const eXmlNode* root = nullptr;
        // The capture only keeps the reader's complaints out of the test output; its result is
        // dropped because these cases check the tree alone.
        stderrOf([&] { root = parsed(document, c.text); });
        ASSERT_EQ(root != nullptr, c.hasRoot) << c.text;
        if (root) {
            EXPECT_EQ(childNames(root), c.children) << c.text;
        }
    }
}

TEST_F(XmlDocument, AMissingFileIsTheFileLayersError) {
    EXPECT_THROW(eXmlDocument("missing.xml", "windows-1250"), eFileNotFoundException);
}

// An element with attributes, nested elements, an element holding only text, and the other
// node kinds, saved with step 1.
eXmlDocument* sampleDocument() {
    // Returned as a bare pointer; each caller puts it straight into an eRef, which then manages
    // its lifetime.
    eXmlDocument* document = new eXmlDocument;
    eXmlNode* root = element("menu");
    document->setRoot(root);
    // The value has all five characters that have predefined entities, plus a literal "&amp;" that
    // must not be mistaken for an ampersand already escaped.
    root->addAttribute("title", "Say \"hi\" & <wave>, it's &amp; fine");
    eXmlNode* item = element("item");
    root->appendChild(item);
    item->addAttribute("id", "1");
    item->appendChild(element("icon"));
    eXmlNode* label = element("label");
    item->appendChild(label);
    label->appendChild(new eXmlNode(eXmlNode::TEXT, "", "a<b&c \"quoted\""));
    root->appendChild(new eXmlNode(eXmlNode::COMMENT, "", " raw <text> & "));
    eXmlNode* script = element("script");
    root->appendChild(script);
    script->appendChild(new eXmlNode(eXmlNode::CDATA, "", "if (a < b) go();"));
    eXmlNode* mixed = element("mixed");
    root->appendChild(mixed);
    // Text on both sides of an element shows how indentation behaves where added white space would
    // become part of the content.
    mixed->appendChild(new eXmlNode(eXmlNode::TEXT, "", "before"));
    mixed->appendChild(element("inside"));
    mixed->appendChild(new eXmlNode(eXmlNode::TEXT, "", "after"));
    return document;
}

TEST_F(XmlDocument, SavingWritesTheGoldenBytes) {
    eRef<eXmlDocument> document = sampleDocument();
    // Asserted, not just expected, because comparing the bytes makes no sense if the save has
    // failed.
    ASSERT_TRUE(document->save((root + "/saved.xml").c_str(), 1));
    EXPECT_TRUE(matchesGolden("golden/document.xml", contentOf("saved.xml")));
}

TEST_F(XmlDocument, ANegativeStepWritesTheTreeOnOneLine) {
    eRef<eXmlDocument> document = new eXmlDocument;
    eXmlNode* top = element("a");
    document->setRoot(top);
    top->appendChild(element("b"));
    top->firstChild->appendChild(element("c"));
    top->appendChild(new eXmlNode(eXmlNode::TEXT, "", "t"));
    // A negative step removes the breaks between nodes only: the declaration and the root element
    // still end with CR LF. A default-constructed document also names windows-1250 in its
    // declaration, although no encoding was set here.
    EXPECT_STREQ(document->toText(-1).c_str(),
                 "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<a><b><c/></b>t</a>\r\n");
    // With step 2, b at depth one gets four spaces and c at depth two gets eight. The text t
    // follows b directly, and the closing tag of a follows the text, so no white space is added
    // around it.
    EXPECT_STREQ(document->toText(2).c_str(), "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
                                              "<a>\r\n    <b>\r\n        <c/>\r\n    </b>t</a>\r\n");
}

TEST_F(XmlDocument, ARoundTripKeepsElementsAttributesAndBytes) {
    eRef<eXmlDocument> document = new eXmlDocument;
    eXmlNode* top = element("data");
    document->setRoot(top);
    // The line feed is written as CR LF, and loading drops the carriage return again, so the value
    // comes back equal to this one.
    top->addAttribute("lines", "first\nsecond");
    top->addAttribute("marks", "<\"&'>");
    // Bytes of the windows-1250 code page go through unchanged.
    top->addAttribute("name", "\xA3\xF3\x64\xBF");
    // addAttribute appends without looking for the name, so marks now occurs twice and both
    // entries must survive the file.
    top->addAttribute("marks", "duplicate");
    eXmlNode* child = element("child");
    top->appendChild(child);
    child->appendChild(element("leaf"));
    top->appendChild(element("empty"));
    ASSERT_TRUE(document->save((root + "/first.xml").c_str(), 1));
    std::string first = contentOf("first.xml");
    EXPECT_NE(first.find("lines=\"first\r\nsecond\""), std::string::npos) << "line ends are stored as CR LF";

    eXmlDocument loaded("first.xml", "windows-1250");
    ASSERT_NE(loaded.getRoot(), nullptr);
    EXPECT_EQ(attributesOf(loaded.getRoot()), attributesOf(top));
    EXPECT_EQ(childNames(loaded.getRoot()), (std::vector<std::string>{"child", "empty"}));
    // Loading left the encoding field empty, so it has to be set again before the second save can
    // produce the same declaration as the first.
    loaded.setEncoding("windows-1250");
    ASSERT_TRUE(loaded.save((root + "/second.xml").c_str(), 1));
    EXPECT_EQ(contentOf("second.xml"), first);
}

TEST_F(XmlDocument, AnEmptyDocumentIsNotSaved) {
    eXmlDocument document;
    // Without a root, save gives up before creating the file, so not even an empty one may appear.
    EXPECT_FALSE(document.save((root + "/empty.xml").c_str(), 1));
    EXPECT_FALSE(exists("empty.xml"));
}

TEST_F(XmlDocument, AFailedWriteIsReportedAndKeepsThePreviousFile) {
    put("kept.xml", "previous");
    eRef<eXmlDocument> document = sampleDocument();
    // The limit is not tied to this document, so it is lifted with -1 right after the save. The
    // check inside the lambda is an EXPECT, which does not return early and lets that line run.
    RawFS::failWritesAfter(10);
    std::string messages = stderrOf([&] { EXPECT_FALSE(document->save((root + "/kept.xml").c_str(), 1)); });
    RawFS::failWritesAfter(-1);
    EXPECT_EQ(contentOf("kept.xml"), "previous");
    // Searched for instead of compared whole, so other messages may surround it.
    EXPECT_NE(messages.find("Can not open file '" + root + "/kept.xml' for write..."), std::string::npos)
        << messages;
}

TEST_F(XmlDocument, AnUnknownNodeTypeCannotBeSaved) {
    eXmlDocument document;
    document.setRoot(element("a"));
    // The constructor and appendChild accept the type 2 as it is; the fatal report is expected
    // only from toText, inside the lambda.
    document.getRoot()->appendChild(new eXmlNode(2, "odd"));
    EXPECT_EQ(fatalMessage([&] { document.toText(1); }), "unsupported node type");
}

TEST_F(XmlDocument, CopiesAreDeepAndIndependent) {
    eRef<eXmlDocument> original = sampleDocument();
    original->setVersion("1.1");
    eXmlDocument copy(*original);
    EXPECT_STREQ(copy.toText(1).c_str(), original->toText(1).c_str());
    EXPECT_NE(copy.getRoot(), original->getRoot());
    // The parent links of the copy must lead into the copy. One left pointing at the original
    // would still print the same text, so it is checked separately.
    EXPECT_EQ(copy.getRoot()->firstChild->parent, copy.getRoot());

    eXmlDocument assigned;
    // Gives the target a tree of its own, so that the assignment has to replace something.
    assigned.setRoot(element("replaced"));
    assigned = copy;
    // Changes the source after the assignment. If assigned shared any of these nodes, its text
    // would now differ from that of the original.
    copy.getRoot()->addAttribute("extra", "1");
    copy.getRoot()->firstChild->name = "changed";
    EXPECT_STREQ(assigned.toText(1).c_str(), original->toText(1).c_str());
    EXPECT_STREQ(assigned.getVersion().c_str(), "1.1");
}

TEST_F(XmlDocument, DeeplyNestedInputLoadsCopiesSavesAndGoes) {
    // One stack frame per level could exhaust the stack at this depth, so loading, copying, saving
    // and destroying the tree must all manage without such recursion. The input has no closing
    // tags, which also makes every element end at the end of input.
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<n>";
    eRef<eXmlDocument> document = new eXmlDocument;
    ASSERT_NE(parsed(*document, text), nullptr);
    eXmlDocument copy(*document);
    std::string saved = copy.toText(-1).c_str();
    // Each of the 199999 outer elements takes 7 bytes, "<n></n>", the innermost takes 4, "<n/>",
    // and the final CR LF takes 2: 1399999 bytes after the declaration.
    EXPECT_EQ(saved.size(), std::string("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n").size() +
                                (depth - 1) * 7 + 4 + 2);
}

TEST(XmlReader, DecodesThePredefinedEntitiesWithoutLosingACharacter) {
    struct Case {
        const char* raw;
        const char* value;
    } cases[] = {
        {"a&lt;b", "a<b"},
        {"a&lt;b&amp;c", "a<b&c"},
        {"&amp;y", "&y"},
        {"x&amp;", "x&"},
        {"&quot;q&quot;&apos;", "\"q\"'"},
        {"&unknown; &amp &#65;", "&unknown; &amp &#65;"},
        {"&amp;lt;", "&lt;"},
        {"\x01a\x01b", "\x01a\x01b"},
    };
    for (const Case& c : cases) {
        // The raw text is used both as an attribute value and as element content, since both must
        // decode alike. "&amp;lt;" has to stop at "&lt;": what one replacement yields is not
        // decoded again.
        std::string text = std::string("<e v=\"") + c.raw + "\">" + c.raw + "</e>";
        eXmlReader reader("memory", text.data(), int(text.size()));
        ASSERT_TRUE(reader.read());
        EXPECT_STREQ(reader.getAttributeValue("v"), c.value) << c.raw;
        // The first read stopped at the start tag; this one moves on to the text.
        ASSERT_TRUE(reader.read());
        EXPECT_EQ(reader.getNodeType(), eXmlReader::TEXT);
        EXPECT_STREQ(reader.getNodeData(), c.value) << c.raw;
    }
}

TEST(XmlReader, AttributesBelongToElementsOnly) {
    std::string text = "<a&b k&=\"1\"><!--&amp;-->text</a&b>";
    eXmlReader reader("memory", text.data(), int(text.size()));
    ASSERT_TRUE(reader.read());
    // Ampersands in names are plain characters, so element and attribute names come back as
    // written.
    EXPECT_STREQ(reader.getNodeName(), "a&b");
    EXPECT_STREQ(reader.getAttributeName(0), "k&");
    EXPECT_STREQ(reader.getAttributeValue("k&"), "1");
    // An index past the last attribute gives null.
    EXPECT_EQ(reader.getAttributeName(1), nullptr);
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getNodeType(), eXmlReader::COMMENT);
    EXPECT_STREQ(reader.getNodeData(), "&amp;") << "comments are not decoded";
    // The attributes of the element read before must not linger on the comment node.
    EXPECT_EQ(reader.getAttributeCount(), 0);
    EXPECT_EQ(reader.getAttributeValue("k&"), nullptr);
    // Two reads: the first reaches the text, the second the end tag.
    ASSERT_TRUE(reader.read());
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getNodeType(), eXmlReader::ELEMENT_END);
    EXPECT_STREQ(reader.getNodeName(), "a&b");
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(reader.getNodeType(), eXmlReader::NONE);
}

// Text declared by a byte-order mark is read as windows-1250: \u0105 is 0xB9 there, the euro
// sign 0x80, and a character the code page lacks becomes '?'.
TEST(XmlReader, InputWithAByteOrderMarkIsConvertedToTheCodePage) {
    // The last character lies outside the basic plane and takes two UTF-16 units, yet it must
    // become one '?', not two.
    const std::u16string text = u"<a b=\"&lt;x\" c=\"\u0105\u20AC\u4E2D\U0001F600\"/>";
    std::string utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    // The same units are stored low byte first and high byte first: the euro sign 0x20AC becomes
    // AC 20 in one string and 20 AC in the other.
    for (char16_t c : text) {
        utf16le += char(c & 0xFF);
        utf16le += char(c >> 8);
        utf16be += char(c >> 8);
        utf16be += char(c & 0xFF);
    }
    const std::string utf8 =
        "\xEF\xBB\xBF<a b=\"&lt;x\" c=\"\xC4\x85\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80\"/>";
    // All three encodings must give the same values, so the expected strings are shared; the mark
    // itself must not reach the element.
    for (const std::string& input : {utf16le, utf16be, utf8}) {
        eXmlReader reader("memory", input.data(), int(input.size()));
        ASSERT_TRUE(reader.read());
        EXPECT_STREQ(reader.getNodeName(), "a");
        EXPECT_STREQ(reader.getAttributeValue("b"), "<x");
        EXPECT_STREQ(reader.getAttributeValue("c"), "\xB9\x80??");
    }
    // Without a mark the bytes are the code page's already.
    const std::string plain = "<a c=\"\xB9\x80\"/>";
    eXmlReader reader("memory", plain.data(), int(plain.size()));
    ASSERT_TRUE(reader.read());
    EXPECT_STREQ(reader.getAttributeValue("c"), "\xB9\x80");
}

TEST(XmlNode, LinksChildrenWhereAsked) {
    // The parent is on the stack and takes its linked children with it when it goes.
    eXmlNode parent(eXmlNode::ELEMENT, "p");
    eXmlNode* b = element("b");
    eXmlNode* d = element("d");
    parent.appendChild(b);
    parent.appendChild(d);
    EXPECT_TRUE(parent.insertBefore(element("a"), b));
    EXPECT_TRUE(parent.insertBefore(element("c"), d));
    EXPECT_TRUE(parent.insertAfter(element("e"), d));
    // A null reference means the front for insertAfter and for insertBefore alike, so "zero",
    // inserted last, ends up before "first".
    EXPECT_TRUE(parent.insertAfter(element("first"), nullptr));
    EXPECT_TRUE(parent.insertBefore(element("zero"), nullptr));
    EXPECT_EQ(childNames(&parent), (std::vector<std::string>{"zero", "first", "a", "b", "c", "d", "e"}));
    EXPECT_EQ(parent.indexOf(d), 5);
    EXPECT_EQ(d->parent, &parent);

    // A reference that is not a child links nothing.
    eXmlNode stranger(eXmlNode::ELEMENT, "stranger");
    // Every insertion below is refused, so ownership stays here and the node is deleted at the
    // end.
    eXmlNode* lost = element("lost");
    EXPECT_FALSE(parent.insertBefore(lost, &stranger));
    EXPECT_FALSE(parent.insertAfter(lost, &stranger));
    EXPECT_EQ(parent.indexOf(lost), -1);
    // A parent without children takes a different start than a filled list, and must refuse a
    // foreign reference too.
    eXmlNode empty(eXmlNode::ELEMENT, "empty");
    EXPECT_FALSE(empty.insertBefore(lost, &stranger));
    EXPECT_EQ(empty.firstChild, nullptr);

    // removeChild unlinks without deleting: the node's parent and next are cleared, and the caller
    // owns it again.
    EXPECT_TRUE(parent.removeChild(b));
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_FALSE(parent.removeChild(b));
    EXPECT_EQ(childNames(&parent), (std::vector<std::string>{"zero", "first", "a", "c", "d", "e"}));
    delete b;
    delete lost;
}

TEST(XmlNode, TheLinkingConstructorPutsTheNodeFirst) {
    eXmlNode parent(eXmlNode::ELEMENT, "p");
    parent.appendChild(element("old"));
    eXmlAttribute* attribute = new eXmlAttribute{"k", "v", nullptr};
    // The constructor links the node into parent and takes over the attribute, so neither is
    // deleted here. Unlike appendChild, it puts the new node ahead of "old".
    eXmlNode* node = new eXmlNode(&parent, eXmlNode::ELEMENT, "new", "", attribute, nullptr);
    EXPECT_EQ(childNames(&parent), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(node->parent, &parent);
    EXPECT_EQ(attributesOf(node), (std::vector<std::string>{"k=v"}));
}

TEST(XmlNode, AttributeLookupsTakeTheFirstMatch) {
    eXmlNode node(eXmlNode::ELEMENT, "n");
    node.addAttribute("a", "1");
    node.addAttribute("b", "2");
    node.addAttribute("a", "3");
    eString value;
    EXPECT_TRUE(node.getAttribute("a", value));
    EXPECT_STREQ(value.c_str(), "1");
    EXPECT_FALSE(node.getAttribute("A", value)) << "names compare exactly";
    EXPECT_STREQ(node.getAttribute("c", eString("default")).c_str(), "default");
    EXPECT_TRUE(node.hasAttribute("b"));
    // Only the first a goes; the later one with value 3 stays, and would be found by the next
    // lookup.
    EXPECT_TRUE(node.removeAttribute("a"));
    EXPECT_EQ(attributesOf(&node), (std::vector<std::string>{"b=2", "a=3"}));
    EXPECT_FALSE(node.removeAttribute("c"));
}

TEST(XmlNode, TextIsTheFirstTextOrCdataChild) {
    eXmlNode node(eXmlNode::ELEMENT, "n");
    EXPECT_STREQ(node.getText().c_str(), "");
    node.appendChild(element("e"));
    node.appendChild(new eXmlNode(eXmlNode::COMMENT, "", "comment"));
    node.appendChild(new eXmlNode(eXmlNode::CDATA, "", "cdata"));
    node.appendChild(new eXmlNode(eXmlNode::TEXT, "", "text"));
    // The order of the children decides, not their kind: the CDATA node comes before the text node
    // and wins, while the element and the comment are passed over.
    EXPECT_STREQ(node.getText().c_str(), "cdata");
}

TEST(XmlNode, WhitespaceIsTabLineFeedCarriageReturnAndSpace) {
    // Empty text counts as white space, and one other character is enough to refuse. Vertical tab
    // is refused although the C library's isspace accepts it.
    struct Case {
        const char* text;
        bool whitespace;
    } cases[] = {{"", true}, {" \t\r\n", true}, {" x ", false}, {"\v", false}, {"\xA0", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isXmlWhitespace(c.text), c.whitespace) << c.text;
}

} // namespace
