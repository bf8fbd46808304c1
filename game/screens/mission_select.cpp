/*
 * Fills a five-row mission list for one mission type and turns row actions into a choice. Showing
 * the screen rebuilds the list, which then stays the basis for matching a row number to a mission
 * until the next showing. Row actions carry their number in the text, and hovering, leaving and
 * pressing all go through the same lookup. A press on an unlocked mission stores its number,
 * informs the owner and plays the screen's effects backwards.
 */
#include "game/screens/mission_select.h"

#include "engine/window/pads.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <iostream>

E_TABLE_CLASS_RECORD(eUIMissionSelect, eUIRoot, eCreate<eUIMissionSelect>, eUIMissionSelect::meta);

namespace {

constexpr float HOLD_TIME = 4.0f;

eString numbered(const char* prefix, int i) {
    return eString::format("%s%d", prefix, i);
}

} // namespace

eUIMissionSelect::eUIMissionSelect() = default;
eUIMissionSelect::~eUIMissionSelect() = default;

void eUIMissionSelect::restart() {
    eUIRoot::restart();
    _timer = 0.0f;
    _pending = false;
}

void eUIMissionSelect::playAsset(const eString& effect, bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(effect, forward, false);
}

void eUIMissionSelect::show(bool visible) {
    playAsset(eString("show"), visible);
    // Types outside 1 to 4 skip the switch and the refill, so the index below stays within the
    // table and the previous list remains.
    if (visible && _missionType >= 1 && _missionType <= 4) {
        const char* const switches[4] = {"switch_to_dressage", "switch_to_jumping", "switch_to_cross",
                                         "switch_to_cross"};
        playAsset(eString(switches[_missionType - 1]), true);
        fillList();
    }
    playAsset(eString("show_missions"), visible);
    if (!visible)
        playAsset(eString("show_scroll"), false);
}

void eUIMissionSelect::fillList() {
    // All rows are blanked first, because a shorter list would otherwise leave the previous type's
    // names and results in the rows it does not reach.
    for (int i = 0; i < ROWS; ++i) {
        static_cast<eUITextArea*>(getNode(numbered("name", i)))->setTag(eString());
        static_cast<eUITextArea*>(getNode(numbered("result", i)))->setText(eWString());
    }
    _listed.clear();
    for (int k = 0; k < eMissionManager::MISSIONS; ++k) {
        const eMissionRecord record = theMissionManager.getMission(k);
        if (record.setup == _missionType)
            _listed.push_back(record);
    }
    for (int i = 0; i < int(_listed.size()) && i < ROWS; ++i) {
        const eMissionRecord& mission = _listed[std::size_t(i)];
        // The row gets a text tag built from the mission's number, not its position: mission 12 in
        // row 0 sets "mission12" on "name0".
        static_cast<eUITextArea*>(getNode(numbered("name", i)))->setTag(numbered("mission", mission.id));
        if (mission.reserved != 0)
            static_cast<eUITextArea*>(getNode(numbered("result", i)))
                ->setText(eWString::format("%i", mission.reserved));
        // Played forward for an unlocked mission and backward for a locked one, so a reused row
        // follows its new mission.
        playAsset(numbered("unlock", i), mission.unlocked != 0);
    }
    for (int i = int(_listed.size()); i < ROWS; ++i)
        getNode(numbered("mission", i))->setCurrentBlend(0.0f);
}

// Reads the first run of digits in the action as the row. "selected3" gives row 3; an action
// without digits leaves -1 and counts as out of range. A valid row beyond the end of a short list
// returns null with inRange still true. The pointer leads into _listed, so it is good only until
// the next fillList.
const eMissionRecord* eUIMissionSelect::rowMission(const eString& action, bool& inRange) {
    int row = -1;
    const char* p = action.c_str();
    while (*p && (*p < '0' || *p > '9'))
        ++p;
    if (*p) {
        row = 0;
        // Stopping once the number reaches 1000 keeps a long digit string from overflowing the
        // int; such a row is out of range anyway.
        for (; *p >= '0' && *p <= '9' && row < 1000; ++p)
            row = row * 10 + (*p - '0');
    }
    inRange = row >= 0 && row < ROWS;
    if (!inRange) {
        std::cout << "WARNING: index out of range" << std::endl;
        return nullptr;
    }
    if (row >= int(_listed.size()))
        return nullptr;
    return &_listed[std::size_t(row)];
}

void eUIMissionSelect::processAction(const eString& action) {
    bool inRange = false;
    if (action.startsWith("selected")) {
        const eMissionRecord* mission = rowMission(action, inRange);
        if (mission && mission->unlocked)
            playAsset(eString(action), true);
    } else if (action.startsWith("deselected")) {
        rowMission(action, inRange);
        // Skipping two characters turns "deselected3" into "selected3", the effect that selecting
        // played forward, which now runs backward.
        if (inRange)
            playAsset(eString(action.c_str() + 2), false);
    } else if (action.startsWith("depressed")) {
        const eMissionRecord* mission = rowMission(action, inRange);
        if (mission && mission->unlocked) {
            // Stored before the message goes out, so that getSelection already returns the new
            // mission when the owner reacts.
            _selection = mission->id;
            if (owner())
                sendMsg(owner(), "missionSelected");
            show(false);
            resetPadPointerRequests();
            theUIDrawer.addHoldTime(HOLD_TIME);
        }
    } else if (action == "back") {
        show(false);
    }
    eUIRoot::processAction(action);
}

int eUIMissionSelect::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using C = eUIMissionSelect;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumIntProp("missionType", propertyOffset(&C::_missionType), 1);
        enumNativeMethod<C>(v, "show", &C::show, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "getSelection", &C::getSelection, ST_INT, {});
        v->enumEvent("missionSelected", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
