#include "testing/golden_file.h"
#include "testing/media_folder_test.h"
#include "xml/xml_writer.h"

#include <memory>
#include <string>

namespace {

using irr::io::CXMLWriterImpl;
using irr::io::IFileWriteCallBack;
using irr::io::IIrrXMLWriter;

// Keeps what the writer hands over, and can refuse it.
class MemoryOutput : public IFileWriteCallBack {
public:
    MemoryOutput(std::string& text, int& writes, bool accept)
        : _text(text), _writes(writes), _accept(accept) {}
    bool write(const void* data, int count) override {
        ++_writes;
        if (_accept)
            _text.append(static_cast<const char*>(data), std::size_t(count));
        return _accept;
    }

private:
    std::string& _text;
    int& _writes;
    bool _accept;
};

struct Written {
    std::string text;
    int writes = 0;
};

// A writer whose output is kept in memory; the writer owns the output.
std::unique_ptr<IIrrXMLWriter<char>> memoryWriter(Written& written, const char* rootName,
                                                  bool accept = true) {
    return std::make_unique<CXMLWriterImpl<char>>(new MemoryOutput(written.text, written.writes, accept),
                                                  rootName, 64, true);
}

TEST(XmlWriter, AWriterClosedAtOnceWritesTheDeclarationAndTheRootElement) {
    Written written;
    memoryWriter(written, "ScriptConfig")->close();
    EXPECT_EQ(written.text, "<?xml version=\"1.0\"?>\r\n<ScriptConfig>\r\n</ScriptConfig>\r\n");
    EXPECT_EQ(written.writes, 1);
}

TEST(XmlWriter, DestroyingAnOpenWriterClosesItOnce) {
    Written written;
    {
        auto writer = memoryWriter(written, "vyx");
        writer->openElement("a");
        writer->closeStartTag(true);
    }
    EXPECT_EQ(written.text, "<?xml version=\"1.0\"?>\r\n<vyx>\r\n\t<a />\r\n</vyx>\r\n");
    EXPECT_EQ(written.writes, 1);
}

TEST(XmlWriter, AttributesAreEscapedAndFormattedByType) {
    struct Case {
        void (*add)(IIrrXMLWriter<char>&);
        const char* expected;
    } cases[] = {
        {[](IIrrXMLWriter<char>& w) { w.addAttribute("text", "a<b&c", false); }, " text = \"a&lt;b&amp;c\""},
        {[](IIrrXMLWriter<char>& w) { w.addAttribute("text", "it's \"&amp;\" >", false); },
         " text = \"it&apos;s &quot;&amp;amp;&quot; &gt;\""},
        {[](IIrrXMLWriter<char>& w) { w.addAttribute("f", 0.5f, false); }, " f = \"0.500000\""},
        {[](IIrrXMLWriter<char>& w) { w.addAttribute("f", -3.0e38f, false); },
         " f = \"-300000000549775575777803994281145270272.000000\""},
        {[](IIrrXMLWriter<char>& w) { w.addAttribute("i", -42, false); }, " i = \"-42\""},
        {[](IIrrXMLWriter<char>& w) { w.addAttribute("b", true, false); }, " b = \"true\""},
        {[](IIrrXMLWriter<char>& w) { w.addAttribute("b", false, true); }, "\r\n\t\t b = \"false\""},
    };
    const std::string start = "<?xml version=\"1.0\"?>\r\n<r>\r\n";
    const std::string end = "</r>\r\n";
    for (const Case& c : cases) {
        Written written;
        auto writer = memoryWriter(written, "r");
        c.add(*writer);
        writer->close();
        EXPECT_EQ(written.text, start + c.expected + end);
    }
}

TEST(XmlWriter, TheIndentationNeverGoesBelowZero) {
    Written written;
    auto writer = memoryWriter(written, "r");
    writer->increaseIndent(2);
    writer->decreaseIndent(5);
    writer->writeIndent();
    writer->increaseIndent(1);
    writer->writeIndent();
    writer->close();
    EXPECT_EQ(written.text, "<?xml version=\"1.0\"?>\r\n<r>\r\n\t</r>\r\n");
}

// The users' sequence: nested elements, leaves, attributes on new lines, text and comments.
void writeSample(IIrrXMLWriter<char>& writer) {
    writer.writeComment("generated <do not edit> & keep");
    writer.openElement("gadget");
    writer.addAttribute("class", "eMover", false);
    writer.addAttribute("speed", 2.5f, true);
    writer.closeStartTag(false);
    writer.increaseIndent(1);
    writer.openElement("method");
    writer.addAttribute("name", "moveTo", false);
    writer.addAttribute("args", 2, false);
    writer.addAttribute("native", true, false);
    writer.closeStartTag(true);
    writer.openElement("doc");
    writer.closeStartTag(false);
    writer.writeText("Moves to \"x\" & stops.");
    writer.writeClosingTag("doc");
    writer.decreaseIndent(1);
    writer.writeClosingTag("gadget");
}

TEST(XmlWriter, TheUsersSequenceWritesTheGoldenBytes) {
    Written written;
    auto writer = memoryWriter(written, "vyx");
    writeSample(*writer);
    EXPECT_TRUE(writer->close());
    EXPECT_TRUE(matchesGolden("golden/writer.xml", written.text));
}

TEST(XmlWriter, WritingAfterCloseReopensTheWriter) {
    Written written;
    auto writer = memoryWriter(written, "r");
    EXPECT_TRUE(writer->close());
    EXPECT_TRUE(writer->close()) << "a closed writer does nothing";
    EXPECT_EQ(written.writes, 1);
    writer->writeText("late");
    EXPECT_TRUE(writer->close());
    EXPECT_EQ(written.writes, 2);
}

TEST(XmlWriter, ARefusedWriteIsReported) {
    Written written;
    auto writer = memoryWriter(written, "r", false);
    EXPECT_FALSE(writer->close());
    EXPECT_FALSE(writer->close());
    CXMLWriterImpl<char> orphan(nullptr, "r", 0, false);
    EXPECT_FALSE(orphan.close()) << "no output";
}

using XmlWriterFile = MediaFolderTest;

TEST_F(XmlWriterFile, TheFactoryWritesAFileThatDestroyingTheWriterCloses) {
    // Data names: any separator, folders in any letter case.
    std::filesystem::create_directories(root + "/Docs");
    IIrrXMLWriter<char>* writer = irr::io::createXmlWriter((root + "/docs\\VYX.xml").c_str(), "vyx", 1048576);
    writeSample(*writer);
    delete writer;
    EXPECT_TRUE(matchesGolden("golden/writer.xml", contentOf("Docs/VYX.xml")));
}

TEST_F(XmlWriterFile, APathThatCannotBeOpenedFailsTheClose) {
    std::unique_ptr<IIrrXMLWriter<char>> writer(
        irr::io::createXmlWriter((root + "/no/such/folder/x.xml").c_str(), "ScriptConfig", 65536));
    writer->writeComment("lost");
    EXPECT_FALSE(writer->close());
}

} // namespace
