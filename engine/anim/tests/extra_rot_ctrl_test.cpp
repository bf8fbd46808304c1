/*
 * Tests the controller that multiplies an extra rotation onto an inner one, its refusal of cycles
 * through both setInner and a loaded archive, and the hash of eSRPCombineCtrl, checked against its
 * children's own hashes.
 */
#include "engine/anim/extra_rot_ctrl.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/tests/anim_test_support.h"
#include "testing/fatal_capture.h"

#include <bit>
#include <cstring>

namespace {

class ExtraRotCtrl : public AnimClassesTest {};

TEST_F(ExtraRotCtrl, MultipliesTheExtraRotationAfterTheInner) {
    eExtraRotCtrl bare;
    EXPECT_EQ(bare.evaluate(3.0f), eQuat::identity());
    EXPECT_TRUE(bare.isAnimated());

    // Unit quaternions about different axes, y and x, so their product depends on the order; the
    // inequality below confirms that the order is really tested.
    const eQuat inner(0.0f, 0.6f, 0.0f, 0.8f), extra(0.6f, 0.0f, 0.0f, 0.8f);
    bare.setExtraRotation(extra);
    EXPECT_EQ(bare.evaluate(0.0f), extra);
    bare.setInner(new eRotationLeafCtrl(inner));
    EXPECT_EQ(bare.evaluate(0.0f), inner * extra);
    EXPECT_NE(inner * extra, extra * inner);

    eRef<eExtraRotCtrl> loaded = roundTrip(&bare, 177);
    ASSERT_TRUE(loaded && loaded->inner());
    EXPECT_EQ(loaded->extraRotation(), extra);
    EXPECT_EQ(loaded->evaluate(0.0f), inner * extra);
}

TEST_F(ExtraRotCtrl, AWrapperOfItselfIsRefused) {
    // The second already wraps the first, so setting it as the first's inner would close a loop of
    // two.
    eRef<eExtraRotCtrl> first(new eExtraRotCtrl), second(new eExtraRotCtrl(first, eQuat::identity()));
    EXPECT_EQ(fatalMessage([&] { first->setInner(second); }), "eExtraRotCtrl cannot wrap itself.");

    // The archive's inner reference made a back-reference to the controller itself.
    eRef<eExtraRotCtrl> alone(new eExtraRotCtrl);
    std::vector<std::uint8_t> bytes = archiveBytes(alone, 177);
    const std::int32_t selfTag = 2;
    // Relies on the inner reference being the last four bytes of the archive; a field stored after
    // it would make this overwrite something else.
    std::memcpy(bytes.data() + bytes.size() - 4, &selfTag, 4);
    EXPECT_NE(fatalMessage([&] { readArchive(bytes); }).find("wraps itself"), std::string::npos);
}

// The hash folds each present child into the class id with a 16-bit turn.
TEST_F(ExtraRotCtrl, CombineHashFollowsItsChildren) {
    // These references keep the children alive across the cases, whose table holds only raw
    // pointers while each temporary combine controller comes and goes.
    eRef<eFloatLeafCtrl> scale(new eFloatLeafCtrl(2.0f));
    eRef<eRotationLeafCtrl> rotation(new eRotationLeafCtrl(eQuat(0, 0.6f, 0, 0.8f)));
    eRef<ePoint3LeafCtrl> position(new ePoint3LeafCtrl(ePoint3(1, 2, 3)));
    const std::uint32_t s = scale->hash(), r = rotation->hash(), p = position->hash();
    // Without a scale the start value 36896 (0x9020) is turned by 16 bits to 0x90200000 before the
    // rotation's hash goes in. With a scale that shifted constant is used directly, without a
    // turn.
    struct Case {
        const char* what;
        eCtrl<float>* scale;
        eCtrl<eQuat>* rotation;
        eCtrl<ePoint3>* position;
        std::uint32_t expected;
    } cases[] = {
        {"none", nullptr, nullptr, nullptr, 36896u},
        {"scale", scale, nullptr, nullptr, s ^ 0x90200000u},
        {"rotation", nullptr, rotation, nullptr, r ^ std::rotl(36896u, 16)},
        {"all", scale, rotation, position, p ^ std::rotl(r ^ std::rotl(s ^ 0x90200000u, 16), 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eSRPCombineCtrl(c.scale, c.rotation, c.position).hash(), c.expected) << c.what;
}

} // namespace
