// eThrowerChooser: sits on an enemy factory, the actor whose egg pool holds a scene's enemies and
// whose throwers (up to five) throw at the heroes. Scripts throw from all throwers, from the one
// farthest from the two heroes or from a random free one; it sends the pool's enemies to
// navigation points; and it runs the combo groups' present boxes: after a pause, one visible enemy
// is told to activate a present box. Times are in seconds. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eEggsFactory;
class eMultiTargetThrower;

class eThrowerChooser : public Gadget {
    E_CLASS(eThrowerChooser)

    static constexpr int MAX_THROWERS = 5;
    static constexpr int MAX_COMBO_GROUP = 5;
    // The persistent float that holds the present boxes back while above 0.
    static constexpr int PRESENT_BLOCK_FLOAT = 20;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;

    bool isFree(int i) const;
    void throwAt(int i);
    void throwFromAll();
    void throwFromFarthest();
    void throwFromRandom();
    void setupComboGroup(int n);
    void advance(float dt);

    static int meta(eObject* object, eMsg* msg);
    // Which pool position holds the active present box, shared by every chooser; -1 when none.
    static int& presentIndex();
    // Where the level list's current index comes from (installed by the program); -1 without one.
    static void setLevelIndexSource(int (*source)());

    eMultiTargetThrower* throwers[MAX_THROWERS] = {};
    int numThrowers = MAX_THROWERS;
    int comboGroup = 1;
    float presentPause = 60.0f;
    eEggsFactory* pool = nullptr;
    bool presentActive = false;
    float presentTimer = 0.0f;
    int naviHelperIndex = -1;
};
