/*
 * Builds a ViewerOptions from the argument list, or gives up at the first error with a message.
 * Each argument is offered to the SWITCHES table, whose handlers write into the options through a
 * shared Parse and pull in their own values. What no handler takes is either passed on, when it
 * starts with '-', or becomes the level. Rules that involve several switches are checked after the
 * loop, so the order of switches on the command line does not matter to them.
 */
#include "tools/viewer/viewer_options.h"

#include "lang/switch_table.h"
#include "tools/viewer/viewer_actions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Reads exactly three finite numbers separated by commas, and writes the point only when all of
// them are good. "1,2,3" passes; "1,2" fails at the missing second comma and "1,2,3x" at the final
// end test.
bool readPoint(const char* text, ePoint3& point) {
    float values[3];
    const char* at = text;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        // strtof sets errno on a range error but does not clear it on success, so an older value
        // would look like a failure. It also accepts "inf" and "nan" without an error, which is
        // why isfinite is tested too.
        errno = 0;
        values[i] = std::strtof(at, &end);
        if (end == at || errno != 0 || !std::isfinite(values[i]))
            return false;
        at = end;
        if (i < 2) {
            if (*at != ',')
                return false;
            ++at;
        }
    }
    if (*at != 0)
        return false;
    point = ePoint3(values[0], values[1], values[2]);
    return true;
}

// Accepts a whole decimal number from 1 to 1000000 and leaves count alone otherwise: "0", "12x"
// and an empty text all fail. The upper bound also keeps the cast to int exact.
bool readCount(const char* text, int& count) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || value < 1 || value > 1000000)
        return false;
    count = int(value);
    return true;
}

// What a viewer switch works on: the options, the arguments with the cursor on the switch, and
// the error it reports.
struct Parse {
    ViewerOptions& options;
    const char* const* argv;
    int argc;
    // Refers to the loop counter of parseViewerOptions, so moving it in value() makes the loop
    // skip the value.
    int& at;
    std::string& error;
    bool& targetGiven;

    // The argument after the switch (the cursor moves onto it); null, with the error, when none.
    const char* value(const char* argument) {
        if (at + 1 >= argc) {
            error = std::string(argument) + " needs a value";
            return nullptr;
        }
        // The next argument is taken even if it starts with '-', which lets -eye accept "-1,2,3".
        return argv[++at];
    }
};

// PASS leaves the argument to the loop, TAKEN means it and its value are used up, and FAILED
// promises that the error text is set.
enum class Taken { PASS, TAKEN, FAILED };

// For "-frames 0" the message reads "-frames: '0' is not a count from 1".
Taken refuse(Parse& parse, const char* argument, const char* value, const char* what) {
    parse.error = std::string(argument) + ": '" + value + "' " + what;
    return Taken::FAILED;
}

Taken takeObserver(Parse& parse, const char* argument, const char*) {
    const char* value = parse.value(argument);
    if (!value)
        return Taken::FAILED;
    parse.options.observer = value;
    return Taken::TAKEN;
}

Taken takeEye(Parse& parse, const char* argument, const char*) {
    const char* value = parse.value(argument);
    if (!value)
        return Taken::FAILED;
    if (!readPoint(value, parse.options.eye))
        return refuse(parse, argument, value, "is not x,y,z");
    parse.options.eyeGiven = true;
    return Taken::TAKEN;
}

Taken takeTarget(Parse& parse, const char* argument, const char*) {
    const char* value = parse.value(argument);
    if (!value)
        return Taken::FAILED;
    if (!readPoint(value, parse.options.target))
        return refuse(parse, argument, value, "is not x,y,z");
    // Kept outside the options because only the pairing check after the loop needs it; eyeGiven is
    // also read by the application.
    parse.targetGiven = true;
    return Taken::TAKEN;
}

Taken takeFrames(Parse& parse, const char* argument, const char*) {
    const char* value = parse.value(argument);
    if (!value)
        return Taken::FAILED;
    if (!readCount(value, parse.options.frames))
        return refuse(parse, argument, value, "is not a count from 1");
    return Taken::TAKEN;
}

Taken takeOutput(Parse& parse, const char* argument, const char*) {
    const char* value = parse.value(argument);
    if (!value)
        return Taken::FAILED;
    parse.options.output = value;
    return Taken::TAKEN;
}

Taken takeAction(Parse& parse, const char* argument, const char*) {
    const char* value = parse.value(argument);
    if (!value)
        return Taken::FAILED;
    // Checking the name here refuses a misspelt action before the engine starts. Accepted ones are
    // appended, so repeated -run switches keep their order.
    if (!isViewerAction(value))
        return refuse(parse, argument, value, "is not an action");
    parse.options.actions.push_back(value);
    return Taken::TAKEN;
}

Taken takeWindow(Parse& parse, const char*, const char*) {
    parse.options.window = true;
    return Taken::TAKEN;
}

// The viewer's own switches; every other one goes on to the application.
constexpr eSwitch<Parse, Taken> SWITCHES[] = {
    {"-observer", eSwitchMatch::EQUALS, takeObserver}, {"-eye", eSwitchMatch::EQUALS, takeEye},
    {"-target", eSwitchMatch::EQUALS, takeTarget},     {"-frames", eSwitchMatch::EQUALS, takeFrames},
    {"-out", eSwitchMatch::EQUALS, takeOutput},        {"-run", eSwitchMatch::EQUALS, takeAction},
    {"-window", eSwitchMatch::EQUALS, takeWindow},
};

} // namespace

std::optional<ViewerOptions> parseViewerOptions(int argc, const char* const* argv, std::string& error) {
    ViewerOptions options;
    bool targetGiven = false;
    int i = 1;
    Parse parse{options, argv, argc, i, error, targetGiven};
    // With "viewer a.ar -frames 3", i is 1 for the level and 2 for the switch; takeFrames moves it
    // to 3, and the increment then ends the loop at 4.
    for (; i < argc; ++i) {
        const char* argument = argv[i];
        Taken taken = dispatchSwitch(SWITCHES, parse, argument, eSwitchCase::EXACT, Taken::PASS);
        if (taken == Taken::FAILED)
            return std::nullopt;
        if (taken == Taken::TAKEN)
            continue;
        // An unknown switch is passed on alone, so its value must be joined to it, as in "-w=640".
        // In "-w 640 a.ar" the 640 would become the level and a.ar be refused as a second one.
        if (argument[0] == '-') {
            options.passOn.push_back(argument);
        } else if (options.level.empty()) {
            options.level = argument;
        } else {
            error = std::string("a second level '") + argument + "'";
            return std::nullopt;
        }
    }
    if (options.level.empty()) {
        error = "no level archive";
        return std::nullopt;
    }
    if (options.eyeGiven != targetGiven) {
        error = "-eye and -target go together";
        return std::nullopt;
    }
    if (options.eyeGiven && !options.observer.empty()) {
        error = "-observer or -eye/-target, not both";
        return std::nullopt;
    }
    // The application normalizes target minus eye to get the view direction, and equal points
    // would leave it a zero vector.
    if (options.eyeGiven && (options.target - options.eye).length() <= 0.0f) {
        error = "-eye and -target are the same point";
        return std::nullopt;
    }
    // The default is "viewer.tga", so this happens only when -out was given an empty text.
    if (options.output.empty()) {
        error = "-out: no file name";
        return std::nullopt;
    }
    return options;
}
