// eModelCache: the per-instance state of a shared model: its pose (one view-space matrix and one
// opacity per xform, evaluated at most once per drawn view), the bits choosing which meshes and
// xforms are active, and the chains of xform operations that gadgets hook onto named xforms.
// The instance's eModelProxy holds the counted reference, the actor a plain pointer. An
// operation's carrier unregisters it before it dies. Main thread only; the current-instance seam
// (current_model_instance.h) is set only during draw.
#pragma once

#include "engine/model/model.h"
#include "engine/scene/nodes/current_model_instance.h"
#include "lang/math/matrix4.h"
#include "lang/object.h"

#include <cstdint>
#include <memory>

class Actor;
class Gadget;
class eSceneDraw;

// An operation on one xform's pose matrix. It calls nextOp itself once it has done its work; the
// cache calls only the head of a chain.
class eXformOp {
public:
    virtual ~eXformOp();
    virtual void applyXformOp(eMatrix4& matrix) = 0;
    eXformOp* nextOp = nullptr;
};

// Which player view is being drawn (-1 outside views), which the game keeps above this library.
// The game installs its link at start-up; until then every draw is outside views.
class eDrawnViewLink {
public:
    virtual ~eDrawnViewLink();
    virtual int drawnPlayerView();
};

// The installed link, or the one that answers -1.
eDrawnViewLink& drawnViewLink();
// Not owned; null goes back to the one that answers -1.
void setDrawnViewLink(eDrawnViewLink* link);

class eModelCache : public eRefCounter {
    E_CLASS(eModelCache)

    static constexpr int XFORM_OP_SLOTS = 4;
    static constexpr std::uint32_t OPAQUE_PASS = 0x10000000;

    eModelCache();
    eModelCache(const eModelCache& source, eCloner& cloner);
    ~eModelCache() override;
    eObject* clone(eCloner& cloner) override { return new eModelCache(*this, cloner); }

    void init(eModel* model, Actor* owner, int capacity);
    // After a scene restart: the default group shown, the next draw evaluates the pose anew.
    void reset();
    std::uint16_t getActiveBits() const noexcept { return std::uint16_t(_refBits | _qualityBits); }
    void showNodeRef(int index, bool on);
    void setModel(eModel* model) noexcept {
        _model = model;
        _pose.xformCount = model ? model->xformCount() : 0;
    }
    void setModelByIndex(unsigned index);
    void setHighQualityLodBit(bool high);
    void setEmitterLink(void* link) noexcept { _emitterLink = link; }
    void setAttenuation(float attenuation) noexcept { _attenuation = attenuation; }
    void setRefBits(std::uint16_t bits) noexcept { _refBits = bits; }

    // The key of a drawn view: the player view plus 8 x the frame number. It collides for more
    // than 8 views and for view -1 against view 7 of the frame before; the pose of such a view is
    // then reused.
    static std::int32_t viewKey(const eSceneDraw& context);
    bool isPoseCurrent(const eSceneDraw& context) const { return _frameKey == viewKey(context); }
    void evaluatePose(eSceneDraw& context);
    void evaluatePoseIfStale(eSceneDraw& context);
    void evaluatePoseOutsideDraw(eSceneDraw& context);
    void draw(eSceneDraw& context);
    void printPoseEntry(int index) const;
    // The model's emitter, shared by every instance, takes this instance's link and attenuation
    // and is updated at the owner's place.
    void updateSoundEmitter(float step);
    // A model of the owner's set without a sound emitter is fatal: the gadget's error report, or
    // without a gadget "no sound emiter in model '%s'.".
    void checkSoundEmitters(Gadget* gadget);

    // Puts op at the head of the chain of the xform's slot; the slot is chosen once per xform name
    // and stored in the set's models. Fatal: a fifth slot, a model lacking the name, models that
    // disagree on the slot.
    eXformOp* registerXformOp(eXformOp* op, const eString& xformName, Actor* actor);
    // Takes op out of its chain.
    void unregisterXformOp(eXformOp* op, const eString& xformName, Actor* actor);
    int registerVirtualXform(const eString& xformName, Actor* actor);

    Actor* owner() const noexcept { return _owner; }
    eModel* model() const noexcept { return _model; }
    const eMatrix4& matrix(int xform) const { return _matrices[xform]; }
    float alpha(int xform) const { return _alphas[xform]; }
    int capacity() const noexcept { return _capacity; }
    std::int32_t frameKey() const noexcept { return _frameKey; }
    std::uint16_t refBits() const noexcept { return _refBits; }
    std::uint16_t qualityBits() const noexcept { return _qualityBits; }
    eXformOp* xformOpChain(int slot) const noexcept { return _xformOps[slot]; }
    float attenuation() const noexcept { return _attenuation; }
    void* emitterLink() const noexcept { return _emitterLink; }

private:
    void drawMesh(eSceneDraw& context, const eModelMesh& mesh);

    Actor* _owner = nullptr;
    eModel* _model = nullptr;
    std::unique_ptr<eMatrix4[]> _matrices;
    std::unique_ptr<float[]> _alphas;
    std::int32_t _frameKey = -1;
    std::uint16_t _refBits = 0;
    std::uint16_t _qualityBits = MODEL_BIT_HIGH;
    std::uint16_t _capacity = 0;
    eXformOp* _xformOps[XFORM_OP_SLOTS] = {};
    void* _emitterLink = nullptr;
    float _attenuation = 1.0f;
    eModelInstancePose _pose;
};
