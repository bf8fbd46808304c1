#include "tools/archiver/hero_elements.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/world/al_box.h"
#include "lang/math/matrix4.h"
#include "sound/snd_emiter.h"
#include "tools/archiver/element_values.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Points as "x,y,z" groups separated by spaces.
std::vector<ePoint3> readPointList(const eString& text, const std::string& file, const std::string& subject) {
    std::vector<ePoint3> points;
    const char* p = text.c_str();
    auto bad = [&]() {
        throw std::runtime_error(file + ": " + subject + ": bad points '" + text.c_str() + "'");
    };
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        float xyz[3];
        for (int i = 0; i < 3; ++i) {
            char* end = nullptr;
            xyz[i] = std::strtof(p, &end);
            if (end == p)
                bad();
            p = end;
            if (i < 2) {
                if (*p != ',')
                    bad();
                ++p;
            }
        }
        if (*p && *p != ' ')
            bad();
        points.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    return points;
}

eRef<eNode> makeEdge(const eXmlNode* element, const std::string& file) {
    const std::string subject = elementSubject(element);
    eString text;
    if (!element->getAttribute("points", text))
        throw std::runtime_error(file + ": " + subject + " has no points");
    std::vector<ePoint3> points = readPointList(text, file, subject);
    // A segment needs both its ends: an odd point would be left out when the edge is used.
    if (points.empty() || points.size() % 2 != 0)
        throw std::runtime_error(file + ": " + subject + ": points must come in pairs, one pair a segment (" +
                                 std::to_string(points.size()) + " given)");
    eRef<eGeoEdge> edge(new eGeoEdge);
    edge->edgePoints = new eGeoArray<ePoint4>(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        (*edge->edgePoints)[int(i)] = ePoint4(points[i].x, points[i].y, points[i].z, 1.0f);
    // The edge detector walks the hero's colliders: the edge is one.
    edge->setNoCollideFlags(0);
    edge->computeLocalBox();
    edge->computeBound();
    return eRef<eNode>(edge.get());
}

eRef<eNode> makeEmitter(const eXmlNode* element, const std::string& file) {
    float range[2] = {100.0f, 1000.0f};
    readNumbers(element, "range", 2, range, file);
    if (!(range[0] >= 0.0f && range[1] > range[0]))
        throw std::runtime_error(file + ": " + elementSubject(element) +
                                 ": the range's outer value must be above its inner one");
    eRef<eSndEmiterOmni> emitter(new eSndEmiterOmni);
    emitter->setRanges(range[0], range[1]);
    emitter->setSRP(readPlacement(element, file));
    return eRef<eNode>(emitter.get());
}

void addBoxes(eNode* node, const eSRP& parentWorld) {
    eSRP world = parentWorld;
    if (node->isKindOf(&eTransform::typeInfo))
        world = static_cast<eTransform*>(node)->getLocalSRP() * parentWorld;
    if (node->isKindOf(&eGeometry::typeInfo) && node->isCollidable()) {
        const eBox3& local = static_cast<eGeometry*>(node)->getLocalBox();
        if (!local.isEmpty()) {
            const eMatrix4 matrix = world.toMatrix4();
            eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f));
            for (int i = 0; i < 8; ++i)
                box.extend(matrix.transformPoint(local.corner(i)));
            const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                     box.maximum.x, box.maximum.y, box.maximum.z};
            eALBox::setUp(node, bounds, eALBox::STATIC_GEOMETRY);
        }
    }
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            addBoxes(group->child(i), world);
    }
}

} // namespace

void addCollisionBoxes(eGroup* root) {
    addBoxes(root, eSRP::identity());
}

eRef<eNode> makeHeroNode(const eXmlNode* element, const std::string& file) {
    if (element->name == "edge")
        return makeEdge(element, file);
    if (element->name == "emitter")
        return makeEmitter(element, file);
    return eRef<eNode>();
}
