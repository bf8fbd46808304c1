/*
 * Puts a group's lights and fog in force while its subtree draws, and maintains the list of those
 * lights. outerDraw claims light slots through applyLights, draws the children and the recorded
 * batches, then has releaseLights undo the claims. The slot counters live in the draw context and
 * are shared by nested environments, so the two calls must stay paired and the light list must not
 * change between them. updateLights fills the list by walking the subtree; archives, scripts and
 * addLight can fill it too.
 */
#include "engine/scene/nodes/environment.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "lang/archive.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/debug_keys.h"
#include "platform/log.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <vector>

E_TABLE_CLASS_RECORD(eEnvironment, eGroup, eCreate<eEnvironment>, eEnvironment::meta);

namespace {

// The flag is a permission that the first warning uses up: true means the text has not been
// printed yet.
void warnOnce(bool& flag, const eString& text) {
    if (!flag)
        return;
    flag = false;
    setConsoleColorRed();
    std::printf("%s", text.c_str());
    setConsoleColorDefault();
}

} // namespace

eEnvironment::eEnvironment() {
    setName(eString("UntitledEnvironment"));
}

eEnvironment::eEnvironment(const eString& name, eGroup* parent) : eGroup(name, parent) {}

eEnvironment::eEnvironment(const eEnvironment& source, eCloner& cloner)
    : eGroup(source, cloner), emissiveColor(source.emissiveColor) {
    for (eLight* light : source._lights)
        _lights.pushRef(static_cast<eLight*>(cloner.clone(light)));
}

void eEnvironment::serialize(Archive& archive) {
    eGroup::serialize(archive);
    archive.serializeArray(_lights);
    archive.serialize(emissiveColor.x);
    archive.serialize(emissiveColor.y);
    archive.serialize(emissiveColor.z);
    archive.serialize(emissiveColor.w);
    // The flag decides whether fog data follows in the archive, so it must have the same value on
    // reading as it had on writing. Reading without it also drops a fog held from before.
    if (!hasFlags(FOG_ON)) {
        if (archive.isReading())
            _fog = nullptr;
        return;
    }
    if (archive.version() >= 120) {
        archive.serializeRef(_fog);
        return;
    }
    // Older archives keep the fog's fields inline.
    if (archive.isReading() || !_fog)
        _fog = new eFogEnv;
    // Reading fills a new object, so a fog that was set earlier and is referenced elsewhere keeps
    // its values. Writing without a fog stores the defaults, because the old layout needs the
    // fields to be there.
    _fog->serialize(archive);
}

void eEnvironment::dump(std::ostream& os, int indent) {
    eString margin(' ', indent);
    os << margin << "* Environment" << describe() << "\n";
    for (int i = 0; i < _lights.count(); ++i)
        os << margin << "  #" << i + 1 << ": " << std::right << std::setw(15)
           << _lights[i]->getTypeInfo()->name() << " - \"" << _lights[i]->getFullName() << "\""
           << "\n";
    eGroup::dump(os, indent);
}

void eEnvironment::addLight(eLight* light) {
    if (light)
        _lights.pushRef(light);
}

void eEnvironment::setFog(eFogEnv* fog) {
    _fog = fog;
}

int eEnvironment::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("setEmissiveColor", &eFloat::typeInfo);
        enumNativeMethod<eEnvironment>(e, "addLight", &eEnvironment::scriptAddLight, ST_VOID,
                                       {scriptTypeWord(&eLight::typeInfo)});
    } else if (object && msg->name() == "setEmissiveColor" && msg->isKindOf(&eRefMsg::typeInfo)) {
        eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
        if (value && value->isKindOf(&eFloat::typeInfo)) {
            float v = static_cast<eFloat*>(value)->getValue();
            // A single number gives a grey: 0.5 becomes (0.5, 0.5, 0.5, 1). A value that is not an
            // eFloat falls through to the group's handler.
            static_cast<eEnvironment*>(object)->emissiveColor = ePoint4(v, v, v, 1.0f);
            return 1;
        }
    }
    return eGroup::meta(object, msg);
}

void eEnvironment::draw(eSceneDraw& context) {
    outerDraw(context);
}

// Directional lights take slots upwards and omni lights downwards from the other end, so the free
// slots are those from nextDirectionalLightSlot to nextOmniLightSlot. With the counters at 0 and
// 3, one directional and two omni lights leave both at 1, which is one free slot. A light that
// finds none is skipped and counted, and releaseLights needs those counts.
void eEnvironment::applyLights(eSceneDraw& context, int& skippedDirectional, int& skippedOmni) {
    context.lightsDrawn += _lights.count();
    for (eLight* light : _lights) {
        if (light->isDirectional()) {
            if (context.nextDirectionalLightSlot > E_MAX_LIGHT_SLOTS ||
                context.nextDirectionalLightSlot > context.nextOmniLightSlot) {
                warnOnce(context.directionalLightWarning,
                         eString("WARNING: more than 4 directional lights in hierarchy. env: ") +
                             getFullName() + "\n");
                ++skippedDirectional;
                continue;
            }
            int slot = context.nextDirectionalLightSlot++;
            light->apply(context, slot);
            if (context.isMaterialLit())
                context.enableLight(slot, true);
        } else {
            if (context.nextOmniLightSlot < context.nextDirectionalLightSlot) {
                warnOnce(context.omniLightWarning,
                         eString("WARNING: too many omni lights in hierarchy. env: ") + getFullName() + "\n");
                ++skippedOmni;
                continue;
            }
            int slot = context.nextOmniLightSlot;
            context.enableLight(slot, true);
            light->apply(context, slot);
            --context.nextOmniLightSlot;
        }
    }
}

