#include "xml/xml_reader.h"

#include "io/input_stream.h"
#include "lang/windows_1250.h"
#include "xml/internal/irr_xml_bridge.h"
#include "xml/internal/xml_file_read_callback.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// irrXML's decoding of the predefined entities drops the one character that follows the last
// entity of a value ("a&lt;b" reads as "a<"). So every '&' of the input is hidden from it
// (ESCAPE 'a', and ESCAPE itself as ESCAPE 'b'), and the reader restores the bytes and decodes
// the entities itself.
//
// irrXML's scanners look for the end of a tag, a declaration or a name without stopping at the
// end of the input. So the input is followed by a tail that ends every such scan: a zero
// (where irrXML's own search for the next node stops), a space, a '>' and a zero. Its comment
// scanner also fails on a "<!" (not a CDATA section) whose '<' and '>' never balance, and on
// a comment shorter than "<!---->"; its CDATA scanner on a "]]>" that ends inside the
// "<![CDATA[" before it (both copy a negative length): the input ends before such a comment,
// and a short comment or CDATA section is padded with spaces.
//
// The engine's XML is windows-1250. Input whose byte-order mark declares UTF-8, UTF-16 or
// UTF-32 is converted to windows-1250 by table first (characters it cannot hold become '?');
// irrXML would pass UTF-8 through and cut wider characters to their low byte.

namespace {

constexpr char ESCAPE = '\x01';

void appendCodePoint(std::string& out, std::uint32_t codePoint) {
    char byte = '?';
    if (codePoint <= 0xFFFF)
        unicodeToWindows1250(char16_t(codePoint), byte);
    out += byte;
}

std::string fromUtf16(const std::uint8_t* data, int size, bool bigEndian) {
    std::string out;
    for (int i = 0; i + 1 < size; i += 2) {
        std::uint32_t unit = bigEndian ? (data[i] << 8 | data[i + 1]) : (data[i] | data[i + 1] << 8);
        // A surrogate pair is one character outside the code page.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size)
            i += 2;
        appendCodePoint(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFFFFFF : unit);
    }
    return out;
}

std::string fromUtf32(const std::uint8_t* data, int size, bool bigEndian) {
    std::string out;
    for (int i = 0; i + 3 < size; i += 4) {
        std::uint32_t unit =
            bigEndian ? std::uint32_t(data[i]) << 24 | data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3]
                      : std::uint32_t(data[i + 3]) << 24 | data[i + 2] << 16 | data[i + 1] << 8 | data[i];
        appendCodePoint(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFFFFFF : unit);
    }
    return out;
}

std::string fromUtf8(const std::uint8_t* data, int size) {
    std::string out;
    for (int i = 0; i < size;) {
        std::uint32_t lead = data[i];
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        std::uint32_t codePoint = extra == 0   ? lead
                                  : extra == 1 ? lead & 0x1F
                                  : extra == 2 ? lead & 0x0F
                                               : lead & 0x07;
        int k = 1;
        for (; extra > 0 && k <= extra && i + k < size && (data[i + k] & 0xC0) == 0x80; ++k)
            codePoint = codePoint << 6 | (data[i + k] & 0x3F);
        bool complete = extra >= 0 && k == extra + 1;
        appendCodePoint(out, complete ? codePoint : 0xFFFFFFFF);
        i += complete ? k : std::max(k, 1);
    }
    return out;
}

// The input as windows-1250 bytes.
std::string toCodePage(const std::uint8_t* data, int size) {
    if (size >= 4 && data[0] == 0xFF && data[1] == 0xFE && data[2] == 0 && data[3] == 0)
        return fromUtf32(data + 4, size - 4, false);
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0xFE && data[3] == 0xFF)
        return fromUtf32(data + 4, size - 4, true);
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return fromUtf8(data + 3, size - 3);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return fromUtf16(data + 2, size - 2, false);
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return fromUtf16(data + 2, size - 2, true);
    return std::string(reinterpret_cast<const char*>(data), std::size_t(size));
}

// Every "<!" is treated as irrXML would treat it at that place, wherever it stands.
std::string withSafeComments(std::string text) {
    constexpr std::size_t SHORTEST = 4;
    constexpr std::size_t CDATA_HEADER = 9;
    for (std::size_t at = text.find("<!"); at != std::string::npos; at = text.find("<!", at + 2)) {
        if (at + 2 < text.size() && text[at + 2] == '[') {
            // The section starts after the 9 characters of "<![CDATA[", whatever they are.
            std::size_t begin = at + CDATA_HEADER;
            if (begin >= text.size())
                continue;
            std::size_t close = text.find("]]>", begin - 2);
            if (close != std::string::npos && close < begin)
                text.insert(close, begin - close, ' ');
            continue;
        }
        std::size_t begin = at + 2;
        std::size_t end = begin;
        for (int depth = 1; end < text.size(); ++end) {
            depth += text[end] == '<' ? 1 : text[end] == '>' ? -1 : 0;
            if (depth == 0)
                break;
        }
        if (end >= text.size()) {
            text.resize(at);
            break;
        }
        if (end - begin < SHORTEST)
            text.insert(end, SHORTEST - (end - begin), ' ');
    }
    return text;
}

