/*
 * Turns the animation elements of a scene description into controllers, tracks, splines, morphing
 * faces and limb solvers. readAnimationElements works on one transform in stages: tracks, plain
 * keys, keys of tracks, then euler, path and ik, because the later stages build on what the
 * earlier ones left. Limbs, and faces with blocks, depend on nodes or tracks elsewhere in the
 * scene, so they wait in two file-wide lists until resolveAnimationLinks is called with the whole
 * scene. Malformed input ends in a std::runtime_error that names the file and the element.
 */
#include "tools/archiver/anim_elements.h"

#include "engine/anim/block_index_ctrl.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/spline3d.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/track.h"
#include "engine/anim/xyz_ctrl.h"
#include "engine/material/material.h"
#include "engine/scene/core/ik_limb.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/morpher_mod.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/scene/nodes/track_slots.h"
#include "tools/archiver/content_elements.h"
#include "tools/archiver/element_values.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

std::string subjectOf(eTransform* transform, const char* element) {
    return std::string("element '") + element + "' of '" + transform->getName().c_str() + "'";
}

std::int32_t readMode(const eXmlNode* element, const char* attribute, int highest, const std::string& file,
                      const std::string& subject) {
    // readNumbers delivers floats, so the mode is read as one and then checked: 1.5 fails because
    // int(1.5) is 1, and -1 fails the range. An absent attribute leaves mode 0, and highest itself
    // is allowed.
    float mode = 0.0f;
    readNumbers(element, attribute, 1, &mode, file, subject);
    if (mode != float(int(mode)) || mode < 0.0f || mode > float(highest))
        throw std::runtime_error(file + ": " + subject + ": " + attribute +
                                 " must be a whole number from 0 to " + std::to_string(highest));
    return std::int32_t(mode);
}

// Calls take(key, time) for each "key" element below the element, refusing other elements, keys
// without a time, times that do not rise, and an element without keys.
template <class Take>
void forEachKey(const eXmlNode* element, const std::string& file, const std::string& subject, Take&& take) {
    // Tells "no key yet" apart from a last time of 0, so the first key may have a time of 0 or
    // below. If it is still true after the loop, the element had no keys.
    bool first = true;
    float lastTime = 0.0f;
    for (const eXmlNode* key = element->firstChild; key; key = key->next) {
        if (key->type != eXmlNode::ELEMENT)
            continue;
        if (key->name != "key")
            throw std::runtime_error(file + ": " + subject + ": element '" + key->name.c_str() +
                                     "' is not a key");
        float time = 0.0f;
        if (!readNumbers(key, "time", 1, &time, file, subject + " key"))
            throw std::runtime_error(file + ": " + subject + ": a key has no time");
        // Written as a negated comparison so that a time that is not a number is refused along
        // with equal and falling ones: 0, 10, 10 fails at the third key.
        if (!first && !(time > lastTime))
            throw std::runtime_error(file + ": " + subject + ": key times must rise (" +
                                     std::to_string(time) + " follows " + std::to_string(lastTime) + ")");
        first = false;
        lastTime = time;
        // A key is handed over before the following ones are checked. An error further on
        // therefore leaves the caller with part of the keys, which is why readKeys and readCurves
        // collect into objects of their own and attach nothing until the walk is done.
        take(key, time);
    }
    if (first)
        throw std::runtime_error(file + ": " + subject + ": no key");
}

