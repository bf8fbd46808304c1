/*
 * Builds an XML document as text in memory and hands it to an output callback in a single write.
 * The constructor puts down the declaration and the root start tag, the writing methods append to
 * _text, and close() adds the root end tag and sends everything. Nothing checks the order of
 * calls, so the caller must go from openElement through the attributes to closeStartTag, and pair
 * closing tags itself. Destroying the writer closes it if needed, then deletes the output if it is
 * owned.
 */
#include "xml/xml_writer.h"

#include "io/host_path.h"

#include <cstdarg>

namespace irr::io {

namespace {

// printf-style text of any length.
std::string formatted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    // The measuring pass uses up args, so the printing pass needs its own copy.
    va_copy(again, args);
    // With no buffer this only returns the length, 3 for "%i" and -42; an error gives a negative
    // value and so an empty result.
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(n > 0 ? std::size_t(n) : 0, '\0');
    // The extra 1 covers the terminator, without which the last character would be cut off.
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

// Turns each byte into one character without decoding; the unsigned cast keeps bytes above 127
// from becoming negative first.
template <class char_type>
std::basic_string<char_type> widened(const char* text) {
    std::basic_string<char_type> result;
    for (; *text; ++text)
        result += char_type(static_cast<unsigned char>(*text));
    return result;
}

} // namespace

CFileWriteCallBack::CFileWriteCallBack(const char* path) : _file(std::fopen(hostPath(path).c_str(), "wb")) {}

CFileWriteCallBack::~CFileWriteCallBack() {
    if (_file)
        std::fclose(_file);
}

bool CFileWriteCallBack::write(const void* data, int count) {
    // A negative count must be stopped here, since as a size_t it would become huge.
    if (!_file || count < 0)
        return false;
    // Flushed here so that a full disk shows now, not in the destructor.
    return std::fwrite(data, 1, std::size_t(count), _file) == std::size_t(count) && std::fflush(_file) == 0;
}

template <class char_type>
CXMLWriterImpl<char_type>::CXMLWriterImpl(IFileWriteCallBack* output, const char_type* rootName,
                                          int initialCapacity, bool ownsOutput)
    : _output(output), _ownsOutput(ownsOutput), _rootName(rootName) {
    const char* const special[5] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
    for (int i = 0; i < 5; ++i)
        _specialCharacters[i] = widened<char_type>(special[i]);
    if (initialCapacity > 0)
        _text.reserve(std::size_t(initialCapacity));
    // The root start tag is finished here, so the root element cannot be given attributes.
    _text += widened<char_type>("<?xml version=\"1.0\"?>\r\n<");
    _text += _rootName;
    _text += widened<char_type>(">\r\n");
}

template <class char_type>
CXMLWriterImpl<char_type>::~CXMLWriterImpl() {
    // This must come before the delete, because close() writes through _output. The result is
    // dropped, so a caller who needs it calls close() first.
    if (!_isClosed)
        close();
    if (_ownsOutput)
        delete _output;
}

template <class char_type>
void CXMLWriterImpl<char_type>::openElement(const char_type* name) {
    // One more tab follows the indentation, so depth 2 gives three tabs. The tag stays unfinished
    // until closeStartTag.
    writeIndent();
    _text += char_type('\t');
    _text += char_type('<');
    _text += name;
    markOpen();
}

template <class char_type>
void CXMLWriterImpl<char_type>::appendAttribute(const char_type* name,
                                                const std::basic_string<char_type>& value, bool newLine) {
    if (newLine)
        _text += widened<char_type>("\r\n\t\t");
    // The value must arrive already escaped, as it is copied unchanged: id and 5 give id = "5"
    // after a space.
    _text += char_type(' ');
    _text += name;
    _text += widened<char_type>(" = \"");
    _text += value;
    _text += char_type('"');
    markOpen();
}

template <class char_type>
void CXMLWriterImpl<char_type>::addAttribute(const char_type* name, const char_type* text, bool newLine) {
    std::basic_string<char_type> escaped;
    appendEscaped(escaped, text);
    appendAttribute(name, escaped, newLine);
}

template <class char_type>
void CXMLWriterImpl<char_type>::addAttribute(const char_type* name, float value, bool newLine) {
    // %f keeps six decimals: 0.5 becomes 0.500000 and 0.0000001 becomes 0.000000.
    appendAttribute(name, widened<char_type>(formatted("%f", double(value)).c_str()), newLine);
}

template <class char_type>
void CXMLWriterImpl<char_type>::addAttribute(const char_type* name, int value, bool newLine) {
    appendAttribute(name, widened<char_type>(formatted("%i", value).c_str()), newLine);
}

template <class char_type>
void CXMLWriterImpl<char_type>::addAttribute(const char_type* name, bool value, bool newLine) {
    appendAttribute(name, widened<char_type>(value ? "true" : "false"), newLine);
}

template <class char_type>
void CXMLWriterImpl<char_type>::closeStartTag(bool empty) {
    // An element ended with empty set takes no writeClosingTag.
    _text += widened<char_type>(empty ? " />\r\n" : ">\r\n");
    markOpen();
}

template <class char_type>
void CXMLWriterImpl<char_type>::writeText(const char_type* text) {
    _text += char_type('\t');
    appendEscaped(_text, text);
    _text += widened<char_type>("\r\n");
    markOpen();
}

template <class char_type>
void CXMLWriterImpl<char_type>::writeClosingTag(const char_type* name) {
    _text += widened<char_type>("\t</");
    _text += name;
    _text += widened<char_type>(">\r\n");
    markOpen();
}

template <class char_type>
void CXMLWriterImpl<char_type>::increaseIndent(int n) {
    _depth += n;
}

template <class char_type>
void CXMLWriterImpl<char_type>::decreaseIndent(int n) {
    // At depth 1, decreasing by 3 gives 0, not -2.
    _depth = _depth - n < 0 ? 0 : _depth - n;
}

template <class char_type>
void CXMLWriterImpl<char_type>::writeIndent() {
    // A negative depth, possible through increaseIndent with a negative n, counts as no
    // indentation.
    _text.append(std::size_t(_depth > 0 ? _depth : 0), char_type('\t'));
}

template <class char_type>
void CXMLWriterImpl<char_type>::writeComment(const char_type* text) {
    _text += widened<char_type>("\t<!-- ");
    appendEscaped(_text, text);
    _text += widened<char_type>(" -->\r\n");
    markOpen();
}

template <class char_type>
void CXMLWriterImpl<char_type>::markOpen() {
    _isClosed = false;
}

template <class char_type>
bool CXMLWriterImpl<char_type>::close() {
    // Without an output an open writer stays open and its text gets no end tag.
    if (_isClosed || !_output)
        return _isClosed && _written;
    _text += widened<char_type>("</");
    _text += _rootName;
    _text += widened<char_type>(">\r\n");
    // Set even if the write then fails, so calling close() again neither retries nor adds a second
    // end tag.
    _isClosed = true;
    _written = _output->write(_text.data(), int(_text.size() * sizeof(char_type)));
    return _written;
}

// An ampersand is always escaped, also when it already begins an entity.
template <class char_type>
void CXMLWriterImpl<char_type>::appendEscaped(std::basic_string<char_type>& out,
                                              const char_type* text) const {
    // Each input character is looked at once, so the added '&' is not escaped again: a<b becomes
    // a&lt;b.
    for (; *text; ++text) {
        bool replaced = false;
        for (const std::basic_string<char_type>& entry : _specialCharacters) {
            if (entry[0] == *text) {
                out += char_type('&');
                out.append(entry, 1);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += *text;
    }
}

// The template bodies are in this source file, so another character type needs its own
// instantiation here to link.
template class CXMLWriterImpl<char>;

IIrrXMLWriter<char>* createXmlWriter(const char* path, const char* rootName, int initialCapacity) {
    // A file that cannot be opened still yields a writer; the failure shows only when close()
    // returns false.
    return new CXMLWriterImpl<char>(new CFileWriteCallBack(path), rootName, initialCapacity, true);
}

} // namespace irr::io
