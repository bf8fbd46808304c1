/*
 * Connects a plain byte source to irrXML and passes the reader's answers back unchanged. Making an
 * IrrXmlParser builds a State, whose callback wraps the source and whose reader is created over
 * that callback. After that, read() moves to the next node and the queries describe the node it
 * stopped at. They use the reader without a check, so call them after a read() that returned true.
 */
#include "xml/internal/irr_xml_bridge.h"

#include <irrlicht/fast_atof.h>
#include <irrlicht/irrXML.h>

#ifdef QUILL_IRR_XML_OBJECT
// The reader's number parsing reads the decimal points from the library's core, which is not
// linked when the reader's object alone is.
namespace irr::core {
irr::core::stringc LOCALE_DECIMAL_POINTS(".");
}
#endif

namespace {

class SourceCallBack : public irr::io::IFileReadCallBack {
public:
    explicit SourceCallBack(eXmlByteSource& source) : _source(source) {}
    int read(void* buffer, int sizeToRead) override { return _source.read(buffer, sizeToRead); }
    long getSize() const override { return _source.getSize(); }

private:
    eXmlByteSource& _source;
};

} // namespace

// The callback is kept here and deleted after the reader.
struct IrrXmlParser::State {
    explicit State(eXmlByteSource& source)
        : callback(source), reader(irr::io::createIrrXMLReader(&callback)) {}
    ~State() { delete reader; }

    // Must stay declared before reader: members are initialised in declaration order, and the
    // reader is created with this callback's address.
    SourceCallBack callback;
    irr::io::IrrXMLReader* reader;
};

IrrXmlParser::IrrXmlParser(eXmlByteSource& source) : _state(new State(source)) {}

IrrXmlParser::~IrrXmlParser() {
    delete _state;
}

bool IrrXmlParser::read() {
    // A reader that could not be made looks like the end of the input, so a caller's loop ends at
    // once.
    return _state->reader && _state->reader->read();
}

int IrrXmlParser::getNodeType() const {
    return int(_state->reader->getNodeType());
}

const char* IrrXmlParser::getNodeName() const {
    return _state->reader->getNodeName();
}

const char* IrrXmlParser::getNodeData() const {
    return _state->reader->getNodeData();
}

bool IrrXmlParser::isEmptyElement() const {
    return _state->reader->isEmptyElement();
}

int IrrXmlParser::getAttributeCount() const {
    return int(_state->reader->getAttributeCount());
}

const char* IrrXmlParser::getAttributeName(int index) const {
    return _state->reader->getAttributeName(index);
}

const char* IrrXmlParser::getAttributeValue(int index) const {
    return _state->reader->getAttributeValue(index);
}

const char* IrrXmlParser::getAttributeValue(const char* name) const {
    return _state->reader->getAttributeValue(name);
}
