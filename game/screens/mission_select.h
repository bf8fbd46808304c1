// eUIMissionSelect lists the missions of one type ("missionType": 1 dressage, 2 jumping, 3 and 4
// cross-country) from theMissionManager in the five rows of its asset: name, result and lock.
// Picking an unlocked row stores its mission number, tells the owner "missionSelected" and
// closes; "back" closes without a choice. A row number outside 0..4 prints a warning and picks
// nothing. Every action is forwarded to the base. Main thread only.
#pragma once

#include "game/rules/mission_manager.h"
#include "ui/ui_root.h"

#include <vector>

class eUIMissionSelect : public eUIRoot {
    E_CLASS(eUIMissionSelect)

    static constexpr int ROWS = 5;

    eUIMissionSelect();
    ~eUIMissionSelect() override;

    void restart() override;
    void processAction(const eString& action) override;

    void show(bool visible);
    int getSelection() { return _selection; }

    const std::vector<eMissionRecord>& listed() const noexcept { return _listed; }

    static int meta(eObject* object, eMsg* msg);

    int _missionType = 1;

private:
    void fillList();
    // The listed unlocked mission of the row named in the action after prefix; null otherwise
    // (after the warning for a row outside 0..4).
    const eMissionRecord* rowMission(const eString& action, bool& inRange);
    void playAsset(const eString& effect, bool forward);

    float _timer = 0.0f;
    bool _pending = false;
    std::vector<eMissionRecord> _listed;
    int _selection = 0;
};
