#include "xml/xml_reader.h"

#include "xml/internal/irr_xml_bridge.h"
#include "xml/internal/xml_file_read_callback.h"

// The callback must outlive the irrXML reader, which reads the whole input when it is made.
struct eXmlReader::Parser {
    explicit Parser(std::unique_ptr<eXmlFileReadCallBack> input)
        : callback(std::move(input)), irr(*callback) {}

    std::unique_ptr<eXmlFileReadCallBack> callback;
    IrrXmlParser irr;
    bool atNode = false;
};

eXmlReader::eXmlReader(const char* path)
    : _fileName(path), _parser(new Parser(std::make_unique<eXmlFileReadCallBack>(path))) {}

eXmlReader::eXmlReader(const char* name, const void* data, int size)
    : _fileName(name), _parser(new Parser(std::make_unique<eXmlFileReadCallBack>(name, data, size))) {}

eXmlReader::~eXmlReader() = default;

bool eXmlReader::read() {
    _parser->atNode = _parser->irr.read();
    return _parser->atNode;
}

int eXmlReader::getNodeType() const {
    return _parser->atNode ? _parser->irr.getNodeType() : NONE;
}

const char* eXmlReader::getNodeName() const {
    return _parser->atNode ? _parser->irr.getNodeName() : "";
}

const char* eXmlReader::getNodeData() const {
    return _parser->atNode ? _parser->irr.getNodeData() : "";
}

bool eXmlReader::isEmptyElement() const {
    return _parser->atNode && _parser->irr.isEmptyElement();
}

// irrXML keeps answering with the last element's attributes on the nodes after it.
int eXmlReader::getAttributeCount() const {
    return getNodeType() == ELEMENT ? _parser->irr.getAttributeCount() : 0;
}

const char* eXmlReader::getAttributeName(int index) const {
    return 0 <= index && index < getAttributeCount() ? _parser->irr.getAttributeName(index) : nullptr;
}

const char* eXmlReader::getAttributeValue(int index) const {
    return 0 <= index && index < getAttributeCount() ? _parser->irr.getAttributeValue(index) : nullptr;
}

const char* eXmlReader::getAttributeValue(const char* name) const {
    return getNodeType() == ELEMENT ? _parser->irr.getAttributeValue(name) : nullptr;
}
