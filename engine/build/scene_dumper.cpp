/*
 * Writes a node tree as indented text, one main line per node with its unusual properties.
 * dumpSceneText sets the options from the debug switches and calls dump, which frames the tree
 * with a header, flag counts and a table of types when the root is a scene. writeTree recurses
 * over the nodes, writing the node line, then the extra lines, then the children. The methods
 * share the indentation and a line-start mark, so a direct write to the stream must follow a
 * text() or beginLine() call on the same line.
 */
#include "engine/build/scene_dumper.h"

#include "engine/anim/animate.h"
#include "engine/app/scene_dump_link.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/morpher_mod.h"
#include "engine/scene/nodes/multi_transform.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/touch_sensor.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/zone.h"
#include "engine/world/al_box.h"
#include "lang/type_info.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

const char SEPARATOR[] =
    "// ----------------------------------------------------------------------------- // ";

constexpr std::uint32_t PASS1 = 0x10000000;
constexpr std::uint32_t PASS2 = 0x20000000;
constexpr std::uint32_t PASS3 = 0x40000000;
constexpr std::uint32_t PASS_BITS = PASS1 | PASS2 | PASS3;
constexpr std::uint32_t DRAW_ALWAYS = 0x800000;
constexpr std::uint32_t UPDATE = 0x400;
constexpr std::uint32_t MANUAL_DPM = 0x80000000;
// FOG_ON and SRP_INHERITANCE are the same bit. Its meaning depends on the node's type, so it may
// be tested only after isKindOf has told an environment from a pivot.
constexpr std::uint32_t FOG_ON = 0x1000;
constexpr std::uint32_t SRP_INHERITANCE = 0x1000;
constexpr std::uint32_t ANIM_INHERITANCE = 0x4000;

// Accepts a node only if it has all bits of the mask, so mask 0 accepts everything. Below a
// rejected group nothing is visited, so that subtree is in neither count and the totals of two
// masks over one tree can differ.
class CountNodes : public eTraverseAction {
public:
    explicit CountNodes(std::uint32_t mask) : _mask(mask) {}
    int visit(eNode* node) override {
        if ((node->getFlags() & _mask) == _mask) {
            ++accepted;
            return TRAVERSE_CONTINUE;
        }
        ++rejected;
        return node->isKindOf(&eGroup::typeInfo) ? TRAVERSE_SKIP_CHILDREN : TRAVERSE_CONTINUE;
    }
    int accepted = 0;
    int rejected = 0;

private:
    std::uint32_t _mask;
};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, because vsnprintf keeps the last byte of the buffer for
// the terminator. The attribute on the declaration lets the compiler check the arguments against
// the format.
std::string format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

std::string point(const ePoint3& p) {
    return format("(%g, %g, %g)", double(p.x), double(p.y), double(p.z));
}

// The fourth component is left out here and ignored by isZero as well, so it never shows up in a
// dump.
std::string colour(const ePoint4& c) {
    return format("(%g, %g, %g)", double(c.x), double(c.y), double(c.z));
}

bool isZero(const ePoint4& c) {
    return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f;
}

// Climbs to the topmost group and puts each name in front, so the result reads from the root down,
// as in "scene/group/node".
std::string fullPath(eNode* node) {
    std::string path = node->getName().c_str();
    for (eGroup* parent = node->getParent(); parent; parent = parent->getParent())
        path = std::string(parent->getName().c_str()) + "/" + path;
    return path;
}

// "." for the reference itself; the names below the reference when it is an ancestor; else the
// full path.
std::string relativePath(eNode* node, eNode* reference) {
    if (node == reference)
        return ".";
    // The path grows while climbing and is returned before the reference's own name is added: for
    // "scene/env/group/lamp" seen from "env" it is "group/lamp".
    std::string path = node->getName().c_str();
    for (eGroup* parent = node->getParent(); parent; parent = parent->getParent()) {
        if (parent == reference)
            return path;
        path = std::string(parent->getName().c_str()) + "/" + path;
    }
    return fullPath(node);
}

