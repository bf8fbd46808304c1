// Interface documentation of every native class scripts can use (gadgets and scene nodes),
// built from what each class handler declares for "enum": an XML file for tools and an HTML
// page (windows-1250) for script authors. Classes are taken from the class registry unless a
// list is given. Progress goes to the console. Main thread only.
#pragma once

#include <ostream>
#include <vector>

class eTypeInfo;

// The registered classes that are Gadget or eNode or derive from one, in registry order.
std::vector<const eTypeInfo*> documentedClasses();

// Writes the XML file; false (with a message naming the file) when it could not be written.
bool generateXmlDocumentation(const char* path);
bool generateXmlDocumentation(const char* path, const std::vector<const eTypeInfo*>& classes);
void generateHtmlDocumentation(std::ostream& out);
void generateHtmlDocumentation(std::ostream& out, const std::vector<const eTypeInfo*>& classes);

// The script tool's "-gx" and "-gd": write the documentation under the per-user folder and
// print where; return the exit code.
int runXmlDocumentationTool();
int runHtmlDocumentationTool();
