#include "lang/exception.h"

#include "platform/fatal_error.h"

eException::~eException() = default;

eErrorfException::~eErrorfException() = default;

eString eErrorfException::getMessage() const {
    return _message;
}

namespace {

[[noreturn]] void throwErrorfException(const char* message) {
    throw eErrorfException(eString(message));
}

// Fatal errors raised during static initialisation of other units may come first;
// installErrorfThrower covers them when the class registration runs.
[[maybe_unused]] const bool installedAtStartUp = (installErrorfThrower(), true);

} // namespace

void installErrorfThrower() {
    setErrorfThrower(throwErrorfException);
}
