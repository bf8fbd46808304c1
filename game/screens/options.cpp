/*
 * Builds a settings screen in code and keeps its knobs and texts in step with the values held by
 * the music manager, the global settings, the input and the memory card. The platform decides
 * which rows exist, and later code recognises an absent row by its null reference. The control
 * type decides how sliders move: with buttons, left and right step the selected row; otherwise a
 * pressed knob is dragged from one update to the next. restart reads the current values back into
 * the widgets, so it has to follow begin. Closing runs through the "show" effect, whose "closed"
 * action finally informs the owner.
 */
#include "game/screens/options.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/material/material.h"
#include "engine/window/pads.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card.h"
#include "game/rules/meta_game.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "sound/gadgets/music_manager.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

E_TABLE_CLASS_RECORD(eUIOptions, eUIRoot, eCreate<eUIOptions>, eUIOptions::meta);

namespace {

// Indexed by Slider, like ROW_ACTIONS below; the order of the three must stay the same.
constexpr const char* LABELS[eUIOptions::SLIDERS] = {"sound_volume", "music_volume", "screen_pos_x",
                                                     "screen_pos_y"};
// refreshRowColours and stepSlider compare the selected action with these strings, so a renamed
// entry has to change there too.
constexpr const char* ROW_ACTIONS[eUIOptions::SLIDERS] = {"sound", "music", "pos_x", "pos_y"};
constexpr float ROW_WIDTH = 332.8f;
constexpr float ROW_HEIGHT = 38.4f;
constexpr float SHOW_TIME = 0.3f;
constexpr float VOLUME_STEP = 0.1f;
constexpr float POSITION_STEP = 0.025f;

// Chooses between the two ways to work a slider: stepping the selected row, or dragging a knob
// with the pointer.
bool buttonControl() {
    return theGlobalSettings.getControlType() == 1;
}

bool isPS2() {
    return theGlobalSettings.isPS2OrSim();
}

bool isXbox() {
    return theGlobalSettings.isXboxOrSim();
}

eRef<eUIImage> picture(const char* file) {
    return eRef<eUIImage>(new eUIImage(loadClampedMaterial(file, 1, false).get()));
}

eRef<eUITextArea> text(eUIArrayArea* parent, const ePoint2& leftTop, const ePoint2& space, float size,
                       bool fit) {
    eRef<eUITextArea> area(new eUITextArea);
    parent->addChildAt(area.get(), leftTop, space);
    area->setFontSize(size);
    area->setFit(fit);
    return area;
}

// Maps the offset range -50 to 50 onto the knob range 0 to 1, so an offset of 10 gives 0.6.
// stepSlider holds the inverse.
float positionValueX() {
    return (float(theGlobalSettings.screenOffsetX) + 50.0f) / 100.0f;
}

// The same for the vertical range of -40 to 40: an offset of 20 gives 0.75.
float positionValueY() {
    return (float(theGlobalSettings.screenOffsetY) + 40.0f) / 80.0f;
}

} // namespace

eUIOptions::eUIOptions() = default;
eUIOptions::~eUIOptions() = default;

