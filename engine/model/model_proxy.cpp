/*
 * Ties an instance of a shared model to the scene graph and lets other nodes follow its xforms.
 * The proxy passes draws, resets and attenuation to its cache; the gadget registers an xform name
 * with that cache, gets a slot back and attaches a link that reads the slot. A normal link works
 * out its place from the model's controllers in updateFrame, whereas a lazy one waits for drawNode
 * and takes the matrix the cache has already evaluated for the view.
 */
#include "engine/model/model_proxy.h"

#include "engine/model/model_set.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eModelProxy, eNode, eCreate<eModelProxy>, eModelProxy::meta);
E_TABLE_CLASS_RECORD(eModelLink, eTransform, eCreate<eModelLink>, eTransform::meta);
E_TABLE_CLASS_RECORD(eModelLinkCtor, Gadget, eCreate<eModelLinkCtor>, eModelLinkCtor::meta);
E_TABLE_CLASS_RECORD(eXformMsg, eMsg, eCreate<eXformMsg>, noMsgHandler);

eModelProxy::eModelProxy() = default;

// The bound is a fixed sphere, not derived from the model: centre z 50 and radius 150 span z from
// -100 to 200. A proxy from the default constructor gets no cache, bound or pass flags here.
eModelProxy::eModelProxy(eModelCache* cache) : _cache(cache) {
    setStaticBound(true);
    setBoundSphere(ePoint3(0.0f, 0.0f, 50.0f), 150.0f);
    setFlags(DRAW_PASS_1 | DRAW_PASS_2 | DRAW_PASS_ANY, true);
}

eModelProxy::eModelProxy(const eModelProxy& source, eCloner& cloner) : eNode(source, cloner) {
    _cache = static_cast<eModelCache*>(cloner.clone(source._cache.get()));
}

eModelProxy::~eModelProxy() = default;

void eModelProxy::draw(eSceneDraw& context) {
    if (_cache && !isDebugKeyToggled('i'))
        _cache->draw(context);
}

void eModelProxy::restoreInitialState(eAnimate* animation) {
    eNode::restoreInitialState(animation);
    if (_cache)
        _cache->reset();
}

void eModelProxy::setSndEmiterAttenuation(float attenuation) {
    if (_cache)
        _cache->setAttenuation(attenuation);
}

// "enum" adds this class's entries and then falls through, so eNode's handler sees the message
// too. "setModel" searches just the set of the cache's owner; an unknown name prints the warning,
// keeps the current model and still counts as handled.
int eModelProxy::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("setModel", &eStringMsg::typeInfo);
        enumNativeMethod<eModelProxy>(e, "setSndEmiterAttenuation", &eModelProxy::setSndEmiterAttenuation,
                                      ST_VOID, {ST_FLOAT});
    } else if (object && msg->name() == "setModel" && msg->isKindOf(&eStringMsg::typeInfo)) {
        auto* proxy = static_cast<eModelProxy*>(object);
        const eString& modelName = static_cast<eStringMsg*>(msg)->value();
        eModelSet* set = proxy->_cache ? getActorModelSet(proxy->_cache->owner()) : nullptr;
        if (eModel* model = set ? set->findModel(modelName) : nullptr)
            proxy->_cache->setModel(model);
        else
            std::cout << colorRed << "WARNING: model " << modelName.c_str() << " not found." << colorDefault
                      << std::endl;
        return 1;
    }
    return eNode::meta(object, msg);
}

// The copy constructor leaves the cache null, and a link without one neither moves nor draws, so
// the copy is built as an eTransform.
eObject* eModelLink::clone(eCloner& cloner) {
    return new eTransform(*this, cloner);
}

void eModelLink::setLazy(bool lazy) {
    _lazy = lazy;
    if (lazy) {
        eSRP srp = getLocalSRP();
        srp.scale = 10.0f;
        setSRP(srp);
        markBoundDirty();
    }
}

void eModelLink::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld, bool) {
    if (_lazy || !_cache || !_cache->model())
        return;
    // The previous world transform must be saved before setWorldSRP below replaces it.
    setPrevWorldSRP(getWorldSRP());
    const eModel& model = *_cache->model();
    // The slot is looked up anew each frame because setModel can switch the instance to a model
    // that keeps the same xform at another index.
    int x = model.virtualSlots[_slot];
    if (x >= model.xformCount())
        return;
    auto evaluate = [animation](eCtrl<eSRP>* ctrl) {
        return animation ? ctrl->evaluate(*animation) : ctrl->evaluate(0.0f);
    };
    // Child transforms multiply from the left: for xform 5 with parent 2, whose parent is 0, the
    // result is srp(5) * srp(2), and the loop stops before 0.
    eSRP srp = evaluate(model.xforms[x].srpCtrl);
    // Xform 0 stands for the actor itself.
    for (int p = model.xforms[x].parent; p > 0; p = model.xforms[p].parent)
        srp = srp * evaluate(model.xforms[p].srpCtrl);
    setSRP(srp);
    eSRP world = parentWorld ? srp * *parentWorld : srp;
    setWorldSRP(world);
    if (eALBox* box = getALBox())
        box->setCenter(world.position);
    eGroup::updateFrame(animation, step, time, &getWorldSRP(), true);
}

void eModelLink::drawNode(eSceneDraw& context) {
    if (!_cache || !_cache->model())
        return;
    if (!_lazy) {
        eTransform::drawNode(context);
        return;
    }
    // The matrix read below belongs to the view last evaluated, so the link draws nothing until
    // the instance's pose is current for this view.
    if (!_cache->isPoseCurrent(context))
        return;
    // Several views may draw the link in one frame, but its children advance once. The step is
    // that of the current frame, so frames in which the link was not drawn are not made up.
    if (context.frameNumber != _lastFrame) {
        _lastFrame = context.frameNumber;
        eScene* scene = eScene::current();
        eAnimate* animation = scene ? scene->animation() : nullptr;
        float step = animation ? animation->frameStep() : 0.0f;
        eGroup::updateFrame(animation, step, context.time, &getWorldSRP(), true);
    }
    const eMatrix4& m = _cache->matrix(_cache->model()->virtualSlots[_slot]);
    // The length of the matrix's first row serves as the scale for every axis; a row of (0, 2, 0)
    // gives 2.
    float scale = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    context.pushMatrix();
    context.loadMatrix(m, scale);
    eGroup::draw(context);
    context.popMatrix();
}

// Resetting to -1 lets a lazy link update its children at the next draw even if the frame number
// repeats.
void eModelLink::restoreInitialState(eAnimate* animation) {
    eTransform::restoreInitialState(animation);
    _lastFrame = -1;
}

Actor* eModelLinkCtor::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    if (!owner)
        return owner;
    eModelCache* cache = owner->modelCache();
    if (!cache)
        errorf("no eModelCache. use <prop misc.models> to create it.");
    // The link gets a slot rather than an xform index, so it stays valid when the instance changes
    // model.
    int slot = cache->registerVirtualXform(source, owner);
    eRef<eModelLink> link(new eModelLink);
    link->setName(target);
    link->setTarget(cache, slot);
    link->setLazy(lazyUpdate);
    owner->attachChild(link);
    return owner;
}

int eModelLinkCtor::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("source", propertyOffset(&eModelLinkCtor::source), nullptr);
        e->enumStringProp("target", propertyOffset(&eModelLinkCtor::target), nullptr);
        e->enumBoolProp("lazyUpdate", propertyOffset(&eModelLinkCtor::lazyUpdate), false);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