// Leaves out black colours and joins the rest when they are equal. Diffuse and specular both (1,
// 1, 1) with a black ambient give ", dfs/spc = (1, 1, 1)"; with specular (0.5, 0.5, 0.5) they are
// written as two separate entries.
std::string lightColours(const eLight& light) {
    const ePoint4* colours[] = {&light.ambient, &light.diffuse, &light.specular};
    const char* names[] = {"amb", "dfs", "spc"};
    ePoint4 maximum(0, 0, 0, 0);
    bool any = false;
    for (const ePoint4* c : colours) {
        if (isZero(*c))
            continue;
        any = true;
        // The maximum is taken per component, so it can be a colour that none of the three has.
        // Then allMaximum turns false below and the colours are written one by one.
        maximum = ePoint4(std::max(maximum.x, c->x), std::max(maximum.y, c->y), std::max(maximum.z, c->z), 0);
    }
    if (!any)
        return " <null light>";
    bool allMaximum = true;
    std::string joined;
    for (int i = 0; i < 3; ++i) {
        const ePoint4& c = *colours[i];
        if (isZero(c))
            continue;
        allMaximum = allMaximum && c.x == maximum.x && c.y == maximum.y && c.z == maximum.z;
        joined += joined.empty() ? names[i] : std::string("/") + names[i];
    }
    if (allMaximum)
        return ", " + joined + " = " + colour(maximum);
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (!isZero(*colours[i]))
            text += std::string(", ") + names[i] + " = " + colour(*colours[i]);
    }
    return text;
}

bool hasEnvironmentAbove(eNode* node) {
    for (eGroup* parent = node->getParent(); parent; parent = parent->getParent()) {
        if (parent->isKindOf(&eEnvironment::typeInfo))
            return true;
    }
    return false;
}

// Lists the environments that use one light, numbered in the order the traversal meets them. It
// writes to the stream directly and therefore needs the dumper's beginLine for the indentation.
class DumpEnvsByLight : public eTraverseAction {
public:
    DumpEnvsByLight(std::ostream& os, eSceneDumperBase& dumper, eLight* light)
        : _os(os), _dumper(dumper), _light(light) {}
    int visit(eNode* node) override {
        if (!node->isKindOf(&eEnvironment::typeInfo))
            return TRAVERSE_CONTINUE;
        eEnvironment* environment = static_cast<eEnvironment*>(node);
        for (int i = 0; i < environment->lightCount(); ++i) {
            if (environment->light(i) != _light)
                continue;
            // An environment above the light in the tree gets the short "../name" form, however
            // many levels lie between them; others get the full path.
            bool own = hasAncestor(_light, environment);
            _dumper.beginLine();
            _os << "[" << ++_count << "]  "
                << (own ? "../" + std::string(environment->getName().c_str()) : fullPath(environment));
            _dumper.endLine();
            // An environment that holds the light in several slots is listed once.
            break;
        }
        return TRAVERSE_CONTINUE;
    }

private:
    static bool hasAncestor(eNode* node, eNode* ancestor) {
        for (eGroup* parent = node->getParent(); parent; parent = parent->getParent()) {
            if (parent == ancestor)
                return true;
        }
        return false;
    }

    std::ostream& _os;
    eSceneDumperBase& _dumper;
    eLight* _light;
    int _count = 0;
};

