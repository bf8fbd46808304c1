/*
 * Builds box zones and touch sensors from their elements and fills their action tables, in two
 * passes. The makers read each action with its target as a name only and queue the tables in
 * thePending, since the named node may come later in the description. resolveZoneTargets then
 * looks the names up and empties the queue, so it has to run after the whole scene is read. The
 * subject string made for each element is handed down and extended, so an error deep inside still
 * names the zone or sensor.
 */
#include "tools/archiver/zone_element.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/action_table.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/scene/nodes/touch_sensor.h"
#include "engine/scene/nodes/zone.h"
#include "tools/archiver/element_values.h"

#include <stdexcept>
#include <vector>

namespace {

// The action tables of zones and touch sensors, whose actions may name nodes, until the scene they
// name is complete; the owner keeps the table alive.
struct PendingTable {
    eRef<eNode> owner;
    eActionTable* table;
    std::string subject;
};
// Shared by both makers and resolveZoneTargets. Entries pile up over all the elements read until a
// resolve pass succeeds.
std::vector<PendingTable> thePending;

// A zone without a name is reported as "zone ''" and is not refused for it.
std::string zoneText(const eXmlNode* element) {
    return std::string("zone '") + element->getAttribute("name", eString("")).c_str() + "'";
}

eRef<eCameraZonePacket> readHint(const eXmlNode* element, const std::string& file,
                                 const std::string& subject) {
    eRef<eCameraZonePacket> packet(new eCameraZonePacket);
    float mode = 0.0f;
    readNumbers(element, "mode", 1, &mode, file, subject);
    // The range is tested first, so the cast to int only sees small values. The last test refuses
    // fractions: 1.5 becomes 1, which is not equal to 1.5. Written as a negated condition, it
    // refuses NaN too.
    if (!(mode >= 0.0f && mode <= 3.0f && mode == float(int(mode))))
        throw std::runtime_error(file + ": " + subject + ": mode must be 0, 1, 2 or 3");
    packet->pointMode = int(mode);
    readNumbers(element, "height", 1, &packet->optimalHeight, file, subject);
    readNumbers(element, "distance", 1, &packet->optimalDistance, file, subject);
    const bool hasPoint = readPoint(element, "point", packet->point, file);
    // A point given with mode 0 is accepted and stored; only the other modes insist on one.
    if (packet->pointMode != 0 && !hasPoint)
        throw std::runtime_error(file + ": " + subject + ": a point mode without a point");
    return packet;
}

// Reads one action for either kind of owner. The attributes are checked first, then the children,
// of which a single hint is allowed; without one the action's parameter stays null.
eAction readAction(const eXmlNode* element, const std::string& file, const std::string& zone) {
    const std::string subject = zone + ": " + elementSubject(element);
    eString target, message;
    if (!element->getAttribute("target", target) || target.isEmpty())
        throw std::runtime_error(file + ": " + subject + ": no target");
    if (!element->getAttribute("message", message) || message.isEmpty())
        throw std::runtime_error(file + ": " + subject + ": no message");
    float delay = 0.0f, once = 0.0f;
    readNumbers(element, "delay", 1, &delay, file, subject);
    readNumbers(element, "once", 1, &once, file, subject);
    // Negated so that NaN, which fails every comparison, is refused along with negative delays.
    if (!(delay >= 0.0f))
        throw std::runtime_error(file + ": " + subject + ": a negative delay");
    eRef<eRefCounter> parameter;
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        // A parameter that is already set means this is a second hint, which is refused like an
        // unknown element.
        if (child->name != "hint" || parameter)
            throw std::runtime_error(file + ": " + subject + ": element '" + child->name.c_str() +
                                     "' is not its one parameter (hint)");
        parameter = readHint(child, file, subject + ": " + elementSubject(child)).get();
    }
    // The action starts with a null target and gets only the name here; resolveZoneTargets
    // recognises unfinished actions by that null. Any value of "once" other than 0 counts as true.
    eAction action(nullptr, message, parameter, delay, once != 0.0f);
    action.setTargetName(target);
    return action;
}

} // namespace

