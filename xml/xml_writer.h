// A streaming XML text writer, in the style of the XML reader's interfaces. The caller emits
// start tags, attributes, text, comments and closing tags in order (the writer keeps no
// element stack); the text collects in memory and goes to the output in one write when the
// writer is closed. Fixed habits: CR LF line ends, tabs for indentation, spaces around "="
// in attributes, closing tags one tab deep whatever the depth. Main thread only.
#pragma once

#include <cstdio>
#include <string>

namespace irr::io {

// Where a writer's text goes.
class IFileWriteCallBack {
public:
    virtual ~IFileWriteCallBack() = default;
    // True when all count bytes were written.
    virtual bool write(const void* data, int count) = 0;
};

// A file opened for writing ("wb") when the callback is made; the destructor closes it.
class CFileWriteCallBack : public IFileWriteCallBack {
public:
    // The path is a data name as the file layer takes it (separators and drive prefixes).
    explicit CFileWriteCallBack(const char* path);
    CFileWriteCallBack(const CFileWriteCallBack&) = delete;
    CFileWriteCallBack& operator=(const CFileWriteCallBack&) = delete;
    ~CFileWriteCallBack() override;

    // False, writing nothing, when the file could not be opened.
    bool write(const void* data, int count) override;
    bool isOpen() const noexcept { return _file != nullptr; }

private:
    std::FILE* _file = nullptr;
};

template <class char_type>
class IIrrXMLWriter {
public:
    // Closes the writer when it is still open.
    virtual ~IIrrXMLWriter() = default;
    // The indentation, then "\t<" and the name.
    virtual void openElement(const char_type* name) = 0;
    // With newLine the attribute starts on a new line two tabs deep.
    virtual void addAttribute(const char_type* name, const char_type* text, bool newLine) = 0;
    virtual void addAttribute(const char_type* name, float value, bool newLine) = 0;
    virtual void addAttribute(const char_type* name, int value, bool newLine) = 0;
    virtual void addAttribute(const char_type* name, bool value, bool newLine) = 0;
    virtual void closeStartTag(bool empty) = 0;
    virtual void writeText(const char_type* text) = 0;
    virtual void writeClosingTag(const char_type* name) = 0;
    virtual void increaseIndent(int n) = 0;
    // The depth never goes below 0.
    virtual void decreaseIndent(int n) = 0;
    virtual void writeIndent() = 0;
    virtual void writeComment(const char_type* text) = 0;
    // Every writing operation reopens a closed writer.
    virtual void markOpen() = 0;
    // Ends the root element and hands the whole text to the output in one write. True when
    // the output took all of it; false when there is no output or it failed (nothing else
    // reports the failure). On a closed writer it does nothing and answers as before.
    virtual bool close() = 0;
};

template <class char_type>
class CXMLWriterImpl : public IIrrXMLWriter<char_type> {
public:
    // Starts the text with the declaration and the root element's start tag.
    CXMLWriterImpl(IFileWriteCallBack* output, const char_type* rootName, int initialCapacity,
                   bool ownsOutput);
    CXMLWriterImpl(const CXMLWriterImpl&) = delete;
    CXMLWriterImpl& operator=(const CXMLWriterImpl&) = delete;
    ~CXMLWriterImpl() override;

    void openElement(const char_type* name) override;
    void addAttribute(const char_type* name, const char_type* text, bool newLine) override;
    void addAttribute(const char_type* name, float value, bool newLine) override;
    void addAttribute(const char_type* name, int value, bool newLine) override;
    void addAttribute(const char_type* name, bool value, bool newLine) override;
    void closeStartTag(bool empty) override;
    void writeText(const char_type* text) override;
    void writeClosingTag(const char_type* name) override;
    void increaseIndent(int n) override;
    void decreaseIndent(int n) override;
    void writeIndent() override;
    void writeComment(const char_type* text) override;
    void markOpen() override;
    bool close() override;

    // The text collected so far.
    const std::basic_string<char_type>& text() const noexcept { return _text; }
    int depth() const noexcept { return _depth; }

private:
    void appendAttribute(const char_type* name, const std::basic_string<char_type>& value, bool newLine);
    void appendEscaped(std::basic_string<char_type>& out, const char_type* text) const;

    IFileWriteCallBack* _output;
    bool _ownsOutput;
    // Each entry: the character to replace, then the entity name written after '&'.
    std::basic_string<char_type> _specialCharacters[5];
    std::basic_string<char_type> _text;
    std::basic_string<char_type> _rootName;
    bool _isClosed = false;
    // Whether the last close got the text to the output.
    bool _written = false;
    int _depth = 0;
};

// A writer on a new CFileWriteCallBack for path, which the writer owns (deleting the writer
// closes the file).
IIrrXMLWriter<char>* createXmlWriter(const char* path, const char* rootName, int initialCapacity);

} // namespace irr::io
