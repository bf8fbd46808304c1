/*
 * Builds a slot screen in code, for loading or for choosing where to save, and leaves the data to
 * a script. The screen tells its owner "slotSelected"; the script reads the slot and fills the
 * info panel through the setters. Node actions and effect ends all arrive in processAction, which
 * behaves differently for button and pointer control. _selectedSlot, _filled and _confirmed are
 * the state shared by the setters, restart and processAction. The closing effect is the same for
 * confirming and going back, and _confirmed decides which of the two the owner hears at "closed".
 */
#include "game/screens/load_game.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/material/material.h"
#include "engine/window/pads.h"
#include "game/framework/progress/level_list.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <cstdio>

// Ties the class to its base, to the function that creates it and to meta, which describes it to
// scripts.
E_TABLE_CLASS_RECORD(eUILoadGame, eUIRoot, eCreate<eUILoadGame>, eUILoadGame::meta);

namespace {

constexpr int BLEND_MODE = 1;
// Show steps blend their nodes in over this many seconds.
constexpr float STEP_SECONDS = 0.2f;
constexpr float PULSE_SECONDS = 0.73f;
constexpr float PULSE_SCALE = 1.1f;

// The order is the level number that setInfoDifficulty takes: 0, 1, 2.
const char* const DIFFICULTY_TAGS[3] = {"slot_selection_difficulty_amateur",
                                        "slot_selection_difficulty_professional",
                                        "slot_selection_difficulty_expert"};
// Same order as the counts in setInfoMedals, since picture and number are paired by index.
const char* const MEDALS[3] = {"ui\\loadGame\\medal_gold.tga", "ui\\loadGame\\medal_silver.tga",
                               "ui\\loadGame\\medal_brown.tga"};

// The loaded material is held by a temporary that lives until the image has been constructed, so
// the raw pointer is valid while the constructor uses it.
eRef<eUIImage> picture(const char* name) {
    return eRef<eUIImage>(new eUIImage(loadClampedMaterial(name, BLEND_MODE, false).get()));
}

// The area is added to its parent before it is returned, so a caller with a fixed label may drop
// the result.
eRef<eUITextArea> text(eUIArrayArea* parent, const ePoint2& leftTop, const ePoint2& maxSpace, float fontSize,
                       bool fit) {
    eRef<eUITextArea> area(new eUITextArea);
    area->setFontSize(fontSize);
    area->setFit(fit);
    area->setAlign(eUITextArea::LEFT);
    parent->addChildAt(area.get(), leftTop, maxSpace);
    return area;
}

// Control type 1 means buttons; any other value is treated as a pointer. It is asked anew at each
// call, not stored.
bool buttonControl() {
    return padControlType() == 1;
}

} // namespace

// Defined here, where the headers of the interface classes are included.
eUILoadGame::eUILoadGame() = default;
eUILoadGame::~eUILoadGame() = default;

// A blend of zero length from 0 to 0: running the restart effect makes the node invisible at once.
// The effect must exist before any node is built.
void eUILoadGame::hideAtRestart(eUINode* node) {
    new eUIBlendEffect(_restartEffect.get(), node, 0.0f, 0.0f, 0.0f);
}

// Adds the fade to the given step; nodes in the same parallel step appear together.
void eUILoadGame::blendIn(eUIMultiEffect* step, eUINode* node) {
    new eUIBlendEffect(step, node, STEP_SECONDS, 0.0f, 1.0f);
}

