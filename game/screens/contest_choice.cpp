/*
 * Lets the player browse the contests, shows which disciplines are open and which medals were won,
 * and reports the choice to the owner. begin builds the nodes and registers the effects in code;
 * after that, input and finished effects both arrive as named actions in processAction, which
 * passes them to browse or choose. Browsing works in two stages: the old contest fades out, then
 * an action brings in the new one. The index of the shown contest drives the maps, titles, medals
 * and level names, while _chosen and _closing block repeated choices and late browsing.
 */
#include "game/screens/contest_choice.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "game/framework/progress/level_list.h"
#include "game/rules/meta_game.h"
#include "game/rules/results_manager.h"
#include "game/screens/infobox.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <iostream>

E_TABLE_CLASS_RECORD(eContestChoice, eUIRoot, eCreate<eContestChoice>, eContestChoice::meta);

namespace {

constexpr int BLEND_MODE = 1;
constexpr float PULSE_SECONDS = 0.73f;
constexpr float SELECTION_SECONDS = 0.3f;
// The persistent float that, at this value, opens every contest's jumping and cross-country.
constexpr int UNLOCK_FLOAT = 13;
constexpr float UNLOCK_VALUE = 11.0f;

const char* const DISCIPLINE_TAGS[3] = {"wagon_contest_type_jumping", "wagon_contest_type_dressage",
                                        "wagon_contest_type_crosscountry"};
// Entries 0 to 3 follow the contest groups; entry 4 is for an open contest whose predecessor is
// not yet won.
const char* const MESSAGE_TAGS[5] = {"cannot_go_contest_1", "cannot_go_contest_2", "cannot_go_contest_3",
                                     "cannot_go_cci", "cannot_go_contest_preceding"};
// Indexed by place, 0 to 2, with entry 3 for every other result.
const char* const MEDAL_BITMAPS[4] = {"ui\\hud\\medals\\gold.tga", "ui\\hud\\medals\\silver.tga",
                                      "ui\\hud\\medals\\bronze.tga", "ui\\loadgame\\no_medal.tga"};
const char* const CHOICE_ACTIONS[3] = {"choseJumping", "choseDressage", "choseCrossCountry"};

// The returned reference keeps the new image alive until the caller has put it in an area.
eRef<eUIImage> picture(const char* name) {
    return eRef<eUIImage>(new eUIImage(loadClampedMaterial(name, BLEND_MODE, false).get()));
}

// Success of every level, asked in order up to the first failure.
bool allWon(std::initializer_list<const char*> levels) {
    for (const char* level : levels)
        if (!theResultsManager.getSuccess(eString(level)))
            return false;
    return true;
}

bool won(const char* format, int number) {
    return theResultsManager.getSuccess(eString::format(format, number));
}

// The group of a contest: 0 the first, 1 the next three, 2 the three after, 3 the final.
int groupOf(int index) {
    return index == 0 ? 0 : index <= 3 ? 1 : index <= 6 ? 2 : 3;
}

} // namespace

eContestChoice::eContestChoice() = default;
eContestChoice::~eContestChoice() = default;

// Reads the screen's own mode property. theMetaGame.isMultiplayer() is a separate question, and
// choose asks both.
bool eContestChoice::isMultiplayerMode() const {
    return _mode == "multiplayer";
}

Actor* eContestChoice::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _contestIndex = 0;
    _infoboxWarned = false;
    // The names must be ready before build, because buildDisciplines writes them into the entries.
    for (int i = 0; i < 3; ++i)
        _disciplineNames[i] = theLang.convert(DISCIPLINE_TAGS[i]);
    theResultsManager.computePlayerPoints();
    // A later begin builds again: the nodes of the last one must not stay beside the new ones.
    if (_rootAssetFilename.isEmpty())
        setRootAsset(nullptr);
    build();
    for (int i = 0; i < CONTESTS; ++i)
        _contestNames[i] = theLang.convert(eString::format("eventName_%d", i).c_str());
    // The first entry of a level opens without a restart: the title is there from the start.
    _contestName->setText(_contestNames[0]);
    // Needs the nodes from build, since the blend effects are created with pointers to them.
    registerEffects();
    for (int i = 0; i < 4; ++i) {
        _medalBitmaps[i] = nullptr;
        if (!isMultiplayerMode())
            _medalBitmaps[i] = loadClampedMaterial(MEDAL_BITMAPS[i], BLEND_MODE, false);
    }
    for (int i = 0; i < 5; ++i)
        _messages[i] = theLang.convert(MESSAGE_TAGS[i]);
    // The bindings carry the same action names as the two arrows, so keys and arrows share one
    // path to browse.
    addKeyBinding(13, eString("left"));
    addKeyBinding(14, eString("right"));
    // The entries are action nodes of their own: they have their actions before they are collected.
    collectNodes();
    // Closed until a script plays "show".
    _rootArea->setCurrentBlend(0.0f);
    _chosen = false;
    _closing = false;
    return result;
}