// Appends the bone count to a skin and the target count to a morpher. A skin of 24 bones around a
// morpher with 3 targets ends in "(24) over eMorpherMod(3)". Only one inner level is followed.
std::string modifierText(eModifier* modifier) {
    std::string text = modifier->getTypeInfo()->name();
    if (modifier->isKindOf(&ePhyTriMesh::typeInfo)) {
        ePhyTriMesh* skin = static_cast<ePhyTriMesh*>(modifier);
        text += "(" + std::to_string(skin->getBones().count()) + ")";
        if (eModifier* inner = skin->getInner()) {
            text += " over ";
            if (inner->isKindOf(&eMorpherMod::typeInfo))
                text += "eMorpherMod(" + std::to_string(static_cast<eMorpherMod*>(inner)->targets().count()) +
                        ")";
            else
                text += inner->getTypeInfo()->name();
        }
    } else if (modifier->isKindOf(&eMorpherMod::typeInfo)) {
        text += "(" + std::to_string(static_cast<eMorpherMod*>(modifier)->targets().count()) + ")";
    }
    return text;
}

// The observer and the hero are written symbolically, without looking up an object. An object
// target that is a node gives its full path; another kind of object has no path, so its type and
// address stand in.
std::string actionTarget(const eAction& action) {
    switch (action.targetKind()) {
    case eAction::TARGET_OBSERVER:
        return "meta $observer";
    case eAction::TARGET_HERO:
        return "meta $hero";
    case eAction::TARGET_OBJECT:
        break;
    default:
        return "Unknown Target: " + std::string(action.targetName().c_str());
    }
    eRefCounter* target = action.target();
    if (!target)
        return "null-ref";
    if (target->isKindOf(&eNode::typeInfo))
        return fullPath(static_cast<eNode*>(target));
    // The cast keeps the low 32 bits of the address, to fit the eight hex digits.
    return format("[%s] at 0x%08X", target->getTypeInfo()->name(),
                  std::uint32_t(reinterpret_cast<std::uintptr_t>(target)));
}

// Gives dumpSceneText the form that setSceneDumpWriter is handed in installSceneDumper.
void writeSceneDumpFile(eNode* root, std::ostream& os) {
    dumpSceneText(root, os);
}

} // namespace

void eSceneDumperBase::dumpEnvsByLight(std::ostream& os, eNode* root, eLight* light) {
    if (!root || !light)
        return;
    DumpEnvsByLight action(os, *this, light);
    root->traverse(action);
}

eSceneDumper::eSceneDumper(std::ostream& os) : _os(os) {}

// Writes the indentation lazily, on the first use in a line. A changeIndent therefore still
// affects a line that has been ended but not yet begun, and later calls within the same line add
// no blanks.
std::ostream& eSceneDumper::text() {
    if (_atLineStart) {
        for (int i = 0; i < _indent; ++i)
            _os << ' ';
        _atLineStart = false;
    }
    return _os;
}

void eSceneDumper::beginLine() {
    text();
}

// Flushes after each line, so that a dump broken off midway has already handed its finished lines
// to the stream.
void eSceneDumper::endLine() {
    _os << '\n';
    _os.flush();
    _atLineStart = true;
}

void eSceneDumper::line(const char* content) {
    // An empty write leaves the line bare, without the indentation's blanks.
    if (*content)
        text() << content;
    endLine();
}

// A linear search keeps the types in the order first met, which writeKinds relies on for types
// with equal counts.
void eSceneDumper::countKind(const eTypeInfo* type) {
    for (auto& kind : _kinds) {
        if (kind.first == type) {
            ++kind.second;
            return;
        }
    }
    _kinds.emplace_back(type, 1);
}

void eSceneDumper::countNodes(eNode* root, std::uint32_t mask, const char* label) {
    CountNodes count(mask);
    root->traverse(count);
    text() << format("%7s: %4i accepted, %4i rejected, %4i total.", label, count.accepted, count.rejected,
                     count.accepted + count.rejected);
    endLine();
}

