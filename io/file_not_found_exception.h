// Thrown by the plain-file back end when a file is found under neither common path. Its
// message is "File not found:\r\n" and the name; callers that can live without the file
// catch it (by reference, as eException).
#pragma once

#include "lang/exception.h"
#include "lang/string.h"

class eFileNotFoundException : public eException {
public:
    explicit eFileNotFoundException(const eString& name) : _name(name) {}
    ~eFileNotFoundException() override;

    eString getMessage() const override;
    const eString& getName() const noexcept { return _name; }

private:
    eString _name;
};
