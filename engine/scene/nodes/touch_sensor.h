// eTouchSensor: a group that runs stored actions when told it was touched. Each of its four
// messages ("touch", "untouch", "merek_stepped_onto", "merek_stepped_out") runs its own action
// table with the sensor as sender and the message's sender as invoker; other messages are the
// group's. A restart re-arms all four tables. Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "engine/scene/nodes/action_table.h"

#include <array>

class eTouchSensor : public eGroup {
    E_CLASS(eTouchSensor)

    static constexpr int TABLE_COUNT = 4;
    // The messages, in the order of the tables.
    static constexpr std::array<const char*, TABLE_COUNT> MESSAGES = {
        "touch", "untouch", "merek_stepped_onto", "merek_stepped_out"};

    eTouchSensor() = default;
    eTouchSensor(const eTouchSensor& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override { return new eTouchSensor(*this, cloner); }
    // An archive may hold fewer tables (the rest are emptied), never more than four.
    void serialize(Archive& archive) override;
    void restoreInitialState(eAnimate* animation) override;

    // The table of message index i (the order of MESSAGES).
    eActionTable& actions(int i) { return _tables[std::size_t(i)]; }

    static int meta(eObject* object, eMsg* msg);

private:
    std::array<eActionTable, TABLE_COUNT> _tables;
};
