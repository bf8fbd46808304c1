/*
 * Turns a text of frame-stamped lines into a list of input events and plays that list into the
 * window layer while the application runs. parseInputScript splits the text, has parseLine fill
 * one event per line and sorts the result by frame. InputScriptPlayer then walks the list with a
 * single forward index, rewound at each restart and advanced after each tick, and passes the due
 * events to applyInputEvent. Parsing stops at the first bad line, so the player only ever gets a
 * complete script.
 */
#include "app/input_script.h"

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/window/pads.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The whole word has to be the number: strtof must stop at the terminator, and errno catches
// overflow such as 1e99. Words like "nan" pass, so the callers check the range themselves.
bool parseNumber(const std::string& word, float& value) {
    const char* start = word.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtof(start, &end);
    return !word.empty() && end && *end == '\0' && errno == 0;
}

// Base 0 reads 0x1C as 28 and, because of the leading zero, 010 as 8. Negative numbers and those
// above 1000000000 are refused, so the cast to int cannot overflow; value is left untouched on
// failure.
bool parseInteger(const std::string& word, int& value) {
    const char* start = word.c_str();
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(start, &end, 0);
    if (word.empty() || !end || *end != '\0' || errno != 0 || number < 0 || number > 1000000000)
        return false;
    value = int(number);
    return true;
}

// The first character alone decides between number and name. "1up" is therefore a malformed number
// and not a name to look up, and signed words such as "+5" are no numbers here although strtol
// would take them.
bool isNumberWord(const std::string& word) {
    return !word.empty() && word[0] >= '0' && word[0] <= '9';
}

// Leaves down unchanged when the word is neither of the two.
bool parseUpDown(const std::string& word, bool& down) {
    if (strEqualNoCase(word.c_str(), "down"))
        down = true;
    else if (strEqualNoCase(word.c_str(), "up"))
        down = false;
    else
        return false;
    return true;
}

// Returns an index below KF_COUNT, or -1 for an unknown name or a number out of range.
int logicalButton(const std::string& word) {
    int number = -1;
    if (isNumberWord(word))
        return parseInteger(word, number) && number < KF_COUNT ? number : -1;
    const char* name = word.c_str();
    // Skips the prefix in any case. The size test leaves a bare "KF_" whole, so that it is not
    // compared as an empty name.
    if (word.size() > 3 && strEqualNoCase(word.substr(0, 3).c_str(), "KF_"))
        name += 3;
    for (int i = 0; i < KF_COUNT; ++i)
        if (strEqualNoCase(name, KEY_FUNCTION_NAMES[i]))
            return i;
    return -1;
}

// The index returned is the axis number stored in the event, so the order of the table matters.
int axisOf(const std::string& word) {
    static const char* const AXES[4] = {"leftX", "leftY", "rightX", "rightY"};
    for (int i = 0; i < 4; ++i)
        if (strEqualNoCase(word.c_str(), AXES[i]))
            return i;
    return -1;
}

// As with the axes, the position in the table is the button number.
int mouseButtonOf(const std::string& word) {
    static const char* const BUTTONS[3] = {"left", "right", "middle"};
    for (int i = 0; i < 3; ++i)
        if (strEqualNoCase(word.c_str(), BUTTONS[i]))
            return i;
    return -1;
}

// Takes the optional pad number in front of the remaining words.
bool takePad(std::vector<std::string>& words, std::size_t minimum, int& pad, std::string& why) {
    pad = 0;
    // Only a word beyond the required ones can be a pad. With a minimum of 2, "1 3 down" gives pad
    // 1 and leaves "3 down", while "3 down" keeps pad 0.
    if (words.size() <= minimum)
        return true;
    if (!parseInteger(words[0], pad) || pad > 1) {
        why = "pad '" + words[0] + "' is not 0 or 1";
        return false;
    }
    words.erase(words.begin());
    return true;
}

