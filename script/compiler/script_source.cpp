#include "script/compiler/script_source.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

class DiskScriptSource : public ScriptSource {
public:
    bool readFile(const char* path, std::string& contents) override {
        std::string name(path);
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::FILE* file = std::fopen(name.c_str(), "rb");
        if (!file)
            return false;
        contents.clear();
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && info.st_size > 0)
            contents.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            contents.append(buffer, n);
        bool ok = !std::ferror(file);
        std::fclose(file);
        return ok;
    }
};

DiskScriptSource theDiskSource;
ScriptSource* theSource = &theDiskSource;

} // namespace

ScriptSource& scriptSource() {
    return *theSource;
}

ScriptSource* setScriptSource(ScriptSource* source) {
    ScriptSource* previous = theSource;
    theSource = source ? source : &theDiskSource;
    return previous;
}
