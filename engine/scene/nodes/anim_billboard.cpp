/*
 * Gathers the positions of many copies of a textured quad while the scene is walked, then draws
 * them together at the end of a pass. Registration puts a target on one of two lists and counts
 * its proxies; prepare sizes the record from that count and loads the materials. Each proxy's draw
 * then appends one instance, and drawing the list emits the quads and empties the record.
 * Registration must therefore come before prepare, and prepare before drawing.
 */
#include "engine/scene/nodes/anim_billboard.h"

#include "engine/scene/core/scene_draw.h"
#include "lang/archive.h"
#include "lang/registration.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eAnimBillboardTarget, eRefCounter, eCreate<eAnimBillboardTarget>, noMsgHandler);
E_TABLE_CLASS_RECORD(eAnimBillboardProxy, eNode, eCreate<eAnimBillboardProxy>, eAnimBillboardProxy::meta);

namespace {

std::int32_t liveProxies = 0;

} // namespace

std::int32_t eAnimBillboardProxy::liveCount() noexcept {
    return liveProxies;
}

namespace {

std::vector<eRef<eAnimBillboardTarget>> passLists[2];

// The corners run from -1 to 1, so scaling by the half sizes gives the full quad: a half width of
// 2 at scale 3 spans 12 units.
constexpr ePoint3 QUAD_CORNERS[4] = {ePoint3(-1.0f, -1.0f, 0.0f), ePoint3(1.0f, -1.0f, 0.0f),
                                     ePoint3(-1.0f, 1.0f, 0.0f), ePoint3(1.0f, 1.0f, 0.0f)};
constexpr float QUAD_TEX_COORDS[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

} // namespace

// ---- eAnimBillboardTarget

void eAnimBillboardTarget::serialize(Archive& archive) {
    archive.serialize(mode);
    archive.serializeString(name);
    archive.serializePoint3(centre);
    archive.serialize(halfWidth);
    archive.serialize(halfHeight);
}

void eAnimBillboardTarget::prepare() {
    // A negative count is taken as 0, since the cast to size_t would turn it into a huge size.
    instances.assign(std::size_t(std::max<int>(proxyCount, 0)), Instance{});
    queued = 0;
    ifl.load(name.c_str(), mode, false, nullptr, false, false, false);
}

// A full record doubles: with 4 slots used it grows to 8. An empty one grows to 1, because twice 0
// would leave no room for the write below.
void eAnimBillboardTarget::addInstance(eSceneDraw& context) {
    // A proxy that missed the scene begin, or one drawn twice before the list is drawn, needs more
    // room than the registered proxies made.
    if (std::size_t(queued) >= instances.size())
        instances.resize(std::max<std::size_t>(std::size_t(queued) + 1, 2 * instances.size()));
    // Transformed now, because the top of the stack is this proxy's matrix only while the proxy is
    // being drawn.
    ePoint3 p = context.getTopMatrix().transformPoint(centre);
    instances[std::size_t(queued)] = Instance{p.x, p.y, p.z, context.getTopScale()};
    ++queued;
}

void eAnimBillboardTarget::draw(eSceneDraw& context) {
    context.setMaterial(ifl.getMaterialAt(context.time), 0);
    auto first = instances.begin();
    // Slots from queued onwards are spare room and are neither sorted nor drawn. The sort for mode
    // 1 is by rising z, which puts an instance at -50 before one at -10.
    auto last = first + queued;
    // Back to front; instances at one depth keep the order they were recorded in.
    if (mode == 1)
        std::stable_sort(first, last, [](const Instance& a, const Instance& b) { return a.z < b.z; });
    context.pushMatrix();
    for (auto it = first; it != last; ++it) {
        // The position is already in view space and the matrix holds no rotation, so the quad
        // faces the camera whatever way the proxy is turned.
        eMatrix4 m = eMatrix4::identity();
        m[0][0] = halfWidth * it->scale;
        m[1][1] = halfHeight * it->scale;
        m[3][0] = it->x;
        m[3][1] = it->y;
        m[3][2] = it->z;
        context.loadMatrix(m, it->scale);
        context.invalidateWorldMatrix();
        context.syncWorldMatrix();
        context.drawTexturedPrimitives(eSceneDraw::TRIANGLE_STRIP, QUAD_CORNERS, QUAD_TEX_COORDS, 4,
                                       ePoint4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    context.popMatrix();
    context.invalidateWorldMatrix();
    // Only the count is reset; the storage stays for the next recording.
    queued = 0;
}

// ---- eAnimBillboardProxy

eAnimBillboardProxy::eAnimBillboardProxy() {
    setFlags(DRAW_PASS_1 | DRAW_PASS_ANY, true);
    ++liveProxies;
}

eAnimBillboardProxy::eAnimBillboardProxy(const eAnimBillboardProxy& source, eCloner& cloner)
    : eNode(source, cloner), _target(source._target) {
    // The copy has not been counted by the target yet, so it must not inherit the mark that would
    // make registerObject skip it.
    setFlags(TARGET_REGISTERED, false);
    ++liveProxies;
}

eAnimBillboardProxy::~eAnimBillboardProxy() {
    --liveProxies;
}

void eAnimBillboardProxy::serialize(Archive& archive) {
    eNode::serialize(archive);
    archive.serializeRef(_target);
}

void eAnimBillboardProxy::draw(eSceneDraw& context) {
    // Drawn without a test under a group wholly inside the view: nothing to record without a target.
    if (_target)
        _target->addInstance(context);
}

void eAnimBillboardProxy::computeBound() {
    if (!_target) {
        // The negative radius stands for an empty bound, unlike a radius of 0, which is still a
        // point.
        _bound = eSphere(ePoint3(0.0f, 0.0f, 0.0f), -1.0f);
        return;
    }
    // Half sizes of 3 and 4 give a radius of 5, which holds the quad at any rotation.
    _bound = eSphere(_target->centre, std::sqrt(_target->halfWidth * _target->halfWidth +
                                                _target->halfHeight * _target->halfHeight));
}

void eAnimBillboardProxy::registerObject() {
    if (hasFlags(TARGET_REGISTERED))
        return;
    setFlags(TARGET_REGISTERED, true);
    registerAnimBillboardTarget(_target);
}

void eAnimBillboardProxy::setTarget(eAnimBillboardTarget* target) {
    _target = target;
    // The bound is made from the target's centre and sizes, so another target makes it stale.
    markBoundDirty();
}

int eAnimBillboardProxy::meta(eObject* object, eMsg* msg) {
    return eNode::meta(object, msg);
}

// ---- the pass lists

void registerAnimBillboardTarget(eAnimBillboardTarget* target) {
    if (!target)
        return;
    // Three proxies sharing a target give one list entry and a count of 3. The list is chosen from
    // the mode at the first registration; a later change of mode does not move the entry.
    if (!target->registered) {
        target->registered = 1;
        passLists[target->mode != 0 ? 1 : 0].emplace_back(target);
    }
    ++target->proxyCount;
}

const std::vector<eRef<eAnimBillboardTarget>>& animBillboardTargets(int list) {
    return passLists[list];
}

void prepareAnimBillboardTargets() {
    for (auto& list : passLists)
        for (eAnimBillboardTarget* target : list)
            target->prepare();
}

void drawAnimBillboardTargets(eSceneDraw& context) {
    int list = (std::uint32_t(context.drawPassMask) & eNode::DRAW_PASS_2) ? 1 : 0;
    for (eAnimBillboardTarget* target : passLists[list])
        target->draw(context);
}

void clearAnimBillboardTargets() {
    for (auto& list : passLists) {
        // Reset before the list lets go of its reference, which may be the last one. A target that
        // lives on can then join a list again.
        for (eAnimBillboardTarget* target : list)
            target->registered = 0;
        list.clear();
    }
}