eRef<eNode> makeZoneElement(const eXmlNode* element, const std::string& file) {
    if (element->name != "zone")
        return eRef<eNode>();
    const std::string subject = zoneText(element);
    eRef<eBoxZone> zone(new eBoxZone);
    ePoint3 minimum, maximum;
    if (!readPoint(element, "min", minimum, file) || !readPoint(element, "max", maximum, file))
        throw std::runtime_error(file + ": " + subject + ": min and max must both be given");
    // Equal corners are refused as well: z from 0 to 0 would give a flat box. NaN fails the
    // comparison and is refused too.
    if (!(minimum.x < maximum.x && minimum.y < maximum.y && minimum.z < maximum.z))
        throw std::runtime_error(file + ": " + subject + ": min is not below max on every axis");
    zone->box = eBox3(minimum, maximum);
    eString actorClass;
    // Without the attribute the sensor keeps the class it was made with; an empty one is an error
    // and does not mean the default.
    if (element->getAttribute("actorClass", actorClass)) {
        if (actorClass.isEmpty())
            throw std::runtime_error(file + ": " + subject + ": an empty actorClass");
        zone->sensor()->setActorClass(actorClass);
    }
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        if (child->name == "enter")
            zone->enterActions().add(readAction(child, file, subject));
        else if (child->name == "leave")
            zone->leaveActions().add(readAction(child, file, subject));
        else
            throw std::runtime_error(file + ": " + subject + ": element '" + child->name.c_str() +
                                     "' is not an action (enter or leave)");
    }
    // Queued only once all the children have been read, so an element that throws leaves no entry
    // behind. The tables are part of the zone, hence the reference to it in each entry.
    thePending.push_back({zone.get(), &zone->enterActions(), subject});
    thePending.push_back({zone.get(), &zone->leaveActions(), subject});
    return eRef<eNode>(zone.get());
}

eRef<eNode> makeTouchSensorElement(const eXmlNode* element, const std::string& file) {
    if (element->name != "touchsensor")
        return eRef<eNode>();
    const std::string subject =
        std::string("touch sensor '") + element->getAttribute("name", eString("")).c_str() + "'";
    eRef<eTouchSensor> sensor(new eTouchSensor);
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        // The position of the element's name in MESSAGES is also the number of the action table,
        // so the two orders must stay the same. -1 means no message matched.
        int table = -1;
        for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i)
            if (child->name == eTouchSensor::MESSAGES[std::size_t(i)])
                table = i;
        if (table < 0)
            throw std::runtime_error(file + ": " + subject + ": element '" + child->name.c_str() +
                                     "' is not an action (touch, untouch, merek_stepped_onto or "
                                     "merek_stepped_out)");
        sensor->actions(table).add(readAction(child, file, subject));
    }
    // Every table is queued, even an empty one, which the resolve pass simply walks over.
    for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i)
        thePending.push_back({sensor.get(), &sensor->actions(i), subject});
    return eRef<eNode>(sensor.get());
}

// Looks each name up in the finished scene and stores the node in the action. A name that finds
// nothing ends the run through the exception, so a misspelt target shows up here and not when the
// zone is entered.
void resolveZoneTargets(eScene* scene, const std::string& file) {
    for (PendingTable& pending : thePending) {
        eActionTable* table = pending.table;
        for (int i = 0; i < table->count(); ++i) {
            // Must be a reference: setTarget has to change the action in the table, not a copy.
            eAction& action = table->action(i);
            // Leaves alone the actions whose target is of another kind, and those that already
            // have a node.
            if (action.targetKind() != eAction::TARGET_OBJECT || action.target())
                continue;
            eNode* node = findNode(scene, action.targetName());
            if (!node)
                throw std::runtime_error(file + ": " + pending.subject + ": no node '" +
                                         action.targetName().c_str() + "' to send '" +
                                         action.message().c_str() + "' to");
            action.setTarget(node);
        }
    }
    // Drops the references to the owners and keeps these tables out of the next scene's pass.
    thePending.clear();
}
