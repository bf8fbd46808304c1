// Arbitrary text as a command line and the files it names: the first piece holds one argument per
// line, the next ones are the configuration file "fuzz.ini" and the response files "a", "b" and
// "c.erf". The result is a final list within the fixed limits that starts with the program name and
// ends with a null, or a report: overflow, open comment, malformed or cyclic include, a missing or
// unusable file. Path switches may send later names anywhere; nothing may block or read past a buffer.
#include "io/config_file.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = splitFuzzInput(data, size);
    const char* names[] = {"fuzz.ini", "a", "b", "c.erf"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& text = i + 1 < pieces.size() ? pieces[i + 1] : std::string();
        fuzzFolder().put(names[i], text);
    }

    // Arguments are text without zero bytes; one more than the list holds is enough to overflow it.
    std::vector<std::string> arguments{"quill"};
    std::string line;
    for (char c : pieces[0] + "\n") {
        if (c == '\n') {
            if (arguments.size() <= std::size_t(MAX_PTRS))
                arguments.push_back(line);
            line.clear();
        } else if (c != '\0') {
            line += c;
        }
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    setLocalCommonPath(fuzzFolder().root.c_str());
    setRemoteCommonPath(fuzzFolder().root.c_str());
    int argc = int(arguments.size());
    char** argv = pointers.data();
    try {
        buildArgv(argc, argv, "fuzz.ini");
        if (argc < 1 || argc > MAX_PTRS || argv[argc] != nullptr || std::strcmp(argv[0], "quill") != 0)
            std::abort();
        for (int i = 0; i < argc; ++i)
            if (!argv[i])
                std::abort();
    } catch (const eException&) {
    }
    return 0;
}
