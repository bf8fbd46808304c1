/*
 * Builds a small node tree for an actor and keeps its opacity up to date. begin makes the
 * billboard, the turned transform and the meshes in that order, since each is attached to the one
 * before; restart then hangs the billboard in the scene. From then on setValue reaches the bar's
 * modifier alone, show and hide switch the whole billboard, and update sets the alpha of both
 * meshes from alphaAt.
 */
#include "game/screens/actor_hp.h"

#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_mesh_mod.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eActorHP, Gadget, eCreate<eActorHP>, eActorHP::meta);

namespace {

constexpr const char* PICTURE_FOLDER = "menu\\UserInterface\\";

} // namespace

eActorHP::eActorHP() = default;
eActorHP::~eActorHP() {
    // The bar goes with the gadget, not with the actor it hangs on.
    if (_billboard)
        _billboard->detach();
}

Actor* eActorHP::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eString bone;
    // The bone name has no member behind it: meta declares it with offset -1, so its value is read
    // from the state here, which takes both an owner and a state.
    if (state && owner)
        bone = state->getGadgetProperty(owner, this, "bone", eString());
    _attachNode = owner;
    if (!bone.isEmpty()) {
        // A bone that is not found leaves _attachNode null instead of falling back to the owner,
        // and restart then returns without attaching the bar.
        _attachNode = owner ? findNodeByNameAndType(owner, bone, &eTransform::typeInfo) : nullptr;
        if (!_attachNode)
            continuableErrorf("Transform '%s' not found.", bone.c_str());
    }
    if (!filenameBar.isEmpty() || !filenameFrame.isEmpty()) {
        eString name("eActorHP billboard - ");
        if (owner)
            name = name + owner->getName();
        _billboard = new eBillboard(name);
        _billboard->setScreenAligned(true);
        // The bar's quad lies in its modifier's xy plane, which the screen-aligned billboard turns
        // edge-on to the camera (its screen plane is x right, z up). A quarter turn about x stands
        // both meshes up in that plane; their modifiers take the offset in the turned frame.
        _facing = new eTransform(eString("eActorHP facing"));
        _facing->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(1.0f, 0.0f, 0.0f, -float(M_PI) * 0.5f),
                             ePoint3(0.0f, 0.0f, 0.0f)));
        _facing->attachTo(_billboard.get());
    }
    if (!filenameFrame.isEmpty())
        _frameNode = makeMesh(filenameFrame, "frame mesh", _frameModifier, true);
    if (!filenameBar.isEmpty())
        _barNode = makeMesh(filenameBar, "bar mesh", _barModifier, false);
    // Prepared last, when the meshes already hang under the billboard.
    if (_billboard)
        prepareSceneForDrawing(_billboard.get());
    return result;
}

// Both meshes are built from the same size and offset; the frame flag only freezes the modifier.
// With the default offset (0, 0, 180) and size 128 by 16, the centre is (0, 180, 0) and the
// corners are (-64, 172, 0) and (64, 188, 0). _facing must exist by now, because the mesh is
// attached to it.
eRef<eTriMesh> eActorHP::makeMesh(const eString& picture, const char* name,
                                  eRef<eTexturedBarModifier>& modifier, bool frame) {
    const eString path = eString(PICTURE_FOLDER) + picture;
    eRef<eMaterial> material = loadMaterialFromFile(path.c_str(), 1, true, false);
    modifier = new eTexturedBarModifier;
    modifier->setSize(sizeBarX, sizeBarY);
    modifier->setFrozen(frame);
    // Under the quarter turn the modifier's y is the billboard's z (up) and its z the billboard's -y.
    const ePoint3 at(offsetX, offsetZ, -offsetY);
    modifier->setPosition(at.x, at.y, at.z);
    const float halfW = sizeBarX * 0.5f;
    const float halfH = sizeBarY * 0.5f;
    eRef<eTriMesh> mesh = new eTriMesh(eString(name), nullptr, material.get(), at.x - halfW, at.y - halfH,
                                       at.z, at.x + halfW, at.y + halfH, at.z);
    eRef<eGeoSet> geometry = modifier->buildGeometry();
    mesh->setGeoSet(geometry.get());
    mesh->setModifier(modifier.get());
    mesh->attachTo(_facing.get());
    return mesh;
}

