// eXmlDocument: an in-memory XML tree of element nodes with attributes. Loading keeps only
// elements and their attributes (text, comments and the declaration are dropped); saving
// writes a declaration line, the tree with two-space indentation and CR LF line ends, and
// escapes text and attribute values. A document owns its root; every node owns its children
// and attributes. Names compare exactly. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

class eXmlReader;

// One attribute of an element, in a singly linked list in document order.
struct eXmlAttribute {
    eString name;
    eString value;
    eXmlAttribute* next = nullptr;
};

// A node of the tree, allocated with the global new. The parent owns its children (through
// firstChild and each child's next) and its attributes.
struct eXmlNode {
    // Node kinds.
    static constexpr int ELEMENT = 1;
    static constexpr int TEXT = 3;
    static constexpr int CDATA = 4;
    static constexpr int COMMENT = 8;

    eXmlNode(int type, const eString& name, const eString& value = eString());
    // Takes the attribute list and the next sibling as they are. With a parent, the node
    // becomes the parent's first child, in front of the previous first child if it had one.
    eXmlNode(eXmlNode* parent, int type, const eString& name, const eString& value, eXmlAttribute* attributes,
             eXmlNode* next);
    // A deep copy of type, name, value, attributes and children; no parent, no sibling.
    eXmlNode(const eXmlNode& other);
    eXmlNode& operator=(const eXmlNode&) = delete;
    // Deletes the children (the whole subtree) and the attributes, not the siblings.
    ~eXmlNode();

    // Appends node at the end of the children, sets its parent and clears its next.
    void appendChild(eXmlNode* node);
    // Null reference, or the first child: node becomes the first child. False, linking
    // nothing, when reference is not a child.
    bool insertBefore(eXmlNode* node, eXmlNode* reference);
    // After reference, or as the first child when reference is null. False, linking
    // nothing, when reference is not a child.
    bool insertAfter(eXmlNode* node, eXmlNode* reference);
    // Unlinks a child and hands it back to the caller (parent and next cleared); false
    // when node is not a child.
    bool removeChild(eXmlNode* node);

    // Appends an attribute; names need not be unique, lookups take the first match.
    void addAttribute(const eString& name, const eString& value);
    bool getAttribute(const char* name, eString& value) const;
    eString getAttribute(const char* name, const eString& otherwise) const;
    bool hasAttribute(const char* name) const;
    // Deletes the first attribute of that name; false when there is none.
    bool removeAttribute(const char* name);

    // The value of the first text or CDATA child, else the empty text.
    eString getText() const;
    // Position of child among the children from 0, or -1.
    int indexOf(const eXmlNode* child) const;

    int type;
    eString name;
    // Text of text, CDATA and comment nodes; empty for elements.
    eString value;
    eXmlAttribute* attributes = nullptr;
    eXmlNode* parent = nullptr;
    eXmlNode* firstChild = nullptr;
    eXmlNode* next = nullptr;
};

// True when every character is a tab, line feed, carriage return or space (also for "").
bool isXmlWhitespace(const eString& text);

class eXmlDocument : public eRefCounter {
    E_CLASS(eXmlDocument)

    // Version "1.0", encoding and source encoding "windows-1250", no root.
    eXmlDocument();
    // An empty document, then load(path, encoding); the encoding field is left empty.
    eXmlDocument(const char* path, const char* encoding);
    eXmlDocument(const eXmlDocument& other);
    eXmlDocument& operator=(const eXmlDocument& other);
    ~eXmlDocument() override;

    // Reads the file through the file layer (a missing file is the file layer's error) and
    // replaces the root with its first element, or with none when the file holds no
    // element or starts with an end tag. Sets the source encoding and version "1.0".
    bool load(const char* path, const char* encoding);
    // The same over a reader already opened on the data.
    bool load(eXmlReader& reader, const char* encoding);
    // Writes the document; step is the indentation step per level (negative: one line).
    // False without a root, when the file cannot be written and the user declines to
    // retry, or when writing fails; the previous file is then left as it was.
    bool save(const char* path, int step) const;
    // The exact bytes save writes.
    eString toText(int step) const;

    eXmlNode* getRoot() const noexcept { return _root; }
    // Deletes the old tree and takes ownership of node (which may be null).
    void setRoot(eXmlNode* node);

    const eString& getVersion() const noexcept { return _version; }
    const eString& getEncoding() const noexcept { return _encoding; }
    const eString& getSourceEncoding() const noexcept { return _sourceEncoding; }
    void setVersion(const eString& version) { _version = version; }
    void setEncoding(const eString& encoding) { _encoding = encoding; }

private:
    eString _version;
    eString _encoding;
    eString _sourceEncoding;
    eXmlNode* _root = nullptr;
};
