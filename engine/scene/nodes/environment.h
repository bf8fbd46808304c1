// eEnvironment: the group that gives its subtree lights and, optionally, fog (node flag 0x1000 turns
// the fog on). It keeps its lights in the order they are applied (one reference each), an emissive
// colour and a counted fog object. While its subtree draws, its lights hold slots of the draw
// layer's four (scene_draw.h) and its fog is the context's; both are given back afterwards, so
// environments nest. A level's top environment is the group named "global_env". Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "engine/scene/nodes/fog_env.h"
#include "engine/scene/nodes/light.h"
#include "lang/array.h"
#include "lang/ref.h"

class eEnvironment : public eGroup {
    E_CLASS(eEnvironment)

    static constexpr std::uint32_t FOG_ON = 0x1000;

    // Named "UntitledEnvironment".
    eEnvironment();
    explicit eEnvironment(const eString& name, eGroup* parent = nullptr);
    // The lights go through the cloner; the copy has no fog object.
    eEnvironment(const eEnvironment& source, eCloner& cloner);

    // The group's form, the lights, the emissive colour, and with FOG_ON the fog (a reference from
    // archive version 120; before, its fields inline).
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eEnvironment(*this, cloner); }
    // "* Environment" and the description, one line per light, then the group's dump.
    void dump(std::ostream& os, int indent) override;
    // Nothing when its only child is disabled; otherwise lights and fog on, the children, the
    // instance batches recorded under it, then lights and fog given back.
    void draw(eSceneDraw& context) override;
    void outerDraw(eSceneDraw& context);
    // Collects the lights of the subtree (not those below a nested environment): with relink the
    // list is rebuilt; without, only lights named "^..." not listed yet are added.
    void updateLights(bool relink);

    // Appends the light (no duplicate check); null adds nothing.
    void addLight(eLight* light);
    void clearLights() { _lights.clear(); }
    int lightCount() const noexcept { return _lights.count(); }
    eLight* light(int index) const noexcept { return _lights[index]; }
    eFogEnv* getFog() const noexcept { return _fog; }
    void setFog(eFogEnv* fog);

    ePoint4 emissiveColor = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);

    static int meta(eObject* object, eMsg* msg);

private:
    void scriptAddLight(eLight* light) { addLight(light); }

    void applyLights(eSceneDraw& context, int& skippedDirectional, int& skippedOmni);
    void releaseLights(eSceneDraw& context, int skippedDirectional, int skippedOmni);

    eArray<eRef<eLight>> _lights;
    eRef<eFogEnv> _fog;
};

// updateLights on every environment of the subtree.
void updateEnvironmentLights(eNode* root, bool relink);
// The current scene's direct child of class eEnvironment named exactly "global_env", else the scene.
eGroup* getGlobalEnv();
