/*
 * Builds the placeholder actor of a grass scatter. The SETTINGS table drives it: for each row the
 * attribute is read or its standard value taken, then spelled checks it and turns it into text.
 * The pieces are joined behind the script's path into the actor's definition name, which is how
 * the settings travel with the actor.
 */
#include "tools/archiver/grass_element.h"

#include "script/runtime/actor/actor.h"
#include "tools/archiver/element_values.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// The limit is spelled out again in the message for counts in spelled, so the two must change
// together.
constexpr int MAX_COPIES = 200000;

// One row ties an XML attribute to a script field. The kind chooses the range check, and the
// standard is used when the attribute is absent.
struct Setting {
    const char* attribute;
    const char* field;
    enum Kind { SIZE, COUNT, CHOICE, SWITCH } kind;
    float standard;
};

// Every value is written: a placeholder's script is only read, never run, so its fields hold
// nothing the placeholder does not give.
constexpr Setting SETTINGS[] = {
    {"width", "_gizmoWidth", Setting::SIZE, 100.0f},
    {"length", "_gizmoLength", Setting::SIZE, 100.0f},
    {"height", "_gizmoHeight", Setting::SIZE, 100.0f},
    {"grasses", "_numGrasses", Setting::COUNT, 5.0f},
    {"flowers", "_numFlowers", Setting::COUNT, 5.0f},
    {"grass", "_grassIndex", Setting::CHOICE, 1.0f},
    {"usez", "_useZ", Setting::SWITCH, 0.0f},
    {"mixcolors", "_mixRandomizedColorVariation", Setting::SWITCH, 0.0f},
};

// The value as the script's editable part spells it: a whole number, or digits '.' digits.
std::string spelled(const Setting& setting, float value, const std::string& file,
                    const std::string& subject) {
    const bool whole = value == std::floor(value);
    const char* rule = nullptr;
    switch (setting.kind) {
    case Setting::SIZE:
        // The upper bound keeps a whole size within the range of int for the cast below. The
        // negated form also refuses a value that is not a number.
        if (!(value > 0.0f && value < 1e7f))
            rule = "must be above 0";
        break;
    case Setting::COUNT:
        if (!whole || value < 0.0f || value > float(MAX_COPIES))
            rule = "must be a whole number from 0 to 200000";
        break;
    case Setting::CHOICE:
        if (!whole || value < 1.0f || value > 1000.0f)
            rule = "must be a whole number from 1";
        break;
    case Setting::SWITCH:
        if (value != 0.0f && value != 1.0f)
            rule = "must be 0 or 1";
        break;
    }
    if (rule)
        throw std::runtime_error(file + ": " + subject + ": " + setting.attribute + " " + rule);
    char text[32];
    // 100 is written as "100" and 2.5 as "2.5000".
    if (whole)
        std::snprintf(text, sizeof text, "%d", int(value));
    else
        std::snprintf(text, sizeof text, "%.4f", double(value));
    return text;
}

} // namespace

eRef<eNode> makeGrassScatterElement(const eXmlNode* element, const std::string& file) {
    if (element->name != "grassscatter")
        return eRef<eNode>();
    const std::string subject =
        std::string("grass scatter '") + element->getAttribute("name", eString("")).c_str() + "'";
    std::string editables;
    for (const Setting& setting : SETTINGS) {
        float value = setting.standard;
        // An absent attribute leaves the standard value in place, and that value passes through
        // the same checks.
        readNumbers(element, setting.attribute, 1, &value, file, subject);
        // The first pair opens with "?" and later ones with "&", giving
        // "?_gizmoWidth=100&_gizmoLength=100" and so on.
        editables += (editables.empty() ? "?" : "&") + std::string(setting.field) + "=" +
                     spelled(setting, value, file, subject);
    }
    eRef<Actor> actor(new Actor);
    actor->setDefName(eString(("scripts\\GrassScatter" + editables).c_str()));
    const eSRP srp = readPlacement(element, file);
    // The current and the initial placement are set alike, so the actor starts where the element
    // puts it.
    actor->setSRP(srp);
    actor->setInitialSRP(srp);
    return eRef<eNode>(actor.get());
}
