#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/track.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor_time_ctrl.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "testing/archive_bytes.h"

namespace {

// A float curve that rises with the frame, so that each frame has its own value.
eRef<eFloatCtrl> ramp() {
    eRef<eFloatLeafCtrl> curve(new eFloatLeafCtrl(0.0f));
    curve->addKey(eFloatKey{0.0f, 0.0f, 1.0f, 1.0f});
    curve->addKey(eFloatKey{100.0f, 100.0f, 1.0f, 1.0f});
    return eRef<eFloatCtrl>(curve.get());
}

class ActorTimeWrapper : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Archives of the actor name its tracks' and the curve's classes.
        static constexpr eClassRegistration ANIMATION[] = {eRegistrationOf<eTrack>(),
                                                           eRegistrationOf<eFloatLeafCtrl>()};
        for (const eClassRegistration& registration : ANIMATION)
            if (*registration.classId == 0)
                Object::registerClass(registration);
        actor = new Actor;
        actor->animation()->addTrack(eRef<eTrack>(new eTrack(eString("walk"), 10.0f, 50.0f, LOOP_SINGLE)));
        curve = ramp();
    }
    void TearDown() override {
        actor = nullptr;
        curve = nullptr;
        RuntimeTest::TearDown();
    }

    eRef<Actor> actor;
    eRef<eFloatCtrl> curve;
};

TEST_F(ActorTimeWrapper, GivesTheInnerValueForTheActorsPlayStateWhateverTheFrame) {
    eRef<eFloatCtrlActorTimeWrapper> wrapper(new eFloatCtrlActorTimeWrapper(actor, curve));
    eAnimate* animation = actor->animation();
    animation->play(0, 0.0f, 0.0f, 0.0f);
    struct Step {
        float advance;
        float frame; // the track frame the actor then stands at
    } steps[] = {{0.0f, 10.0f}, {5.0f, 15.0f}, {20.0f, 35.0f}, {100.0f, 50.0f}};
    eAnimate other;
    for (const Step& step : steps) {
        animation->update(step.advance);
        ASSERT_EQ(animation->head().frame, step.frame);
        const float expected = curve->evaluate(step.frame);
        for (float asked : {0.0f, step.frame, 77.0f, -3.0f})
            EXPECT_EQ(wrapper->evaluate(asked), expected) << step.frame << " asked " << asked;
        // Another state passed in does not matter either: the actor's own decides.
        EXPECT_EQ(wrapper->evaluate(other), expected) << step.frame;
    }
    EXPECT_FALSE(wrapper->isAnimated());

    // Without an actor, the inner controller sees a state that never runs.
    eRef<eFloatCtrlActorTimeWrapper> alone(new eFloatCtrlActorTimeWrapper(nullptr, curve));
    EXPECT_EQ(alone->evaluate(40.0f), curve->evaluate(eAnimate()));
}

TEST_F(ActorTimeWrapper, AClonedWrapperFollowsTheActorsCloneAndSharesItsCurve) {
    eRef<eFloatCtrlActorTimeWrapper> inner(new eFloatCtrlActorTimeWrapper(actor, curve));
    eRef<eFloatCtrlActorTimeWrapper> outer(new eFloatCtrlActorTimeWrapper(actor, inner));
    eCloner cloner;
    eRef<Actor> copy(static_cast<Actor*>(cloner.clone(actor.get())));
    eRef<eFloatCtrlActorTimeWrapper> cloned(cloner.clone(outer));
    ASSERT_NE(cloned.get(), outer.get());
    EXPECT_EQ(cloned->actor(), copy.get());
    // A wrapped wrapper is cloned with it, down to the curve, which is shared.
    ASSERT_NE(cloned->inner(), inner.get());
    auto* clonedInner = static_cast<eFloatCtrlActorTimeWrapper*>(cloned->inner());
    EXPECT_EQ(clonedInner->actor(), copy.get());
    EXPECT_EQ(clonedInner->inner(), curve.get());

    copy->animation()->play(0, 0.0f, 0.0f, 0.0f);
    copy->animation()->update(12.0f);
    EXPECT_EQ(cloned->evaluate(0.0f), curve->evaluate(22.0f));
}

TEST_F(ActorTimeWrapper, AnArchiveKeepsTheActorAndTheCurve) {
    // The actor's own fade follows the actor's time.
    actor->setVisCtrl(new eFloatCtrlActorTimeWrapper(actor, curve));
    eRef<Actor> read = roundTrip(actor.get(), 177);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->getVisCtrl() && read->getVisCtrl()->isKindOf(&eFloatCtrlActorTimeWrapper::typeInfo));
    auto* wrapper = static_cast<eFloatCtrlActorTimeWrapper*>(read->getVisCtrl());
    EXPECT_EQ(wrapper->actor(), read.get());
    ASSERT_TRUE(wrapper->inner());
    read->animation()->play(0, 0.0f, 0.0f, 0.0f);
    read->animation()->update(30.0f);
    EXPECT_EQ(wrapper->evaluate(0.0f), curve->evaluate(40.0f));
}

} // namespace