// Order matters: effects before nodes, nodes before collectNodes, and the translated texts before
// the final restart, which writes the empty-slot text into the rows.
Actor* eUILoadGame::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    if (_isLoadMode)
        setNavigationMode(2);
    // The screen's own restart effect: the nodes it hides are added while they are built.
    clearEffects();
    _restartEffect = new eUIParallelEffect;
    addEffect(eString("restart"), _restartEffect.get(), eString(), eString(), true);

    eRef<eUIArrayArea> root(new eUIArrayArea);
    eUIFactory::addToScreen(this, root.get());
    // The frame sizes its slices in units: its place and box are given as such.
    const float W = uiScreenWidth(), H = uiScreenHeight();
    // On a screen of 1000 by 600 units the frame stands at (100, 60) and is 800 by 450. The
    // children added to it below are placed in fractions instead.
    eRef<eUIFactory::eUIBigFrame> bigFrame(new eUIFactory::eUIBigFrame(
        _restartEffect.get(), root.get(), false, ePoint2(0.1f * W, 0.1f * H), ePoint2(0.8f * W, 0.75f * H)));

    eRef<eUIArrayArea> titleArea(new eUIArrayArea);
    root->addChildAt(titleArea.get(), ePoint2(0.0f, 0.05f), ePoint2(1.0f, 0.1f));
    const char* titleTag = _isLoadMode ? "slot_selection_load_game"
                           : theGame.getCurrentLevelDiskName() == eString("sp_start")
                               ? "slot_selection_new_game"
                               : "select_slot_progress";
    eRef<eUIFactory::eUISmallFrameWithText> title(new eUIFactory::eUISmallFrameWithText(
        _restartEffect.get(), titleArea.get(), theLang.convert(titleTag), false, ePoint2(-1.0f, -1.0f), 0.45f,
        3));
    _titleFrame = title.get();
    _titleText = title->text();

    // Plays its steps in the order they are added: frame and title, then rows and buttons, then
    // the slot texts, and the info panel last.
    eRef<eUISerialEffect> show(new eUISerialEffect);
    auto* opening = new eUIParallelEffect(show.get());
    opening->addEffect(bigFrame->appearEffect());
    opening->addEffect(title->appearEffect());
    auto* rowsStep = new eUIParallelEffect(show.get());
    auto* textsStep = new eUIParallelEffect(show.get());
    // Finishing the opening raises "shown", finishing the closing raises "closed"; processAction
    // handles both.
    addEffect(eString("show"), show.get(), eString("shown"), eString("closed"), true);

    buildSlots(bigFrame.get(), rowsStep, textsStep);
    buildInfoPanel(bigFrame.get());
    // Must follow buildInfoPanel, which creates the panel. Buttons may be built later because they
    // join the rows' step, which already has its place in the series.
    blendIn(show.get(), _infoPanel.get());
    buildButtons(bigFrame.get(), rowsStep);

    for (int i = 0; i < 3; ++i)
        _difficultyNames[i] = theLang.convert(DIFFICULTY_TAGS[i]);
    // Needed by restart at the end of begin, so it is translated before that call.
    _emptyText = theLang.convert("savegame_empty_slot");
    // On other platforms the text stays empty, and a corrupted slot then shows no words.
    _corruptedText = theGlobalSettings.isXboxOrSim() ? theLang.convert("xbox_snamecorrupted") : eWString();
    // Every entry is collected once, active: an entry is later switched by its action alone, since
    // collecting again while the input runs over the entries would visit one twice.
    collectNodes();
    setEntryActive(_okButton.get(), eString("ok"), false);
    // At first the way back is open only on the level "sp_start"; a script can change this with
    // setBackEnabled.
    setBackEnabled(theGame.getCurrentLevelDiskName() == eString("sp_start"));
    // Closed and empty until the script opens it.
    restart();
    return result;
}