// Writes the part above the tree: the optional creation time and options, the source name and the
// build notes inside a comment block.
void eSceneDumper::writeHeader(eScene& scene) {
    line(".esd.");
    line("");
    if (writeCreated) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &local);
        text() << "created: " << stamp;
        endLine();
    }
    if (passDisabled || skipHidden || lightingConnections || dumpTransformations || skipProxies) {
        text() << "options:";
        const std::pair<bool, const char*> options[] = {{passDisabled, " passDisabled"},
                                                        {skipHidden, " skipHidden"},
                                                        {lightingConnections, " lightingConnections"},
                                                        {dumpActions, " dumpActions"},
                                                        {dumpTransformations, " dumpTransformations"},
                                                        {alBoxInfo, " alBoxInfo"},
                                                        {skipProxies, " skipProxies"}};
        for (const auto& [on, name] : options) {
            if (on)
                _os << name;
        }
        endLine();
    }
    text() << "source:  \"" << scene.getSourceFileName() << "\"";
    endLine();
    line("");
    line("/*");
    changeIndent(4);
    std::string pending;
    bool wrote = false;
    // Splits the notes into lines, dropping carriage returns and empty lines: "a\r\n\r\nb" gives
    // "a" and "b". The text after the last line break is still pending when the loop ends.
    for (const char* c = scene.getBuildNotes().c_str(); *c; ++c) {
        if (*c == '\r')
            continue;
        if (*c == '\n') {
            if (!pending.empty()) {
                line(pending.c_str());
                wrote = true;
            }
            pending.clear();
            continue;
        }
        pending += *c;
    }
    // Writes a last line that has no line break, or one bare line when the notes held no text, so
    // the comment block is never without a line.
    if (!pending.empty() || !wrote)
        line(pending.c_str());
    changeIndent(-4);
    line("*/");
    line("");
    line(SEPARATOR);
    line("");
}

void eSceneDumper::writeKinds() {
    line("");
    line(SEPARATOR);
    line("");
    text() << _nodesWritten << " nodes, " << _kinds.size() << " kinds";
    endLine();
    line("");
    // Rare types come first. The stable sort keeps types with equal counts in the order the tree
    // walk met them, so the same tree gives the same table.
    std::stable_sort(_kinds.begin(), _kinds.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [type, count] : _kinds) {
        text() << format("%20s - %i", type->name(), count);
        endLine();
    }
    line("");
    line(SEPARATOR);
    line("");
}

void eSceneDumper::dump(eNode* root) {
    if (!root)
        return;
    // Kept for writeExtraLines, which searches the whole dumped tree for the environments of a
    // light.
    _root = root;
    eScene* scene = root->isKindOf(&eScene::typeInfo) ? static_cast<eScene*>(root) : nullptr;
    if (scene) {
        writeHeader(*scene);
        countNodes(root, 0, "total");
        line("");
        // These masks combine several bits: 0x408 is UPDATE with the "E" bit 0x8, and 0x10000009
        // is PASS1 with the "V" and "E" bits. The "pass1" row is therefore stricter than "D1",
        // which asks for the pass bit alone.
        countNodes(root, 0x408, "update");
        countNodes(root, 0x10000009, "pass1");
        countNodes(root, 0x20000009, "pass2");
        line("");
        const std::pair<std::uint32_t, const char*> rows[] = {
            {0x40000009, "pass3"}, {PASS1, "D1"}, {PASS2, "D2"}, {PASS3, "D3"},
            {DRAW_ALWAYS, "DA"},   {UPDATE, "U"}, {0x1, "V"},    {0x8, "E"}};
        for (const auto& [mask, label] : rows)
            countNodes(root, mask, label);
        line("");
        line(SEPARATOR);
        line("");
    }
    // The table of types must follow the tree, since writeTree does the counting.
    writeTree(root);
    if (scene)
        writeKinds();
}

