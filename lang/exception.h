// The engine exception family. eException is the root (handlers catch it by reference
// and print getMessage); eErrorfException is what the fatal-error report throws while
// its throw flag is set. installErrorfThrower hands the report its thrower; the program's
// start-up runs it first (the class registration runs it again), and it may be called any
// number of times. Until it runs, a fatal report ends the process.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

class eException : public eObject {
public:
    ~eException() override;
    virtual eString getMessage() const = 0;
};

class eErrorfException : public eException {
public:
    // The formatted report, without its "Error[...]" header.
    explicit eErrorfException(const eString& message) : _message(message) {}
    ~eErrorfException() override;

    eString getMessage() const override;

private:
    eString _message;
};

void installErrorfThrower();
