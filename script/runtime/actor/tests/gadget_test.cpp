/*
 * Checks what the Gadget base class does for a gadget that overrides nothing: its life count and
 * owner, its clone constructor, its default answers, its place in the object table and the text of
 * its reports. Fatal reports are caught with fatalMessage, which hands back the text so that the
 * test can go on. The live count is shared by all gadgets, so tests compare it with a value read
 * beforehand and not with a fixed number.
 */
#include "engine/scene/core/group.h"
#include "lang/cloner.h"
#include "lang/object_table.h"
#include "lang/ref.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Adds nothing but a class record, so the tests see the base's behaviour under a class name of its
// own.
class eTestGadget : public Gadget {
    E_CLASS(eTestGadget)
};
constinit eTypeInfo eTestGadget::typeInfo{"eTestGadget",        0x7E571001,   &Gadget::typeInfo,
                                          eCreate<eTestGadget>, noMsgHandler, 0};
constinit std::uint32_t eTestGadget::classId = 0;

TEST(Gadget, ConstructionCountsAndStartsUnownedAndUnnamed) {
    int live = Gadget::liveCount();
    eTestGadget* gadget = new eTestGadget;
    EXPECT_EQ(Gadget::liveCount(), live + 1);
    EXPECT_EQ(gadget->refWord(), 0xFFFF8000u);
    EXPECT_EQ(gadget->owner(), nullptr);
    EXPECT_TRUE(gadget->name().isEmpty());
    // The first reference is taken and dropped again; dropping the last one deletes the gadget,
    // which brings the live count back.
    gadget->addRef();
    gadget->release();
    EXPECT_EQ(Gadget::liveCount(), live);
}

TEST(Gadget, IsNeverDeepCopiedButItsCloneConstructorSharesTheName) {
    eTestGadget gadget;
    gadget.setName(eString("theTest"));
    eCloner cloner;
    EXPECT_EQ(gadget.clone(cloner), nullptr);

    int live = Gadget::liveCount();
    // Gives the source an owner first, so that the null owner of the copy proves the owner is not
    // carried over. The cloner's address merely serves as a non-null pointer.
    gadget.begin(reinterpret_cast<Actor*>(&cloner), nullptr);
    Gadget copy(gadget, cloner);
    EXPECT_EQ(Gadget::liveCount(), live + 1);
    // Compares the string blocks, not the texts: the name must be shared.
    EXPECT_EQ(copy.name().block(), gadget.name().block());
    EXPECT_EQ(copy.owner(), nullptr);
    // The constructor itself enters the pair in the cloner, so later lookups of the source find
    // the copy.
    EXPECT_EQ(cloner.findClone(&gadget), &copy);
}

TEST(Gadget, BeginStoresTheOwnerAndEndClearsIt) {
    eTestGadget gadget;
    Actor* owner = reinterpret_cast<Actor*>(0x1000); // never dereferenced by the base
    EXPECT_EQ(gadget.begin(owner, nullptr), owner);
    EXPECT_EQ(gadget.owner(), owner);
    gadget.end(owner, nullptr);
    EXPECT_EQ(gadget.owner(), nullptr);
}

TEST(Gadget, BaseAnswers) {
    eTestGadget gadget;
    EXPECT_FALSE(gadget.queryFalse());
    EXPECT_FALSE(gadget.wantsScriptUpdate());
    EXPECT_FALSE(gadget.onConfigApplied());
    EXPECT_EQ(gadget.replicatedCall(1, nullptr), -1);
    EXPECT_TRUE(gadget.isReplicated());
    EXPECT_EQ(fatalMessage([&] { gadget.status(eString("isOpen"), nullptr); }), "Undefined status isOpen");
}

TEST(Gadget, DestructionLeavesTheObjectTable) {
    // Empties the table so that the two gadgets land in slots 0 and 1.
    clearTheObjects();
    eTestGadget* first = new eTestGadget;
    eTestGadget* second = new eTestGadget;
    registerObjectInTheObjects(first);
    registerObjectInTheObjects(second);
    // Deleting leaves a null in slot 0 and does not move the second gadget down.
    delete first;
    EXPECT_EQ(theObjects[0], nullptr);
    EXPECT_EQ(theObjects[1], second);
    delete second;
    EXPECT_EQ(theObjects[1], nullptr);
    clearTheObjects();
}

TEST(Gadget, ReportsCarryTheirContext) {
    eTestGadget gadget;
    gadget.setName(eString("saddle"));
    // With no owner the context is the gadget line alone.
    EXPECT_EQ(fatalMessage([&] { gadget.errorf("bad %s %d", "strap", 3); }),
              "bad strap 3\n\ngadget: eTestGadget saddle");

    // The owner by its full node path and its script's definition name.
    eRef<eGroup> top(new eGroup);
    // The group above this one has no name and does not show in the expected path, which starts at
    // /root.
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eGroup> level(new eGroup(eString("level")));
    eRef<Actor> horse(new Actor);
    horse->setName(eString("horse"));
    horse->setDefName(eString("Horse"));
    top->attachChild(root);
    root->attachChild(level);
    level->attachChild(horse);
    gadget.begin(horse, nullptr);
    EXPECT_EQ(fatalMessage([&] { gadget.errorf("broken"); }),
              "broken\n\nactor:  /root/level/horse\nscript: Horse\ngadget: eTestGadget saddle");
    // The horse is declared after the gadget and so destroyed before it; ending here keeps the
    // gadget from holding a stale owner.
    gadget.end(horse, nullptr);
}

TEST(Gadget, InfoPrintsBetweenRules) {
    eTestGadget gadget;
    gadget.setName(eString("bell"));
    ::testing::internal::CaptureStdout();
    gadget.infof("rang %d times", 2);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The same rule is expected before and after the message.
    const char* rule = " ------------------------ \n";
    EXPECT_EQ(out, std::string(rule) + "INFO: rang 2 times\n\ngadget: eTestGadget bell\n" + rule);
}

TEST(Gadget, OverlongMessagesAreCutNotOverrun) {
    eTestGadget gadget;
    std::string longText(3000, 'x');
    std::string message = fatalMessage([&] { gadget.errorf("%s", longText.c_str()); });
    // The cut applies to the formatted text, 3000 characters down to 1023, and the context follows
    // it whole. The trailing blank is there because the gadget has no name.
    EXPECT_EQ(message, std::string(1023, 'x') + "\n\ngadget: eTestGadget ");
}

} // namespace