// Writes a node and its subtree. The early returns decide how much appears: a hidden node may
// vanish altogether, while a disabled node or a skipped proxy keeps its own lines and loses only
// what is below it.
void eSceneDumper::writeTree(eNode* node) {
    std::uint32_t flags = node->getFlags();
    // Being drawn in the third pass only is not enough to count as shown. A node left out here
    // takes its subtree along and is missing from the table of types too.
    if (skipHidden && !((flags & eNode::ENABLED) && (flags & eNode::VISIBLE) && (flags & (PASS1 | PASS2))))
        return;
    countKind(node->getTypeInfo());
    ++_nodesWritten;
    writeNodeLine(node);
    writeExtraLines(node);
    bool group = node->isKindOf(&eGroup::typeInfo);
    // The empty braces show that a disabled group was not entered, whether or not it has children.
    if (!(flags & eNode::ENABLED) && !passDisabled) {
        if (group)
            line("{ }");
        return;
    }
    if (skipProxies && node->isKindOf(&eProxy::typeInfo))
        return;
    // The content hangs on the manager's targets and not on its child list, so it is walked
    // separately; targets without a root are passed over.
    if (node->isKindOf(&eXRefManager::typeInfo)) {
        eXRefManager* manager = static_cast<eXRefManager*>(node);
        line("{");
        changeIndent(4);
        for (int i = 0; i < manager->targetCount(); ++i) {
            eXRefTarget* target = manager->target(i);
            if (target && target->getRoot())
                writeTree(target->getRoot());
        }
        changeIndent(-4);
        line("}");
    }
    if (!group)
        return;
    eGroup* parent = static_cast<eGroup*>(node);
    // Braces appear only around two or more children. An only child is marked by the deeper
    // indentation alone, which keeps long chains of single nodes short.
    int count = parent->childCount();
    if (count > 1)
        line("{");
    changeIndent(4);
    for (int i = 0; i < parent->childCount(); ++i)
        writeTree(parent->child(i));
    changeIndent(-4);
    if (count > 1)
        line("}");
}

