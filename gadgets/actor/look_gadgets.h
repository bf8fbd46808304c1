// Gadgets that animate how level geometry looks.
//
// eIflWrapper plays an image-list material (".ifl") on one triangle mesh found by name prefix, on
// its own clock or on the scene's. A list of no images has no frame: its length and current frame
// are 0.
//
// eVertexColorModyfier tints a mesh: every vertex colour whose alpha is above 0 takes the target
// colour, once per change of the target.
//
// eSkyColorModyfier owns a level's sky dome "+niebo" and cloud dome "+chmurki": each goes under a
// new transform and gets a vertex-colour modifier; while its effect runs the domes spin in
// opposite directions and their tints blend from a normal colour pair to an effect pair.
//
// Main thread only.
#pragma once

#include "engine/material/ifl.h"
#include "engine/scene/nodes/modifier.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eTransform;
class eTriMesh;

class eIflWrapper : public Gadget {
    E_CLASS(eIflWrapper)

    eIflWrapper();
    ~eIflWrapper() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override { localTime = 0.0f; }

    void restartTime() { localTime = 0.0f; }
    int getLength() { return ifl->materials.count(); }
    int getCurrentFrame();

    static int meta(eObject* object, eMsg* msg);

    eRef<eIfl> ifl;
    eString nameBegining;
    eTriMesh* mesh = nullptr;
    bool useLocalSearch = true;
    bool useLocalTime = true;
    float localTime = 0.0f;
};

class eVertexColorModyfier : public eModifier {
    E_CLASS(eVertexColorModyfier)

    eVertexColorModyfier() = default;
    eVertexColorModyfier(const eVertexColorModyfier& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override;
    void apply(eGeoSet* geoSet) override;

    ePoint4 target{1.0f, 1.0f, 1.0f, 0.5f};
    ePoint4 applied{0.0f, 0.0f, 0.0f, 0.0f};
};

class eSkyColorModyfier : public Gadget {
    E_CLASS(eSkyColorModyfier)

    // Frames the tints take to blend in or out.
    static constexpr float FADE_FRAMES = 20.0f;

    eSkyColorModyfier();
    ~eSkyColorModyfier() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void enableEffect();
    void disableEffect();
    void setColors(const ePoint4& skyEffectColor, const ePoint4& skyNormalColor,
                   const ePoint4& cloudsEffectColor, const ePoint4& cloudsNormalColor);
    // One step of dt frames.
    void advance(float dt);

    static int meta(eObject* object, eMsg* msg);

    eRef<eTransform> cloudsTransform;
    eRef<eTransform> skyTransform;
    eRef<eVertexColorModyfier> cloudsModifier;
    eRef<eVertexColorModyfier> skyModifier;
    ePoint4 skyEffect;
    ePoint4 skyNormal;
    ePoint4 cloudsEffect;
    ePoint4 cloudsNormal;
    float fadeTime = 0.0f;
    float spinAngle = 0.0f;
    bool enabled = false;
    bool running = false;
};
