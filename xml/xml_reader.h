// eXmlReader: a forward-only pull reader of one XML file, read whole through the file layer
// when it is made. Each read() moves to the next node: elements, element ends, text,
// comments, CDATA sections and anything else (the declaration, doctype) as UNKNOWN. The
// engine's XML files are windows-1250 and their bytes pass through unchanged; input that
// starts with a UTF-8 or UTF-16 byte-order mark is converted to windows-1250 first. The five
// predefined entities are decoded in attribute values and text. Strings it returns live until
// the next read(). Main thread only.
#pragma once

#include "lang/string.h"

#include <memory>

class eXmlReader {
public:
    // Node kinds, as read() reports them.
    enum NodeType : int {
        NONE = 0,
        ELEMENT = 1,
        ELEMENT_END = 2,
        TEXT = 3,
        COMMENT = 4,
        CDATA = 5,
        UNKNOWN = 6,
    };

    // Loads the whole file; a missing file is the file layer's error.
    explicit eXmlReader(const char* path);
    // Reads a copy of size bytes at data, reported under name.
    eXmlReader(const char* name, const void* data, int size);
    eXmlReader(const eXmlReader&) = delete;
    eXmlReader& operator=(const eXmlReader&) = delete;
    ~eXmlReader();

    // The next node; false at the end of the input.
    bool read();
    int getNodeType() const;
    // Element name (elements and element ends).
    const char* getNodeName() const;
    // Text of text, comment and CDATA nodes.
    const char* getNodeData() const;
    bool isEmptyElement() const;
    // Attributes of the current element; none on other nodes.
    int getAttributeCount() const;
    const char* getAttributeName(int index) const;
    const char* getAttributeValue(int index) const;
    // Null when the element has no attribute of that name.
    const char* getAttributeValue(const char* name) const;

    // The path or name the data came from.
    const eString& getFileName() const noexcept { return _fileName; }

private:
    struct Parser;

    eString _fileName;
    std::unique_ptr<Parser> _parser;
};
