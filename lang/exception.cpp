#include "lang/exception.h"

#include "platform/fatal_error.h"

eException::~eException() = default;

eErrorfException::~eErrorfException() = default;

eString eErrorfException::getMessage() const {
    return _message;
}

namespace {

class ExceptionThrower : public eErrorfThrowLink {
public:
    [[noreturn]] void throwReport(const char* message) override { throw eErrorfException(eString(message)); }
};

} // namespace

void installErrorfThrower() {
    // Never destroyed: a report may come while the static objects are destroyed.
    static ExceptionThrower* thrower = new ExceptionThrower;
    setErrorfThrowLink(thrower);
}
