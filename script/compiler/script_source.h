// Where the script compiler's scanners get the bytes of a file. The default source is the
// engine's file layer (loadFile), where a missing file ends in the layer's own error; tests and
// fuzzers install sources that serve files from memory. A source that cannot deliver a file
// answers false; the scanner then raises the fatal error "file '%s' failed to read".
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The bytes of one file as a source hands them over, held for as long as the scanner reads them:
// a string, or the file layer's own buffer (so a file is not copied once more).
class ScriptText {
public:
    ScriptText() = default;
    explicit ScriptText(std::string text) : _string(std::move(text)) {}
    // Takes a buffer of size bytes that release frees.
    ScriptText(char* buffer, std::size_t size, void (*release)(void*))
        : _buffer(buffer, release), _size(size) {}
    // Lends text that outlives every scanner reading it (a source serving files it keeps in memory).
    static ScriptText borrowed(const char* text, std::size_t size) {
        return ScriptText(const_cast<char*>(text), size, [](void*) {});
    }

    const char* data() const noexcept { return _buffer ? _buffer.get() : _string.data(); }
    std::size_t size() const noexcept { return _buffer ? _size : _string.size(); }

private:
    std::string _string;
    std::unique_ptr<char, void (*)(void*)> _buffer{nullptr, nullptr};
    std::size_t _size = 0;
};

class ScriptSource {
public:
    virtual ~ScriptSource() = default;
    // Replaces contents with the whole file; false when the file cannot be read.
    virtual bool readFile(const char* path, std::string& contents) = 0;
    // The same bytes in a holder of the source's choosing; by default the string of readFile.
    virtual bool readText(const char* path, ScriptText& text);
};

// The source the scanners read through now. Never null.
ScriptSource& scriptSource();
// Installs a source (not owned; it must outlive its use); null restores the file layer.
// Returns the previous one.
ScriptSource* setScriptSource(ScriptSource* source);
