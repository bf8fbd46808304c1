// Arbitrary bytes as an XML object file over the small class set of the tests (nodes with a
// field of every type, groups with arrays, effects with weak pointers, a panel asset with
// editables, a bitmap asset). The input is stored as "self.tpn", so a panel that refers to
// "self.tpn" reads the input again, a few files deep; "panels/sub.tpn" is a small panel with an
// editable; other names are missing files.
// The object read is written out, read back into a fresh object, and its dangling weak
// pointers dropped. Every input must end in an object or none, with messages only.
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"
#include "xml/object_xml.h"
#include "xml/tests/test_classes.h"
#include "xml/xml_document.h"
#include "xml/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void roundTrip(eRefCounter* object) {
    eXmlDocument document;
    document.setRoot(new eXmlNode(eXmlNode::ELEMENT, "object"));
    writeObjectXml(document.getRoot(), object);
    eString text = document.toText(1);
    eXmlReader reader("written.xml", text.c_str(), text.length());
    eXmlDocument written;
    written.load(reader, "windows-1250");
    if (!written.getRoot())
        std::abort();
    eRef<eRefCounter> fresh = static_cast<eRefCounter*>(object->getTypeInfo()->create());
    readIntoObjectXml(fresh, written.getRoot());
    dropDanglingWeakPointers(fresh);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerCoreClasses();
    XmlTest::registerTestClassesOnly();
    // Every level of a panel that shows itself reads the whole input again: the nesting guard for
    // objects is the unit tests' to reach, the fuzzer's inputs would take a hundred times as long.
    XmlTest::thePanelFileLimit = 4;
    fuzzFolder().put("panels/sub.tpn", "<object type=\"TestPanel\"><editable name=\"text\" type=\"string\" "
                                       "value=\"hello\"/><property name=\"_title\" type=\"string\" "
                                       "value=\"sub\"/></object>");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("self.tpn", data, size);
    try {
        eRef<eRefCounter> object = loadObjectFromXml("self.tpn", &eRefCounter::typeInfo);
        if (object)
            roundTrip(object);
    } catch (const eException&) {
        // Missing asset files.
    }
    // The test classes note every post-edit; kept across inputs the list would only grow.
    XmlTest::thePostEdits.clear();
    return 0;
}
