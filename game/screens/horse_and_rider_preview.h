// eHorseAndRiderOnOrtho: a horse and a rider shown as 3-D models in front of the menus. Two actors
// loaded from their scripts live in a small scene of the gadget's own (a pivot with an
// environment), which a draw proxy in the user interface's layer draws with its own perspective
// camera once the owner's script activates it, after a short delay; the first player's hero can be
// drawn beside them. The actors are the factory's cached copies. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "ui/draw_proxy.h"

class eEnvironment;
class eRefCounter;
class eNode;
class ePivot;
class eTransform;

class eHorseAndRiderOnOrtho : public Gadget, public eDrawProxyTarget {
    E_CLASS(eHorseAndRiderOnOrtho)

    // UI time units between "activate" and the first drawing.
    static constexpr float ACTIVATION_DELAY = 2.5f;
    static constexpr float FOV_DEGREES = 40.0f;
    static constexpr float NEAR_PLANE = 30.0f;
    static constexpr float FAR_PLANE = 2000.0f;

    eHorseAndRiderOnOrtho();
    ~eHorseAndRiderOnOrtho() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The draw proxy's call: nothing until active and the delay has run out.
    void draw(eSceneDraw& context) override;

    void activate(bool on);

    eString firstScript{"characters\\horse\\_scripts\\horseEventsSelection.def"};
    eString secondScript{"characters\\Girl_avatar\\_scripts\\girlEventsSelection.def"};
    bool useHeroAsThird = false;

    bool isActive() const noexcept { return _active; }
    float delay() const noexcept { return _delay; }
    eNode* firstActor() const noexcept { return _first.get(); }
    eNode* secondActor() const noexcept { return _second.get(); }
    eEnvironment* environment() const noexcept { return _environment.get(); }
    eDrawProxy* proxy() const noexcept { return _proxy.get(); }

    static int meta(eObject* object, eMsg* msg);
    // The factory loader of the previewed actors: the actor a script name describes.
    static void loadPreviewActor(eRef<eRefCounter>& result, const char* name);

private:
    // The actor of a script through the factory's cache, named after the gadget, in the environment.
    eRef<eNode> loadActor(const eString& script, const char* suffix);
    // The node drawn beside the actors, or null: the first player's hero when asked for.
    eNode* thirdNode() const;

    eRef<ePivot> _pivot;
    eRef<eEnvironment> _environment;
    eRef<eNode> _first;
    eRef<eNode> _second;
    eRef<eDrawProxy> _proxy;
    bool _active = false;
    float _delay = 0.0f;

public:
    // The camera and the placements, fixed at construction.
    ePoint3 _cameraPos{0.0f, 439.0f, 56.0f};
    ePoint3 _cameraTarget{0.0f, 0.0f, 100.0f};
    ePoint3 _firstPos{-90.0f, -100.0f, -20.0f};
    float _firstYaw = 200.0f;
    ePoint3 _secondPos{-127.395f, 25.3421f, -20.0f};
    float _secondYaw = 200.0f;
    ePoint3 _thirdPos{-127.395f, 25.3421f, -20.0f};
    float _thirdYaw = 100.0f;
};
