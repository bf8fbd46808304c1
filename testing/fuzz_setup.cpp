#include "testing/fuzz_setup.h"

#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <iostream>
#include <unistd.h>
#include <vector>

namespace {

// libFuzzer reads its flags after the initialisation, in order: one put first is overridden by
// the same flag given on the command line.
void addFirstFlag(int* argc, char*** argv, char* flag) {
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), flag);
    arguments.push_back(nullptr);
    *argc = int(arguments.size()) - 1;
    *argv = arguments.data();
}

} // namespace

void startFuzzing(int* argc, char*** argv) {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setNoErrorDialog();
    setUnattended(true);
    // Failed streams format nothing at all.
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
    std::clog.setstate(std::ios::failbit);
    static char closeOutput[] = "-close_fd_mask=3";
    addFirstFlag(argc, argv, closeOutput);
}

MediaFolder& fuzzFolder() {
    // Every input is written before it is read: in a folder on disk the writes, not the readers,
    // would take most of each run. Held for the whole run; its destructor removes the folder.
    static MediaFolder folder(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    return folder;
}

std::vector<std::string> splitFuzzInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    const std::string marker = "\n#file\n";
    std::size_t start = 0;
    for (std::size_t at; (at = input.find(marker, start)) != std::string::npos; start = at + marker.size())
        pieces.push_back(input.substr(start, at - start));
    pieces.push_back(input.substr(start));
    return pieces;
}

void startFileFuzzing(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    fuzzFolder();
}
