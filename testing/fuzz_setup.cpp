#include "testing/fuzz_setup.h"

#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

void startFuzzing() {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setNoErrorDialog();
    setUnattended(true);
    // The streams are failed rather than redirected: nothing is even formatted.
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
    std::clog.setstate(std::ios::failbit);
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

MediaFolder& startFileFuzzing() {
    startFuzzing();
    // Held for the whole run; its destructor removes the folder at exit.
    static MediaFolder folder;
    return folder;
}
