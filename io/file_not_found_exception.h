// Thrown by the plain-file back end when a file is found under neither common path. Its
// message is "File not found:\r\n" and the name; callers that can live without the file
// catch it (by reference, as eException).
#pragma once

#include "lang/exception.h"
#include "lang/string.h"

#include <cerrno>

class eFileNotFoundException : public eException {
public:
    // Thrown right after the failed open, whose error number it keeps for the report.
    explicit eFileNotFoundException(const eString& name) : _name(name), _errorNumber(errno) {}
    ~eFileNotFoundException() override;

    eString getMessage() const override;
    const eString& getName() const noexcept { return _name; }
    int getErrorNumber() const noexcept { return _errorNumber; }

private:
    eString _name;
    int _errorNumber;
};