// Writes the main line of a node. Mostly it names what departs from the ordinary, such as a
// reference count other than 1, a draw pass other than the first alone, or an alpha other than 1,
// so a plain node stays short. The type tests are independent, and a node passes through all that
// fit it.
void eSceneDumper::writeNodeLine(eNode* node) {
    std::ostream& os = text();
    std::uint32_t flags = node->getFlags();
    os << node->getTypeInfo()->name() << " \"" << node->getName() << "\"";
    if (node->getVisCtrl())
        os << ", visTrack";
    // A mask of -1 has all bits set and so restricts nothing; it is left unsaid.
    if (node->getLayerMask() != -1)
        os << format(", vis=0x%08X", std::uint32_t(node->getLayerMask()));
    if (eALBox* box = node->getALBox()) {
        os << (box->isInLists() ? ", alBox" : ", alBox-detached");
        if (alBoxInfo) {
            eBox3 bounds = box->getBox();
            os << "-" << box->index() << " at " << point(bounds.minimum) << " " << point(bounds.maximum);
        }
    }
    if (flags & eNode::NO_VFC) {
        node->getBound();
        os << ", inhVFC";
    } else {
        // A radius above 100000 is reported as infinite, a negative one as invalid. NaN fails both
        // comparisons and needs the explicit test.
        float radius = node->getBound().radius;
        if (radius > 100000.0f)
            os << ", infBS";
        else if (radius < 0.0f || std::isnan(radius))
            os << ", invBS";
    }
    if (node->refCount() != 1)
        os << ", rc = " << node->refCount();
    std::uint32_t passes = flags & PASS_BITS;
    // Only the first pass alone goes unmentioned. The first and third together give ", D1H", no
    // pass at all gives ", D0".
    if (passes != PASS1) {
        os << ", D";
        if (!passes)
            os << "0";
        if (passes & PASS1)
            os << "1";
        if (passes & PASS2)
            os << "2";
        if (passes & PASS3)
            os << "H";
    }
    // Expects DRAW_ALWAYS to go along with the first or second pass and reports only a mismatch,
    // in either direction. The third pass does not count here.
    bool pass12 = (flags & (PASS1 | PASS2)) != 0;
    if (!(flags & DRAW_ALWAYS) && pass12)
        os << ", !DA";
    else if ((flags & DRAW_ALWAYS) && !pass12)
        os << ", DA";
    bool geometry = node->isKindOf(&eGeometry::typeInfo);
    if (geometry && (flags & MANUAL_DPM))
        os << ", manualDPM";
    // This and the bounding sphere below depend on debug keys read while the line is written, not
    // on the dumper's options.
    if (geometry && isDebugKeyToggled('"')) {
        const eBox3& box = static_cast<eGeometry*>(node)->getLocalBox();
        os << ", bb = " << point(box.minimum) << " " << point(box.maximum);
    }
    if (isDebugKeyToggled(':')) {
        const eSphere& sphere = node->getBound();
        os << ", bs = " << point(sphere.centre) << sphere.radius;
    }
    if (node->getAlpha() != 1.0f)
        os << ", alpha = " << node->getAlpha();
    if (node->isKindOf(&eTransform::typeInfo)) {
        eTransform* transform = static_cast<eTransform*>(node);
        const eSRP& srp = transform->getLocalSRP();
        if (srp.scale == 0.0f)
            os << ", degenerated";
        if (eCtrl<eSRP>* ctrl = transform->getSRPCtrl())
            os << (ctrl->isAnimated() ? ", xformAnimated" : ", xformCtrl");
        if (dumpTransformations) {
            if (srp.scale != 1.0f)
                os << ", scl = " << srp.scale;
            const eQuat& q = srp.rotation;
            if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 1.0f) {
                // Turns the quaternion into axis and angle: w is the cosine of half the angle and
                // the vector part points along the axis. With z and w both about 0.7071 the axis
                // is (0, 0, 1) and the angle 2 * 45 = 90 degrees.
                float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
                // A zero vector part has no direction, so the z axis stands in and the division by
                // zero is avoided.
                ePoint3 axis =
                    length > 0.0f ? ePoint3(q.x / length, q.y / length, q.z / length) : ePoint3(0, 0, 1);
                // Rounding can push w slightly past 1, where acos would give NaN; the clamp
                // prevents that.
                float degrees = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
                os << ", rot = (" << point(axis) << ", " << degrees << ")";
            }
            if (srp.position.x != 0.0f || srp.position.y != 0.0f || srp.position.z != 0.0f)
                os << ", trn = " << point(srp.position);
        }
    }
    if (node->isKindOf(&eXRefProxy::typeInfo)) {
        eXRefTarget* target = static_cast<eXRefProxy*>(node)->getTarget();
        os << ", target: \"" << (target ? target->getName().c_str() : "") << "\"";
    }
    if (node->isKindOf(&eProxy::typeInfo))
        os << ", target: \"" << static_cast<eProxy*>(node)->getTarget() << "\"";
    if (node->isKindOf(&eMultiTransform::typeInfo))
        os << ", " << static_cast<eMultiTransform*>(node)->getInstanceCount() << " matrices";
    if (node->isKindOf(&eTriMesh::typeInfo)) {
        eTriMesh* mesh = static_cast<eTriMesh*>(node);
        if (eModifier* modifier = mesh->getModifier())
            os << ", mod:" << modifierText(modifier);
        if (eGeoSet* set = mesh->getGeoSet()) {
            os << ", " << set->numVertices << " vert(s), " << set->getNumTriangles() << " tri(s)";
            if (set->strips && set->strips->count > 0)
                os << ", " << set->strips->count << " strip(s)";
            if (set->flags & eGeoSet::INSTANCED)
                os << ", multishader";
            if (set->aabbTree)
                os << ", abbTree";
        }
        if (!mesh->getMaterial())
            os << ", no mtl";
    }
    bool group = node->isKindOf(&eGroup::typeInfo);
    if (group && static_cast<eGroup*>(node)->childCount() > 1)
        os << ", " << static_cast<eGroup*>(node)->childCount() << " children";
    if (node->isKindOf(&eForest::typeInfo)) {
        eForest* forest = static_cast<eForest*>(node);
        int trees = forest->getTreeCount();
        os << ", " << trees << (trees == 1 ? " tree" : " trees") << ", height = " << forest->collisionScale()
           << ", cylNode = ";
        if (eCylNode* cylinder = forest->collisionNode())
            os << relativePath(cylinder, node);
        else
            os << "<null>";
    }
    bool actor = node->isKindOf(&Actor::typeInfo);
    // Updating is worth a word in both directions for an actor, but for other nodes only when it
    // is on.
    if (flags & UPDATE)
        os << ", updatable";
    else if (actor)
        os << ", !updatable";
    if (!(flags & eNode::ENABLED))
        os << ", disabled";
    if (!(flags & eNode::VISIBLE))
        os << ", invisible";
    if (node->isKindOf(&eEnvironment::typeInfo)) {
        eEnvironment* environment = static_cast<eEnvironment*>(node);
        // With the fog bit set, a missing fog object means that fog is switched off here. "fluffy"
        // marks an environment that has neither the fog bit nor lights and no other environment
        // above it.
        if (flags & FOG_ON)
            os << (environment->getFog() ? ", fogEnv" : ", fogOff");
        else if (environment->lightCount() == 0 && !hasEnvironmentAbove(node))
            os << ", fluffy";
    }
    if (node->isKindOf(&ePivot::typeInfo)) {
        ePivot* pivot = static_cast<ePivot*>(node);
        int tracks = pivot->animation()->trackCount();
        // One track is the usual case and is not mentioned.
        if (tracks != 1)
            os << ", " << (tracks ? std::to_string(tracks) : std::string("no")) << " tracks";
        if (!(flags & SRP_INHERITANCE))
            os << ", !srpInheritance";
        if (!(flags & ANIM_INHERITANCE))
            os << ", !animInheritance";
        if (pivot->getOuterCtrl())
            os << ", outerXformCtrl";
    }
    if (node->isKindOf(&eScene::typeInfo)) {
        eScene* scene = static_cast<eScene*>(node);
        // Packed into a point so that isZero and colour can be used; a black background is not
        // written.
        ePoint4 background(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2], 0);
        if (!isZero(background))
            os << ", bgc = " << colour(background);
        if (!isZero(scene->ambientColor))
            os << ", amb = " << colour(scene->ambientColor);
    }
    if (actor) {
        Actor* a = static_cast<Actor*>(node);
        os << ", script: \"" << a->defName() << "\"";
        if (Script* script = a->script()) {
            if (script->isPersistent())
                os << ", persistent";
            if (script->isSimulated())
                os << ", simulated";
            const char* models = State::getPropertyText(script, "models", "");
            const char* mesh = State::getPropertyText(script, "mesh", "");
            // The "models" property takes precedence; "mesh" is written only when "models" is
            // empty.
            if (*models)
                os << ", misc.models: \"" << models << "\"";
            else if (*mesh)
                os << ", misc.mesh: \"" << mesh << "\"";
        }
    }
    if (node->isKindOf(&eDirectionalLight::typeInfo)) {
        eDirectionalLight* light = static_cast<eDirectionalLight*>(node);
        if (flags & eDirectionalLight::CAMERA_SPACE)
            os << ", eyeSpace";
        if (eTransform* target = light->getTarget()) {
            std::string path;
            eGroup* parent = light->getParent();
            // Picks the shortest path that is still clear. For a light "scene/a/sun" the target
            // "scene/a/t" is written as "t", "scene/t" as "../t", and a target elsewhere with its
            // full path.
            if (target->getParent() == parent)
                path = target->getName().c_str();
            else if (parent && target->getParent() == parent->getParent())
                path = "../" + std::string(target->getName().c_str());
            else
                path = fullPath(target);
            os << ", target: \"" << path << "\"";
        } else {
            os << ", dir: " << point(light->direction);
        }
    }
    if (node->isKindOf(&eLight::typeInfo))
        os << lightColours(*static_cast<eLight*>(node));
    endLine();
}

