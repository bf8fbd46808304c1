/*
 * Copies a file's bytes from the file layer into the scanner's string, and swaps that reader in
 * and out as the current script source.
 */
#include "data/script_file_source.h"

#include "io/file_system.h"

bool FileLayerScriptSource::readFile(const char* path, std::string& contents) {
    int size = 0;
    std::uint8_t* data = loadFile(path, &size, 1);
    if (!data)
        return false;
    contents.assign(reinterpret_cast<const char*>(data), std::size_t(size));
    eFS::freeBuffer(data);
    return true;
}

// _source is declared before _previous, so it is already constructed when its address is handed
// over. Nested scopes must end in reverse order.
ScopedFileLayerSource::ScopedFileLayerSource() : _previous(setScriptSource(&_source)) {}

ScopedFileLayerSource::~ScopedFileLayerSource() {
    setScriptSource(_previous);
}