// Each row carries two actions with its index in the name, and processAction reads the index back
// from there.
void eUILoadGame::buildSlots(eUIArrayArea* bigFrame, eUIParallelEffect* rowsStep,
                             eUIParallelEffect* textsStep) {
    eRef<eUIArrayArea> slots(new eUIArrayArea);
    bigFrame->addChildAt(slots.get(), ePoint2(0.0175f, 0.15f), ePoint2(0.5f, 0.65f));
    for (int i = 0; i < SLOTS; ++i) {
        eRef<eUIArrayArea> row(new eUIArrayArea);
        // Rows repeat every sixth of the area and are 0.14667 high, which leaves 0.02 between
        // them: row 2 runs from 0.343 to 0.49 and row 3 starts at 0.51.
        slots->addChildAt(row.get(), ePoint2(0.01f, float(i) / 6.0f + 0.01f), ePoint2(0.98f, 0.14667f));
        eRef<eUIImage> background =
            picture(i % 2 == 0 ? "ui/loadgame/tlo2_slot.tga" : "ui/loadgame/tlo1_slot.tga");
        background->setFitToMaxSpace(true);
        row->addChildAt(background.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
        hideAtRestart(row.get());
        blendIn(rowsStep, row.get());

        // Hidden and faded apart from its row, so that the names appear one step after the
        // backgrounds.
        _slotTexts[i] = text(row.get(), ePoint2(0.01f, 0.0f), ePoint2(0.87f, 1.0f), 0.38f, true);
        hideAtRestart(_slotTexts[i].get());
        blendIn(textsStep, _slotTexts[i].get());

        eRef<eUIBlendEffect> highlight = eUIFactory::createUnderlayFade(
            _slotTexts[i].get(), 0.3f, 1.0f, "ui\\loadgame\\selekcja.tga", nullptr);
        _highlights[i] = highlight.get();
        row->_onSelect = highlight.get();
        // The select action stays on the row for good; setEntryActive switches only a row's
        // pressed action.
        row->_selectAction = eString::format("selectionChangedTo%d", i);
        setEntryActive(row.get(), eString::format("pressedSlot%d", i), true);

        _markers[i] = picture("ui/loadgame/kropka.tga");
        row->addChildAt(_markers[i].get(), ePoint2(0.87f, 0.05f), ePoint2(0.13f, 0.95f));
        _markers[i]->setSize(ePoint2(24.0f, 24.0f), false);
        // Shown by selectSlot for the chosen row alone.
        _markers[i]->setBlend(0.0f);
        _rows[i] = row;
    }
}

// Texts that do not change are set here and not kept; the name, difficulty and medal counts are
// kept in members for the setters.
void eUILoadGame::buildInfoPanel(eUIArrayArea* bigFrame) {
    _infoPanel = new eUIArrayArea;
    bigFrame->addChildAt(_infoPanel.get(), ePoint2(0.55f, 0.15f), ePoint2(0.45f, 0.8f));
    eUIArrayArea* panel = _infoPanel.get();
    _nameText = text(panel, ePoint2(0.0f, 0.0f), ePoint2(1.0f, 0.14f), 0.33f, true);
    text(panel, ePoint2(0.0f, 0.14f), ePoint2(0.8f, 0.08f), 0.3f, false)
        ->setText(theLang.convert("slot_selection_difficulty"));
    _difficultyText = text(panel, ePoint2(0.0f, 0.22f), ePoint2(0.8f, 0.08f), 0.3f, false);
    text(panel, ePoint2(0.0f, 0.32f), ePoint2(0.8f, 0.14f), 0.3f, false)
        ->setText(theLang.convert("slot_selection_medals"));
    for (int i = 0; i < 3; ++i) {
        const ePoint2 at(0.3f * float(i), 0.41f);
        eRef<eUIImage> medal = picture(MEDALS[i]);
        panel->addChildAt(medal.get(), at, ePoint2(0.3f, 0.3f));
        medal->setSize(ePoint2(48.0f, 48.0f), false);
        // Uses the same place as the medal and is added after it, so the number lies over the
        // picture.
        _medalTexts[i] = text(panel, at, ePoint2(0.3f, 0.3f), 0.6f, false);
        _medalTexts[i]->setDrawOption(true);
    }
}

void eUILoadGame::buildButtons(eUIArrayArea* bigFrame, eUIParallelEffect* step) {
    eRef<eUIImage> line = picture("ui\\loadgame\\white_line.tga");
    line->setFitToMaxSpace(true);
    bigFrame->addChildAt(line.get(), ePoint2(0.525f, 0.1f), ePoint2(0.01f, 0.8f));
    hideAtRestart(line.get());
    blendIn(step, line.get());

    // Assigned to the member before setEntryActive is called; for the back button below this
    // matters, as the method recognises that node by comparing it with _backButton.
    _okButton = picture("ui\\loadGame\\ok_button.tga");
    bigFrame->addChildAt(_okButton.get(), ePoint2(0.82f, 0.82f), ePoint2(0.2f, 0.15f));
    _okButton->setSize(ePoint2(64.0f, 64.0f), false);
    _okButton->setIgnoreDrawingArea(true);
    eRef<eUISerialEffect> okPulse =
        eUIFactory::createPulseEffect(_okButton.get(), PULSE_SECONDS, PULSE_SCALE);
    _pulses[0] = okPulse.get();
    _okButton->_onSelect = okPulse.get();
    // Collected with its action; begin then disables it until "setInfoName".
    setEntryActive(_okButton.get(), eString("ok"), true);
    hideAtRestart(_okButton.get());
    blendIn(step, _okButton.get());

    _backButton = picture("ui\\loadGame\\back.tga");
    bigFrame->addChildAt(_backButton.get(), ePoint2(0.03f, 0.82f), ePoint2(50.0f, 50.0f));
    _backButton->setSize(ePoint2(64.0f, 64.0f), false);
    _backButton->setIgnoreDrawingArea(true);
    eRef<eUISerialEffect> backPulse =
        eUIFactory::createPulseEffect(_backButton.get(), PULSE_SECONDS, PULSE_SCALE);
    _pulses[1] = backPulse.get();
    _backButton->_onSelect = backPulse.get();
    setEntryActive(_backButton.get(), eString("back"), true);
    hideAtRestart(_backButton.get());
    blendIn(step, _backButton.get());
}

// Switches an entry by filling or emptying its action while the node stays collected. An inactive
// entry can still be reached but raises nothing when pressed.
void eUILoadGame::setEntryActive(eUINode* node, const eString& action, bool active) {
    if (!node)
        return;
    node->_pressedAction = active ? action : eString();
    // Only the back button loses its select action as well, so moving onto a disabled one does not
    // raise "backSelected".
    if (node == _backButton.get())
        node->_selectAction = active ? eString("backSelected") : eString();
}

// Empties all slots, so a script has to name them again after each restart. The null checks let it
// run before begin has built the nodes.
void eUILoadGame::restart() {
    eUIRoot::restart();
    const bool pointer = !buttonControl();
    for (int i = 0; i < SLOTS; ++i) {
        if (_slotTexts[i]) {
            _slotTexts[i]->setColor(1.0f, 1.0f, 1.0f, 1.0f);
            _slotTexts[i]->setText(_emptyText);
        }
        if (_markers[i])
            _markers[i]->setBlend(0.0f);
        _filled[i] = false;
        // With a pointer in load mode the rows start dead, and setSlotName wakes the filled ones.
        // With buttons they stay active, and processAction refuses presses on empty slots itself.
        if (pointer)
            setEntryActive(_rows[i].get(), eString::format("pressedSlot%d", i), !_isLoadMode);
    }
    _selectedSlot = -1;
    if (_infoPanel)
        _infoPanel->setBlend(0.0f);
    if (_okButton)
        _okButton->setBlend(0.0f);
    _confirmed = false;
}

// The counts come as floats and are cut to whole numbers: 2.9 shows as 2.
void eUILoadGame::setInfoMedals(float gold, float silver, float bronze) {
    const float counts[3] = {gold, silver, bronze};
    for (int i = 0; i < 3; ++i)
        if (_medalTexts[i])
            _medalTexts[i]->setText(eWString::format("%i", int(counts[i])));
}

// Also makes the OK button work: begin leaves it without an action until a slot's name has been
// given.
void eUILoadGame::setInfoName(const eWString& name) {
    if (_nameText)
        _nameText->setText(name);
    setEntryActive(_okButton.get(), eString("ok"), true);
}

void eUILoadGame::setInfoDifficulty(float level) {
    if (!_difficultyText)
        return;
    // Exact levels only: anything else leaves the text.
    for (int i = 0; i < 3; ++i)
        if (level == float(i))
            _difficultyText->setText(_difficultyNames[i]);
}

// Marks the slot as filled whatever the name is, including an empty or a corrupted one. A bad
// index, or a call before the rows exist, is logged and ignored.
void eUILoadGame::setSlotName(int slot, const eWString& name) {
    if (slot < 0 || slot >= SLOTS || !_slotTexts[slot]) {
        warningf("eUILoadGame: setSlotName: slot %d is not one of the six; ignored", slot);
        return;
    }
    if (name == eWString("#corrupted#")) {
        _slotTexts[slot]->setColor(1.0f, 0.0f, 0.0f, 1.0f);
        _slotTexts[slot]->setText(_corruptedText);
    } else {
        // The colour is set back too, because the slot may have been red from an earlier call.
        _slotTexts[slot]->setColor(1.0f, 1.0f, 1.0f, 1.0f);
        _slotTexts[slot]->setText(name);
    }
    if (_isLoadMode && !buttonControl())
        setEntryActive(_rows[slot].get(), eString::format("pressedSlot%d", slot), true);
    _filled[slot] = true;
}

// Changes the blend alone; the texts in the panel stay as they were.
void eUILoadGame::setInfoVisible(bool visible) {
    if (_infoPanel)
        _infoPanel->setBlend(visible ? 1.0f : 0.0f);
}

// Hiding and disabling go together, so an invisible button cannot be pressed.
void eUILoadGame::setBackEnabled(bool enabled) {
    _backEnabled = enabled;
    setEntryActive(_backButton.get(), eString("back"), enabled);
    if (_backButton)
        _backButton->setBlend(enabled ? 1.0f : 0.0f);
}

// Reads the number after the prefix: "pressedSlot4" with length 11 gives 4, while "pressedSlot"
// without a number or "pressedSlot9" gives -1. The caller must have checked the prefix, or the
// offset could lie past the end of the name.
int eUILoadGame::slotOf(const eString& action, int prefixLength) {
    int slot = -1;
    // The name may come from a script's own asset, so the number is checked.
    if (std::sscanf(action.c_str() + prefixLength, "%i", &slot) != 1 || slot < 0 || slot >= SLOTS) {
        warningf("eUILoadGame: action '%s' names no slot; ignored", action.c_str());
        return -1;
    }
    return slot;
}

// Expects an index already checked by slotOf. The old marker goes out before the new one is lit,
// so choosing the same slot again leaves it lit.
void eUILoadGame::selectSlot(int slot) {
    if (_selectedSlot >= 0 && _markers[_selectedSlot])
        _markers[_selectedSlot]->setBlend(0.0f);
    _selectedSlot = slot;
    if (_markers[slot])
        _markers[slot]->setBlend(1.0f);
}

void eUILoadGame::processAction(const eString& action) {
    // The action is passed as an argument and not as the format, so a percent sign in its name is
    // printed as it is.
    eLogf("%s", ("processAction(" + std::string(action.c_str()) + ")\n").c_str());
    const bool buttons = buttonControl();
    if (action == "shown") {
        // With a pointer nothing is chosen until the player presses a row.
        if (!buttons)
            return;
        int start = -1;
        for (int i = 0; i < SLOTS && start < 0; ++i)
            if (_filled[i] == _isLoadMode)
                start = i;
        if (start < 0)
            start = 0;
        _selectedSlot = start;
        // Goes through the same path as a move by the player, so the marker and the owner's
        // message follow.
        processAction(eString::format("selectionChangedTo%d", start));
        return;
    }
    if (action.startsWith("pressedSlot")) {
        const int slot = slotOf(action, 11);
        if (slot < 0 || (_isLoadMode && !_filled[slot]))
            return;
        // Read before selectSlot overwrites it; the comparison below needs the old value.
        const int previous = _selectedSlot;
        selectSlot(slot);
        if (owner())
            sendMsg(owner(), "slotSelected");
        // A pointer needs a second press on OK, shown now. With buttons moving onto a row has
        // already selected it, so pressing that row confirms at once; a press on another row only
        // selects it.
        if (!buttons) {
            if (_okButton)
                _okButton->setBlend(1.0f);
        } else if (previous == slot) {
            processAction(eString("ok"));
        }
        return;
    }
    if (action == "ok") {
        playEffect(eString("show"), 1, false);
        // Read when the effect ends and "closed" arrives; until then the owner hears nothing of
        // the confirmation.
        _confirmed = true;
        setInfoVisible(false);
    } else if (action.startsWith("selectionChangedTo")) {
        // A pointer passing over rows does not change the selection.
        if (!buttons)
            return;
        const int slot = slotOf(action, 18);
        if (slot < 0)
            return;
        selectSlot(slot);
        if (_filled[slot]) {
            if (owner())
                sendMsg(owner(), "slotSelected");
        } else {
            // An empty slot has nothing to describe, and the owner is not told about it.
            setInfoVisible(false);
        }
    } else if (action == "closed") {
        if (owner())
            sendMsg(owner(), _confirmed ? "selectionConfirmed" : "back");
    } else if (action == "back") {
        playEffect(eString("show"), 1, true);
    } else if (action == "backSelected") {
        if (!buttons)
            return;
        // Only the marker goes out. _selectedSlot keeps its value, and moving back onto a row
        // lights the marker again.
        if (_selectedSlot >= 0 && _markers[_selectedSlot])
            _markers[_selectedSlot]->setBlend(0.0f);
        if (_isLoadMode)
            setInfoVisible(false);
    }
}

// Answers the "enum" message with the methods, events and the one property scripts may use, then
// passes each message to the base class.
int eUILoadGame::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using L = eUILoadGame;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<L>(v, "setInfoMedals", &L::setInfoMedals, ST_VOID, {ST_FLOAT, ST_FLOAT, ST_FLOAT});
        enumNativeMethod<L>(v, "setInfoName", &L::setInfoName, ST_VOID, {ST_WSTR});
        enumNativeMethod<L>(v, "setInfoDifficulty", &L::setInfoDifficulty, ST_VOID, {ST_FLOAT});
        enumNativeMethod<L>(v, "setSlotName", &L::setSlotName, ST_VOID, {ST_INT, ST_WSTR});
        enumNativeMethod<L>(v, "getSelectedSlot", &L::getSelectedSlot, ST_INT, {});
        enumNativeMethod<L>(v, "setInfoVisible", &L::setInfoVisible, ST_VOID, {ST_BOOL});
        // begin reads this flag for the title and the navigation mode, so it has to be set before
        // the screen begins.
        v->enumBoolProp("isLoadMode", propertyOffset(&L::_isLoadMode), false);
        enumNativeMethod<L>(v, "setBackEnabled", &L::setBackEnabled, ST_VOID, {ST_BOOL});
        v->enumEvent("slotSelected", nullptr);
        v->enumEvent("selectionConfirmed", nullptr);
        v->enumEvent("back", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
