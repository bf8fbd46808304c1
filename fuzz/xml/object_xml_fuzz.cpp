// Arbitrary bytes as an XML object file over the small class set of the tests (nodes with a
// field of every type, groups with arrays, effects with weak pointers, a panel asset with
// editables, a bitmap asset). The input is stored as "self.tpn", so a panel that refers to
// "self.tpn" reads the input again, down to the nesting guard; "panels/sub.tpn" is a small
// panel with an editable; other names are missing files.
// The object read is written out, read back into a fresh object, and its dangling weak
// pointers dropped. Every input must end in an object or none, with messages only.
#include "io/file_system.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"
#include "xml/object_xml.h"
#include "xml/tests/test_classes.h"
#include "xml/xml_document.h"
#include "xml/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

std::string theFolder;

void setUp() {
    installErrorfThrower();
    setErrorfQuiet(true);
    setNoErrorDialog();
    setUnattended(true);
    registerCoreClasses();
    XmlTest::registerTestClassesOnly();
    char pattern[] = "/tmp/quill-fuzz-xml-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    theFolder = pattern;
    std::atexit([] { std::filesystem::remove_all(theFolder); });
    if (mkdir((theFolder + "/panels").c_str(), 0700) != 0)
        std::abort();
    std::FILE* sub = std::fopen((theFolder + "/panels/sub.tpn").c_str(), "wb");
    if (!sub)
        std::abort();
    std::fputs("<object type=\"TestPanel\"><editable name=\"text\" type=\"string\" value=\"hello\"/>"
               "<property name=\"_title\" type=\"string\" value=\"sub\"/></object>",
               sub);
    std::fclose(sub);
    setLocalCommonPath(theFolder.c_str());
    setRemoteCommonPath(theFolder.c_str());
}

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = (setUp(), true);
    (void)initialised;

    std::FILE* file = std::fopen((theFolder + "/self.tpn").c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    try {
        eRef<eRefCounter> object = loadObjectFromXml("self.tpn", &eRefCounter::typeInfo);
        if (object)
            roundTrip(object);
    } catch (const eException&) {
        // Missing asset files.
    }
    return 0;
}
