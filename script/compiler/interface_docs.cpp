/*
 * Writes reference documentation by running class handlers with a visitor that turns their
 * declarations into XML or HTML. documentedClasses picks the classes from the registry, and the
 * overloads without a list pass its result on. The XML path visits classes in the order given,
 * while the HTML path sorts them and writes a flat gadget index, two inheritance trees and one
 * section per class. Links in the index, the trees and the class paths rely on each section's
 * anchor being the class name. The two tool functions wrap this with fixed output paths and exit
 * codes.
 */
#include "script/compiler/interface_docs.h"

#include "engine/scene/core/node.h"
#include "io/host_path.h"
#include "lang/array.h"
#include "lang/type_info.h"
#include "script/compiler/documenting_enum_msg.h"
#include "script/runtime/actor/gadget.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const XML_DOCUMENTATION = "c:\\vyx.xml";
const char* const HTML_DOCUMENTATION = "c:\\rudu.htm";
const char* const RULE = "<P><HR ALIGN=\"LEFT\" WIDTH=\"100%\" SIZE=1></P>\n";

bool isGadgetClass(const eTypeInfo* type) {
    return type->isDerivedFrom(&Gadget::typeInfo);
}

// Gadgets first, then by name.
std::vector<const eTypeInfo*> sortedClasses(std::vector<const eTypeInfo*> classes) {
    // The vector was passed by value, so the caller's order is untouched. strcmp compares bytes,
    // which puts upper-case names before lower-case ones.
    std::stable_sort(classes.begin(), classes.end(), [](const eTypeInfo* a, const eTypeInfo* b) {
        if (isGadgetClass(a) != isGadgetClass(b))
            return isGadgetClass(a);
        return std::strcmp(a->name(), b->name()) < 0;
    });
    return classes;
}

void writeIndexLine(std::ostream& out, const eTypeInfo* type, int depth) {
    out << "<LI>\n";
    // Each level indents by four hard spaces, so depth 2 gives eight.
    for (int i = 0; i < 4 * depth; ++i)
        out << "&nbsp;";
    out << "</FONT> <A HREF=\"#" << type->name() << "\"><FONT SIZE=2>" << type->name()
        << "</FONT></A><FONT SIZE=2>\n</LI> \n";
}

// Writes root and then, depth first, the listed classes whose parent it is, siblings in sorted
// order. A class is reached only if every class between it and the root is listed too. Gadget
// itself gets no line and uses up no level, so its direct children start at depth 0, while those
// of eNode are at depth 1.
void writeClassTree(std::ostream& out, const std::vector<const eTypeInfo*>& sorted, const eTypeInfo* root,
                    int depth) {
    if (root != &Gadget::typeInfo)
        writeIndexLine(out, root, depth++);
    for (const eTypeInfo* type : sorted)
        if (type->parent() == root)
            writeClassTree(out, sorted, type, depth);
}

std::string classPath(const eTypeInfo* type) {
    std::string path;
    // Climbs from the class towards its ancestors and puts each link in front, ending with Gadget
    // or eNode included. A class Button directly below Gadget reads Gadget::Button; anything above
    // those two roots is left out.
    for (const eTypeInfo* step = type; step; step = step->parent()) {
        std::string link = std::string("<A HREF=\"#") + step->name() + "\">" + step->name() + "</A>";
        path = path.empty() ? link : link + "::" + path;
        if (step == &Gadget::typeInfo || step == &eNode::typeInfo)
            break;
    }
    return path;
}

} // namespace

std::vector<const eTypeInfo*> documentedClasses() {
    std::vector<const eTypeInfo*> classes;
    // Without a registry the result is empty, and the generators then produce a document without
    // classes.
    if (!typeInfoRegistry)
        return classes;
    for (int i = 0; i < typeInfoRegistry->count(); ++i) {
        const eTypeInfo* type = (*typeInfoRegistry)[i];
        if (type->isDerivedFrom(&Gadget::typeInfo) || type->isDerivedFrom(&eNode::typeInfo))
            classes.push_back(type);
    }
    return classes;
}

bool generateXmlDocumentation(const char* path) {
    return generateXmlDocumentation(path, documentedClasses());
}

