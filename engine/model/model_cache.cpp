/*
 * Holds one instance's pose of a shared model and draws the model's meshes with it. draw asks for
 * the pose, which evaluatePose computes at most once per view and frame under the key from
 * viewKey, then goes through the mesh entries of the current pass. Matrices and alphas are indexed
 * by the model's xform numbers, and parents must be done before children. Xform ops and virtual
 * xforms are set up across the owner's whole model set, with the same slot in each model, so a
 * slot stays valid when setModelByIndex switches models.
 */
#include "engine/model/model_cache.h"

#include "engine/material/material.h"
#include "engine/model/model_set.h"
#include "engine/model/pose_view.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"

#include <cmath>
#include <cstdio>
#include <iostream>

E_TABLE_CLASS_RECORD(eModelCache, eRefCounter, eCreate<eModelCache>, noMsgHandler);

namespace {

// The link in use while none is installed; it answers view -1.
eDrawnViewLink theOutsideViews;
eDrawnViewLink* theInstalledView = nullptr;

// The length of the first axis stands for the scale, which assumes that the scale is the same
// along the three axes.
float firstRowLength(const eMatrix4& m) {
    return std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
}

// The rotation faces the camera; scale and translation stay.
void billboardMatrix(eMatrix4& m) {
    float s = firstRowLength(m);
    // At scale 2 the rows are (2,0,0), (0,0,-2), (0,2,0): the local x axis stays on x, y turns to
    // -z and z to y.
    const float rows[3][3] = {{s, 0.0f, 0.0f}, {0.0f, 0.0f, -s}, {0.0f, s, 0.0f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = rows[r][c];
}

// Restores the current model instance when a draw leaves early or throws.
class CurrentInstanceScope {
public:
    explicit CurrentInstanceScope(const eModelInstancePose* pose) : _saved(currentModelInstance()) {
        setCurrentModelInstance(pose);
    }
    ~CurrentInstanceScope() { setCurrentModelInstance(_saved); }
    // A copy would put the saved instance back a second time, so copying is ruled out.
    CurrentInstanceScope(const CurrentInstanceScope&) = delete;
    CurrentInstanceScope& operator=(const CurrentInstanceScope&) = delete;

private:
    const eModelInstancePose* _saved;
};

} // namespace

eXformOp::~eXformOp() = default;

eModelCache::eModelCache() = default;

eModelCache::eModelCache(const eModelCache& source, eCloner& cloner)
    : eRefCounter(source, cloner), _model(source._model), _qualityBits(source._qualityBits),
      _attenuation(source._attenuation) {
    // When the owner is cloned along, the new cache belongs to the clone and is registered with it
    // below; otherwise it stays with the source's owner.
    auto* ownerClone = static_cast<Actor*>(cloner.findClone(source._owner));
    // init allocates new arrays and empties the op lists, so the copy shares no pose memory with
    // its source and starts without xform ops.
    init(source._model, ownerClone ? ownerClone : source._owner, source._capacity);
    _qualityBits = source._qualityBits;
    _attenuation = source._attenuation;
    if (ownerClone)
        ownerClone->setModelCache(this);
}

eModelCache::~eModelCache() = default;

// The capacity must cover the largest model this cache will be switched to, because evaluatePose
// writes by xform number without a bounds check.
void eModelCache::init(eModel* model, Actor* owner, int capacity) {
    for (eXformOp*& head : _xformOps)
        head = nullptr;
    _matrices = std::make_unique<eMatrix4[]>(std::size_t(capacity));
    _alphas = std::make_unique<float[]>(std::size_t(capacity));
    for (int i = 0; i < capacity; ++i) {
        _matrices[i] = eMatrix4::identity();
        _alphas[i] = 1.0f;
    }
    _capacity = std::uint16_t(capacity);
    _model = model;
    _owner = owner;
    // The pose points straight into the matrix array, so it has to be set again whenever that
    // array is replaced.
    _pose.xformMatrices = _matrices.get();
    _pose.xformCount = model ? model->xformCount() : 0;
}

void eModelCache::updateSoundEmitter(float step) {
    eSndEmiter* emitter = _model ? _model->soundEmitter.get() : nullptr;
    if (!emitter || !_owner)
        return;
    // The emitter belongs to the model and is shared between instances, so this instance's link
    // and attenuation are set again before each update.
    if (_emitterLink)
        emitter->setLink(_emitterLink);
    emitter->setAttenuation(_attenuation);
    eScene* scene = eScene::current();
    emitter->updateFrame(_owner->animation(), step, scene ? scene->time : 0.0f, &_owner->getWorldSRP(), true);
}

void eModelCache::checkSoundEmitters(Gadget* gadget) {
    eModelSet* set = getActorModelSet(_owner);
    if (!set)
        return;
    for (const eRef<eModel>& model : set->models) {
        if (!model || model->soundEmitter)
            continue;
        if (gadget)
            gadget->errorf("no sound emiter in model '%s'.", model->name.c_str());
        eErrorf("no sound emiter in model '%s'.", model->name.c_str());
    }
}

// Node reference groups go back to hidden, while the quality bits keep their value.
void eModelCache::reset() {
    _attenuation = 1.0f;
    _refBits = MODEL_BIT_DEFAULT;
    _frameKey = -1;
}

void eModelCache::showNodeRef(int index, bool on) {
    std::uint16_t bit = modelNodeRefBit(index);
    // For index 0 the bit is 0x0002: on turns 0x0001 into 0x0003, off turns it back. The other
    // groups are untouched.
    _refBits = std::uint16_t(on ? _refBits | bit : _refBits & ~bit);
}

void eModelCache::setModelByIndex(unsigned index) {
    // Without a model set the current model stays.
    if (eModelSet* set = getActorModelSet(_owner))
        _model = set->getModelByIndex(index);
}

void eModelCache::setHighQualityLodBit(bool high) {
    std::cout << colorGreen << (_owner ? _owner->getName().c_str() : "")
              << " - setHighQualityLodBit: " << (high ? 1 : 0) << colorDefault << std::endl;
    // MODEL_BIT_LOW shifted by one is MODEL_BIT_HIGH (0x2000 to 0x4000), so exactly one of the two
    // is set.
    _qualityBits = std::uint16_t(MODEL_BIT_LOW << (high ? 1 : 0));
}

eDrawnViewLink::~eDrawnViewLink() = default;

int eDrawnViewLink::drawnPlayerView() {
    return -1;
}

eDrawnViewLink& drawnViewLink() {
    return theInstalledView ? *theInstalledView : theOutsideViews;
}

void setDrawnViewLink(eDrawnViewLink* link) {
    // The link is not owned: it must stay alive while installed, and null brings the default back.
    theInstalledView = link;
}

std::int32_t eModelCache::viewKey(const eSceneDraw& context) {
    // Eight keys are set aside per frame: in frame 10, view -1 gives 79, view 0 gives 80 and view
    // 1 gives 81. Keys of neighbouring frames stay apart as long as views lie between -1 and 6.
    return drawnViewLink().drawnPlayerView() + 8 * context.frameNumber;
}

namespace {

// Set while a pose is being computed, so code called from there can reach the draw context.
const eSceneDraw* thePoseDraw = nullptr;

} // namespace

const eSceneDraw* poseDrawContext() noexcept {
    return thePoseDraw;
}

// Remembers the previous context, so that one evaluation may run inside another.
ePoseDrawScope::ePoseDrawScope(const eSceneDraw* context) noexcept : _previous(thePoseDraw) {
    thePoseDraw = context;
}

ePoseDrawScope::~ePoseDrawScope() {
    thePoseDraw = _previous;
}

// Needs a model, and the actor's transform on top of the matrix stack. Entry 0 takes that matrix
// as it is; the root's own controller is not evaluated here.
void eModelCache::evaluatePose(eSceneDraw& context) {
    const ePoseDrawScope drawing(&context);
    eModel& model = *_model;
    _matrices[0] = context.getTopMatrix();
    _alphas[0] = 1.0f;
    std::uint16_t active = getActiveBits();
    eScene* scene = eScene::current();
    eAnimate* sceneTime = scene ? scene->animation() : nullptr;
    eAnimate* ownerTime = _owner ? _owner->animation() : nullptr;
    for (int i = 1; i < model.xformCount(); ++i) {
        const eModelXform& xform = model.xforms[i];
        // A skipped entry keeps its old matrix. Its children do not suffer, because loading gives
        // a parent the mask bits of the entries below it.
        if (!(xform.lodMask & active))
            continue;
        // An independent xform moves with the scene's time; its alpha below still follows the
        // owner's.
        eAnimate* time = xform.independentTime ? sceneTime : ownerTime;
        eSRP local = time ? xform.srpCtrl->evaluate(*time) : xform.srpCtrl->evaluate(0.0f);
        // The local transform applies first, then the parent's.
        _matrices[i] = _matrices[xform.parent] * local.getMatrix4();
        // The slot number lies in the shared model, so another instance may have set it while this
        // one has no op there. The op runs before the children are computed, so they inherit its
        // change.
        if (xform.opSlot != eModelXform::NO_SLOT && _xformOps[xform.opSlot])
            _xformOps[xform.opSlot]->applyXformOp(_matrices[i]);
        if (xform.billboard)
            billboardMatrix(_matrices[i]);
        float factor = 1.0f;
        if (xform.alphaCtrl)
            factor = ownerTime ? xform.alphaCtrl->evaluate(*ownerTime) : xform.alphaCtrl->evaluate(0.0f);
        // Alphas multiply down the hierarchy: 0.5 under 0.5 gives 0.25.
        _alphas[i] = _alphas[xform.parent] * factor;
    }
}

void eModelCache::evaluatePoseIfStale(eSceneDraw& context) {
    if (isPoseCurrent(context))
        return;
    _frameKey = viewKey(context);
    evaluatePose(context);
}

void eModelCache::evaluatePoseOutsideDraw(eSceneDraw& context) {
    if (isPoseCurrent(context))
        return;
    _frameKey = viewKey(context);
    context.pushMatrix();
    // Within a draw the owner's transform is already on the stack; here it has to be added, and is
    // taken off again afterwards.
    context.multMatrix(_owner ? _owner->getLocalSRP() : eSRP::identity());
    evaluatePose(context);
    context.popMatrix();
}

void eModelCache::draw(eSceneDraw& context) {
    if (!_model)
        return;
    evaluatePoseIfStale(context);
    // Skinning reads its bones from the current instance, so this must be set before the first
    // drawMesh.
    CurrentInstanceScope current(&_pose);
    const eModel& model = *_model;
    model.lights.apply(context);
    bool opaquePass = (std::uint32_t(context.drawPassMask) & OPAQUE_PASS) != 0;
    // With 5 opaque and 2 translucent meshes the opaque pass draws entries 0 to 4, the other pass
    // 5 and 6.
    int first = opaquePass ? 0 : model.opaqueCount;
    int end = opaquePass ? model.opaqueCount : model.opaqueCount + model.translucentCount;
    std::uint16_t active = getActiveBits();
    eAnimate* ownerTime = _owner ? _owner->animation() : nullptr;
    // Meshes load their matrices into the top of the stack; the nodes drawn after the proxy keep
    // the actor's.
    context.pushMatrix();
    for (int i = first; i < end; ++i) {
        const eModelMesh& mesh = model.meshes[i];
        if (!(mesh.lodMask & active))
            continue;
        float alpha = _alphas[mesh.xform];
        if (mesh.alphaCtrl)
            alpha *= ownerTime ? mesh.alphaCtrl->evaluate(*ownerTime) : mesh.alphaCtrl->evaluate(0.0f);
        // A NaN alpha fails this test and is skipped like 0.
        if (!(alpha > 0.0f))
            continue;
        if (alpha >= 1.0f) {
            drawMesh(context, mesh);
        } else {
            // The fade is multiplied onto the one in force, and the earlier value is put back so
            // that it does not reach the next mesh.
            float before = context.multiplyFade(alpha);
            drawMesh(context, mesh);
            context.setFade(before);
        }
    }
    context.popMatrix();
    // The last matrix uploaded was a mesh's, so the context must not take it for the actor's.
    context.invalidateWorldMatrix();
    model.lights.restore(context);
}

void eModelCache::drawMesh(eSceneDraw& context, const eModelMesh& mesh) {
    // Every mesh loads a matrix of its own under the one current transform (the actor), which the
    // context would take for the one already uploaded.
    context.invalidateWorldMatrix();
    if (mesh.skin) {
        // The bones' matrices already contain the actor's transform through entry 0, so any other
        // matrix here would apply it twice.
        context.loadMatrix(eMatrix4::identity(), 1.0f);
        context.syncWorldMatrix();
        mesh.skin->apply(mesh.geoSet);
    } else {
        const eMatrix4& m = _matrices[mesh.xform];
        context.loadMatrix(m, firstRowLength(m));
        context.syncWorldMatrix();
    }
    if (!mesh.geoSet)
        return;
    context.setMaterial(mesh.material, 0);
    meshDrawLink().drawPass(context, mesh.geoSet, mesh.effect, 0);
}

void eModelCache::printPoseEntry(int index) const {
    const eMatrix4& m = _matrices[index];
    std::printf(
        "%2i: %20s - [%6.2f,%6.2f,%6.2f] [%6.2f,%6.2f,%6.2f] [%6.2f,%6.2f,%6.2f] [%10.6f,%10.6f,%10.6f]\n",
        index, _model->xformNames[index].c_str(), m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2],
        m[2][0], m[2][1], m[2][2], m[3][0], m[3][1], m[3][2]);
}

eXformOp* eModelCache::registerXformOp(eXformOp* op, const eString& xformName, Actor* actor) {
    eModelSet* set = getActorModelSet(actor);
    int chosen = -1;
    if (set) {
        for (int i = 0; i < set->modelCount(); ++i) {
            eModel* model = set->models[i];
            eModelXform& xform = model->xforms[model->getXformIndex(xformName)];
            int slot = xform.opSlot;
            if (slot == eModelXform::NO_SLOT) {
                // The first model without a slot picks the lowest one this instance has free, and
                // the rest of the set must then agree on it. If slot 0 is busy, "head" gets slot 1
                // in each model; a model that already has "head" in another slot is a fatal
                // mismatch.
                if (chosen < 0) {
                    for (int s = 0; s < XFORM_OP_SLOTS && chosen < 0; ++s)
                        if (!_xformOps[s])
                            chosen = s;
                    if (chosen < 0)
                        eErrorf("Too many xform ops, max %i, xform '%s'.", XFORM_OP_SLOTS, xformName.c_str());
                }
                slot = chosen;
                xform.opSlot = std::uint8_t(slot);
            }
            if (chosen >= 0 && slot != chosen)
                eErrorf("%s/%s: invalid xform op initialization. i=%i, prevOp=%i, currOp=%i",
                        model->name.c_str(), xformName.c_str(), i, chosen, slot);
            chosen = slot;
        }
    }
    // Without a model set the op is handed back unregistered.
    if (chosen < 0)
        return op;
    // The list links the caller's own object, so the op must stay alive until it is unregistered.
    op->nextOp = _xformOps[chosen];
    _xformOps[chosen] = op;
    return op;
}

void eModelCache::unregisterXformOp(eXformOp* op, const eString&, Actor*) {
    for (eXformOp*& head : _xformOps) {
        // Walking the links rather than the ops lets the first op of a list be removed in the same
        // way as a later one. The models keep their slot number, and an op that is not found
        // changes nothing.
        for (eXformOp** link = &head; *link; link = &(*link)->nextOp) {
            if (*link == op) {
                *link = op->nextOp;
                op->nextOp = nullptr;
                return;
            }
        }
    }
}

int eModelCache::registerVirtualXform(const eString& xformName, Actor* actor) {
    eModelSet* set = getActorModelSet(actor);
    int common = -1;
    if (!set)
        return common;
    for (int i = 0; i < set->modelCount(); ++i) {
        eModel* model = set->models[i];
        // The index may differ between models while the slot may not: xform 7 in one and 9 in
        // another can share slot 0. Registering the same name again finds the slot already holding
        // it.
        int index = model->getXformIndex(xformName);
        int slot = model->getVirtualSlot(xformName, index);
        if (common >= 0 && slot != common)
            eErrorf("%s/%s: invalid virtual xform initialization. i=%i, prevSlot=%i, currSlot=%i",
                    model->name.c_str(), xformName.c_str(), i, common, slot);
        model->virtualSlots[slot] = std::uint8_t(index);
        common = slot;
    }
    return common;
}
