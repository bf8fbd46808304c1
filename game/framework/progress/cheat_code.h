// eCheatCode: hidden game aids switched on by typing a button sequence on the pad while a
// cheat-entry screen is open and a hold combination is down. A record inside theGame, which
// drives it through its script methods and the gamelet's per-frame update; the object that
// opened the entry is told of an activation by named messages. The enabled flags live for the
// run. Main thread only; the pad is sampled once per frame.
#pragma once

#include "lang/string.h"

#include <cstdint>

class eObject;

class eCheatCode {
public:
    static constexpr int CHEAT_COUNT = 9;
    static constexpr int BUTTON_COUNT = 4;
    // Letters kept while typing: the longest sequence fits.
    static constexpr int INPUT_WINDOW = 11;
    // The ids the game asks about by number.
    static constexpr int EASY_KILLING = 4;

    // The pad as the cheat entry reads it; tests replace it.
    struct PadReader {
        bool (*isButtonDown)(int button);
        bool (*isHoldComboDown)();
    };
    // Null restores the real pad.
    static void setPadReader(const PadReader* reader);

    // Messages go out with sender as their sender (theGame).
    explicit eCheatCode(eObject* sender) : _sender(sender) {}

    // Starts entry mode for owner; returns it.
    eObject* enter(eObject* owner);
    void leave();
    bool isHoldComboDown() const;
    bool isEntering() const noexcept { return _entering; }
    // Once per frame: reads the four buttons and matches what was typed.
    void update();
    // Out-of-range ids are reported and change nothing.
    void enableCheat(int id);
    bool isEnabled(int id) const noexcept { return id >= 0 && id < CHEAT_COUNT && _enabled[id]; }
    // True once for an enabled cheat, which is cleared: a request the game carries out.
    bool consume(int id) noexcept {
        if (!isEnabled(id))
            return false;
        _enabled[id] = 0;
        return true;
    }

    const eString& input() const noexcept { return _input; }
    // The sequence of a cheat (null when it has none) and the letter of a button.
    static const char* sequenceOf(int id);
    static char letterOf(int button);

private:
    void match();

    eString _input;
    std::int32_t _frameCount = 0;
    std::uint8_t _enabled[CHEAT_COUNT] = {};
    std::uint8_t _buttonLatch[BUTTON_COUNT] = {};
    eObject* _owner = nullptr;
    bool _entering = false;
    eObject* _sender;
};