// Builds one leaf controller each for scale, rotation and position, starting from the transform's
// rest value, and fills them from the keys. A key may carry any of the three, so the controllers
// can end up with different numbers of keys, and a part that no key mentions keeps its rest value.
// The combined result becomes the transform's own controller, or one track's entry when the
// element names a track.
void readKeys(eTransform* transform, const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(transform, "keys");
    const std::int32_t before = readMode(element, "before", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    const std::int32_t after = readMode(element, "after", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    const eSRP rest = transform->getLocalSRP();
    eRef<eFloatLeafCtrl> scale(new eFloatLeafCtrl(rest.scale));
    eRef<eRotationLeafCtrl> rotation(new eRotationLeafCtrl(rest.rotation));
    eRef<ePoint3LeafCtrl> position(new ePoint3LeafCtrl(rest.position));
    // Starting from the rest rotation puts the first key on the same side as the rest pose too.
    eQuat previous = rest.rotation;
    forEachKey(element, file, subject, [&](const eXmlNode* key, float time) {
        ePoint3 point;
        // The tangents stay zero here, whereas linearCurve works them out from the neighbouring
        // keys.
        if (readPoint(key, "position", point, file))
            position->addKey(ePoint3Key{time, point, {0, 0, 0}, {0, 0, 0}});
        float degrees = 0.0f;
        if (readNumbers(key, "rotate", 1, &degrees, file, subject + " key")) {
            // Without an "axis" the turn is about z, so rotate="90" alone is a quarter turn about
            // that axis. normalizeChecked both scales the axis to unit length and reports one that
            // has no direction.
            ePoint3 axis(0.0f, 0.0f, 1.0f);
            readPoint(key, "axis", axis, file);
            if (!axis.normalizeChecked())
                throw std::runtime_error(file + ": " + subject + ": a key's axis has no length");
            eQuat q = eQuat::fromAxisAngle(axis, degrees * 3.14159265f / 180.0f);
            // Neighbouring keys on the same side, so that the curve takes the shorter way.
            if (q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0.0f)
                q = eQuat(-q.x, -q.y, -q.z, -q.w);
            // q and -q are the same rotation, so the flip changes only the way taken between keys.
            // A turn of 270 degrees has w = cos 135 = -0.71; after an identity key the product is
            // negative, q is negated, and the curve turns 90 degrees the other way. A turn of more
            // than 180 degrees therefore needs keys in between. The comparison is with the
            // previous key as stored, after its own flip.
            previous = q;
            const ePackedQuat packed = ePackedQuat::pack(q);
            rotation->addKey(eRotationKey{time, packed, packed, packed});
        }
        float size = 1.0f;
        if (readNumbers(key, "scale", 1, &size, file, subject + " key"))
            scale->addKey(eFloatKey{time, size, 0.0f, 0.0f});
    });
    scale->setOutOfRange(before, after);
    rotation->setOutOfRange(before, after);
    position->setOutOfRange(before, after);
    eRef<eSRPCombineCtrl> keyed(new eSRPCombineCtrl(scale, rotation, position));
    eString trackName;
    if (!element->getAttribute("track", trackName)) {
        // Plain keys take the place of the controller the transform had.
        transform->setSRPCtrl(keyed);
        return;
    }
    // The track's index in the nearest pivot (the transform itself or above) that has tracks.
    for (eNode* node = transform; node; node = node->getParent()) {
        if (!node->isKindOf(&ePivot::typeInfo))
            continue;
        eAnimate* animation = static_cast<ePivot*>(node)->animation();
        // A pivot without tracks is passed over and the search goes on above it.
        if (animation->trackCount() == 0)
            continue;
        for (int k = 0; k < animation->trackCount(); ++k)
            if (animation->track(k)->name() == trackName) {
                // Takes the track count of this moment, which is why the pivot's tracks must all
                // have been added before keys that name one are read.
                installNodeTrack(transform, k, animation->trackCount(), keyed, nullptr);
                return;
            }
        // The nearest pivot with tracks decides: a name it lacks is an error, even when a pivot
        // further up has a track of that name.
        break;
    }
    throw std::runtime_error(file + ": " + subject + ": no track '" + trackName.c_str() +
                             "' in the pivot above");
}

constexpr float DEGREES = 3.14159265f / 180.0f;

// One curve's keys: (time, value) with times rising.
using CurvePoints = std::vector<std::pair<float, float>>;

// The keys below the element, each attribute of `names` into its own curve (scaled by `unit`).
std::vector<CurvePoints> readCurves(const eXmlNode* element, const std::vector<const char*>& names,
                                    float unit, const std::string& file, const std::string& subject) {
    // One curve for each name, in the order of names. A key may leave attributes out, so the
    // curves can differ in length, and one that no key mentions stays empty; linearCurve then
    // makes a controller without keys, built with the value 0.
    std::vector<CurvePoints> curves(names.size());
    forEachKey(element, file, subject, [&](const eXmlNode* key, float time) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            float value = 0.0f;
            if (readNumbers(key, names[i], 1, &value, file, subject + " key"))
                curves[i].emplace_back(time, value * unit);
        }
    });
    return curves;
}

