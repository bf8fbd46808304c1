// Arbitrary bytes as an XML document: read through the pull reader into a tree, copied,
// saved in both layouts, and the saved text read again. Every input must end in a tree (or
// none): no crash, no hang, whatever the nesting.
#include "testing/fuzz_setup.h"
#include "xml/xml_document.h"
#include "xml/xml_reader.h"

#include <cstddef>
#include <cstdint>

namespace {

void walk(eXmlReader& reader) {
    std::size_t total = 0;
    while (reader.read()) {
        total += std::char_traits<char>::length(reader.getNodeName());
        total += std::char_traits<char>::length(reader.getNodeData());
        for (int i = 0; i < reader.getAttributeCount(); ++i)
            total += std::char_traits<char>::length(reader.getAttributeValue(i));
        if (reader.getAttributeCount() > 0)
            (void)reader.getAttributeValue(reader.getAttributeName(0));
    }
    (void)total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        eXmlReader reader("fuzz.xml", data, int(size));
        walk(reader);
    }
    eXmlReader reader("fuzz.xml", data, int(size));
    eXmlDocument document;
    document.load(reader, "windows-1250");
    eXmlDocument copy(document);
    eString oneLine = copy.toText(-1);
    eString indented = copy.toText(1);
    (void)oneLine;

    eXmlReader again("saved.xml", indented.c_str(), indented.length());
    eXmlDocument reloaded;
    reloaded.load(again, "windows-1250");
    (void)reloaded.toText(1);
    return 0;
}