// Writes the details that do not fit on the node's line. They are indented by 8, deeper than the 4
// of the children, so the two can be told apart.
void eSceneDumper::writeExtraLines(eNode* node) {
    changeIndent(8);
    if (node->isKindOf(&eEnvironment::typeInfo)) {
        eEnvironment* environment = static_cast<eEnvironment*>(node);
        if (lightingConnections) {
            for (int i = 0; i < environment->lightCount(); ++i) {
                eLight* light = environment->light(i);
                // An empty slot is passed over but keeps its number, so the numbers shown are slot
                // positions and may have gaps.
                if (!light)
                    continue;
                text() << "[" << i + 1 << "]" << light->getTypeInfo()->name() << "  \""
                       << relativePath(light, environment) << "\"" << lightColours(*light);
                endLine();
            }
        }
        if ((node->getFlags() & FOG_ON) && environment->getFog()) {
            const eFogEnv& fog = *environment->getFog();
            text() << "eFogEnv: start = " << fog.start << ", end = " << fog.end
                   << ", color = " << colour(fog.color);
            if (fog.max != 1.0f)
                _os << ", max = " << fog.max;
            endLine();
        }
    }
    // Traverses the whole dumped tree again for each light, so the cost grows with lights times
    // nodes. Environments outside the dumped root are not found.
    if (node->isKindOf(&eLight::typeInfo) && lightingConnections)
        dumpEnvsByLight(_os, _root, static_cast<eLight*>(node));
    if (dumpActions && node->isKindOf(&eZone::typeInfo)) {
        eZone* zone = static_cast<eZone*>(node);
        eALBox* box = zone->getALBox();
        // The class is known only to a zone sensor box; with another box, or none, the quotes stay
        // empty.
        const char* actorClass = box && box->isKindOf(&eALZoneSensor::typeInfo)
                                     ? static_cast<eALZoneSensor*>(box)->actorClass().c_str()
                                     : "";
        text() << "actor class: '" << actorClass << "'";
        endLine();
        writeActions("enter", zone->enterActions());
        writeActions("leave", zone->leaveActions());
    }
    if (dumpActions && node->isKindOf(&eTouchSensor::typeInfo)) {
        eTouchSensor* sensor = static_cast<eTouchSensor*>(node);
        for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i)
            writeActions(eTouchSensor::MESSAGES[std::size_t(i)], sensor->actions(i));
    }
    changeIndent(-8);
}

