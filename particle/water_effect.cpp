/*
 * Copies a gadget's water settings into one modifier for each accepted mesh of its owner, and from
 * there to the renderer. begin finds the meshes and makes the modifiers. At draw time a modifier
 * reads the scene clock and writes its own copy of the settings to the water effect, without going
 * back to the gadget. The modifiers list is the link between the two halves: restart refreshes the
 * copies through it, and end empties it.
 */
#include "particle/water_effect.h"

#include "data/global_settings.h"

#include "engine/render/dx_renderer.h"
#include "engine/render/fx_water.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/level_mesh_fixups.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eWaterEffect, Gadget, eCreate<eWaterEffect>, eWaterEffect::meta);

// The order is fixed by position, with the maximum before the minimum. Only the clock is read
// live: at scene time 3 the first value is 6, and with no current scene it is 0.
void eWaterEffectModyfier::waterParameters(float (&values)[6]) const {
    eScene* scene = eScene::current();
    values[0] = (scene ? scene->time : 0.0f) * 2.0f;
    values[1] = deformationPower;
    values[2] = deformationSpeed;
    values[3] = blendingSpeed;
    values[4] = blendMax;
    values[5] = blendMin;
}

void eWaterEffectModyfier::apply(eGeoSet*) {
    eFXWater* water = DXRDR ? DXRDR->getWaterEffect() : nullptr;
    if (!water)
        return;
    // waterParameters takes a reference to an array of exactly six floats, so a PARAMETER_COUNT
    // other than 6 does not compile.
    float values[eFXWater::PARAMETER_COUNT];
    waterParameters(values);
    water->setParameters(values);
}

void eWaterEffect::copyInto(eWaterEffectModyfier& modifier) const {
    modifier.alphaMultiplication = useAlphaMulitplication != 0;
    modifier.blendMin = blendMin;
    modifier.blendMax = blendMax;
    modifier.deformationPower = deformationPower;
    modifier.deformationSpeed = deformationSpeed;
    modifier.blendingSpeed = blendingSpeed;
    modifier.deformUsingTexCoords = deformUsingTextCoords != 0;
}

Actor* eWaterEffect::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    const bool debug = theGlobalSettings.isDebugFX();
    // The Xbox flag wins: with it set, the meshes are prepared even if the wii or ps2 flag is set
    // too.
    if ((theGlobalSettings.wii || theGlobalSettings.ps2) && !theGlobalSettings.xbox) {
        if (debug)
            std::printf("INFO: no water modifier on this platform\n");
        return owner;
    }
    if (!owner)
        return owner;
    eArray<eNode*> meshes;
    collectNodesByNameStartsWith(meshes, owner, eString(), &eTriMesh::typeInfo);
    if (meshes.isEmpty())
        eContinuableErrorf("eWaterEffect in actor %s cannot found any trimesh !", owner->getName().c_str());
    for (eNode* node : meshes) {
        auto* mesh = static_cast<eTriMesh*>(node);
        eGeoSet* set = mesh->getGeoSet();
        // Only format 0 is accepted. A mesh with no geometry set passes this test and still gets a
        // modifier.
        if (set && set->vertexFormat != 0) {
            std::printf("WARNING: eWatterEffect tri mesh found %s, but has unsupported vertex format\n",
                        mesh->getName().c_str());
            continue;
        }
        if (debug)
            std::printf("INFO: eWatterEffect tri mesh found %s  Deform using textcords %i\n",
                        mesh->getName().c_str(), int(deformUsingTextCoords));
        eRef<eWaterEffectModyfier> modifier(new eWaterEffectModyfier());
        copyInto(*modifier);
        modifiers.push_back(modifier);
        // Without a linked effect the mesh keeps the effect it had, but the modifier is attached
        // all the same.
        if (eRefCounter* effect = waterEffectLink().effect())
            mesh->effect = effect;
        mesh->setModifier(modifier.get());
    }
    return owner;
}

void eWaterEffect::end(Actor* owner, State* state) {
    // Once the list is empty, a later restart reaches no modifier until begin fills it again.
    modifiers.clear();
    Gadget::end(owner, state);
}

void eWaterEffect::restart() {
    Gadget::restart();
    for (eRef<eWaterEffectModyfier>& modifier : modifiers) {
        copyInto(*modifier);
        modifier->elapsed = 0.0f;
    }
}

// The defaults given here repeat the member initialisers in the header, so change both together.
// The enum message is not used up here: like every other message it goes on to Gadget's handler.
int eWaterEffect::meta(eObject* object, eMsg* msg) {
    using W = eWaterEffect;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("useAlphaMulitplication", propertyOffset(&W::useAlphaMulitplication), true);
        e->enumFloatProp("blendMin", propertyOffset(&W::blendMin), 0.2f);
        e->enumFloatProp("blendMax", propertyOffset(&W::blendMax), 0.8f);
        e->enumFloatProp("deformationPower", propertyOffset(&W::deformationPower), 64.0f);
        e->enumFloatProp("deformationSpeed", propertyOffset(&W::deformationSpeed), 1.0f);
        e->enumFloatProp("blendingSpeed", propertyOffset(&W::blendingSpeed), 1.0f);
        e->enumBoolProp("deformUsingTextCoords", propertyOffset(&W::deformUsingTextCoords), false);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