// Straight between keys: each key's tangents are the rises of the segments beside it.
eFloatLeafCtrl* linearCurve(const CurvePoints& points, std::int32_t before, std::int32_t after) {
    // The tangents are plain differences of value, not divided by time. For the values 0, 5, 5 at
    // times 0, 10, 20 the first key gets 0 in and 5 out, the second 5 in and 0 out, the third 0
    // and 0. The outer sides of the first and last key have no segment and get 0. The new
    // controller is returned as a plain pointer for the caller to hand to the controller that will
    // use it.
    auto* curve = new eFloatLeafCtrl(0.0f);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float in = i > 0 ? points[i].second - points[i - 1].second : 0.0f;
        const float out = i + 1 < points.size() ? points[i + 1].second - points[i].second : 0.0f;
        curve->addKey(eFloatKey{points[i].first, points[i].second, in, out});
    }
    curve->setOutOfRange(before, after);
    return curve;
}

// The transform's value split into scale, rotation and position: its own combined controller's
// parts, or its rest values.
struct SRPParts {
    eRef<eCtrl<float>> scale;
    eRef<eCtrl<eQuat>> rotation;
    eRef<eCtrl<ePoint3>> position;
};

// Lets euler and path replace a single part and keep the other two. Without a controller the parts
// are new leaf controllers at the rest values; with a combined one they are its present parts.
// Another kind of controller, such as the one left by keys that name a track, has no such single
// parts to take over and is refused.
SRPParts partsOf(eTransform* transform, const std::string& file, const std::string& subject) {
    const eSRP rest = transform->getLocalSRP();
    eCtrl<eSRP>* current = transform->getSRPCtrl();
    if (!current)
        return {new eFloatLeafCtrl(rest.scale), new eRotationLeafCtrl(rest.rotation),
                new ePoint3LeafCtrl(rest.position)};
    if (!current->isKindOf(&eSRPCombineCtrl::typeInfo))
        throw std::runtime_error(file + ": " + subject + ": the transform's keys belong to tracks");
    auto* combined = static_cast<eSRPCombineCtrl*>(current);
    return {combined->scale(), combined->rotation(), combined->position()};
}

