/*
 * Turns touch messages into runs of stored action tables. A message name is looked up in MESSAGES,
 * and its index there picks the table to trigger, so the order of the names and of the tables,
 * which is also the archive order, must stay in step. Cloning, loading and restarting handle the
 * group part first and then the tables.
 */
#include "engine/scene/nodes/touch_sensor.h"

#include "lang/archive.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

E_TABLE_CLASS_RECORD(eTouchSensor, eGroup, eCreate<eTouchSensor>, eTouchSensor::meta);

eTouchSensor::eTouchSensor(const eTouchSensor& source, eCloner& cloner) : eGroup(source, cloner) {
    for (int i = 0; i < TABLE_COUNT; ++i)
        _tables[std::size_t(i)].copyFrom(source._tables[std::size_t(i)], cloner);
}

void eTouchSensor::serialize(Archive& archive) {
    eGroup::serialize(archive);
    std::int32_t count = TABLE_COUNT;
    // Each table is at least its count.
    archive.serializeCount(count, 4);
    if (count > TABLE_COUNT)
        eErrorf("%s: touch sensor '%s' with %i action tables; at most %i.", archive.name(), getName().c_str(),
                count, TABLE_COUNT);
    for (int i = 0; i < count; ++i)
        _tables[std::size_t(i)].serializeList(archive);
    // A sensor loaded over existing contents must not keep old actions in tables the archive
    // lacks.
    for (int i = count; i < TABLE_COUNT; ++i)
        _tables[std::size_t(i)].clear();
}

void eTouchSensor::restoreInitialState(eAnimate* animation) {
    eGroup::restoreInitialState(animation);
    for (eActionTable& table : _tables)
        table.rearm();
}

// A matched message is answered with 1 and does not reach the group; a null object or an unknown
// name goes on to the group's handler.
int eTouchSensor::meta(eObject* object, eMsg* msg) {
    if (object)
        for (int i = 0; i < TABLE_COUNT; ++i)
            if (msg->name() == MESSAGES[std::size_t(i)]) {
                auto* sensor = static_cast<eTouchSensor*>(object);
                sensor->_tables[std::size_t(i)].triggerAll(sensor, msg->sender());
                return 1;
            }
    return eGroup::meta(object, msg);
}
