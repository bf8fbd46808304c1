/*
 * Turns button releases into letters and looks for known sequences in the recent text. enter opens
 * the entry for an owner, and each update samples the pad through a replaceable reader, then calls
 * match, which hands hits to enableCheat. enableCheat can also be called directly; it changes the
 * flags and messages the owner if there is one.
 */
#include "game/framework/progress/cheat_code.h"

#include "data/global_settings.h"

#include "engine/window/pads.h"
#include "platform/console_color.h"

#include <iostream>
#include <string_view>

namespace {

struct Cheat {
    // Null: printed by id only.
    const char* consoleName;
    // Sent to the owner as a second message, after the general "cheatActivated".
    const char* message;
    // Over the button letters; null: the cheat cannot be typed.
    const char* sequence;
};

// No sequence occurs in any beginning of another, so typing one never fires a shorter one on
// the way.
constexpr Cheat CHEATS[eCheatCode::CHEAT_COUNT] = {
    {"OPEN_NEXT_LEVEL", "cheat_openNextLevel", "XOXOTXTQXXO"},
    {"WIN_GOLD_MEDAL", "cheat_winGoldMedal", "TTQQXOX"},
    {"UNLOCK_ALL", "cheat_unlockAll", "QXTOQ"},
    {"SHOW_HERO_POS", "cheat_showHeroPos", "OOXXTTQQOXT"},
    {"EASY_KILLING", "cheat_easyKilling", "XTXTOQOQXTQ"},
    {"LOADTEST", "cheat_loadtest", "QQTTXXOOQ"},
    {nullptr, "cheat_nextAchievement", "TQOXTQOXTQO"},
    {nullptr, "cheat_unlimitedEnergy", "OTQ"},
    {nullptr, "cheat_unlimitedBoomerangs", "QTO"},
};

// Ties the numeric id to its table row, so reordering the table stops the build.
static_assert(std::string_view(CHEATS[eCheatCode::EASY_KILLING].consoleName) == "EASY_KILLING");

// BUTTONS and LETTERS share one index: button 2 is KF_QUAD and types 'Q'. Change both together.
constexpr int BUTTONS[eCheatCode::BUTTON_COUNT] = {KF_CROSS, KF_CIRCLE, KF_QUAD, KF_TRIANGLE};
constexpr char LETTERS[eCheatCode::BUTTON_COUNT + 1] = "XOQT";

// A sequence longer than the window could not be matched, because match cuts the input to
// INPUT_WINDOW letters first.
consteval bool sequencesFit() {
    for (const Cheat& cheat : CHEATS) {
        if (!cheat.sequence)
            continue;
        std::string_view sequence(cheat.sequence);
        if (sequence.size() > std::size_t(eCheatCode::INPUT_WINDOW) ||
            sequence.find_first_not_of(LETTERS) != std::string_view::npos)
            return false;
    }
    return true;
}
static_assert(sequencesFit(), "every sequence fits the input window and uses the button letters");

bool padButtonDown(int button) {
    return isPadButtonDown(BUTTONS[button]);
}

// Both shoulder buttons; a console pad holds the lower pair.
bool padHoldComboDown() {
    if (theGlobalSettings.wii || theGlobalSettings.ps2 || theGlobalSettings.xbox)
        return isPadButtonDown(KF_L2) && isPadButtonDown(KF_R2);
    return isPadButtonDown(KF_L1) && isPadButtonDown(KF_R1);
}

const eCheatCode::PadReader REAL_PAD = {padButtonDown, padHoldComboDown};
const eCheatCode::PadReader* pad = &REAL_PAD;

} // namespace

void eCheatCode::setPadReader(const PadReader* reader) {
    // The pointer is kept, not the reader's contents, so a replacement must outlive its use here.
    pad = reader ? reader : &REAL_PAD;
}

const char* eCheatCode::sequenceOf(int id) {
    return id >= 0 && id < CHEAT_COUNT ? CHEATS[id].sequence : nullptr;
}

char eCheatCode::letterOf(int button) {
    // No range check: button must be 0 to 3.
    return LETTERS[button];
}

eObject* eCheatCode::enter(eObject* owner) {
    std::cout << "eCheatCode::enter" << std::endl;
    _entering = true;
    _frameCount = 0;
    _input.clear();
    _owner = owner;
    for (std::uint8_t& latch : _buttonLatch)
        latch = 0;
    return owner;
}

void eCheatCode::leave() {
    std::cout << "eCheatCode::leave" << std::endl;
    _owner = nullptr;
    _entering = false;
}

bool eCheatCode::isHoldComboDown() const {
    return pad->isHoldComboDown();
}

void eCheatCode::update() {
    if (!_entering)
        return;
    ++_frameCount;
    // Letting go of the combination discards the letters typed so far.
    if (!isHoldComboDown()) {
        _input.clear();
        return;
    }
    for (int button = 0; button < BUTTON_COUNT; ++button) {
        bool down = pad->isButtonDown(button);
        // A press only sets the latch and the release adds the letter, so a button held for many
        // frames counts once. Buttons released in the same frame are added in index order.
        if (down && !_buttonLatch[button]) {
            _buttonLatch[button] = 1;
        } else if (!down && _buttonLatch[button]) {
            _buttonLatch[button] = 0;
            _input += LETTERS[button];
            std::cout << "update: " << _input << std::endl;
        }
    }
    match();
}

void eCheatCode::match() {
    // Keeps the newest letters, so mistakes before a sequence do no harm: "XXOTQ" still contains
    // "OTQ".
    if (_input.length() > INPUT_WINDOW)
        _input = _input.right(INPUT_WINDOW);
    for (int id = 0; id < CHEAT_COUNT; ++id) {
        if (CHEATS[id].sequence && _input.find(eString(CHEATS[id].sequence)) >= 0) {
            enableCheat(id);
            // match runs even in frames without a new letter, so text left here would fire the
            // cheat again on the next update.
            _input.clear();
        }
    }
}

void eCheatCode::enableCheat(int id) {
    if (id < 0 || id >= CHEAT_COUNT) {
        std::cout << colorRed << "eCheatCode::enableCheat(): cheatID=" << id << " out of range." << colorEndl;
        return;
    }
    std::cout << colorGreen << "eCheatCode::enableCheat: " << id << colorEndl;
    constexpr int WIN_GOLD_MEDAL = 1;
    if (!_enabled[id]) {
        // The gold medal is never marked, so it can be won again and again.
        if (id != WIN_GOLD_MEDAL)
            _enabled[id] = 1;
        if (_owner) {
            _sender->sendMsg(_owner, "cheatActivated");
            _sender->sendMsg(_owner, CHEATS[id].message);
        }
    } else if (id == 3 || id == 4) {
        _enabled[id] = 0;
        if (_owner)
            _sender->sendMsg(_owner, "cheatActivated");
    }
    if (CHEATS[id].consoleName)
        std::cout << CHEATS[id].consoleName << std::endl;
}