void readEuler(eTransform* transform, const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(transform, "euler");
    float order = float(EULER_XYZ_STATIC);
    readNumbers(element, "order", 1, &order, file, subject);
    if (order != float(int(order)) || order < 0.0f || order > 511.0f)
        throw std::runtime_error(file + ": " + subject + ": order must be a whole number from 0 to 511");
    const std::int32_t before = readMode(element, "before", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    const std::int32_t after = readMode(element, "after", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    // The angles are written in degrees and stored in radians. The three curves share the
    // element's key times but may each skip some of them.
    const std::vector<CurvePoints> axes = readCurves(element, {"x", "y", "z"}, DEGREES, file, subject);
    SRPParts parts = partsOf(transform, file, subject);
    eRef<eXYZEulerRotation> rotation(
        new eXYZEulerRotation(linearCurve(axes[0], before, after), linearCurve(axes[1], before, after),
                              linearCurve(axes[2], before, after), std::int32_t(order)));
    // Only the rotation is new. Scale and position are those partsOf found, so a path read before
    // this element goes on moving the transform.
    transform->setSRPCtrl(new eSRPCombineCtrl(parts.scale, rotation, parts.position));
}

void readPath(eTransform* transform, const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(transform, "path");
    eString name;
    if (!element->getAttribute("spline", name))
        throw std::runtime_error(file + ": " + subject + ": no spline named");
    eNode* root = transform;
    // Climbs to the topmost node reachable by parents and searches from there. This finds only
    // nodes already attached to the tree, so the transform must have its parent by now and the
    // spline must stand earlier in the description.
    while (root->getParent())
        root = root->getParent();
    eNode* found = findNodeByNameAndType(root, name, &eBezierSplineNode::typeInfo);
    if (!found)
        throw std::runtime_error(file + ": " + subject + ": no spline node '" + name.c_str() +
                                 "' before it in the scene");
    const std::int32_t before = readMode(element, "before", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    const std::int32_t after = readMode(element, "after", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    const std::vector<CurvePoints> percent = readCurves(element, {"percent"}, 1.0f, file, subject);
    SRPParts parts = partsOf(transform, file, subject);
    eRef<ePathConstrainCtrl> position(new ePathConstrainCtrl(static_cast<eBezierSplineNode*>(found),
                                                             linearCurve(percent[0], before, after)));
    // Only the position follows the spline; scale and rotation stay as the keys or an earlier
    // euler element left them.
    transform->setSRPCtrl(new eSRPCombineCtrl(parts.scale, parts.rotation, position));
}

// What names nodes that may come later in the description, wired by resolveAnimationLinks.
struct PendingLimb {
    // A plain pointer, so the transform must stay alive until resolveAnimationLinks has run.
    eTransform* holder;
    std::string upper, lower, end, goal, pole;
    ePoint3 normal;
    std::string subject;
};
struct PendingFace {
    eTriMesh* mesh;
    std::string track;
    // Held by a counted reference, since the controller belongs to nothing else until resolveFace
    // attaches it.
    eRef<eBlockIndexCtrl> blocks;
};
std::vector<PendingLimb> thePendingLimbs;
std::vector<PendingFace> thePendingFaces;

void readLimb(eTransform* transform, const eXmlNode* element, const std::string& file) {
    PendingLimb limb{transform, {}, {}, {}, {}, {}, ePoint3(0.0f, 0.0f, 1.0f), subjectOf(transform, "ik")};
    const std::pair<const char*, std::string*> names[] = {{"upper", &limb.upper},
                                                          {"lower", &limb.lower},
                                                          {"end", &limb.end},
                                                          {"goal", &limb.goal},
                                                          {"pole", &limb.pole}};
    for (auto [attribute, value] : names) {
        eString text;
        if (element->getAttribute(attribute, text))
            *value = text.c_str();
    }
    // "end" and "pole" may stay empty: resolveLimb takes an empty name as a limb without that
    // node. The remaining three are required, because the solver's chain starts from them.
    if (limb.upper.empty() || limb.lower.empty() || limb.goal.empty())
        throw std::runtime_error(file + ": " + limb.subject + ": upper, lower and goal must be named");
    readPoint(element, "normal", limb.normal, file);
    thePendingLimbs.push_back(limb);
}

void readTrack(eTransform* transform, const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(transform, "track");
    // Tracks are kept in the eAnimate of a pivot, and this check is what makes the cast at the end
    // of the method valid.
    if (!transform->isKindOf(&ePivot::typeInfo))
        throw std::runtime_error(file + ": " + subject + ": only a pivot has tracks");
    eString name;
    if (!element->getAttribute("name", name) || name.isEmpty())
        throw std::runtime_error(file + ": " + subject + ": no name");
    float range[2] = {0.0f, 0.0f};
    readNumbers(element, "start", 1, &range[0], file, subject);
    readNumbers(element, "end", 1, &range[1], file, subject);
    const std::int32_t loop = readMode(element, "loop", LOOP_QUARTZ, file, subject);
    static_cast<ePivot*>(transform)->animation()->addTrack(new eTrack(name, range[0], range[1], loop));
}

} // namespace

// Tells elements that animate the transform they stand in from those that make nodes: "spline" and
// "face" are left out because makeAnimationNode builds nodes from them. makeActorElement also uses
// it, to pass over an actor's animation elements instead of refusing them as bad references.
bool isAnimationElement(const eXmlNode* element) {
    if (element->type != eXmlNode::ELEMENT)
        return false;
    for (const char* name : {"keys", "track", "euler", "path", "ik"})
        if (element->name == name)
            return true;
    return false;
}

void readAnimationElements(eTransform* transform, const eXmlNode* element, const std::string& file) {
    // Tracks come first, because the pivot in which readKeys looks up a track name can be this
    // very transform.
    for (const eXmlNode* child = element->firstChild; child; child = child->next)
        if (isAnimationElement(child) && child->name == "track")
            readTrack(transform, child, file);
    // A track's keys go into the controller that the plain keys left, whatever the element order.
    for (bool ofATrack : {false, true})
        for (const eXmlNode* child = element->firstChild; child; child = child->next)
            if (isAnimationElement(child) && child->name == "keys" &&
                child->hasAttribute("track") == ofATrack)
                readKeys(transform, child, file);
    // Euler angles and paths replace parts of what the keys left.
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        // Unlike the stages above, this pass keeps the order of the description: of two euler
        // elements the later one supplies the rotation. An euler and a path element can be
        // combined in either order, since one replaces the rotation and the other the position.
        if (child->type != eXmlNode::ELEMENT)
            continue;
        if (child->name == "euler")
            readEuler(transform, child, file);
        else if (child->name == "path")
            readPath(transform, child, file);
        else if (child->name == "ik")
            readLimb(transform, child, file);
    }
}

namespace {

eRef<eNode> makeSpline(const eXmlNode* element, const std::string& file) {
    eString text;
    if (!element->getAttribute("knots", text))
        throw std::runtime_error(file + ": element 'spline': no knots");
    std::vector<ePoint3> knots;
    // Knots are separated by white space, so a knot must not contain any: "1, 2,3" splits into
    // "1," and "2,3", and the first is refused.
    std::istringstream words(text.c_str());
    std::string word;
    while (words >> word) {
        ePoint3 p;
        char comma1 = 0, comma2 = 0;
        std::istringstream parts(word);
        // The test for the end of the word refuses leftovers such as "1,2,3x" or "1,2,3,4", which
        // would otherwise pass as 1,2,3.
        if (!(parts >> p.x >> comma1 >> p.y >> comma2 >> p.z) || comma1 != ',' || comma2 != ',' ||
            !parts.eof())
            throw std::runtime_error(file + ": element 'spline': knot '" + word + "' is not x,y,z");
        knots.push_back(p);
    }
    if (knots.size() < 2)
        throw std::runtime_error(file + ": element 'spline': fewer than two knots");
    eRef<eSpline3D> spline(new eSpline3D);
    for (std::size_t i = 0; i < knots.size(); ++i) {
        const ePoint3& before = knots[i > 0 ? i - 1 : i];
        const ePoint3& after = knots[i + 1 < knots.size() ? i + 1 : i];
        // An inner knot's handles run parallel to the line between its neighbours, at a sixth of
        // its length; an end knot uses a third of its single segment. With knots at x = 0, 3, 9
        // the middle handles lie at 1.5 and 4.5, the first knot's at -1 and 1, and the last one's
        // at 7 and 11. For evenly spaced knots on a line both rules give a third of a segment.
        const ePoint3 handle = (after - before) * (i > 0 && i + 1 < knots.size() ? 1.0f / 6.0f : 1.0f / 3.0f);
        spline->addKnot(knots[i], knots[i] - handle, knots[i] + handle,
                        eString(("knot" + std::to_string(i)).c_str()));
    }
    // The length is computed once the knots are all in, and the node's bound below once it has its
    // spline.
    spline->computeLength();
    eRef<eBezierSplineNode> node(new eBezierSplineNode);
    node->splines().pushRef(spline);
    node->computeBound();
    return eRef<eNode>(node.get());
}

// A fresh copy of one of the set's arrays, each element moved by `move`.
template <class Move>
e3fXArray* copyOf(const e3fXArray* source, int count, Move&& move) {
    // Reads count elements of source, so count must not exceed its length.
    auto* copy = new e3fXArray(count);
    for (int i = 0; i < count; ++i)
        (*copy)[i] = move((*source)[i]);
    return copy;
}

// Builds a flat parallelogram that can close like an eyelid or a mouth: a morpher with two
// targets, the shape as built and the shape squeezed along edge2. The "blocks" attribute says when
// each target applies, on the time of a track that is looked up later by resolveFace.
eRef<eNode> makeFace(const eXmlNode* element, const std::string& file) {
    const std::string subject = "element 'face'";
    const eParallelogram sides = readParallelogram(element, file);
    const ePoint3 &corner = sides.corner, &edge1 = sides.edge1, &edge2 = sides.edge2;
    // The part of the extent along edge2 that is left in the squeezed target: 0.1 keeps a tenth.
    float shut = 0.1f;
    readNumbers(element, "shut", 1, &shut, file, subject);
    const float across = edge2.dot(edge2);
    // across is the squared length of edge2 and the divisor in squeeze. The negated comparison
    // also refuses a value that is not a number.
    if (!(across > 0.0f))
        throw std::runtime_error(file + ": " + subject + ": edge2 has no length");
    eRef<egeo::Plane> face(new egeo::Plane(corner, edge1, edge2, false));
    face->setMaterial(readSurfaceMaterial(element, file));
    eGeoSet* set = face->getGeoSet();
    const int n = set->numVertices;
    auto keep = [](const ePoint4& p) { return p; };
    auto squeeze = [&](const ePoint4& p) {
        const ePoint3 q(p.x, p.y, p.z);
        // t is the position along edge2, 0 at the corner and 1 at the far edge, and the step below
        // turns it into shut * t. With shut = 0.1 a vertex at t = 1 moves to 0.1, one at 0.5 to
        // 0.05, and one at 0 stays.
        const float t = (q - corner).dot(edge2) / across;
        const ePoint3 moved = q - edge2 * ((1.0f - shut) * t);
        return ePoint4(moved.x, moved.y, moved.z, p.w);
    };
    eRef<eMorpherMod> morpher(new eMorpherMod);
    // The order of the two targets fixes the numbers used in "blocks": 0 is the shape as built, 1
    // the squeezed one. Both keep the same normals, since squeezing moves vertices within the
    // plane.
    morpher->targets().pushRef(
        new eMorpherTarget(copyOf(set->normals[0], n, keep), copyOf(set->points[0], n, keep)));
    morpher->targets().pushRef(
        new eMorpherTarget(copyOf(set->normals[0], n, keep), copyOf(set->points[0], n, squeeze)));
    face->setModifier(morpher);
    eString blocks;
    // Without "blocks" the morpher gets no index controller, and a "track" attribute is not read.
    if (element->getAttribute("blocks", blocks)) {
        PendingFace pending{face, element->getAttribute("track", eString()).c_str(), new eBlockIndexCtrl};
        std::istringstream words(blocks.c_str());
        std::string word;
        while (words >> word) {
            eBlockRange range{0, 0.0f, 0.0f, 0.0f, 0};
            char colon1 = 0, colon2 = 0;
            std::istringstream parts(word);
            // "1:10:20" selects target 1 from 10 to 20. "2:0:5" is refused because there are just
            // two targets, and text after the third number is refused as well.
            if (!(parts >> range.targetID >> colon1 >> range.intervalStart >> colon2 >> range.intervalEnd) ||
                colon1 != ':' || colon2 != ':' || !parts.eof() || range.targetID < 0 || range.targetID > 1)
                throw std::runtime_error(file + ": " + subject + ": block '" + word +
                                         "' is not target:start:end with target 0 or 1");
            pending.blocks->addBlock(range);
        }
        thePendingFaces.push_back(pending);
    }
    return eRef<eNode>(face.get());
}

eTransform* transformNamed(eScene* scene, const std::string& name, const std::string& file,
                           const std::string& subject) {
    // The search asks for a transform by type, which the cast below relies on.
    eNode* node = findNodeByNameAndType(scene, eString(name.c_str()), &eTransform::typeInfo);
    if (!node)
        throw std::runtime_error(file + ": " + subject + ": no transform '" + name + "'");
    return static_cast<eTransform*>(node);
}

// Sets up the solver for one limb: finds the bones, measures them in their rest pose, derives the
// solver's axes, and puts a slave controller on each bone. The checks all come before the first
// controller is replaced, so a refused limb leaves its nodes as they were.
void resolveLimb(eScene* scene, const PendingLimb& limb, const std::string& file) {
    eTransform* bones[3] = {transformNamed(scene, limb.upper, file, limb.subject),
                            transformNamed(scene, limb.lower, file, limb.subject),
                            limb.end.empty() ? nullptr : transformNamed(scene, limb.end, file, limb.subject)};
    // Direct parenthood is required because the lengths below are read from a child's local
    // position, which is measured from its parent.
    if (bones[1]->getParent() != bones[0] || (bones[2] && bones[2]->getParent() != bones[1]))
        throw std::runtime_error(file + ": " + limb.subject +
                                 ": each bone must be a child of the one before");
    eTransform* goal = transformNamed(scene, limb.goal, file, limb.subject);
    eTransform* pole = limb.pole.empty() ? nullptr : transformNamed(scene, limb.pole, file, limb.subject);
    eIKLimbChain chain;
    // A bone is as long as the next joint is far from its own: a lower joint at (3, 0, 4) in the
    // upper bone's space gives 5. Without an end node the lower length stays 0 and is not checked.
    chain.upperLength = bones[1]->getLocalSRP().position.length();
    chain.lowerLength = bones[2] ? bones[2]->getLocalSRP().position.length() : 0.0f;
    if (!(chain.upperLength > 0.0f) || (bones[2] && !(chain.lowerLength > 0.0f)))
        throw std::runtime_error(file + ": " + limb.subject + ": a bone of no length");
    // The reach: from the upper joint along the upper bone as described, in its parent's space.
    const eSRP& upperRest = bones[0]->getLocalSRP();
    chain.axisX = upperRest.rotation.rotate(bones[1]->getLocalSRP().position).normalized();
    // Takes away the part of the normal that lies along the upper bone, which leaves it at right
    // angles to axisX: (1, 0, 1) with axisX (1, 0, 0) becomes (0, 0, 1).
    ePoint3 normal = limb.normal - chain.axisX * limb.normal.dot(chain.axisX);
    // The remainder is measured against the length of the normal as given, so its scale does not
    // matter. A zero normal fails too, because 0 is not greater than 0.
    if (!(normal.length() > 1e-4f * limb.normal.length()) || !normal.normalizeChecked())
        throw std::runtime_error(file + ": " + limb.subject + ": the normal lies along the upper bone");
    chain.axisZ = normal;
    chain.completeFrame();
    // The proxy is given the holder's present visibility controller before it takes that
    // controller's place on the next line.
    eIKLimbChainProxy* proxy = new eIKLimbChainProxy(chain, limb.holder->getVisCtrl(), bones[2]);
    limb.holder->setVisCtrl(proxy);
    eIKLimbSlaveCtrl* slaves[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        if (!bones[i])
            continue;
        slaves[i] = new eIKLimbSlaveCtrl;
        // The bone's present controller and rest pose must be read before setSRPCtrl puts the
        // slave in its place; afterwards the bone would return the slave itself.
        slaves[i]->setUp(proxy, i, bones[i], goal, pole, bones[i]->getSRPCtrl());
        slaves[i]->setPose(bones[i]->getLocalSRP());
        bones[i]->setSRPCtrl(slaves[i]);
    }
    // A second loop, since the slaves are told of one another and all of them must exist first.
    // For a limb without an end node the third is null.
    for (eIKLimbSlaveCtrl* slave : slaves)
        if (slave)
            slave->setSlaves(slaves[0], slaves[1], slaves[2]);
}

void resolveFace(const PendingFace& face, const std::string& file) {
    const std::string subject = std::string("element 'face ") + face.mesh->getName().c_str() + "'";
    // Climbs from the mesh's parent and, unlike readKeys, goes on past a pivot that has tracks but
    // not the one named, so a face can use a track of any pivot above it.
    for (eNode* node = face.mesh->getParent(); node; node = node->getParent()) {
        if (!node->isKindOf(&ePivot::typeInfo))
            continue;
        auto* pivot = static_cast<ePivot*>(node);
        eAnimate* animation = pivot->animation();
        for (int k = 0; k < animation->trackCount(); ++k) {
            if (animation->track(k)->name() != eString(face.track.c_str()))
                continue;
            eRef<eMultiBlockIndexCtrl> index(new eMultiBlockIndexCtrl);
            // The list holds one entry for each track of the pivot, in track order, with null
            // where the face has no blocks. Of three tracks with k = 1 the entries are null, the
            // blocks, null.
            for (int i = 0; i < animation->trackCount(); ++i)
                index->perTrack().pushRef(i == k ? face.blocks.get() : nullptr);
            index->setPivot(pivot);
            // The cast holds because makeFace gave the mesh an eMorpherMod before queuing it.
            static_cast<eMorpherMod*>(face.mesh->getModifier())->setIndexCtrl(index);
            return;
        }
    }
    throw std::runtime_error(file + ": " + subject + ": no track '" + face.track + "' in a pivot above");
}

} // namespace

eRef<eNode> makeAnimationNode(const eXmlNode* element, const std::string& file) {
    if (element->name == "spline")
        return makeSpline(element, file);
    if (element->name == "face")
        return makeFace(element, file);
    // An empty reference tells the caller that the element is neither of these two kinds.
    return eRef<eNode>();
}

void resolveAnimationLinks(eScene* scene, const std::string& file) {
    std::vector<PendingLimb> limbs;
    std::vector<PendingFace> faces;
    // The lists are emptied before the work starts, so that an error in one description leaves
    // nothing behind for the next scene.
    limbs.swap(thePendingLimbs);
    faces.swap(thePendingFaces);
    for (const PendingLimb& limb : limbs)
        resolveLimb(scene, limb, file);
    for (const PendingFace& face : faces)
        resolveFace(face, file);
    // As a level load does, so that the description's order of goals does not matter.
    sortIKLimbs(scene);
}