// Lays the screen out from top to bottom with a running y, each row moving it on for the next.
// Values are not filled in here; the knobs and the on/off texts get theirs in restart.
Actor* eUIOptions::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    const bool console = isPS2() || isXbox();
    // Scales row heights and spacing so that the extra console rows fit: the row step is 0.22 at a
    // scale of 1 and 0.132 at 0.6.
    const float U = isPS2() ? 0.6f : isXbox() ? 0.82f : 1.0f;
    const float W = uiScreenWidth(), H = uiScreenHeight();

    eRef<eUIArrayArea> root(new eUIArrayArea);
    eUIFactory::addToScreen(this, root.get());
    eRef<eUIFactory::eUIBigFrame> bigFrame(
        new eUIFactory::eUIBigFrame(restartEffect(), root.get(), false,
                                    console ? ePoint2(0.2f * W, 0.1f * H) : ePoint2(0.2f * W, 0.15f * H),
                                    console ? ePoint2(0.6f * W, 0.85f * H) : ePoint2(0.6f * W, 0.75f * H)));
    eRef<eUIArrayArea> titleArea(new eUIArrayArea);
    root->addChildAt(titleArea.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, console ? 0.2f : 0.3f));
    eRef<eUIFactory::eUISmallFrameWithText> title(new eUIFactory::eUISmallFrameWithText(
        restartEffect(), titleArea.get(), theLang.convert("options"), false, ePoint2(-1.0f, -1.0f), 0.5f, 3));

    eRef<eUISerialEffect> show(new eUISerialEffect);
    auto* opening = new eUIParallelEffect(show.get());
    opening->addEffect(bigFrame->appearEffect());
    opening->addEffect(title->appearEffect());
    addEffect(eString("show"), show.get(), eString(), eString("closed"), true);

    eRef<eUIArrayArea> content(new eUIArrayArea);
    bigFrame->addChildAt(content.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
    // The content is made invisible at restart and then fades in together with the frame's own
    // appearance, so it never stands there before its frame.
    new eUIBlendEffect(restartEffect(), content.get(), 0.0f, 0.0f, 0.0f);
    new eUIBlendEffect(bigFrame->appearEffect(), content.get(), SHOW_TIME, 0.0f, 1.0f);

    const float step = 0.22f * U;
    float y = 0.2f * U + (isPS2() ? 0.01f : 0.0f);
    // Sound and music come first in Slider, so a count of two leaves exactly the two position
    // sliders unbuilt and their references null.
    _sliderCount = isPS2() ? 4 : 2;
    for (int i = 0; i < _sliderCount; ++i, y += step) {
        // Extra space before the second slider off the consoles: the rows then start at 0.2 and
        // 0.52 instead of 0.2 and 0.42.
        if (i == 1 && !console)
            y += 0.1f * U;
        _rowBackgrounds[i] = picture("ui\\options\\background.tga");
        content->addChildAt(_rowBackgrounds[i].get(), ePoint2(0.05f, y), ePoint2(ROW_WIDTH, ROW_HEIGHT * U));
        text(content.get(), ePoint2(0.05f, y - 0.1f * U), ePoint2(0.9f, 0.1f * U), 0.35f, true)
            ->setText(theLang.convert(LABELS[i]));
        char file[64];
        std::snprintf(file, sizeof file, "ui\\options\\slider%d.tga", i);
        _knobs[i] = picture(file);
        content->addChildAt(_knobs[i].get(), ePoint2(0.05f, y), ePoint2(ROW_HEIGHT * U, ROW_HEIGHT * U));
        // Menu items are no-ops here: the rows become action nodes themselves.
        if (buttonControl()) {
            // With buttons the whole row is the node to select, and its action names the value for
            // stepSlider. With a pointer the knob itself is pressed, and "slider0" or "slider1"
            // tells beginDrag which one.
            _rowBackgrounds[i]->_pressedAction = eString(ROW_ACTIONS[i]);
            _rowBackgrounds[i]->_selectAction = eString("selected");
            _rowBackgrounds[i]->_deselectAction = eString("deselected");
        } else {
            _knobs[i]->_pressedAction = eString::format("slider%d", i);
        }
        // The knob is a square as wide as the scaled row height, so its left edge can travel the
        // row width less that: 332.8 - 38.4 = 294.4 at a scale of 1.
        _trackLength = ROW_WIDTH - ROW_HEIGHT * U;
    }

    // Adds a caption with a pressable value beside it at the current y, then moves y down, so the
    // order of the calls is the order on screen. The value and its highlight are handed back
    // through the references, which stay null for a row that is not added.
    auto toggleRow = [&](const char* tag, const char* action, eRef<eUITextArea>& value,
                         eRef<eUIEffect>& highlight) {
        text(content.get(), ePoint2(0.05f, y), ePoint2(0.9f, 0.1f * U), 0.35f, false)
            ->setText(theLang.convert(tag));
        // Its own cell: the highlight puts its picture under the value's parent.
        eRef<eUIArrayArea> cell(new eUIArrayArea);
        content->addChildAt(cell.get(), ePoint2(0.6f, y), ePoint2(0.35f, 0.1f * U));
        value = text(cell.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f), 0.4f, false);
        value->_pressedAction = eString(action);
        eRef<eUIParallelEffect> selection = eUIFactory::createHighlightEffect(
            value.get(), restartEffect(), eString("ui\\menu\\selection.tga"));
        highlight = selection.get();
        value->_onSelect = selection.get();
        y += step;
    };
    if (console)
        toggleRow("vibrations", "vibrations", _vibrationText, _vibrationHighlight);
    if (isPS2() && theGame.getCurrentLevelDiskName() != eString("sp_start")) {
        y += 0.6f * step;
        toggleRow("autosave", "autosave", _autosaveText, _autosaveHighlight);
    }
    if (isXbox() && !theMetaGame.isMultiplayer()) {
        eRef<eUITextArea> device =
            text(content.get(), ePoint2(0.05f, y), ePoint2(0.8f, 0.1f * U), 0.35f, true);
        device->setText(theLang.convert("xbox_device_selector"));
        device->_pressedAction = eString("deviceSelector");
        y += step;
    }
    _onText = theLang.convert("vibrations_on");
    _offText = theLang.convert("vibrations_off");

    eRef<eUIImage> ok = picture("ui\\loadGame\\ok_button.tga");
    content->addChildAt(ok.get(),
                        console ? ePoint2(0.05f + 0.72f, y - 0.05f) : ePoint2(0.05f + 0.71f, y - 0.08f),
                        ePoint2(64.0f, 64.0f));
    ok->setSize(ePoint2(64.0f, 64.0f), false);
    ok->setIgnoreDrawingArea(true);
    eRef<eUISerialEffect> pulse = eUIFactory::createPulseEffect(ok.get(), 0.73f, 1.1f);
    _okPulse = pulse.get();
    ok->_onSelect = pulse.get();
    ok->_pressedAction = eString("ok");
    ok->_selectAction = eString("selected");
    ok->_deselectAction = eString("deselected");
    // Only stepSlider answers these two actions, and it needs a selected row, which the sliders
    // offer only under button control.
    if (buttonControl()) {
        addKeyBinding(13, eString("left"));
        addKeyBinding(14, eString("right"));
    }
    // Comes after the last row and button, when the tree is complete and the actions are set.
    collectNodes();
    return result;
}

