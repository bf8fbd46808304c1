// Where the script compiler's scanners get the bytes of a file. The default source is the
// engine's file layer (loadFile), where a missing file ends in the layer's own error; tests and
// fuzzers install sources that serve files from memory. A source that cannot deliver a file
// answers false; the scanner then raises the fatal error "file '%s' failed to read".
// Main thread only.
#pragma once

#include <string>

class ScriptSource {
public:
    virtual ~ScriptSource() = default;
    // Replaces contents with the whole file; false when the file cannot be read.
    virtual bool readFile(const char* path, std::string& contents) = 0;
};

// The source the scanners read through now. Never null.
ScriptSource& scriptSource();
// Installs a source (not owned; it must outlive its use); null restores the file layer.
// Returns the previous one.
ScriptSource* setScriptSource(ScriptSource* source);
