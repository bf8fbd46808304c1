#include "script/compiler/script_source.h"

#include "io/file_system.h"

#include <cstdint>

namespace {

// The engine's file layer: packed archive, level stream or plain files under the common paths.
// A missing file ends there, in the layer's own not-found exception or fatal error.
class FileLayerScriptSource : public ScriptSource {
public:
    bool readFile(const char* path, std::string& contents) override {
        int size = 0;
        std::uint8_t* buffer = loadFile(path, &size, 1);
        contents.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
        eFS::freeBuffer(buffer);
        return true;
    }
    // The loaded buffer itself, with the zero byte loadFile puts after the text.
    bool readText(const char* path, ScriptText& text) override {
        int size = 0;
        std::uint8_t* buffer = loadFile(path, &size, 1);
        text = ScriptText(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size), eFS::freeBuffer);
        return true;
    }
};

FileLayerScriptSource theFileLayerSource;
ScriptSource* theSource = &theFileLayerSource;

} // namespace

bool ScriptSource::readText(const char* path, ScriptText& text) {
    std::string contents;
    if (!readFile(path, contents))
        return false;
    text = ScriptText(std::move(contents));
    return true;
}

ScriptSource& scriptSource() {
    return *theSource;
}

ScriptSource* setScriptSource(ScriptSource* source) {
    ScriptSource* previous = theSource;
    theSource = source ? source : &theFileLayerSource;
    return previous;
}
