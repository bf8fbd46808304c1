// eOMB: a motion-blur trail of ghost copies. Begin wraps the object's subtree in "#original" and
// hangs numSteps - 1 hidden copies ("#copy#1" ...) beside it; after every world sub-step the
// world transform of "#original" goes into a ring, and each copy shows an older one, the older
// the fainter. masterAlpha (blendable, 0 at first) is the trail's strength. End puts the subtree
// back as it was. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/gadgets/float_value.h"

#include <cstdint>
#include <vector>

class eGeometry;
class eGroup;
class eTransform;

class eOMB : public Gadget, public ePostUpdateCallback {
    E_CLASS(eOMB)

    static constexpr int MAX_STEPS = 20;

    eOMB() = default;
    ~eOMB() override;

    // Nothing for numSteps 0 or 1; above MAX_STEPS, or a rootNode naming nothing, is fatal.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    // The trail cleared, and masterAlpha on the scene's clock.
    void restart() override;
    void onPostUpdate() override;

    // No recorded transform; every copy hidden.
    void clear();
    eTransform* copy(int i) const { return copies[std::size_t(i - 1)].get(); }

    static int meta(eObject* object, eMsg* msg);

    std::int32_t numSteps = 10;
    std::int32_t ringCount = 0;
    std::int32_t ringHead = 0;
    eString rootNode;
    eRef<eGroup> root;
    eRef<eGeometry> wrapped;
    Actor* reference = nullptr;
    eTransform* frame = nullptr;
    eSRP ring[MAX_STEPS];
    FloatValue masterAlpha;
    std::uint8_t useScale = 0;
    std::uint8_t slaveMode = 0;
    eRef<eTransform> original;
    std::vector<eRef<eTransform>> copies;
    std::uint8_t following = 0;

private:
    void findRoot(Actor* owner);
    // The world transform of "#original", composed upwards while nothing has been recorded yet.
    eSRP originalWorld() const;
};