// Writes one table of actions, or nothing at all for an empty one, so no heading is left standing
// alone. Message and target are padded on the left to 20 characters; longer ones are written in
// full and shift the rest of the line.
void eSceneDumper::writeActions(const char* name, const eActionTable& table) {
    if (table.count() == 0)
        return;
    text() << "[" << name << "]";
    endLine();
    changeIndent(8);
    for (int i = 0; i < table.count(); ++i) {
        const eAction& action = table.action(i);
        text() << "(" << i + 1 << "): " << format("%20s", action.message().c_str()) << " to "
               << format("%20s", actionTarget(action).c_str());
        if (action.delay() != 0.0f)
            _os << " delay(" << action.delay() << ")";
        endLine();
    }
    changeIndent(-8);
}

// Sets the options from the debug switches at the moment of the call; those not set here keep the
// dumper's defaults.
void dumpSceneText(eNode* root, std::ostream& os) {
    eSceneDumper dumper(os);
    dumper.passDisabled = isDebugKeyToggled('v');
    dumper.skipHidden = isDebugKeyToggled('A');
    dumper.dumpTransformations = isDebugKeyToggled('g');
    dumper.alBoxInfo = isDebugKeyToggled('J');
    // Inverted: proxies are skipped while the draw switch bit is off.
    dumper.skipProxies = (drawSwitches() & 0x4) == 0;
    dumper.dump(root);
}

void installSceneDumper() {
    setSceneDumpWriter(writeSceneDumpFile);
}