std::string hideAmpersands(const std::string& text) {
    std::string hidden;
    hidden.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '&') {
            hidden += ESCAPE;
            hidden += 'a';
        } else if (c == ESCAPE) {
            hidden += ESCAPE;
            hidden += 'b';
        } else {
            hidden += c;
        }
    }
    return hidden;
}

std::string restored(const char* text) {
    std::string result;
    if (!text)
        return result;
    for (const char* p = text; *p; ++p) {
        if (*p == ESCAPE && (p[1] == 'a' || p[1] == 'b')) {
            result += p[1] == 'a' ? '&' : ESCAPE;
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}

// The five predefined entities; any other '&' stays as it is.
std::string decoded(const std::string& text) {
    static const std::pair<const char*, char> ENTITIES[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, character] : ENTITIES) {
                std::size_t n = std::strlen(entity);
                if (text.compare(i, n, entity) == 0) {
                    result += character;
                    i += n - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += text[i];
    }
    return result;
}

} // namespace

struct eXmlReader::Parser {
    explicit Parser(std::unique_ptr<InputStream> input) {
        // Ampersands are hidden first: the hiding lengthens the text, and the comment guard must
        // measure the text the underlying reader is given.
        std::string safe = withSafeComments(hideAmpersands(toCodePage(input->data(), input->size())));
        safe.append("\0 >\0", 4);
        input = std::make_unique<InputStream>(input->name().c_str(), safe.data(), int(safe.size()));
        callback = std::make_unique<eXmlFileReadCallBack>(std::move(input));
        irr = std::make_unique<IrrXmlParser>(*callback);
    }

    // The current node's texts, as the caller sees them.
    void takeNode() {
        type = irr->getNodeType();
        name = restored(irr->getNodeName());
        data = restored(irr->getNodeData());
        if (type == TEXT)
            data = decoded(data);
        attributes.clear();
        if (type != ELEMENT)
            return;
        for (int i = 0; i < irr->getAttributeCount(); ++i) {
            const char* attributeName = irr->getAttributeName(i);
            const char* attributeValue = irr->getAttributeValue(i);
            attributes.emplace_back(restored(attributeName), decoded(restored(attributeValue)));
        }
    }

    // The callback must outlive the irrXML reader, which reads the whole input when it is made.
    std::unique_ptr<eXmlFileReadCallBack> callback;
    std::unique_ptr<IrrXmlParser> irr;
    bool atNode = false;
    int type = NONE;
    std::string name;
    std::string data;
    std::vector<std::pair<std::string, std::string>> attributes;
};

eXmlReader::eXmlReader(const char* path)
    : _fileName(path), _parser(new Parser(std::make_unique<InputStream>(path))) {}

eXmlReader::eXmlReader(const char* name, const void* data, int size)
    : _fileName(name), _parser(new Parser(std::make_unique<InputStream>(name, data, size))) {}

eXmlReader::~eXmlReader() = default;

bool eXmlReader::read() {
    _parser->atNode = _parser->irr->read();
    if (_parser->atNode)
        _parser->takeNode();
    else
        _parser->type = NONE;
    return _parser->atNode;
}

int eXmlReader::getNodeType() const {
    return _parser->atNode ? _parser->type : NONE;
}

const char* eXmlReader::getNodeName() const {
    return _parser->atNode ? _parser->name.c_str() : "";
}

const char* eXmlReader::getNodeData() const {
    return _parser->atNode ? _parser->data.c_str() : "";
}

bool eXmlReader::isEmptyElement() const {
    return _parser->atNode && _parser->irr->isEmptyElement();
}

int eXmlReader::getAttributeCount() const {
    return _parser->atNode ? int(_parser->attributes.size()) : 0;
}

const char* eXmlReader::getAttributeName(int index) const {
    return 0 <= index && index < getAttributeCount() ? _parser->attributes[std::size_t(index)].first.c_str()
                                                     : nullptr;
}

const char* eXmlReader::getAttributeValue(int index) const {
    return 0 <= index && index < getAttributeCount() ? _parser->attributes[std::size_t(index)].second.c_str()
                                                     : nullptr;
}

const char* eXmlReader::getAttributeValue(const char* name) const {
    for (int i = 0; i < getAttributeCount(); ++i)
        if (std::strcmp(_parser->attributes[std::size_t(i)].first.c_str(), name) == 0)
            return _parser->attributes[std::size_t(i)].second.c_str();
    return nullptr;
}