bool generateXmlDocumentation(const char* path, const std::vector<const eTypeInfo*>& classes) {
    std::cout << "Generating XML documentation, please wait..." << std::endl;
    std::unique_ptr<irr::io::IIrrXMLWriter<char>> writer(irr::io::createXmlWriter(path, "vyx", 0x100000));
    for (const eTypeInfo* type : classes) {
        // Each class gets its own visitor on the one shared writer, which has to stay open until
        // the last handler has returned.
        DumpEnumMsgXML visitor(writer.get(), type->name());
        type->handler()(nullptr, &visitor);
    }
    // The result of close decides success, so it is checked before "Done." is printed.
    if (!writer->close()) {
        std::cout << "cannot write the XML documentation to " << path << std::endl;
        return false;
    }
    std::cout << "Done." << std::endl;
    return true;
}

void generateHtmlDocumentation(std::ostream& out) {
    generateHtmlDocumentation(out, documentedClasses());
}

void generateHtmlDocumentation(std::ostream& out, const std::vector<const eTypeInfo*>& classes) {
    std::cout << "generating html documentation. please wait..." << std::endl;
    // The heading is split after \xBF because the following "e" is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    out << "<HTML>\n<HEAD>\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">\n"
           "<META NAME=\"Generator\" CONTENT=\"tembrall engine\">\n"
           "<TITLE>Vyx Documentation</TITLE>\n</HEAD>\n<BODY LINK=\"#0000ff\">\n"
           "<P><A NAME=\"start\"></A></P>\n"
           // "Opis naszych gadżetów" in windows-1250.
           "<FONT SIZE=2><H1>Opis naszych gad\xBF"
           "et\xF3w</H1>\n"
           "<A HREF=\"#hierarchical\"> wersja hierarchiczna </A><UL>\n";
    std::vector<const eTypeInfo*> sorted = sortedClasses(classes);
    out << RULE;
    for (const eTypeInfo* type : sorted)
        if (isGadgetClass(type))
            writeIndexLine(out, type, 0);
    out << RULE << "<P><A NAME=\"hierarchical\">wersja hierarchiczna</A></P>\n";
    writeClassTree(out, sorted, &Gadget::typeInfo, 0);
    out << RULE;
    writeClassTree(out, sorted, &eNode::typeInfo, 0);
    out << "</UL>\n";
    for (const eTypeInfo* type : sorted) {
        std::cout << " - class " << type->name() << std::endl;
        DumpEnumMsgHTML visitor(out);
        out << RULE << "</FONT><B><FONT SIZE=4><P><A NAME=\"" << type->name() << "\"></A>" << type->name()
            << "</B></P>\n <FONT SIZE=2><P>" << classPath(type) << "\n</P></FONT SIZE>\n";
        // The handler has to run before writeCategories, so that the visitor has received the
        // class's declarations by then.
        type->handler()(nullptr, &visitor);
        visitor.writeCategories(type);
        // "[Powrót]" in windows-1250.
        out << "<BR><P></FONT><A HREF=\"#start\"><FONT SIZE=2>[Powr\xF3t]</FONT></A></P>\n";
    }
    out << "</HTML>\n";
    std::cout << "done." << std::endl;
}

int runXmlDocumentationTool() {
    std::string path = hostPath(XML_DOCUMENTATION);
    std::cout << "XML documentation: " << path << std::endl;
    return generateXmlDocumentation(XML_DOCUMENTATION) ? 0 : 1;
}

int runHtmlDocumentationTool() {
    std::string path = hostPath(HTML_DOCUMENTATION);
    std::cout << "HTML documentation: " << path << std::endl;
    // Binary mode keeps the windows-1250 bytes and line ends exactly as written.
    std::ofstream out(path, std::ios::binary);
    if (out)
        generateHtmlDocumentation(out);
    // Flushing first brings out write errors still hidden in the buffer, so the test below covers
    // a failed open as well as a failed write.
    out.flush();
    if (!out) {
        std::cout << "cannot write the HTML documentation to " << path << std::endl;
        return 1;
    }
    return 0;
}
