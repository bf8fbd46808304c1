// The script compiler's scanners reading through the file layer: the data readers that use
// the script preprocessor (INI files, misc.ini, definitions files) open their files, and the
// files those include, with io's loadFile, so the common paths, the packed archive and level
// streams apply and a missing file is the file layer's eFileNotFoundException. Main thread only.
#pragma once

#include "script/compiler/script_source.h"

#include <cstddef>

class FileLayerScriptSource : public ScriptSource {
public:
    bool readFile(const char* path, std::string& contents) override;
};

// Makes the file layer the scanners' source for its lifetime, then puts the previous back.
class ScopedFileLayerSource {
public:
    ScopedFileLayerSource();
    ~ScopedFileLayerSource();
    ScopedFileLayerSource(const ScopedFileLayerSource&) = delete;
    ScopedFileLayerSource& operator=(const ScopedFileLayerSource&) = delete;

private:
    FileLayerScriptSource _source;
    ScriptSource* _previous;
};

// How many tokens macro expansions may deliver while one file of the data readers is read (the
// preprocessor's default until changed; the fuzz targets lower it to keep runs short).
void setPreprocessedFileExpansionBudget(std::size_t tokens);
