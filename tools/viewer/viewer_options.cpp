#include "tools/viewer/viewer_options.h"

#include "tools/viewer/viewer_actions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool readPoint(const char* text, ePoint3& point) {
    float values[3];
    const char* at = text;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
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

bool readCount(const char* text, int& count) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || value < 1 || value > 1000000)
        return false;
    count = int(value);
    return true;
}

} // namespace

std::optional<ViewerOptions> parseViewerOptions(int argc, const char* const* argv, std::string& error) {
    ViewerOptions options;
    bool targetGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        bool takesValue = std::strcmp(argument, "-observer") == 0 || std::strcmp(argument, "-eye") == 0 ||
                          std::strcmp(argument, "-target") == 0 || std::strcmp(argument, "-frames") == 0 ||
                          std::strcmp(argument, "-out") == 0 || std::strcmp(argument, "-run") == 0;
        if (takesValue && i + 1 >= argc) {
            error = std::string(argument) + " needs a value";
            return std::nullopt;
        }
        if (std::strcmp(argument, "-observer") == 0) {
            options.observer = argv[++i];
        } else if (std::strcmp(argument, "-eye") == 0) {
            if (!readPoint(argv[++i], options.eye)) {
                error = std::string("-eye: '") + argv[i] + "' is not x,y,z";
                return std::nullopt;
            }
            options.eyeGiven = true;
        } else if (std::strcmp(argument, "-target") == 0) {
            if (!readPoint(argv[++i], options.target)) {
                error = std::string("-target: '") + argv[i] + "' is not x,y,z";
                return std::nullopt;
            }
            targetGiven = true;
        } else if (std::strcmp(argument, "-frames") == 0) {
            if (!readCount(argv[++i], options.frames)) {
                error = std::string("-frames: '") + argv[i] + "' is not a count from 1";
                return std::nullopt;
            }
        } else if (std::strcmp(argument, "-out") == 0) {
            options.output = argv[++i];
        } else if (std::strcmp(argument, "-run") == 0) {
            if (!isViewerAction(argv[++i])) {
                error = std::string("-run: '") + argv[i] + "' is not an action";
                return std::nullopt;
            }
            options.actions.push_back(argv[i]);
        } else if (std::strcmp(argument, "-window") == 0) {
            options.window = true;
        } else if (argument[0] == '-') {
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
    if (options.eyeGiven && (options.target - options.eye).length() <= 0.0f) {
        error = "-eye and -target are the same point";
        return std::nullopt;
    }
    if (options.output.empty()) {
        error = "-out: no file name";
        return std::nullopt;
    }
    return options;
}