// event = frame kind arguments; false with why for a bad one.
bool parseLine(const std::string& line, eInputEvent& event, std::string& why) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (words.size() < 2) {
        why = "an event needs a frame and a kind";
        return false;
    }
    if (!isNumberWord(words[0]) || !parseInteger(words[0], event.frame)) {
        why = "frame '" + words[0] + "' is not a whole number";
        return false;
    }
    std::string kind = words[1];
    // From here on words holds only the arguments, so words[0] is the first one whatever the kind.
    words.erase(words.begin(), words.begin() + 2);
    if (strEqualNoCase(kind.c_str(), "window")) {
        if (words.empty() ||
            !(strEqualNoCase(words[0].c_str(), "pointer") || strEqualNoCase(words[0].c_str(), "mouse"))) {
            why = "'window' takes pointer or mouse";
            return false;
        }
        // Set only after the check above, so no other kind can be marked as queued. The inner kind
        // then goes through the same branches as the direct form.
        event.queued = true;
        kind = words[0];
        words.erase(words.begin());
    }
    // Run before any argument is indexed. It captures kind by reference, so after "window" the
    // message names the inner kind, as in "'mouse' takes 2 arguments".
    auto count = [&](std::size_t low, std::size_t high) {
        if (words.size() >= low && words.size() <= high)
            return true;
        why = "'" + kind + "' takes " + std::to_string(low) +
              (low == high ? std::string() : " to " + std::to_string(high)) + " arguments";
        return false;
    };
    if (strEqualNoCase(kind.c_str(), "key")) {
        event.kind = eInputEvent::KEY;
        if (!count(2, 2))
            return false;
        // A word starting with a digit is always a scan code, even if a key has that name: "1"
        // means code 1. Zero is refused because the name lookup uses it for an unknown key.
        if (isNumberWord(words[0])) {
            if (!parseInteger(words[0], event.code) || event.code < 1 || event.code > 255) {
                why = "scan code '" + words[0] + "' is not within 1..255";
                return false;
            }
        } else if ((event.code = scanCodeOfKeyName(words[0].c_str())) == 0) {
            why = "unknown key '" + words[0] + "'";
            return false;
        }
        if (!parseUpDown(words[1], event.down)) {
            why = "'" + words[1] + "' is not down or up";
            return false;
        }
        return true;
    }
    if (strEqualNoCase(kind.c_str(), "button")) {
        event.kind = eInputEvent::BUTTON;
        if (!count(2, 3) || !takePad(words, 2, event.pad, why))
            return false;
        if ((event.code = logicalButton(words[0])) < 0) {
            why = "unknown logical button '" + words[0] + "'";
            return false;
        }
        if (!parseUpDown(words[1], event.down)) {
            why = "'" + words[1] + "' is not down or up";
            return false;
        }
        return true;
    }
    if (strEqualNoCase(kind.c_str(), "axis")) {
        event.kind = eInputEvent::AXIS;
        if (!count(2, 3) || !takePad(words, 2, event.pad, why))
            return false;
        if ((event.code = axisOf(words[0])) < 0) {
            why = "unknown axis '" + words[0] + "'";
            return false;
        }
        // The range is tested as a negated "within", which also refuses NaN, since every
        // comparison with it is false.
        if (!parseNumber(words[1], event.x) || !(event.x >= -1.0f && event.x <= 1.0f)) {
            why = "axis value '" + words[1] + "' is not within -1..1";
            return false;
        }
        return true;
    }
    if (strEqualNoCase(kind.c_str(), "pointer")) {
        event.kind = eInputEvent::POINTER;
        if (!count(2, 2))
            return false;
        if (!parseNumber(words[0], event.x) || !parseNumber(words[1], event.y) ||
            !(event.x >= 0.0f && event.x <= 1.0f && event.y >= 0.0f && event.y <= 1.0f)) {
            why = "pointer '" + words[0] + " " + words[1] + "' is not within 0..1";
            return false;
        }
        return true;
    }
    if (strEqualNoCase(kind.c_str(), "mouse")) {
        event.kind = eInputEvent::MOUSE;
        if (!count(2, 2))
            return false;
        if ((event.code = mouseButtonOf(words[0])) < 0) {
            why = "unknown mouse button '" + words[0] + "'";
            return false;
        }
        if (!parseUpDown(words[1], event.down)) {
            why = "'" + words[1] + "' is not down or up";
            return false;
        }
        return true;
    }
    if (strEqualNoCase(kind.c_str(), "focus")) {
        event.kind = eInputEvent::FOCUS;
        if (!count(1, 1))
            return false;
        event.down = strEqualNoCase(words[0].c_str(), "gained");
        if (!event.down && !strEqualNoCase(words[0].c_str(), "lost")) {
            why = "'" + words[0] + "' is not lost or gained";
            return false;
        }
        return true;
    }
    if (strEqualNoCase(kind.c_str(), "devkey")) {
        event.kind = eInputEvent::DEVELOPER_KEY;
        if (!count(1, 1))
            return false;
        const std::string& key = words[0];
        if (key.size() != 1 || key[0] < '!' || key[0] > '~') {
            why = "developer key '" + key + "' is not one printable character";
            return false;
        }
        event.code = key[0];
        return true;
    }
    why = "unknown event '" + kind + "'";
    return false;
}