// Moves the knob along the track from its resting place at the left end. A slider that was not
// built is ignored, so callers need not check the platform.
void eUIOptions::setKnob(int slider, float v) {
    if (_knobs[slider])
        _knobs[slider]->setOffset(ePoint2(_trackLength * v, 0.0f));
}

// The inverse of setKnob. Without a knob or a track length it returns 0 rather than dividing by
// zero.
float eUIOptions::knobValue(int slider) const {
    return _knobs[slider] && _trackLength > 0.0f ? _knobs[slider]->getOffset().x / _trackLength : 0.0f;
}

// Shows the selected slider row at full brightness and dims the others to 0.7. Under pointer
// control there is no selected row to show, so the colours stay as they are.
void eUIOptions::refreshRowColours() {
    if (!buttonControl())
        return;
    const eString selected = getSelectedAction();
    for (int i = 0; i < _sliderCount; ++i) {
        const float c = selected == ROW_ACTIONS[i] ? 1.0f : 0.7f;
        _knobs[i]->setColor(c, c, c);
        _rowBackgrounds[i]->setColor(c, c, c);
    }
}

// Takes the slider number from the first digits of the action; no digits or a slider not on this
// platform starts nothing. Remembering both the pointer position and the knob value lets drag move
// the knob by the distance travelled, so it does not jump to the pointer when grabbed.
void eUIOptions::beginDrag(const eString& action) {
    int slider = -1;
    for (int i = 0; i < action.length(); ++i)
        if (action[i] >= '0' && action[i] <= '9') {
            std::sscanf(action.c_str() + i, "%d", &slider);
            break;
        }
    if (slider < 0 || slider >= _sliderCount)
        return;
    _dragged = slider;
    _pressX = getPadPointer().x * uiScreenWidth();
    _pressValue = knobValue(slider);
}

// Ignores selections that are not sliders, such as "ok" or "vibrations", since left and right
// arrive whatever is selected.
void eUIOptions::stepSlider(const eString& selected, float sign) {
    if (selected == "sound" || selected == "music") {
        const bool sound = selected == "sound";
        const float current =
            sound ? theMusicManager.getMasterSFXVolume() : theMusicManager.getMasterMusicVolume();
        const float value = std::clamp(current + sign * VOLUME_STEP, 0.0f, 1.0f);
        setKnob(sound ? SOUND : MUSIC, value);
        // At either end the clamp leaves the value unchanged, and no message is sent.
        if (value != current && owner())
            sendMsg(owner(), sound ? "soundChanged" : "musicChanged");
        if (sound)
            theMusicManager.setMasterSFXVolume(value);
        else
            theMusicManager.setMasterMusicVolume(value);
    } else if (selected == "pos_x" || selected == "pos_y") {
        const bool x = selected == "pos_x";
        const float value =
            std::clamp((x ? positionValueX() : positionValueY()) + sign * POSITION_STEP, 0.0f, 1.0f);
        setKnob(x ? POS_X : POS_Y, value);
        if (x)
            theGlobalSettings.screenOffsetX = int(value * 100.0f - 50.0f);
        else
            theGlobalSettings.screenOffsetY = int(value * 80.0f - 40.0f);
        std::cout << "___xofs=" << theGlobalSettings.screenOffsetX
                  << " ___yofs=" << theGlobalSettings.screenOffsetY << "\n";
    }
}

