/*
 * Keeps, copies, stores and prints the colours of lights and the direction and target of
 * directional ones. Each level calls its base first and then handles its own fields, so a stored
 * light is the node's data, the colours, the direction and the target, in that order.
 */
#include "engine/scene/light.h"

#include "engine/scene/transform.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"

// The class is abstract, so its record has no way to create an instance.
E_TABLE_CLASS_RECORD(eLight, eNode, eCreateNothing, eNode::meta);
E_TABLE_CLASS_RECORD(eDirectionalLight, eLight, eCreate<eDirectionalLight>, eNode::meta);

namespace {

// The component order is part of the stored form; changing it would misread existing data.
void serializeColor(Archive& archive, ePoint4& color) {
    archive.serialize(color.x);
    archive.serialize(color.y);
    archive.serialize(color.z);
    archive.serialize(color.w);
}

void dumpColor(std::ostream& os, const char* label, const ePoint4& c) {
    os << label << "(" << c.x << ", " << c.y << ", " << c.z << ", " << c.w << ")"
       << "\n";
}

} // namespace

eLight::eLight() {
    setFlags(DRAW_PASS_3, true);
}

eLight::eLight(const eString& name, eGroup* parent) : eNode(name, parent) {
    setFlags(DRAW_PASS_3, true);
}

eLight::eLight(const eLight& source, eCloner& cloner)
    : eNode(source, cloner), diffuse(source.diffuse), ambient(source.ambient), specular(source.specular) {}

// There is no plain eLight to create; a concrete light overrides this with its own copy.
eObject* eLight::clone(eCloner&) {
    return nullptr;
}

void eLight::serialize(Archive& archive) {
    eNode::serialize(archive);
    serializeColor(archive, diffuse);
    serializeColor(archive, ambient);
    serializeColor(archive, specular);
}

void eLight::dump(std::ostream& os, int indent) {
    eNode::dump(os, indent);
    dumpColor(os, "ambient:  ", ambient);
    dumpColor(os, "diffuse:  ", diffuse);
    dumpColor(os, "specular: ", specular);
}

// The cast relies on the clone of a transform being a transform again. Without a source target the
// copy has none either.
eDirectionalLight::eDirectionalLight(const eDirectionalLight& source, eCloner& cloner)
    : eLight(source, cloner), direction(source.direction) {
    if (source._target)
        _target = static_cast<eTransform*>(cloner.clone(source._target.get()));
}

// The light holds a counted reference, so the target lives at least as long as it is set here;
// null removes it.
void eDirectionalLight::setTarget(eTransform* target) {
    _target = target;
}

void eDirectionalLight::serialize(Archive& archive) {
    eLight::serialize(archive);
    archive.serializePoint3(direction);
    archive.serializeRef(_target);
}

void eDirectionalLight::dump(std::ostream& os, int indent) {
    eLight::dump(os, indent);
    os << eString(' ', indent);
    if (_target)
        os << "target name: " << _target->getName()
           << ", target address: " << static_cast<const void*>(_target.get());
    else
        os << "target = null";
    os << "\n";
}
