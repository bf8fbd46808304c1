// XML object files: one engine object and everything it owns as an XML document, driven by
// the class registry's property tables. Each object is named by its registered class, each
// published data field by its name and type with its value as text. An owned sub-object is
// written inline; a reference to an object of a registered asset type (xml/asset_type_registry.h)
// is written as the asset's file name; a weak pointer is written as the path of its target
// inside the same tree ("$", "$._nodes[2]"). A root with editable parameters declares them
// first, and any field may be bound to one with the value "$(name)".
//
// Nothing here is fatal on bad input: problems are continuable errors, warnings or lines on
// the standard error stream, and reading goes on with the next element. Files that refer to
// each other are cut off after 99 levels. Documents are windows-1250. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"

class eObject;
class eRefCounter;
class eTypeInfo;
struct eXmlNode;

// Reads the file as a document; its root's "type" names the class (empty: baseClass). Null,
// after "FATAL: xml syntax error in file '%s'.", when the file holds no element.
eRef<eRefCounter> loadObjectFromXml(const char* fileName, const eTypeInfo* baseClass);
// Creates and fills the object the element describes as a root (editables allowed),
// resolves its weak pointers and runs the post-edit pass. Null when the class is unknown,
// abstract or not derived from baseClass, or when the element is malformed.
eRef<eRefCounter> readObjectXml(const eXmlNode* element, const char* className, const eTypeInfo* baseClass);
// Fills an existing object from the element's children as a root, resolves weak pointers
// and runs the post-edit pass. A malformed child stops the reading of that object; fields
// already read keep their values. Always true.
bool readIntoObjectXml(eObject* object, const eXmlNode* element);
// Appends the "editable" and "property" children that describe object to element.
void writeObjectXml(eXmlNode* element, eObject* object);
// Writes object as a document whose root is "object", under the local common path.
bool saveObjectToXml(const char* fileName, eObject* object);
// Clears every weak pointer of root's owned tree whose target is not in that tree, with a
// line on the standard error stream for each.
void dropDanglingWeakPointers(eObject* root);