// Walks the list backwards because the skipped lights are the last of their kind: once a kind
// finds no slot, later lights of that kind find none either. With three directional lights and one
// skipped, the third only uses up the count, and the second and first give their slots back.
void eEnvironment::releaseLights(eSceneDraw& context, int skippedDirectional, int skippedOmni) {
    for (int i = _lights.count() - 1; i >= 0; --i) {
        if (_lights[i]->isDirectional()) {
            if (skippedDirectional > 0) {
                --skippedDirectional;
                continue;
            }
            --context.nextDirectionalLightSlot;
            if (context.isMaterialLit())
                context.enableLight(context.nextDirectionalLightSlot, false);
        } else {
            if (skippedOmni > 0) {
                --skippedOmni;
                continue;
            }
            if (context.nextOmniLightSlot < E_MAX_LIGHT_SLOTS - 1) {
                ++context.nextOmniLightSlot;
                context.enableLight(context.nextOmniLightSlot, false);
            }
        }
    }
}

void eEnvironment::outerDraw(eSceneDraw& context) {
    if (childCount() == 1 && !child(0)->hasFlags(ENABLED))
        return;
    if (isDebugKeyToggled('^'))
        std::cout << "eEnvironment::outerDraw(): \"" << getName() << "\", fog: " << (hasFlags(FOG_ON) ? 1 : 0)
                  << ", " << _lights.count() << " lights.\n";
    ++context.environmentsDrawn;
    eEnvironment* outer = context.getEnvironment();
    eFogEnv* outerFog = context.getFog();
    context.setEnvironment(this);
    // Only the outermost environment switches lighting on, and off again at the end. A nested one
    // must leave it on for the rest of the outer subtree.
    if (!outer)
        context.enableLighting(true);

    int skippedDirectional = 0;
    int skippedOmni = 0;
    if (_lights.count() > 0)
        applyLights(context, skippedDirectional, skippedOmni);
    bool fogOn = hasFlags(FOG_ON);
    // Without the flag the fog of the enclosing environment stays in force for this subtree.
    if (fogOn) {
        ++context.fogsDrawn;
        context.setFog(_fog);
    }
    eGroup::draw(context);
    // Batches recorded below draw while this environment's lights and fog are in force.
    context.flushInstances(this);
    if (fogOn)
        context.setFog(outerFog);
    releaseLights(context, skippedDirectional, skippedOmni);
    context.setEnvironment(outer);
    if (!outer)
        context.enableLighting(false);
}

namespace {

class CollectLights : public eTraverseAction {
public:
    CollectLights(eEnvironment* environment, std::vector<eLight*>& found)
        : _environment(environment), _found(found) {}

    int visit(eNode* node) override {
        if (node->isKindOf(&eLight::typeInfo)) {
            _found.push_back(static_cast<eLight*>(node));
            return TRAVERSE_CONTINUE;
        }
        // The environment being updated is an eEnvironment as well, so without the first test a
        // visit to it would cut off its own subtree.
        if (node != _environment && node->isKindOf(&eEnvironment::typeInfo))
            return TRAVERSE_SKIP_CHILDREN;
        return TRAVERSE_CONTINUE;
    }

private:
    eEnvironment* _environment;
    std::vector<eLight*>& _found;
};

// Goes on into nested environments, each of which updates its own list. As CollectLights stops at
// them, a light is gathered by its nearest enclosing environment and not by those further out.
class UpdateEnvironments : public eTraverseAction {
public:
    explicit UpdateEnvironments(bool relink) : _relink(relink) {}

    int visit(eNode* node) override {
        if (node->isKindOf(&eEnvironment::typeInfo))
            static_cast<eEnvironment*>(node)->updateLights(_relink);
        return TRAVERSE_CONTINUE;
    }

private:
    bool _relink;
};

} // namespace

void eEnvironment::updateLights(bool relink) {
    eLogf("eEnvironment::updateLights( %s ) in %s\n", relink ? "<relink>" : "<'^' only>",
          getFullName().c_str());
    if (relink)
        _lights.clear();
    // The order in which the walk finds the lights becomes their order in the list, and so decides
    // which ones go without when the slots run out.
    std::vector<eLight*> found;
    CollectLights collect(this, found);
    traverse(collect);
    for (eLight* light : found) {
        // Without relink the present entries stay, so a light must be named like "^lamp" and must
        // not be listed yet; a second entry would take a second slot. With relink the list was
        // emptied above and takes every light found.
        if (!relink) {
            if (light->getName().length() == 0 || light->getName().c_str()[0] != '^')
                continue;
            bool listed = false;
            for (eLight* existing : _lights)
                listed = listed || existing == light;
            if (listed)
                continue;
        }
        _lights.pushRef(light);
    }
}

void updateEnvironmentLights(eNode* root, bool relink) {
    UpdateEnvironments action(relink);
    root->traverse(action);
}

// Looks at direct children only and takes the first match. Null comes back only when there is no
// current scene, and the fallback is the scene itself, so a caller must not cast the result to
// eEnvironment unchecked.
eGroup* getGlobalEnv() {
    eScene* scene = eScene::current();
    if (!scene)
        return nullptr;
    for (int i = 0; i < scene->childCount(); ++i) {
        eNode* child = scene->child(i);
        if (child->isKindOf(&eEnvironment::typeInfo) && child->getName() == "global_env")
            return static_cast<eGroup*>(child);
    }
    return scene;
}