void eActorHP::restart() {
    // The group test is what makes the cast below valid, since _attachNode is held as a plain
    // node.
    if (!_barNode || !_billboard || !_attachNode || !_attachNode->isKindOf(&eGroup::typeInfo))
        return;
    _billboard->attachTo(static_cast<eGroup*>(_attachNode));
}

// With the defaults 1000 and 3000, a distance of 999 gives 1, 1500 gives 0.5 and 3000 gives 0. The
// ramp is measured from distance 0, not from fovNear, so at 1000 the opacity drops at once to
// about 0.67.
float eActorHP::alphaAt(float d) const {
    if (d < fovNear)
        return 1.0f;
    if (d < fovFar)
        return fovFar > 0.0f ? 1.0f - d / fovFar : 1.0f;
    return 0.0f;
}

void eActorHP::update(eAnimate*) {
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!observer || !owner())
        return;
    // Measured from the actor's own position, even when the bar hangs on a bone.
    const ePoint3 d = observer->getWorldSRP().position - owner()->getWorldSRP().position;
    const float alpha = alphaAt(d.length());
    if (_barNode)
        _barNode->setAlpha(alpha);
    if (_frameNode)
        _frameNode->setAlpha(alpha);
}

// The value is not stored in the gadget: a call before begin, or with an empty bar picture, has no
// effect.
void eActorHP::setValue(float value) {
    if (_barModifier)
        _barModifier->setPercentage(std::clamp(value, 0.0f, 100.0f));
}

void eActorHP::show() {
    if (_billboard)
        _billboard->setEnabled(true);
}

void eActorHP::hide() {
    if (_billboard)
        _billboard->setEnabled(false);
}

int eActorHP::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using G = eActorHP;
        auto* e = static_cast<eEnumMsg*>(msg);
        // These defaults repeat the members' initialisers in the class and have to be changed
        // together with them. After the declarations "enum" goes on to noMsgHandler like other
        // messages, not to Gadget's handler.
        e->enumStringProp("filenameBar", propertyOffset(&G::filenameBar), "AuraEnergy\\pasek-aura.tga");
        e->enumStringProp("filenameFrame", propertyOffset(&G::filenameFrame),
                          "AuraEnergy\\powerbarramka.tga");
        e->enumStringProp("bone", -1, "");
        e->enumFloatProp("offset.x", propertyOffset(&G::offsetX), 0.0f);
        e->enumFloatProp("offset.y", propertyOffset(&G::offsetY), 0.0f);
        e->enumFloatProp("offset.z", propertyOffset(&G::offsetZ), 180.0f);
        e->enumFloatProp("sizeBar.x", propertyOffset(&G::sizeBarX), 128.0f);
        e->enumFloatProp("sizeBar.y", propertyOffset(&G::sizeBarY), 16.0f);
        e->enumFloatProp("offsetFrame.x", propertyOffset(&G::offsetFrameX), 0.0f);
        e->enumFloatProp("offsetFrame.y", propertyOffset(&G::offsetFrameY), 0.0f);
        e->enumFloatProp("offsetFrame.z", propertyOffset(&G::offsetFrameZ), 0.0f);
        e->enumFloatProp("fovNear", propertyOffset(&G::fovNear), 1000.0f);
        e->enumFloatProp("fovFar", propertyOffset(&G::fovFar), 3000.0f);
        enumNativeMethod<G>(e, "setValue", &G::setValue, ST_VOID, {ST_FLOAT});
        enumNativeMethod<G>(e, "show", &G::show, ST_VOID, {});
        enumNativeMethod<G>(e, "hide", &G::hide, ST_VOID, {});
    }
    return noMsgHandler(object, msg);
}
