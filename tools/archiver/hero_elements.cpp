/*
 * Makes the edges and sound emitters of a description and gives collidable geometry its collision
 * boxes. makeHeroNode chooses between makeEdge and makeEmitter by the element's name, and an
 * emitter also takes its sound tracks from its child elements. addCollisionBoxes is a separate
 * pass over a tree of nodes and works from the placements as they stand at that moment, so it
 * belongs after the nodes are in place.
 */
#include "tools/archiver/hero_elements.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/world/al_box.h"
#include "lang/math/matrix4.h"
#include "sound/snd_emiter.h"
#include "tools/archiver/element_values.h"

#include <cmath>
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
        // A comma must follow the first two numbers directly, while the third is closed by a space
        // or the end of the text. "1,2,3,4" is therefore refused at its last comma.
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
    // A text that is empty or only spaces gives an empty list, which makeEdge refuses.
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
    // Segments do not share points, so a bend is given twice: "0,0,0 1,0,0 1,0,0 1,1,0" makes two
    // segments that meet at 1,0,0.
    eRef<eGeoEdge> edge(new eGeoEdge);
    edge->edgePoints = new eGeoArray<ePoint4>(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        (*edge->edgePoints)[int(i)] = ePoint4(points[i].x, points[i].y, points[i].z, 1.0f);
    // The edge detector walks the hero's colliders: the edge is one.
    edge->setNoCollideFlags(0);
    // The box and the bound are worked out from the points, so this has to come after they are
    // filled in.
    edge->computeLocalBox();
    edge->computeBound();
    return eRef<eNode>(edge.get());
}

// The "soundtrack" children of an emitter: each the sound keys of one animation track of the
// pivot above ("track", its index), repeating outside "range" as "mode" says.
void readSoundTracks(eSndEmiter* emitter, const eXmlNode* element, const std::string& file) {
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT || child->name != "soundtrack")
            continue;
        const std::string subject = elementSubject(element) + ": soundtrack";
        auto fail = [&](const std::string& what) {
            throw std::runtime_error(file + ": " + subject + ": " + what);
        };
        float index = 0.0f;
        readNumbers(child, "track", 1, &index, file, subject);
        // The index is read as a float, so fractions must be ruled out before the casts below. Its
        // upper limit also bounds how far the track list can be made to grow.
        if (!(index >= 0.0f && index <= 63.0f && index == std::floor(index)))
            fail("track must be a whole number from 0 to 63");
        float range[2] = {0.0f, 0.0f};
        // The range has no default and must be given. A start equal to the end is accepted.
        if (!readNumbers(child, "range", 2, range, file, subject) || !(range[1] >= range[0]))
            fail("range must be start,end with the end not before the start");
        const eString mode = child->getAttribute("mode", eString("loop"));
        std::int32_t oort = OORT_LOOP;
        if (mode == "none")
            oort = OORT_NONE;
        else if (mode == "pingpong")
            oort = OORT_PINGPONG;
        else if (mode != "loop")
            fail(std::string("mode '") + mode.c_str() + "' is not none, loop or pingpong");
        eRef<eSoundCtrl> track(new eSoundCtrl);
        // One mode serves both sides of the range, before its start and after its end.
        track->beforeMode = track->afterMode = oort;
        track->start = range[0];
        track->end = range[1];
        for (const eXmlNode* key = child->firstChild; key; key = key->next) {
            if (key->type != eXmlNode::ELEMENT)
                continue;
            if (key->name != "key")
                fail(std::string("element '") + key->name.c_str() + "' is not a key");
            // A fresh key for each element, so a volume left out keeps the key type's own default
            // and not the volume of the key before.
            eSoundKey made;
            if (!readNumbers(key, "time", 1, &made.time, file, subject + " key"))
                fail("a key has no time");
            if (!key->getAttribute("sample", made.sampleName) || made.sampleName.isEmpty())
                fail("a key has no sample");
            readNumbers(key, "volume", 1, &made.volume, file, subject + " key");
            track->keys.push(made);
        }
        if (track->keys.count() == 0)
            fail("no key");
        eArray<eRef<eSoundCtrl>>& tracks = emitter->tracks();
        // Gaps are filled with null references so that a track's place in the list equals its
        // index. Track 2 on its own gives a list of three whose first two are null, and code that
        // walks the list must expect that.
        while (tracks.count() <= int(index))
            tracks.push(eRef<eSoundCtrl>());
        // When two elements name the same track, the later one replaces the earlier.
        tracks[int(index)] = track;
    }
}

