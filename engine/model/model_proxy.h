// The nodes that tie an instance of a shared model to the scene graph. eModelProxy sits under the
// instance actor, holds the instance's eModelCache and hands every draw pass to it. eModelLink is
// a transform that follows one named xform of the instance's model, so props and effects can hang
// below a bone; a link without a cache (built by the factory) is empty: it neither moves nor
// draws. eModelLinkCtor is the gadget that builds such a link when its actor begins. Main thread
// only.
#pragma once

#include "engine/model/model_cache.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/transform.h"
#include "lang/msg.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eModelProxy : public eNode {
    E_CLASS(eModelProxy)

    eModelProxy();
    explicit eModelProxy(eModelCache* cache);
    eModelProxy(const eModelProxy& source, eCloner& cloner);
    ~eModelProxy() override;

    eObject* clone(eCloner& cloner) override { return new eModelProxy(*this, cloner); }
    void draw(eSceneDraw& context) override;
    void restoreInitialState(eAnimate* animation) override;
    void setSndEmiterAttenuation(float attenuation);
    eModelCache* cache() const noexcept { return _cache; }

    // "setModel" with the model's name; the rest goes to eNode's.
    static int meta(eObject* object, eMsg* msg);

private:
    eRef<eModelCache> _cache;
};

class eModelLink : public eTransform {
    E_CLASS(eModelLink)

    eModelLink() = default;
    eModelLink(const eModelLink& source, eCloner& cloner) : eTransform(source, cloner) {}

    // A cloned link is a plain transform.
    eObject* clone(eCloner& cloner) override;
    void setTarget(eModelCache* cache, int slot) noexcept {
        _cache = cache;
        _slot = slot;
    }
    // A lazy link follows the drawn pose and updates its children only when the instance is drawn.
    void setLazy(bool lazy);
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void drawNode(eSceneDraw& context) override;
    void restoreInitialState(eAnimate* animation) override;

    bool isLazy() const noexcept { return _lazy; }
    int slot() const noexcept { return _slot; }

private:
    eModelCache* _cache = nullptr;
    std::int32_t _slot = 0;
    std::int32_t _lastFrame = 0;
    bool _lazy = false;
};

class eModelLinkCtor : public Gadget {
    E_CLASS(eModelLinkCtor)

    Actor* begin(Actor* owner, State* state) override;
    static int meta(eObject* object, eMsg* msg);

    eString source;
    eString target;
    bool lazyUpdate = false;
};

class eXformMsg : public eMsg {
    E_CLASS(eXformMsg)
    eXformMsg() = default;
};