// Plays the script: the events of frame 0 at each launch, the later ones at the end of the frame
// before theirs, so that the frame's pad read sees them.
class InputScriptPlayer final : public ePreRestartCallback, public ePostTickCallback {
public:
    InputScriptPlayer(std::vector<eInputEvent> events, eApplication& application)
        : _events(std::move(events)), _application(application) {}

    // Rewinds the script, so each launch plays it from the start.
    void onPreRestart() override {
        _frame = 0;
        _next = 0;
        playUntil(0);
    }

    // Counts first: after the first tick following a restart the number is 1, and the events of
    // frame 1 are fed before that frame runs.
    void onPostTick() override { playUntil(++_frame); }

private:
    // Relies on the events being sorted by frame, because it stops at the first one that is not
    // yet due.
    void playUntil(int frame) {
        while (_next < _events.size() && _events[_next].frame <= frame)
            applyInputEvent(_events[_next++], &_application);
    }

    std::vector<eInputEvent> _events;
    eApplication& _application;
    std::size_t _next = 0;
    int _frame = 0;
};

} // namespace

bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<eInputEvent>& events,
                      std::string& error) {
    events.clear();
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts blank and comment lines too, so the number in an error matches the line in the
        // file.
        ++number;
        // Cuts at the first '#' wherever it stands; without one, find returns npos and the line
        // stays whole.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        eInputEvent event;
        std::string why;
        if (!parseLine(line, event, why)) {
            error = fileName + "(" + std::to_string(number) + "): " + why;
            // Drops the events read so far, so a failed parse hands back an empty list.
            events.clear();
            return false;
        }
        events.push_back(event);
    }
    // Has to be stable: a press and a release given for the same frame must stay in the order of
    // their lines.
    std::stable_sort(events.begin(), events.end(),
                     [](const eInputEvent& a, const eInputEvent& b) { return a.frame < b.frame; });
    return true;
}

// The application is used only for a developer key, so null is allowed for any event.
void applyInputEvent(const eInputEvent& event, eApplication* application) {
    switch (event.kind) {
    case eInputEvent::KEY:
        feedScriptedKey(event.code, event.down);
        break;
    case eInputEvent::BUTTON:
        setScriptedPadButton(event.pad, event.code, event.down);
        break;
    case eInputEvent::AXIS:
        setScriptedPadAxis(event.pad, event.code, event.x);
        break;
    case eInputEvent::POINTER:
        if (event.queued)
            pushPointerMotion(event.x, event.y);
        else
            setScriptedPointer(event.x, event.y);
        break;
    case eInputEvent::MOUSE:
        if (event.queued)
            pushMouseButton(event.code, event.down);
        else
            feedScriptedMouseButton(event.code, event.down);
        break;
    case eInputEvent::FOCUS:
        notifyFocusCallbacks(event.down);
        break;
    case eInputEvent::DEVELOPER_KEY:
        // The engine's handler itself: the game's keyboard override leaves the developer keys off.
        if (application)
            application->eApplication::onKey(event.code);
        break;
    }
}

void installInputScript(eApplication& application) {
    const char* path = std::getenv("QUILL_INPUT_SCRIPT");
    // An empty value counts as unset.
    if (!path || !*path)
        return;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        eErrorf("%s: the input script cannot be read.", path);
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<eInputEvent> events;
    std::string error;
    if (!parseInputScript(text.str(), path, events, error))
        eErrorf("%s", error.c_str());
    // Static because the application is given the player's bare address and calls it long after
    // this function has returned.
    static std::unique_ptr<InputScriptPlayer> player;
    player = std::make_unique<InputScriptPlayer>(std::move(events), application);
    application.addPreRestartCallback(player.get());
    application.addPostTickCallback(player.get());
}
