/*
 * The initialiser list saves the thrower and flags before the body changes them; the unattended
 * setting is not saved, only switched off again.
 */
#include "testing/fatal_capture.h"

#include "platform/unattended.h"

QuietFatalReports::QuietFatalReports()
    : _thrower(errorfThrowLink()), _throws(getErrorfThrows()), _quiet(getErrorfQuiet()) {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setUnattended(true);
}

QuietFatalReports::~QuietFatalReports() {
    setUnattended(false);
    setErrorfQuiet(_quiet);
    setErrorfThrows(_throws);
    setErrorfThrowLink(&_thrower);
}