void eContestChoice::build() {
    const float W = uiScreenWidth(), H = uiScreenHeight();
    _rootArea = new eUIArrayArea;
    addNode(_rootArea.get(), ePoint2(0.0f, 0.0f), ePoint2(W, H));

    _background = picture("ui\\hub\\maps\\black_background.tga");
    _background->setFitToMaxSpace(true);
    _rootArea->addChildAt(_background.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
    // The maps lie on top of one another and their blend decides which is seen. On an 800 by 600
    // screen each gets left -0.25 and width 1.5, so it overhangs both sides with its middle at
    // 0.5.
    for (int i = 0; i < CONTESTS; ++i) {
        _maps[i] = picture(eString::format("ui\\hub\\maps\\map%d.tga", i).c_str());
        _maps[i]->setFitToMaxSpace(true);
        // A 2:1 picture twice the screen's height wide, centred.
        _rootArea->addChildAt(_maps[i].get(), ePoint2((0.5f * W - H) / W, 0.0f), ePoint2(2.0f * H / W, 1.0f));
        _maps[i]->setCurrentBlend(i == 0 ? 1.0f : 0.0f);
    }

    eRef<eUIArrayArea> panel(new eUIArrayArea);
    // A 4:3 panel 448 high is about 597.3 wide. It is centred in screen units, so on a screen 640
    // wide it starts near 21.3, while its children are placed by fractions.
    const float panelWidth = 448.0f * 4.0f / 3.0f;
    _rootArea->addChildAt(panel.get(), ePoint2((W - panelWidth) / 2.0f, 0.0f), ePoint2(panelWidth, 448.0f));

    _disciplineFrame = new eUIArrayArea;
    panel->addChildAt(_disciplineFrame.get(), ePoint2(0.07f, 0.08f), ePoint2(0.51f, 0.6f));
    const ePoint2 disciplineBox = _disciplineFrame->getMaxSpace();
    new eUIFactory::eFrame(_disciplineFrame.get(), eString("ui//frame//"), ePoint2(0.0f, 0.0f),
                           ePoint2(16.0f, 16.0f), ePoint2(disciplineBox.x - 32.0f, disciplineBox.y - 32.0f),
                           true);

    _titleFrame = new eUIArrayArea;
    panel->addChildAt(_titleFrame.get(), ePoint2(0.05f, 0.05f), ePoint2(0.55f, 0.13f));
    const ePoint2 titleBox = _titleFrame->getMaxSpace();
    new eUIFactory::eFrame(_titleFrame.get(), eString("ui//frame2//"), ePoint2(0.0f, 0.0f),
                           ePoint2(16.0f, 16.0f), ePoint2(titleBox.x - 32.0f, titleBox.y - 32.0f), false);

    _contestName = new eUITextArea;
    _contestName->setFontSize(0.5f);
    _contestName->setFit(true);
    _titleFrame->addChildAt(_contestName.get(), ePoint2(0.15f, 0.05f), ePoint2(0.7f, 0.95f));

    // Each arrow gets a square as high as the title box, at its left and right ends. With w = 320
    // and h = 60 the right one starts at 260 and the picture is 44 wide.
    const float h = titleBox.y, w = titleBox.x;
    const char* const arrows[2] = {"ui/startmenu/left.tga", "ui/startmenu/right.tga"};
    const char* const arrowActions[2] = {"left", "right"};
    for (int side = 0; side < 2; ++side) {
        eRef<eUIImage> arrow = picture(arrows[side]);
        _titleFrame->addChildAt(arrow.get(), ePoint2(side == 0 ? 0.0f : w - h, 0.0f), ePoint2(h, h));
        arrow->setSize(ePoint2(h - 16.0f, h - 16.0f), false);
        arrow->setIgnoreDrawingArea(true);
        eRef<eUISerialEffect> pulse = eUIFactory::createPulseEffect(arrow.get(), PULSE_SECONDS, 1.22f);
        // Slots 0 and 1 belong to the arrows, 2 + d to the disciplines and 5 to the back button. A
        // new selectable node needs a slot that does not overlap these.
        _selectionEffects[side] = pulse.get();
        arrow->_onSelect = pulse.get();
        arrow->_pressedAction = eString(arrowActions[side]);
        (side == 0 ? _leftArrow : _rightArrow) = arrow;
    }
    buildDisciplines(_disciplineFrame.get());
}

void eContestChoice::buildDisciplines(eUIArrayArea* frame) {
    // Dressage first, on top: it opens a contest.
    const int order[3] = {DRESSAGE, JUMPING, CROSS_COUNTRY};
    const float rows[3] = {0.15f, 0.34f, 0.53f};
    for (int row = 0; row < 3; ++row) {
        // The row sets only the height on screen; d indexes the names, actions, medals and
        // effects. Row 1 therefore stands at 0.34 but holds everything of JUMPING. The rows are
        // 0.19 apart, exactly one entry's height.
        const int d = order[row];
        _entries[d] = new eUITextArea;
        _entries[d]->setFontSize(0.43f);
        _entries[d]->setFit(true);
        _entries[d]->setIgnoreDrawingArea(true);
        _entries[d]->setText(_disciplineNames[d]);
        frame->addChildAt(_entries[d].get(), ePoint2(0.1f, rows[row]), ePoint2(0.65f, 0.19f));
        // The highlight starts, and starts again at each restart, unseen.
        eRef<eUIBlendEffect> highlight = eUIFactory::createUnderlayFade(
            _entries[d].get(), SELECTION_SECONDS, 1.0f, "ui\\menu\\selection.tga", restartEffect());
        _selectionEffects[2 + d] = highlight.get();
        _entries[d]->_onSelect = highlight.get();
        _entries[d]->_pressedAction = eString(CHOICE_ACTIONS[d]);

        // Created without a picture; updateMedals supplies the material once the results are
        // known.
        _medals[d] = new eUIImage;
        frame->addChildAt(_medals[d].get(), ePoint2(0.75f, rows[row]), ePoint2(0.15f, 0.19f));
        _medals[d]->setSize(ePoint2(30.0f, 30.0f), false);
    }
    eRef<eUIImage> rule = picture("ui\\loadgame\\white_line_v.tga");
    frame->addChildAt(rule.get(), ePoint2(0.1f, 0.72f), ePoint2(0.8f, 0.02f));

    _backButton = picture("ui\\loadGame\\back.tga");
    frame->addChildAt(_backButton.get(), ePoint2(0.1f, 0.76f), ePoint2(50.0f, 50.0f));
    _backButton->setSize(ePoint2(64.0f, 64.0f), false);
    _backButton->setIgnoreDrawingArea(true);
    eRef<eUISerialEffect> pulse = eUIFactory::createPulseEffect(_backButton.get(), PULSE_SECONDS, 1.1f);
    _selectionEffects[5] = pulse.get();
    _backButton->_onSelect = pulse.get();
    _backButton->_pressedAction = eString("back");
}

// The action names given to addEffect tie the effects to processAction. browse plays the old
// "show%d" with 1, and the resulting "showCurrentBG" plays the new contest's effect with 0. In the
// same way "show" played with 1 leads to "closed". Renaming an action here without changing
// processAction would break the chain.
void eContestChoice::registerEffects() {
    const eString none;
    eRef<eUIBlendEffect> show(new eUIBlendEffect(nullptr, _rootArea.get(), 0.3f, 0.0f, 1.0f));
    addEffect(eString("show"), show.get(), none, eString("closed"), true);
    for (int i = 0; i < CONTESTS; ++i) {
        eRef<eUIParallelEffect> fade(new eUIParallelEffect);
        new eUIBlendEffect(fade.get(), _contestName.get(), 0.2f, 0.0f, 1.0f);
        for (const eRef<eUIImage>& medal : _medals)
            new eUIBlendEffect(fade.get(), medal.get(), 0.2f, 0.0f, 1.0f);
        new eUIBlendEffect(fade.get(), _maps[i].get(), 0.2f, 0.0f, 1.0f);
        addEffect(eString::format("show%d", i), fade.get(), none, eString("showCurrentBG"), true);
    }
    eRef<eUIParallelEffect> chosen(new eUIParallelEffect);
    new eUIBlendEffect(chosen.get(), _titleFrame.get(), 0.7f, 1.0f, 0.0f);
    new eUIBlendEffect(chosen.get(), _disciplineFrame.get(), 0.8f, 1.0f, 0.0f);
    addEffect(eString("contestChosen"), chosen.get(), eString("contestChosen"), none, true);

    // Zero-length blends set the state at once on a restart. The root is hidden again, while the
    // two frames return to full because "contestChosen" had faded them to 0.
    new eUIBlendEffect(restartEffect(), _rootArea.get(), 0.0f, 0.0f, 0.0f);
    new eUIBlendEffect(restartEffect(), _titleFrame.get(), 0.0f, 1.0f, 1.0f);
    new eUIBlendEffect(restartEffect(), _disciplineFrame.get(), 0.0f, 1.0f, 1.0f);
}

void eContestChoice::showOnlyCurrentMap() {
    for (int i = 0; i < CONTESTS; ++i)
        if (_maps[i])
            _maps[i]->setCurrentBlend(i == _contestIndex ? 1.0f : 0.0f);
}

void eContestChoice::showInfo(const eWString& text) {
    if (_infobox)
        _infobox->showText(text);
}

void eContestChoice::updateAvailability() {
    if (isMultiplayerMode()) {
        for (bool& open : _groupOpen)
            open = true;
        _contestOpen = _previousContestDone = _dressageDone = true;
        return;
    }
    // There is no "gp_t3" among the first group's trainings.
    _groupOpen[0] = allWon({"gp_t1", "gp_t2", "gp_t4", "gp_t5"});
    // Each of these groups includes the one before it, so a missing success in the first group
    // closes the next two as well.
    _groupOpen[1] = _groupOpen[0] && allWon({"gp_t6", "gp_t7", "gp_t8"});
    _groupOpen[2] = _groupOpen[1] && allWon({"gp_t9", "gp_t10"});
    // The final asks its own nine levels and the qualification, not the group before it.
    _groupOpen[3] =
        allWon({"gp_j5", "gp_j6", "gp_j7", "gp_c5", "gp_c6", "gp_c7", "gp_d5", "gp_d6", "gp_d7"}) &&
        theResultsManager.qualifiedForFinal();
    // With index 4 the group is 2, which needs all the trainings listed for groups 0 to 2. The
    // contest before it is number 4, so gp_J4, gp_D4 and C4 must be won.
    _contestOpen = _groupOpen[groupOf(_contestIndex)];
    // The levels of the contest before the shown one, whose number is the shown index.
    _previousContestDone = _contestIndex == 0 || (won("gp_J%d", _contestIndex) &&
                                                  won("gp_D%d", _contestIndex) && won("C%d", _contestIndex));
    // A result is enough here, whereas the contest before must be won. For index 4 the level asked
    // is gp_D5.
    _dressageDone = theResultsManager.hasResult(eString::format("gp_D%d", _contestIndex + 1));
    // The value must match exactly. _previousContestDone keeps what was computed above, so the
    // contest before still has to be won.
    if (theGame.getPersistentFloat(UNLOCK_FLOAT) == UNLOCK_VALUE)
        _contestOpen = _dressageDone = true;
}

// Works from the flags that the last updateAvailability left and does not compute them again.
bool eContestChoice::isDisciplineOpen(int discipline) const {
    const bool open = _contestOpen && _previousContestDone;
    return discipline == DRESSAGE ? open : open && _dressageDone;
}

void eContestChoice::updateDisciplines() {
    for (int d = 0; d < 3; ++d)
        if (_entries[d])
            _entries[d]->setBlend(isDisciplineOpen(d) ? 1.0f : 0.5f);
    updateInfobox();
}

void eContestChoice::updateInfobox() {
    updateAvailability();
    eWString text;
    if (!isMultiplayerMode()) {
        // A closed group is explained before an unfinished predecessor. Index 5 in a closed group
        // picks message 2, the same split as in groupOf. An open contest passes on an empty text,
        // which takes the place of the earlier reason.
        if (!_contestOpen)
            text = _messages[_contestIndex == 0 ? 0 : _contestIndex <= 3 ? 1 : _contestIndex <= 6 ? 2 : 3];
        else if (!_previousContestDone)
            text = _messages[4];
    }
    showInfo(text);
}

void eContestChoice::updateMedals() {
    // The medal materials are loaded only outside multiplayer mode, so there is nothing to set
    // here.
    if (isMultiplayerMode())
        return;
    const int n = _contestIndex + 1;
    const char* const families[3] = {"j%d", "d%d", "c%d"};
    for (int d = 0; d < 3; ++d) {
        // For index 2 the levels are j3, d3 and c3. A place outside 0 to 2 is mapped to the last
        // bitmap, which also keeps the array index in range.
        int place = theResultsManager.getPlace(eString::format(families[d], n));
        if (place < 0 || place > 2)
            place = 3;
        if (_medals[d])
            _medals[d]->setMaterial(_medalBitmaps[place].get());
    }
}

void eContestChoice::choose(int discipline) {
    // The flags are computed afresh, so the decision rests on the results as they are at the
    // moment of the press.
    updateAvailability();
    // A closed contest or discipline keeps the infobox's reason.
    if (!_contestOpen || _chosen)
        return;
    if ((discipline != DRESSAGE && !_dressageDone) || !_previousContestDone)
        return;
    // Set before anything is played or sent, so a second press is ignored until begin or restart
    // clears it.
    _chosen = true;
    _discipline = discipline;
    // In single player or a duel the owner hears of the choice only when the "contestChosen"
    // effect brings its action. Otherwise the owner is told at once and the whole screen fades;
    // the "closed" action then sends "contestChosen" because _chosen is set.
    if (!theMetaGame.isMultiplayer() || theMetaGame.isMultiplayerDuel()) {
        playEffect(eString("contestChosen"), 0, true);
    } else {
        if (owner())
            sendMsg(owner(), "contestChosenMultiplayer");
        playEffect(eString("show"), 1, true);
    }
    showInfo(eWString());
    if (isMultiplayerMode())
        _closing = true;
}

void eContestChoice::browse(int step) {
    if (_closing)
        return;
    // Must come before the index changes, because the effect to fade out is named after the
    // contest still on screen.
    playEffect(eString::format("show%d", _contestIndex), 1, true);
    _contestIndex += step;
    if (theGlobalSettings.isDemo())
        _contestIndex = 0;
    // The steps are -1 and 1, so one correction is enough: left from the first contest leads to
    // the last, and right from the last to the first.
    if (_contestIndex < 0)
        _contestIndex = CONTESTS - 1;
    else if (_contestIndex >= CONTESTS)
        _contestIndex = 0;
    updateDisciplines();
    // The cross-fade to the next map passes over black.
    if (_background)
        _background->setBlend(1.0f);
}

void eContestChoice::processAction(const eString& action) {
    eUIRoot::processAction(action);
    std::cout << "  eContestChoice::processAction " << action.c_str() << std::endl;
    // A level's restart runs before the state sets the script's properties, so only an action
    // shows that the script gave no infobox.
    if (!_infobox && !_infoboxWarned) {
        _infoboxWarned = true;
        warningf("eContestChoice: no infobox is set; closed contests are not explained");
    }
    if (action == "showCurrentBG") {
        // Uses the index browse has already moved. The title and medals are changed at this point
        // because the fade-out has just made them invisible, so the swap is not seen.
        playEffect(eString::format("show%d", _contestIndex), 0, true);
        if (_contestName)
            _contestName->setText(getContestName());
        updateMedals();
    } else if (action == "choseJumping") {
        choose(JUMPING);
    } else if (action == "choseDressage") {
        choose(DRESSAGE);
    } else if (action == "choseCrossCountry") {
        choose(CROSS_COUNTRY);
    } else if (action == "left") {
        browse(-1);
    } else if (action == "right") {
        browse(1);
    } else if (action == "contestChosen") {
        if (owner())
            sendMsg(owner(), "contestChosen");
    } else if (action == "closed") {
        // Reached after a back press as well as after a multiplayer choice; _chosen tells the two
        // apart in the message sent.
        showInfo(eWString());
        _closing = true;
        if (owner())
            sendMsg(owner(), _chosen ? "contestChosen" : "closed");
    } else if (action == "back") {
        // Blocks browsing while the screen fades. The owner gets "backPressed" now and "closed"
        // once the fade has brought its action.
        _closing = true;
        playEffect(eString("show"), 1, true);
        showInfo(eWString());
        if (_background)
            _background->setBlend(0.0f);
        if (owner())
            sendMsg(owner(), "backPressed");
    }
}

void eContestChoice::restart() {
    // The root goes first because its restart changes the nodes' blends, which the lines below
    // then correct. _contestIndex is kept, so the screen returns to the contest last shown.
    eUIRoot::restart();
    _chosen = false;
    if (_background)
        _background->setBlend(0.0f);
    if (_contestName) {
        _contestName->setBlend(1.0f);
        _contestName->setText(getContestName());
    }
    _closing = false;
    // Restarting the nodes showed every map; only the current contest's stays.
    showOnlyCurrentMap();
    updateDisciplines();
    updateMedals();
}

eWString eContestChoice::getContestName() {
    return _contestNames[_contestIndex];
}

eString eContestChoice::getContestLevelName() {
    // Index 2 with DRESSAGE gives "D3". The name has no "gp_" in front, unlike the dressage level
    // asked for in updateAvailability.
    const char* letter = _discipline == JUMPING ? "J" : _discipline == DRESSAGE ? "D" : "C";
    return eString::format("%s%d", letter, _contestIndex + 1);
}

eWString eContestChoice::getContestTypeName() {
    return _disciplineNames[_discipline];
}

int eContestChoice::meta(eObject* object, eMsg* msg) {
    // Only the "enum" message adds this class's properties, methods and events; every message,
    // including that one, still goes on to eUIRoot::meta.
    if (msg->name() == "enum") {
        using C = eContestChoice;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("mode", propertyOffset(&C::_mode), "");
        v->enumFloatProp("mapAspect", propertyOffset(&C::_mapAspect), 2.0f);
        v->enumFloatProp("mapStartPosX", propertyOffset(&C::_mapStartPosX), -1.0f);
        v->enumFloatProp("mapStartPosY", propertyOffset(&C::_mapStartPosY), -1.0f);
        v->enumFloatProp("mapStartRot", propertyOffset(&C::_mapStartRot), -0.7853982f);
        v->enumFloatProp("mapChangingTime", propertyOffset(&C::_mapChangingTime), 30.0f);
        v->enumFloatProp("enlightenmentTime", propertyOffset(&C::_enlightenmentTime), 30.0f);
        v->enumFloatProp("shadowShift", propertyOffset(&C::_shadowShift), 0.2f);
        v->enumFloatProp("shadowAlpha", propertyOffset(&C::_shadowAlpha), 0.5f);
        v->enumGadgetProp("infobox", propertyOffset(&C::_infobox), &eUIInfobox::typeInfo);
        enumNativeMethod<C>(v, "getContestName", &C::getContestName, ST_WSTR, {});
        enumNativeMethod<C>(v, "getContestLevelName", &C::getContestLevelName, ST_STR, {});
        enumNativeMethod<C>(v, "getContestType", &C::getContestType, ST_INT, {});
        enumNativeMethod<C>(v, "getContestTypeName", &C::getContestTypeName, ST_WSTR, {});
        for (const char* event :
             {"back", "contestChosen", "contestChosenMultiplayer", "closed", "backPressed"})
            v->enumEvent(event, nullptr);
    }
    return eUIRoot::meta(object, msg);
}
