#include "particle/grass_scatter.h"

#include "engine/scene/nodes/tri_mesh.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(eGrassScatter, Gadget, eCreate<eGrassScatter>, eGrassScatter::meta);

Actor* eGrassScatter::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    warningf("eGrassScatter: scattering over the terrain is not available; nothing is placed.");
    return owner;
}

void eGrassScatter::setArea(const ePoint4& origin, const ePoint4& u, const ePoint4& v) {
    _areaOrigin = origin;
    _areaU = u;
    _areaV = v;
}

void eGrassScatter::setDegradation(float start, float range) noexcept {
    _degradationStart = start;
    _degradationRange = range;
}

int eGrassScatter::addInstance(const eString& name, float radius, float nodeSize, bool isGrass) {
    Instance added;
    added.name = name;
    added.radius = radius;
    added.nodeSize = nodeSize;
    added.isGrass = isGrass;
    _instances.push_back(added);
    return int(_instances.size()) - 1;
}

eMultiTransform* eGrassScatter::createInstanceNode(int index, eTriMesh* mesh, int room, eGroup* parent) {
    Instance& model = _instances.at(std::size_t(index));
    eRef<eMultiTransform> node(new eMultiTransform());
    node->setFade(_degradationStart, _degradationRange);
    node->attachChild(mesh);
    node->setInstanceCount(room);
    node->setTag(index);
    node->setSwayFactor(model.nodeSize);
    node->setName(eString("mx: ") + model.name);
    node->setTexGen(_areaOrigin, _areaU, _areaV);
    if (parent)
        parent->attachChild(node.get());
    model.node = node;
    model.placedCount = 0;
    return node.get();
}

void eGrassScatter::placeCopy(int index, const eMatrix4& transform) {
    Instance& model = _instances.at(std::size_t(index));
    if (!model.node)
        errorf("eGrassScatter: '%s' has no node to place copies in.", model.name.c_str());
    model.node->setInstance(model.placedCount, transform);
    ++model.placedCount;
}

void eGrassScatter::finishNodes() {
    for (Instance& model : _instances) {
        if (!model.node)
            continue;
        model.node->setInstanceCount(model.placedCount);
        model.node->prepare();
    }
}

int eGrassScatter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("width", propertyOffset(&eGrassScatter::width), 10000.0f);
        e->enumFloatProp("length", propertyOffset(&eGrassScatter::length), 10000.0f);
        e->enumFloatProp("height", propertyOffset(&eGrassScatter::height), 1000.0f);
        e->enumIntProp("numFlowers", propertyOffset(&eGrassScatter::numFlowers), 500);
        e->enumIntProp("numGrasses", propertyOffset(&eGrassScatter::numGrasses), 5000);
        e->enumBoolProp("useOnlyScatter", propertyOffset(&eGrassScatter::useOnlyScatter), false);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
