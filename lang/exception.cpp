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

} // namespace

void installErrorfThrower() {
    setErrorfThrower(throwErrorfException);
}
