// front_end_driver <file.def>: runs the script front end on one file as a whole process, the
// way the front-end benchmark times it against another language's compiler. The file is read
// through the engine's file layer from its own folder. Exit code 0 when the file compiled;
// compile errors are printed and end the run with code 1 (the compiler's batch mode).
#include "bench/script_compiler/front_end_pass.h"

#include "io/file_system.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.def>\n", argv[0]);
        return 2;
    }
    std::filesystem::path file = std::filesystem::absolute(argv[1]);
    std::string folder = file.parent_path().string();
    std::string name = file.filename().string();
    setLocalCommonPath(folder.c_str());
    setRemoteCommonPath(folder.c_str());
    setBatchMode(true);
    bench::registerFrontEndClasses();
    bench::runFrontEnd(name.c_str());
    return 0;
}
