#include "gadgets/hero/access_control.h"
#include "gadgets/hero/tests/pad_fixture.h"

namespace {

class AccessControl : public PadFixture {
protected:
    // The horse's script: a pad (unless left out) declared before the access control.
    void startHorse(bool withPad) {
        if (!withPad) {
            script = new Script(eString("horse"));
            padSlot = -1;
        }
        controlSlot = script->declareGadget(script, eString("access"), &eHorseAccessControl::typeInfo);
        if (withPad) {
            start();
        } else {
            actor = new EventActor;
            actor->setScript(script);
        }
        control = static_cast<eHorseAccessControl*>(actor->gadget(controlSlot));
        control->begin(actor, script);
        control->restart();
    }
    void TearDown() override {
        if (control && control->owner())
            control->end(actor, script);
        PadFixture::TearDown();
    }
    Events horseFrame() {
        actor->events.clear();
        control->update(nullptr);
        return actor->events;
    }

    int controlSlot = -1;
    eHorseAccessControl* control = nullptr;
};

TEST_F(AccessControl, WithAPadTheStickQuestionsReadTheRealStick) {
    startHorse(true);
    ASSERT_EQ(control->padGadget(), pad);
    stick(-0.8f, 0.0f);
    frame();
    control->stick = control->stickCopy = ePoint3(0.9f, 0.0f, 0.0f);
    EXPECT_FALSE(control->leftXGt(0.0f)) << "the virtual stick is not asked";
    EXPECT_TRUE(control->leftXLt(-0.5f));
}

TEST_F(AccessControl, WithoutAPadTheVirtualStickAnswersAndSpeedComesEveryFrame) {
    startHorse(false);
    EXPECT_EQ(control->padGadget(), nullptr);
    EXPECT_TRUE(control->leftXGt(-0.1f));
    EXPECT_FALSE(control->leftXGt(0.0f));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(horseFrame(), Events{"speed"});
    control->brake = true;
    EXPECT_EQ(horseFrame(), Events{"brake"});
    EXPECT_TRUE(control->isBraking());
    control->stick = ePoint3(-0.4f, 0.0f, 0.0f);
    EXPECT_TRUE(control->leftXLt(-0.3f));
    EXPECT_FALSE(control->alwaysFalse()) << "stick, stickLeft and stickRight whatever the stick does";
    control->enableSteering();
    control->disableSteering();
    control->restart();
    EXPECT_FALSE(control->brake);
    EXPECT_EQ(control->stick.x, 0.0f);
}

TEST_F(AccessControl, SteeringMessagesReachThePad) {
    startHorse(true);
    control->disableSteering();
    EXPECT_TRUE(pad->steeringDisabled);
    control->enableSteering();
    EXPECT_FALSE(pad->steeringDisabled);
}

TEST_F(AccessControl, APadThatEndsIsNoLongerAsked) {
    startHorse(true);
    stick(0.8f, 0.0f);
    frame();
    pad->end(actor, script);
    EXPECT_EQ(control->padGadget(), nullptr);
    EXPECT_FALSE(control->leftXGt(0.0f)) << "back to the virtual stick";
    control->disableSteering();
    EXPECT_FALSE(pad->steeringDisabled);
}

} // namespace