eRef<eNode> makeEmitter(const eXmlNode* element, const std::string& file) {
    const eString kind = element->getAttribute("kind", eString("omni"));
    eRef<eSndEmiter> emitter;
    if (kind == "omni") {
        float range[2] = {100.0f, 1000.0f};
        readNumbers(element, "range", 2, range, file);
        // An inner range of 0 is allowed, but the outer one must be truly larger. The negated form
        // refuses a value that is not a number as well.
        if (!(range[0] >= 0.0f && range[1] > range[0]))
            throw std::runtime_error(file + ": " + elementSubject(element) +
                                     ": the range's outer value must be above its inner one");
        auto* omni = new eSndEmiterOmni;
        omni->setRanges(range[0], range[1]);
        emitter = omni;
    } else if (kind == "box") {
        auto* box = new eSndEmiterBox;
        // The reference takes hold of the box before the checks below, since they may throw and
        // the box would otherwise have no owner.
        emitter = box;
        float inner[3] = {1.0f, 1.0f, 1.0f};
        float outer[3] = {2.0f, 2.0f, 2.0f};
        readNumbers(element, "inner", 3, inner, file);
        readNumbers(element, "outer", 3, outer, file);
        // Each axis is tested on its own: an inner 1,1,1 with an outer 2,2,1 is refused because of
        // z.
        for (int i = 0; i < 3; ++i)
            if (!(inner[i] >= 0.0f && outer[i] > inner[i]))
                throw std::runtime_error(file + ": " + elementSubject(element) +
                                         ": every outer half-extent must be above the inner one");
        box->inner = ePoint3(inner[0], inner[1], inner[2]);
        box->outer = ePoint3(outer[0], outer[1], outer[2]);
    } else if (kind == "ambient") {
        emitter = new eSndEmiterAmb;
    } else {
        throw std::runtime_error(file + ": " + elementSubject(element) + ": unknown emitter kind '" +
                                 kind.c_str() + "' (omni, box or ambient)");
    }
    // Placement and sound tracks are common to the three kinds, so they are read once the kind is
    // settled. An ambient emitter has no range to read.
    emitter->setSRP(readPlacement(element, file));
    readSoundTracks(emitter.get(), element, file);
    return eRef<eNode>(emitter.get());
}

// Walks the tree and carries the world placement down with it. A node that is not a transform
// passes its parent's placement on unchanged.
void addBoxes(eNode* node, const eSRP& parentWorld) {
    eSRP world = parentWorld;
    // The node's own placement stands on the left and its parent's on the right. Turning the order
    // round would apply the parent's rotation in the wrong space.
    if (node->isKindOf(&eTransform::typeInfo))
        world = static_cast<eTransform*>(node)->getLocalSRP() * parentWorld;
    if (node->isKindOf(&eGeometry::typeInfo) && node->isCollidable()) {
        const eBox3& local = static_cast<eGeometry*>(node)->getLocalBox();
        // A geometry with an empty box has no extent to collide with and gets no collision box.
        if (!local.isEmpty()) {
            const eMatrix4 matrix = world.toMatrix4();
            eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f));
            // All eight corners are needed because a rotation can make any of them the outermost.
            // A box from -1 to 1 turned 45 degrees about z reaches about 1.414 in x and y.
            for (int i = 0; i < 8; ++i)
                box.extend(matrix.transformPoint(local.corner(i)));
            const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                     box.maximum.x, box.maximum.y, box.maximum.z};
            eALBox::setUp(node, bounds, eALBox::STATIC_GEOMETRY);
        }
    }
    // Tested separately from the geometry above, so children are visited whether or not the group
    // itself is collidable.
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            addBoxes(group->child(i), world);
    }
}

} // namespace

void addCollisionBoxes(eGroup* root) {
    // The walk starts at identity, and if the root is a transform its own placement still counts.
    // The boxes are in world space, so moving a node after this call does not move its bounds.
    addBoxes(root, eSRP::identity());
}

eRef<eNode> makeHeroNode(const eXmlNode* element, const std::string& file) {
    if (element->name == "edge")
        return makeEdge(element, file);
    if (element->name == "emitter")
        return makeEmitter(element, file);
    return eRef<eNode>();
}