void eUIOptions::processAction(const eString& action) {
    // Done for every action, so that the row colours follow the selection whenever it changes.
    refreshRowColours();
    if (action.startsWith("slider"))
        beginDrag(action);
    if (action == "vibrations") {
        setVibrationEnabled(!vibrationEnabled());
        // The text reads the state back after the switch instead of assuming that it took effect.
        if (_vibrationText)
            _vibrationText->setText(vibrationEnabled() ? _onText : _offText);
        if (owner())
            sendMsg(owner(), "vibrationChanged");
    }
    if (action == "autosave" && theMC) {
        if (theMC->isAutosaveEnabled())
            theMC->disableAutosave();
        else
            theMC->enableAutosave();
        if (_autosaveText)
            _autosaveText->setText(theMC->isAutosaveEnabled() ? _onText : _offText);
    }
    // Only starts the closing. The owner hears nothing until the effect reports "closed".
    if (action == "ok")
        playEffect(eString("show"), 1, true);
    if (action == "closed" && owner())
        sendMsg(owner(), _deviceSelectorUsed ? "afterDeviceSelector" : "back");
    if (action == "left" || action == "right")
        stepSlider(getSelectedAction(), action == "left" ? -1.0f : 1.0f);
    if (action == "deviceSelector") {
        if (theMC)
            theMC->setIsSlotSet(false);
        std::cout << colorRed << "theXboxMC->ShowDeviceSelector();" << colorEndl;
        // Set before the closing starts, because "closed" uses it to choose between
        // "afterDeviceSelector" and "back".
        _deviceSelectorUsed = true;
        playEffect(eString("show"), 1, true);
    }
}

// While a knob is held by the pointer, drag takes the place of the base update. The update that
// sees the button released still goes to drag, and the base runs again from the next one.
void eUIOptions::update(eAnimate* animation) {
    if (_dragged < 0 || buttonControl()) {
        eUIRoot::update(animation);
        return;
    }
    drag(getPadPointer().x * uiScreenWidth(), isPadButtonDown(0));
}

void eUIOptions::drag(float pointerX, bool buttonDown) {
    if (_dragged < 0)
        return;
    // Both highlights are put back to their start on each call, so neither row looks selected
    // during a drag. A highlight is null where its row was not built.
    for (eUIEffect* highlight : {_vibrationHighlight.get(), _autosaveHighlight.get()})
        if (highlight) {
            highlight->rewind();
            highlight->advance(0.0f);
        }
    if (!buttonDown) {
        _dragged = -1;
        return;
    }
    // With a track of 294.4, a press at 400 on a knob at 0.5 and the pointer now at 473.6, the
    // move is 73.6 / 294.4 = 0.25 and the value 0.75. Moving past an end holds the value at 0 or
    // 1.
    const float value = std::clamp(
        _trackLength > 0.0f ? (pointerX - _pressX) / _trackLength + _pressValue : 0.0f, 0.0f, 1.0f);
    setKnob(_dragged, value);
    if (_dragged == SOUND) {
        theMusicManager.setMasterSFXVolume(value);
        // Compared with the last dragged value, so holding the knob still does not repeat the
        // message on every update.
        if (value != _lastSound && owner())
            sendMsg(owner(), "soundChanged");
        _lastSound = value;
    } else if (_dragged == MUSIC) {
        theMusicManager.setMasterMusicVolume(value);
        if (value != _lastMusic && owner())
            sendMsg(owner(), "musicChanged");
        _lastMusic = value;
    }
}

// Takes the values from their owners again, since they may have changed while the screen was
// closed, and drops a drag or device choice left from the last time.
void eUIOptions::restart() {
    eUIRoot::restart();
    _dragged = -1;
    setKnob(SOUND, theMusicManager.getMasterSFXVolume());
    setKnob(MUSIC, theMusicManager.getMasterMusicVolume());
    if (isPS2()) {
        setKnob(POS_X, positionValueX());
        setKnob(POS_Y, positionValueY());
    }
    if (_vibrationText)
        _vibrationText->setText(vibrationEnabled() ? _onText : _offText);
    if (_autosaveText && theMC)
        _autosaveText->setText(theMC->isAutosaveEnabled() ? _onText : _offText);
    _deviceSelectorUsed = false;
    refreshRowColours();
}

int eUIOptions::meta(eObject* object, eMsg* msg) {
    // The type check comes before the cast because the name alone does not prove that the message
    // is an eEnumMsg.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* v = static_cast<eEnumMsg*>(msg);
        for (const char* event :
             {"back", "vibrationChanged", "soundChanged", "musicChanged", "afterDeviceSelector"})
            v->enumEvent(event, nullptr);
    }
    return eUIRoot::meta(object, msg);
}
