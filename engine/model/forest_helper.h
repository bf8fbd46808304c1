// eForestHelper: the gadget "wind" that builds a forest when its actor begins: "n" placements of
// the tree model "mesh" (from the objects folder) around the actor's position, attached under the
// scene's "global_env"; then it turns three coloured light directions of the forest's light setup
// while it runs. More than 100 trees is an error naming the gadget; a negative "n" builds nothing.
// Main thread only.
#pragma once

#include "engine/scene/nodes/forest.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eForestHelper : public Gadget {
    E_CLASS(eForestHelper)

    eForestHelper();

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    // Light index's diffuse colour (r, g, b, 1) and direction (cos a, sin a, 0.5, 0).
    void setLight(int index, float angle, float r, float g, float b);

    static int meta(eObject* object, eMsg* msg);

    eString mesh = eString("palma_gesta.ar");
    bool doNotFlatten = false;
    std::int32_t n = 1;
    bool light0 = true;
    bool light1 = true;
    bool light2 = true;
    eRef<eForest> forest;

private:
    void build();
};
