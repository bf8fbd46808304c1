// The one place that talks to irrXML. Its header does not compile as C++20, so the bridge
// is built as C++17 and this header holds nothing but plain declarations: a byte source
// that irrXML's read callback forwards to, and the irrXML reader behind an opaque handle.
#pragma once

class eXmlByteSource {
public:
    virtual int read(void* buffer, int sizeToRead) = 0;
    virtual long getSize() const = 0;

protected:
    ~eXmlByteSource() = default;
};

// An irrXML 8-bit reader over source, which must outlive it; irrXML reads the whole input
// when the reader is made. The queries are irrXML's own.
class IrrXmlParser {
public:
    explicit IrrXmlParser(eXmlByteSource& source);
    IrrXmlParser(const IrrXmlParser&) = delete;
    IrrXmlParser& operator=(const IrrXmlParser&) = delete;
    ~IrrXmlParser();

    bool read();
    int getNodeType() const;
    const char* getNodeName() const;
    const char* getNodeData() const;
    bool isEmptyElement() const;
    int getAttributeCount() const;
    const char* getAttributeName(int index) const;
    const char* getAttributeValue(int index) const;
    const char* getAttributeValue(const char* name) const;

private:
    struct State;
    State* _state;
};
