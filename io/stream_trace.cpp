/*
 * Passes file requests on to the plain-file back end and appends a line of text to a trace file
 * for opens, successful existence tests and group boundaries. Groups are not loaded here;
 * beginning and ending one only writes a line and switches the serving flag.
 */
#include "io/stream_trace.h"

#include "io/file_back_end.h"
#include "io/path.h"
#include "io/raw_file.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char* tracePath() {
    // Read once, at the first call, so later changes to the environment have no effect.
    static const char* path = std::getenv("QUILL_STREAM_TRACE");
    return path && *path ? path : nullptr;
}

// Needs a trace path, so the tracer is for use only while isOn is true. Closing the file after
// each line keeps earlier lines if the program dies.
void appendLine(const char* verb, const char* name) {
    std::FILE* file = std::fopen(tracePath(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s %s\n", verb, normalizePath(name, PATH_KEEP).c_str());
    std::fclose(file);
}

// Loose files, with every open and successful existence test written down.
class TracingBackEnd final : public FileBackEnd {
public:
    eFileHandle open(const char* path) override {
        eFileHandle handle = RawFS::backEnd().open(path);
        // Written after the open, so one that throws leaves no line.
        appendLine("item", path);
        return handle;
    }
    int read(eFileHandle handle, void* buffer, int n) override {
        return RawFS::backEnd().read(handle, buffer, n);
    }
    void close(eFileHandle handle) override { RawFS::backEnd().close(handle); }
    int size(eFileHandle handle) override { return RawFS::backEnd().size(handle); }
    void seek(eFileHandle handle, int offset) override { RawFS::backEnd().seek(handle, offset); }
    bool exists(const char* path) override {
        bool found = RawFS::backEnd().exists(path);
        if (found)
            appendLine("exists", path);
        return found;
    }
    bool readAll(eFileHandle handle, void* buffer, int n) override {
        return RawFS::backEnd().readAll(handle, buffer, n);
    }
    void beginGroup(const char* name, const char*) override {
        appendLine("group", name);
        _open = true;
    }
    void endGroup() override {
        // The end of a group is recorded as an existence line with a marker in place of a file
        // name.
        appendLine("exists", StreamTrace::END_MARKER);
        _open = false;
    }
    bool isServing() const override { return _open; }

private:
    bool _open = false;
};

TracingBackEnd theTracer;

} // namespace

namespace StreamTrace {

bool isOn() {
    return tracePath() != nullptr;
}

FileBackEnd& backEnd() {
    return theTracer;
}

} // namespace StreamTrace
